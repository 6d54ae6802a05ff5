/*
 * Checks how music players on the session bus are found and read, with fake players on a private
 * bus. A test starts fakes under MPRIS service names, sets their status and track, and reads them
 * through MprisPlayers on a connection of its own. The spotify source stands for one fixed service
 * name; the appleMusic source stands for the other player, the first name on the bus that is
 * neither Spotify nor an excluded browser. The tests cover units, track keys, the choice of the
 * player, players that come and go, and failures, which must arrive as PlinketCoreError.
 */
#include "platform/music/mpris/MprisPlayers.h"
#include "core/sync/PlinketCoreError.h"

#include "fakes/platform/FakeMprisPlayer.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace plinket;
using plinket::test::FakeMprisPlayer;
using plinket::test::PrivateBus;

namespace {

// Reads through the runner's bus and reports the failure message instead of throwing.
struct Outcome {
    // After readNow one of the two is set: the reading when the read succeeded, the error when it
    // threw a PlinketCoreError.
    std::optional<MprisReading> reading;
    std::optional<PlinketCoreError> error;
};

Outcome readNow(MprisPlayers &players, MusicSource source)
{
    // The lambda is kept in a variable because its coroutine reaches the captures through the
    // lambda object, which has to live until the task is done.
    auto task = [&]() -> QCoro::Task<Outcome> {
        // Named first (core/support/Coroutines.h).
        Outcome out;
        try {
            MprisReading reading = co_await players.read(source);
            out.reading = reading;
        } catch (const PlinketCoreError &e) {
            out.error = e;
        }
        co_return out;
    };
    // Runs an event loop until the task ends, so the coroutine can go on when replies arrive from
    // the bus.
    return QCoro::waitFor(task());
}

} // namespace

class TestMprisPlayers : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;
    int m_connections = 0;

    QDBusConnection newConnection(const QString &role)
    {
        // The number keeps connection names apart within the process and across tests, as in
        // runner-2 after spotify-1.
        return m_bus->connect(QStringLiteral("%1-%2").arg(role).arg(++m_connections));
    }

    // Hands out the name of the player's connection when the caller passes a place for it. A test
    // needs that name to cut the player off the bus later.
    std::unique_ptr<FakeMprisPlayer> startPlayer(const QString &service, QString *connectionName = nullptr)
    {
        return FakeMprisPlayer::start(*m_bus, service, connectionName);
    }

private slots:
    void init()
    {
        m_bus = std::make_unique<PrivateBus>();
        if (!m_bus->isRunning())
            QSKIP(qPrintable(m_bus->failure()));
    }
    // The test's own players and readers are locals and are gone by now, so the bus goes last.
    void cleanup() { m_bus.reset(); }

    void readingCarriesTheScriptUnits_data()
    {
        QTest::addColumn<MusicSource>("source");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qlonglong>("lengthUs");
        QTest::addColumn<qlonglong>("positionUs");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("position");
        // MPRIS counts in microseconds. Spotify's duration is expected in milliseconds, so
        // 215,000,000 becomes 215000, but its position is in seconds, so 12,345,600 becomes
        // 12.3456.
        QTest::newRow("spotify playing: duration in milliseconds")
            << MusicSource::spotify << MprisPlayers::spotifyService << "Playing" << qlonglong(215'000'000)
            << qlonglong(12'345'600) << 215000.0 << 12.3456;
        // For any other player both values are in seconds: 215,500,000 becomes 215.5 and 1,500,000
        // becomes 1.5.
        QTest::newRow("other player paused: duration in seconds")
            << MusicSource::appleMusic << QStringLiteral("org.mpris.MediaPlayer2.rhythmbox") << "Paused"
            << qlonglong(215'500'000) << qlonglong(1'500'000) << 215.5 << 1.5;
        // 1,234,567 microseconds give 1234.567 milliseconds. Whole-number division would give 1234
        // and lose the fraction.
        QTest::newRow("spotify fraction of a millisecond kept for the parser")
            << MusicSource::spotify << MprisPlayers::spotifyService << "Playing" << qlonglong(1'234'567) << qlonglong(0)
            << 1234.567 << 0.0;
    }
    void readingCarriesTheScriptUnits()
    {
        QFETCH(MusicSource, source);
        QFETCH(QString, service);
        QFETCH(QString, status);
        QFETCH(qlonglong, lengthUs);
        QFETCH(qlonglong, positionUs);
        QFETCH(double, duration);
        QFETCH(double, position);

        auto player = startPlayer(service);
        QVERIFY(player);
        player->set(status,
                    FakeMprisPlayer::track(QStringLiteral("Song"), {QStringLiteral("Ann"), QStringLiteral("Bo")},
                                           QStringLiteral("Record"), lengthUs,
                                           QStringLiteral("https://open.spotify.com/track/abc"),
                                           QStringLiteral("/org/example/Track/7")),
                    positionUs);

        MprisPlayers players(newConnection(QStringLiteral("runner")));
        const Outcome out = readNow(players, source);
        QVERIFY2(out.reading, out.error ? qPrintable(out.error->message()) : "no reading");
        QCOMPARE(out.reading->state, status);
        QCOMPARE(out.reading->title, QStringLiteral("Song"));
        // The artists come as a list and are joined with a comma and a space, in the order the
        // player gave.
        QCOMPARE(out.reading->artist, QStringLiteral("Ann, Bo"));
        QCOMPARE(out.reading->album, QStringLiteral("Record"));
        QVERIFY(out.reading->duration);
        QCOMPARE(*out.reading->duration, duration);
        QVERIFY(out.reading->position);
        QCOMPARE(*out.reading->position, position);
        // MPRIS sends no change signal for Position, so a current value has to be asked for at the
        // time of the read.
        QVERIFY(player->reads().contains(QStringLiteral("Position")));
    }

    void trackKeyIsTheSpotifyUrlAndTellsOtherTracksApart()
    {
        auto spotify = startPlayer(MprisPlayers::spotifyService);
        auto other = startPlayer(QStringLiteral("org.mpris.MediaPlayer2.vlc"));
        QVERIFY(spotify && other);
        spotify->set(QStringLiteral("Playing"),
                     FakeMprisPlayer::track(QStringLiteral("A"), {}, {}, 1, QStringLiteral("https://open.spotify.com/track/1"),
                                            QStringLiteral("/com/spotify/track/1")));
        MprisPlayers players(newConnection(QStringLiteral("runner")));
        // This player gives both a web address and a track id, and the address is the one that
        // becomes the key.
        QCOMPARE(readNow(players, MusicSource::spotify).reading->trackKey, QStringLiteral("https://open.spotify.com/track/1"));

        // A player that answers one trackid for every track still gives two keys for two tracks.
        const QString sameId = QStringLiteral("/org/example/TrackList/Track");
        // Here there is no address, and the id is the same for both tracks. Only the title
        // differs, so the key has to take in more than the id.
        other->set(QStringLiteral("Playing"), FakeMprisPlayer::track(QStringLiteral("First"), {QStringLiteral("X")}, {}, 1, {}, sameId));
        const QString first = readNow(players, MusicSource::appleMusic).reading->trackKey;
        other->set(QStringLiteral("Playing"), FakeMprisPlayer::track(QStringLiteral("Second"), {QStringLiteral("X")}, {}, 1, {}, sameId));
        const QString second = readNow(players, MusicSource::appleMusic).reading->trackKey;
        QVERIFY(!first.isEmpty());
        QVERIFY(first != second);
        // A player with no track words at all gives the empty key, which the artwork lookup skips.
        other->set(QStringLiteral("Playing"), QVariantMap{});
        QCOMPARE(readNow(players, MusicSource::appleMusic).reading->trackKey, QString());
    }

    void stoppedPlayerAnswersOnlyItsState()
    {
        auto player = startPlayer(MprisPlayers::spotifyService);
        QVERIFY(player);
        // The player still offers its last track while stopped. None of it may turn up in the
        // reading.
        player->set(QStringLiteral("Stopped"), FakeMprisPlayer::track(QStringLiteral("Old"), {}, {}, 5, {}));
        MprisPlayers players(newConnection(QStringLiteral("runner")));
        const Outcome out = readNow(players, MusicSource::spotify);
        QVERIFY(out.reading);
        MprisReading stopped;
        stopped.state = QStringLiteral("Stopped");
        // Compared with a reading that has nothing but its state set, so title, duration, position
        // and the rest must all be at their defaults.
        QCOMPARE(*out.reading, stopped);
        QVERIFY(out.reading->isStopped());
        // The exact list of reads shows that the status is asked first and that "Stopped" ends the
        // matter: neither the metadata nor the position is fetched.
        QCOMPARE(player->reads(), QStringList{QStringLiteral("PlaybackStatus")});
    }

    void missingLengthAndPositionStayAbsent()
    {
        auto player = startPlayer(QStringLiteral("org.mpris.MediaPlayer2.mpv"));
        QVERIFY(player);
        // The artist is a plain string here and not a list, and it has to come through all the
        // same. No length is given either.
        player->set(QStringLiteral("Paused"), QVariantMap{{QStringLiteral("xesam:title"), QStringLiteral("T")},
                                                          {QStringLiteral("xesam:artist"), QStringLiteral("Solo")}});
        MprisPlayers players(newConnection(QStringLiteral("runner")));
        const Outcome out = readNow(players, MusicSource::appleMusic);
        QVERIFY(out.reading);
        QCOMPARE(out.reading->artist, QStringLiteral("Solo"));
        QVERIFY(!out.reading->duration);
        // Only the duration is absent. The position is there and reads 0.0, since set() was called
        // without one.
        QCOMPARE(*out.reading->position, 0.0);
    }

    void otherPlayerIsTheFirstNonSpotifyNameInBusOrder()
    {
        auto spotify = startPlayer(MprisPlayers::spotifyService);
        auto a = startPlayer(QStringLiteral("org.mpris.MediaPlayer2.alpha"));
        auto b = startPlayer(QStringLiteral("org.mpris.MediaPlayer2.beta"));
        QVERIFY(spotify && a && b);
        spotify->set(QStringLiteral("Playing"), FakeMprisPlayer::track(QStringLiteral("spotify"), {}, {}, 1, {}));
        a->set(QStringLiteral("Playing"), FakeMprisPlayer::track(QStringLiteral("alpha"), {}, {}, 1, {}));
        b->set(QStringLiteral("Playing"), FakeMprisPlayer::track(QStringLiteral("beta"), {}, {}, 1, {}));

        QDBusConnection runner = newConnection(QStringLiteral("runner"));
        // The expected player is worked out from the bus's own list, because the test cannot rely
        // on the names coming back in the order they were taken.
        const QStringList names = runner.interface()->registeredServiceNames().value();
        QString expected;
        for (const QString &n : names) {
            if (n.startsWith(MprisPlayers::servicePrefix) && n != MprisPlayers::spotifyService) {
                // What is left after the prefix is also the title that player was given:
                // org.mpris.MediaPlayer2.alpha leaves "alpha". The title read back therefore tells
                // which player was chosen.
                expected = n.mid(MprisPlayers::servicePrefix.size());
                break;
            }
        }
        MprisPlayers players(runner);
        QCOMPARE(readNow(players, MusicSource::appleMusic).reading->title, expected);
        // Spotify plays at the same time and is still found by its own name, so the choice of the
        // other player does not affect it.
        QCOMPARE(readNow(players, MusicSource::spotify).reading->title, QStringLiteral("spotify"));
    }

    void browsersAreNeverTheOtherPlayer_data()
    {
        QTest::addColumn<QStringList>("players"); // in the order they come onto the bus
        QTest::addColumn<bool>("defaultExclusions");
        QTest::addColumn<QString>("expected"); // empty: no other player
        // The rows give only what follows the service prefix. The browser comes onto the bus
        // first, so without the exclusion it could be the one chosen.
        QTest::newRow("firefox left out") << QStringList{"firefox.instance_1_7", "vlc"} << true << "vlc";
        QTest::newRow("chromium left out") << QStringList{"chromium.instance42", "rhythmbox"} << true << "rhythmbox";
        // The capital letter checks that names are matched without regard to case.
        QTest::newRow("any case") << QStringList{"Brave.instance3", "mpv"} << true << "mpv";
        QTest::newRow("only a browser: no other player") << QStringList{"firefox.instance_1_7"} << true << "";
        // The name must match a browser as a whole word: firefox.instance_1_7 is left out, while
        // firefoxish is a player like any other.
        QTest::newRow("a word that only begins like a browser counts") << QStringList{"firefoxish"} << true << "firefoxish";
        QTest::newRow("with no exclusions a browser counts") << QStringList{"firefox.instance_1_7"} << false
                                                             << "firefox.instance_1_7";
    }
    void browsersAreNeverTheOtherPlayer()
    {
        QFETCH(QStringList, players);
        QFETCH(bool, defaultExclusions);
        QFETCH(QString, expected);
        // Keeps every fake alive until the end of the test. A fake destroyed earlier could not
        // answer the read.
        std::vector<std::unique_ptr<FakeMprisPlayer>> started;
        for (const QString &name : players) {
            started.push_back(startPlayer(MprisPlayers::servicePrefix + name));
            QVERIFY(started.back());
            // The title is the player's own name, so the reading shows which one was picked.
            started.back()->set(QStringLiteral("Playing"), FakeMprisPlayer::track(name, {}, {}, 1, {}));
        }
        MprisPlayers mpris(newConnection(QStringLiteral("runner")));
        // An empty list replaces the browsers left out by default. It has to be set before the
        // read, which picks its player by it.
        if (!defaultExclusions)
            mpris.setExcludedPlayers({});
        const Outcome out = readNow(mpris, MusicSource::appleMusic);
        // A missing reading counts as an empty title, the same as the empty name of the row with
        // no other player. The next line makes sure that this case is a reported error and not a
        // reading without a title.
        QCOMPARE(out.reading ? out.reading->title : QString(), expected);
        QCOMPARE(out.error.has_value(), expected.isEmpty());
        // What counts as running agrees with what is read, once the names are known.
        QTRY_COMPARE(mpris.knownPlayers().size(), players.size());
        // The known players include the excluded browsers, as their number equals that of all the
        // fakes started. With only firefox there is one known player, yet none that counts as
        // running.
        QCOMPARE(mpris.isPlayerRunning(MusicSource::appleMusic), !expected.isEmpty());
    }

    void playersComeAndGo()
    {
        auto other = startPlayer(QStringLiteral("org.mpris.MediaPlayer2.early"));
        QVERIFY(other);
        MprisPlayers players(newConnection(QStringLiteral("runner")));
        // Made before the Spotify fake starts and cleared before each step below, so that every
        // count belongs to one event.
        QSignalSpy changed(&players, &MprisPlayers::playersChanged);
        // The list of names comes back asynchronously.
        QTRY_VERIFY(players.isPlayerRunning(MusicSource::appleMusic));
        // A player of the other kind must not make Spotify count as running.
        QVERIFY(!players.isPlayerRunning(MusicSource::spotify));

        QString connection;
        auto spotify = startPlayer(MprisPlayers::spotifyService, &connection);
        QVERIFY(spotify);
        // This name appears after the object was made, so it has to be picked up from the bus
        // while running and not from the first list of names.
        QTRY_VERIFY(players.isPlayerRunning(MusicSource::spotify));

        changed.clear();
        spotify->set(QStringLiteral("Playing"), FakeMprisPlayer::track(QStringLiteral("Now"), {}, {}, 1, {}));
        // At least one signal is asked for and not exactly one, because a single set() may be
        // announced in several parts.
        QTRY_VERIFY(changed.count() >= 1);
        QCOMPARE(readNow(players, MusicSource::spotify).reading->title, QStringLiteral("Now"));

        // The player quits without a word about its playback: only its name leaves the bus.
        changed.clear();
        spotify.reset(); // it holds its connection open
        // Both steps are needed, in this order. The name is given up only once the connection
        // closes, and the connection stays open while the fake still holds it.
        m_bus->disconnect(connection);
        QTRY_VERIFY(!players.isPlayerRunning(MusicSource::spotify));
        // The wait above ended on the state of the names, so this checks that the change was also
        // announced to listeners.
        QVERIFY(changed.count() >= 1);
        const Outcome out = readNow(players, MusicSource::spotify);
        QVERIFY(!out.reading);
        QVERIFY(out.error);
        // Reading a player that has left is an ordinary failure of the same kind as the others
        // here. It must not hang or give back the last track, "Now".
        QCOMPARE(out.error->kind(), PlinketCoreError::Kind::scriptFailed);
        QVERIFY2(!out.error->text().isEmpty(), "the bus's own message is carried");
        // The other player stays known when Spotify leaves, so one name going does not clear the
        // whole list.
        QVERIFY(players.isPlayerRunning(MusicSource::appleMusic));
    }

    void noOtherPlayerIsAFailure()
    {
        auto spotify = startPlayer(MprisPlayers::spotifyService);
        QVERIFY(spotify);
        MprisPlayers players(newConnection(QStringLiteral("runner")));
        const Outcome out = readNow(players, MusicSource::appleMusic);
        QVERIFY(out.error);
        QCOMPARE(out.error->kind(), PlinketCoreError::Kind::scriptFailed);
    }

    void playerWithoutThePlayerInterfaceIsAFailure()
    {
        // A name on the bus with nothing at the player path.
        QDBusConnection bare = newConnection(QStringLiteral("bare"));
        // The name has an owner, so the call does reach someone, but no object is registered there
        // and the reply is an error. This is a different path from a name nobody owns, and it must
        // end in the same kind of failure.
        QVERIFY(bare.registerService(MprisPlayers::spotifyService));
        MprisPlayers players(newConnection(QStringLiteral("runner")));
        const Outcome out = readNow(players, MusicSource::spotify);
        QVERIFY(out.error);
        QCOMPARE(out.error->kind(), PlinketCoreError::Kind::scriptFailed);
        QVERIFY(!out.error->text().isEmpty());
    }

    void withoutABusNothingRunsAndReadsFail()
    {
        // No connection was ever opened under this name, so Qt gives back one that is not
        // connected. Making the object and asking it must still work, and a read has to end with
        // scriptFailed instead of waiting for a reply that cannot come.
        MprisPlayers players(QDBusConnection(QStringLiteral("no-such-connection")));
        QVERIFY(!players.isAvailable());
        QVERIFY(!players.isPlayerRunning(MusicSource::spotify));
        const Outcome out = readNow(players, MusicSource::spotify);
        QVERIFY(out.error);
        QCOMPARE(out.error->kind(), PlinketCoreError::Kind::scriptFailed);
    }
};

QTEST_GUILESS_MAIN(TestMprisPlayers)
#include "tst_mprisplayers.moc"
