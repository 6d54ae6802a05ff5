/*
 * Runs HTTPArtworkFetcher against local fake servers and checks both the request it sends for a
 * track and what it makes of the answer. Spotify tracks are looked up through an oEmbed request
 * and Apple Music tracks through a song search, and the cover address found is then rewritten to a
 * larger size. Having no cover is an empty result, while a bad status, a malformed body or a
 * broken connection is an exception, so tests call runTask for the former and taskError for the
 * latter. A scripted answer has to be set before the task runs.
 */
#include "core/board/Wire.h"
#include "fakes/LoopbackHttpServer.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/TaskRunning.h"
#include "core/presence/ArtworkLookup.h"
#include "core/sync/PlinketCoreError.h"
#include "core/sync/WebSocketTransport.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;
using namespace plinket::test;
using Items = QList<std::pair<QByteArray, QByteArray>>;

// Lets MusicSource be stored in a QVariant, which the QTest columns and QFETCH below rely on. The
// macro has to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(plinket::MusicSource)

namespace {
// The size code appears twice in the path, so the expected result shows whether both places were
// rewritten. The slashes are escaped as JSON allows and must come out plain.
const QByteArray kSmallSpotify =
    "{\"thumbnail_url\":\"https:\\/\\/i.scdn.co\\/image\\/ab67616d00001e02aaab67616d00001e02\",\"title\":\"Song\"}";
// trackViewUrl is a second address in the same hit; only artworkUrl100 may become the cover.
const QByteArray kItunesHit =
    "{\"resultCount\":1,\"results\":[{\"trackViewUrl\":\"https:\\/\\/music.example\\/t\","
    "\"artworkUrl100\":\"https:\\/\\/is1.mzstatic.com\\/image\\/a\\/100x100bb.jpg\"}]}";
} // namespace

// The fetchers are given a pointer to m_session, which as a member outlives the ones created
// inside the test slots.
class TestArtworkLookup : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_session;

    // Both services share one server, and only the search base has the /itunes path. The request
    // target therefore tells which service was asked: /oembed or /itunes/search.
    HTTPArtworkFetcher fetcherFor(const ScriptedHttpServer &server)
    {
        return HTTPArtworkFetcher(&m_session, server.url(), server.url(QStringLiteral("/itunes")));
    }

private slots:
    void rewrites_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<MusicSource>("source");
        QTest::addColumn<QString>("expected");
        // Just the part 00001e02 becomes 0000b273; what stands before and after it, here the
        // trailing ff, has to survive.
        QTest::newRow("spotify small to large") << "https://i.scdn.co/image/ab67616d00001e02ff" << MusicSource::spotify
                                               << "https://i.scdn.co/image/ab67616d0000b273ff";
        QTest::newRow("spotify every occurrence")
            << "https://i.scdn.co/ab67616d00001e02/ab67616d00001e02x" << MusicSource::spotify
            << "https://i.scdn.co/ab67616d0000b273/ab67616d0000b273x";
        QTest::newRow("itunes size") << "https://is1.mzstatic.com/a/100x100bb.jpg" << MusicSource::appleMusic
                                    << "https://is1.mzstatic.com/a/600x600bb.jpg";
        // Only the exact text 100x100bb is replaced, so another size such as 60x60bb is left as it
        // is.
        QTest::newRow("itunes without the size is unchanged") << "https://is1.mzstatic.com/a/60x60bb.jpg"
                                                             << MusicSource::appleMusic
                                                             << "https://is1.mzstatic.com/a/60x60bb.jpg";
        // The address contains both patterns, so a rewrite that ignored the source would also
        // change 100x100bb.
        QTest::newRow("each source rewrites only its own") << "https://x.example/100x100bb/ab67616d00001e02"
                                                          << MusicSource::spotify
                                                          << "https://x.example/100x100bb/ab67616d0000b273";
    }
    void rewrites()
    {
        QFETCH(QString, url);
        QFETCH(MusicSource, source);
        QFETCH(QString, expected);
        QCOMPARE(ArtworkRewrite::upgrade(QUrl(url), source), QUrl(expected));
    }

    // Each row lacks what its source searches by: the track key for Spotify, both artist and title
    // for Apple Music. Text made only of spaces or line breaks counts as missing.
    void nothingToAskMakesNoRequest_data()
    {
        QTest::addColumn<MusicSource>("source");
        QTest::addColumn<QString>("trackKey");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::newRow("spotify without track key") << MusicSource::spotify << "" << "Song" << "Band";
        QTest::newRow("music without artist and title") << MusicSource::appleMusic << "id" << "" << "";
        QTest::newRow("music with only spaces") << MusicSource::appleMusic << "id" << "  " << " \n";
    }
    void nothingToAskMakesNoRequest()
    {
        QFETCH(MusicSource, source);
        QFETCH(QString, trackKey);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        ScriptedHttpServer server;
        // A wrongly sent search would find a cover in this answer. For the Spotify row the body
        // has no thumbnail, so there only the empty request list can show that nothing was asked.
        server.respond(200, kItunesHit);
        auto fetcher = fetcherFor(server);
        QCOMPARE(runTask(fetcher.artworkURL({source, trackKey, title, artist})), std::nullopt);
        QVERIFY(server.requests().isEmpty());
    }

    void spotifyAsksOEmbedWithTheTrackURL()
    {
        ScriptedHttpServer server;
        server.respond(200, kSmallSpotify);
        auto fetcher = fetcherFor(server);
        // The key has a query and a fragment of its own. Left unescaped, its & would start another
        // item and its # would cut off the rest, so the whole list of items is compared below.
        const QString track = QStringLiteral("https://open.spotify.com/track/4uLU6hMC?si=a+b&x=1#t");
        QCOMPARE(runTask(fetcher.artworkURL({MusicSource::spotify, track, "Song", "Band"})), std::optional(QUrl("https://i.scdn.co/image/ab67616d0000b273aaab67616d0000b273")));
        QCOMPARE(server.requests().size(), 1);
        const HttpRequest &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(request.target.startsWith("/oembed?"));
        QCOMPARE(queryItems(request.target), (Items{{"url", track.toUtf8()}}));
        // The lookup must go out without credentials.
        QVERIFY(!request.headers.contains("authorization"));
    }

    void itunesAsksForOneSong_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("term");
        QTest::newRow("artist first") << "Band" << "Song" << QByteArray("Band Song");
        // No separating space may be left in front of the title when there is no artist.
        QTest::newRow("empty artist is just the title") << "" << "Song" << QByteArray("Song");
        // The outer spaces and the line break go, and one space joins the parts.
        QTest::newRow("trimmed") << " Band" << "Song \n" << QByteArray("Band Song");
        // A bare + in a query is commonly read as a space, so it has to be sent escaped to arrive
        // as a plus.
        QTest::newRow("plus stays a plus") << "C++" << "Blues" << QByteArray("C++ Blues");
        QTest::newRow("ampersand adds no item") << "Me & You" << "x" << QByteArray("Me & You x");
        QTest::newRow("equals sign") << "a=b" << "c" << QByteArray("a=b c");
        QTest::newRow("hash cuts nothing") << "#1" << "Hits" << QByteArray("#1 Hits");
        QTest::newRow("percent") << "100%" << "Pure" << QByteArray("100% Pure");
        QTest::newRow("non-ASCII") << "Sigur Rós" << "Hoppípolla" << QByteArray("Sigur Rós Hoppípolla");
    }
    void itunesAsksForOneSong()
    {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QByteArray, term);
        ScriptedHttpServer server;
        server.respond(200, kItunesHit);
        auto fetcher = fetcherFor(server);
        // The title comes before the artist in this argument, whereas the search term puts the
        // artist first.
        QCOMPARE(runTask(fetcher.artworkURL({MusicSource::appleMusic, "id", title, artist})), std::optional(QUrl("https://is1.mzstatic.com/image/a/600x600bb.jpg")));
        QCOMPARE(server.requests().size(), 1);
        const QByteArray target = server.requests().first().target;
        QVERIFY2(target.startsWith("/itunes/search?term="), target.constData());
        // Looks at the raw target: spaces may not be sent as +, and both a literal + and a # have
        // to be percent-encoded.
        QVERIFY2(!target.contains('+') && !target.contains('#'), target.constData());
        // Comparing the full list also fixes the order and rules out extra items, which is what
        // the ampersand and equals rows depend on.
        QCOMPARE(queryItems(target), (Items{{"term", term}, {"entity", "song"}, {"limit", "1"}}));
    }

    // All these answers arrive with status 200 and are well formed, so even without a cover they
    // must not raise an error.
    void answers_data()
    {
        QTest::addColumn<MusicSource>("source");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // empty: no cover
        QTest::newRow("oembed without thumbnail") << MusicSource::spotify << QByteArray("{\"title\":\"x\"}") << "";
        QTest::newRow("oembed thumbnail null") << MusicSource::spotify << QByteArray("{\"thumbnail_url\":null}") << "";
        // Text that is not a usable address means no cover; a thumbnail of another JSON type is an
        // error, as failures_data shows.
        QTest::newRow("oembed thumbnail not a URL") << MusicSource::spotify
                                                   << QByteArray("{\"thumbnail_url\":\"not a url\"}") << "";
        // A file address is dropped like a missing one, so an answer cannot direct the caller to a
        // local file.
        QTest::newRow("oembed thumbnail a local file") << MusicSource::spotify
                                                      << QByteArray("{\"thumbnail_url\":\"file:///etc/passwd\"}") << "";
        QTest::newRow("search without hits") << MusicSource::appleMusic << QByteArray("{\"results\":[]}") << "";
        // The second hit has artwork but must not be used in place of the first.
        QTest::newRow("first hit without artwork")
            << MusicSource::appleMusic
            << QByteArray("{\"results\":[{\"trackViewUrl\":\"https://a.example\"},"
                          "{\"artworkUrl100\":\"https://b.example/100x100bb.jpg\"}]}")
            << "";
        // 1.jpg does not contain 100x100bb, so the address comes back unchanged.
        QTest::newRow("only the first hit") << MusicSource::appleMusic
                                           << QByteArray("{\"results\":[{\"artworkUrl100\":\"https://a.example/1.jpg\"},"
                                                         "{\"artworkUrl100\":\"https://b.example/2.jpg\"}]}")
                                           << "https://a.example/1.jpg";
    }
    void answers()
    {
        QFETCH(MusicSource, source);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        ScriptedHttpServer server;
        server.respond(200, body);
        auto fetcher = fetcherFor(server);
        // One call suits both sources, since it carries a track URL as well as a title and an
        // artist. An empty expected text is turned into an empty optional before comparing.
        QCOMPARE(runTask(fetcher.artworkURL({source, "https://open.spotify.com/track/1", "Song", "Band"})), expected.isEmpty() ? std::nullopt : std::optional(QUrl(expected)));
    }

    void failures_data()
    {
        QTest::addColumn<MusicSource>("source");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("badStatus"); // 0: a decoding error is expected
        QTest::newRow("oembed 404") << MusicSource::spotify << 404 << QByteArray("{}") << 404;
        // The body is a complete hit, so this row fails if the body is used without looking at the
        // status.
        QTest::newRow("search 404") << MusicSource::appleMusic << 404 << QByteArray(kItunesHit) << 404;
        QTest::newRow("search 500") << MusicSource::appleMusic << 500 << QByteArray() << 500;
        // A redirect without a Location header leads nowhere, so 301 itself is reported as the bad
        // status.
        QTest::newRow("oembed 301 not followed without location") << MusicSource::spotify << 301 << QByteArray() << 301;
        QTest::newRow("oembed not JSON") << MusicSource::spotify << 200 << QByteArray("<html>") << 0;
        QTest::newRow("oembed thumbnail not text") << MusicSource::spotify << 200 << QByteArray("{\"thumbnail_url\":3}")
                                                  << 0;
        QTest::newRow("oembed an array") << MusicSource::spotify << 200 << QByteArray("[]") << 0;
        // A missing results key is a decoding error, unlike the empty list in answers_data, which
        // is simply no cover.
        QTest::newRow("search without results") << MusicSource::appleMusic << 200 << QByteArray("{\"resultCount\":0}")
                                               << 0;
        QTest::newRow("search results not a list") << MusicSource::appleMusic << 200 << QByteArray("{\"results\":{}}")
                                                  << 0;
    }
    void failures()
    {
        QFETCH(MusicSource, source);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, badStatus);
        ScriptedHttpServer server;
        server.respond(status, body);
        auto fetcher = fetcherFor(server);
        const auto error = taskError(fetcher.artworkURL({source, "https://open.spotify.com/track/1", "Song", "Band"}));
        if (badStatus) {
            const auto coreError = thrownAs<PlinketCoreError>(error);
            // Ends the test if the error has another type, before the next line dereferences it.
            QVERIFY(coreError);
            QCOMPARE(*coreError, PlinketCoreError::badServerResponse(badStatus));
        } else {
            QVERIFY(thrownAs<WireError>(error));
        }
    }

    // Connection trouble must surface as NetworkError, distinct from the errors for a bad status
    // or an unreadable body.
    void transportFailuresPropagate()
    {
        HTTPArtworkFetcher refused(&m_session, ScriptedHttpServer::closedURL(), ScriptedHttpServer::closedURL());
        const auto error = thrownAs<NetworkError>(taskError(refused.artworkURL({MusicSource::appleMusic, "id", "Song", "Band"})));
        QVERIFY(error);
        QCOMPARE(error->code(), QNetworkReply::ConnectionRefusedError);

        // The status of 200 given here does not rescue the call; a NetworkError is still expected.
        // Title and artist are empty because a Spotify lookup needs only the track key.
        ScriptedHttpServer dropping([](const HttpRequest &) { return HttpResponse{200, {}, {}, true}; });
        auto fetcher = fetcherFor(dropping);
        QVERIFY(thrownAs<NetworkError>(
            taskError(fetcher.artworkURL({MusicSource::spotify, "https://open.spotify.com/track/1", "", ""}))));
    }

    void silentServerEndsWithTheSessionTimeout()
    {
        LoopbackHttpServer silent;
        silent.stayQuiet();
        QNetworkAccessManager quick;
        // The limit of 200 milliseconds is set on a manager of its own, so the other tests keep
        // m_session without it. When it runs out, Qt aborts the reply and reports
        // OperationCanceledError.
        quick.setTransferTimeout(200);
        HTTPArtworkFetcher fetcher(&quick, silent.url(), silent.url());
        const auto error = thrownAs<NetworkError>(taskError(fetcher.artworkURL({MusicSource::appleMusic, "id", "Song", "Band"})));
        QVERIFY(error);
        QCOMPARE(error->code(), int(QNetworkReply::OperationCanceledError));
    }

    void baseAddressesFromSettings()
    {
        QTemporaryDir dir;
        // An INI file in a temporary directory keeps the test away from the settings of whoever
        // runs it.
        QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        ScriptedHttpServer server;
        server.respond(200, kItunesHit);
        settings.setValue(HTTPArtworkFetcher::itunesSettingKey, server.url(QStringLiteral("/it")).toString());
        // An unusable address must fall back to the public one, while the valid search address
        // stored above is still honoured.
        settings.setValue(HTTPArtworkFetcher::spotifySettingKey, QStringLiteral("not a url"));
        auto fetcher = HTTPArtworkFetcher::fromSettings(&m_session, settings);
        QVERIFY(runTask(fetcher.artworkURL({MusicSource::appleMusic, "id", "Song", "Band"})));
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.requests().first().target.startsWith("/it/search?"));
        // Only builds the address and inspects it, so nothing is sent to the public host.
        QCOMPARE(fetcher.spotifyRequestURL(QStringLiteral("x"))->host(), QStringLiteral("open.spotify.com"));
        QCOMPARE(fetcher.spotifyRequestURL(QStringLiteral("x"))->scheme(), QStringLiteral("https"));
    }
};

// The .moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestArtworkLookup)
#include "tst_artworklookup.moc"
