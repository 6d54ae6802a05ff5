/*
 * Finds a track's album cover on the web and returns the address of its large image. A query goes
 * by its source to one of two coroutines, and each builds a request address, awaits one GET and
 * hands the body to a static decoder. The decoder parses the JSON, accepts only an absolute web
 * address and swaps the small-image marker for the large one. No cover comes back as an empty
 * optional, while transport, status and decoding failures travel as exceptions through the awaited
 * task.
 */
#include "core/presence/ArtworkLookup.h"

#include "core/board/Wire.h"
#include "core/presence/HttpFetch.h"
#include "core/sync/PlinketCoreError.h"

#include <QNetworkAccessManager>
#include <QSettings>

namespace plinket {

namespace {
// Works on the fully encoded text because strict parsing refuses characters that a decoded form
// could contain. A URL without the marker keeps its text.
QUrl replacedEverywhere(const QUrl &url, const char *small, const char *large)
{
    QString text = url.toString(QUrl::FullyEncoded);
    text.replace(QLatin1String(small), QLatin1String(large));
    const QUrl rewritten(text, QUrl::StrictMode);
    return rewritten.isValid() ? rewritten : url;
}

// A cover is something the partner's computer will load: only an absolute web address will do.
std::optional<QUrl> coverURL(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

// One plain GET; any status outside 200–299 is badServerResponse, an answer not over HTTP is taken.
QCoro::Task<QByteArray> fetch(QPointer<QNetworkAccessManager> session, QUrl url)
{
    // The parameters are taken by value so that the coroutine frame owns them across this
    // suspension. Status 0 stands for an answer without an HTTP status.
    const HttpAnswer answer = co_await httpGet(session, QNetworkRequest(url));
    if (answer.status != 0 && (answer.status < 200 || answer.status > 299))
        throw PlinketCoreError::badServerResponse(answer.status);
    co_return answer.body;
}
} // namespace

namespace ArtworkRewrite {
QUrl spotify(const QUrl &url)
{
    return replacedEverywhere(url, spotifySmallPrefix, spotifyLargePrefix);
}

// For example, a path ending in "100x100bb.jpg" becomes "600x600bb.jpg".
QUrl itunes(const QUrl &url)
{
    return replacedEverywhere(url, itunesSmallSuffix, itunesLargeSuffix);
}

// Every source other than appleMusic takes the Spotify rewrite.
QUrl upgrade(const QUrl &url, MusicSource source)
{
    return source == MusicSource::appleMusic ? itunes(url) : spotify(url);
}
} // namespace ArtworkRewrite

QUrl HTTPArtworkFetcher::defaultSpotifyBase()
{
    return QUrl(QStringLiteral("https://open.spotify.com"));
}

QUrl HTTPArtworkFetcher::defaultItunesBase()
{
    return QUrl(QStringLiteral("https://itunes.apple.com"));
}

HTTPArtworkFetcher::HTTPArtworkFetcher(QNetworkAccessManager *session, QUrl spotifyBase, QUrl itunesBase)
    : m_session(session)
    , m_spotifyBase(std::move(spotifyBase))
    , m_itunesBase(std::move(itunesBase))
{
}

HTTPArtworkFetcher HTTPArtworkFetcher::fromSettings(QNetworkAccessManager *session, const QSettings &settings)
{
    return HTTPArtworkFetcher(session,
                              serviceBaseURL(settings, QLatin1String(spotifySettingKey), defaultSpotifyBase()),
                              serviceBaseURL(settings, QLatin1String(itunesSettingKey), defaultItunesBase()));
}

// Not a coroutine itself: it returns the chosen lookup's task. Those lookups take their strings by
// value, since `query` is gone once this returns.
QCoro::Task<std::optional<QUrl>> HTTPArtworkFetcher::artworkURL(ArtworkQuery query)
{
    if (query.source == MusicSource::spotify)
        return spotifyArtwork(query.trackKey);
    return appleMusicArtwork(query.artist, query.title);
}

std::optional<QUrl> HTTPArtworkFetcher::spotifyRequestURL(const QString &trackURL) const
{
    if (trackURL.isEmpty())
        return std::nullopt;
    const QUrl url = serviceURL(m_spotifyBase, QStringLiteral("/oembed"), {{QStringLiteral("url"), trackURL}});
    return url.isValid() ? std::optional(url) : std::nullopt;
}

std::optional<QUrl> HTTPArtworkFetcher::itunesRequestURL(const QString &artist, const QString &title) const
{
    // Trimming covers a missing half: an empty artist with "Song" gives "Song", and two empty
    // strings leave nothing to ask.
    const QString term = (artist + QLatin1Char(' ') + title).trimmed();
    if (term.isEmpty())
        return std::nullopt;
    const QUrl url = serviceURL(m_itunesBase, QStringLiteral("/search"),
                                {{QStringLiteral("term"), term},
                                 {QStringLiteral("entity"), QStringLiteral("song")},
                                 {QStringLiteral("limit"), QStringLiteral("1")}});
    return url.isValid() ? std::optional(url) : std::nullopt;
}

QCoro::Task<std::optional<QUrl>> HTTPArtworkFetcher::spotifyArtwork(QString trackURL)
{
    const auto url = spotifyRequestURL(trackURL);
    if (!url)
        co_return std::nullopt;
    const QByteArray body = co_await fetch(m_session, *url);
    // Nothing after the wait touches a member, as the decoder is static.
    co_return spotifyCover(body);
}

QCoro::Task<std::optional<QUrl>> HTTPArtworkFetcher::appleMusicArtwork(QString artist, QString title)
{
    const auto url = itunesRequestURL(artist, title);
    if (!url)
        co_return std::nullopt;
    const QByteArray body = co_await fetch(m_session, *url);
    co_return itunesCover(body);
}

std::optional<QUrl> HTTPArtworkFetcher::spotifyCover(const QByteArray &body)
{
    const Json json = Wire::parse(std::string_view(body.constData(), std::size_t(body.size())));
    Wire::requireObject(json, "oEmbed");
    // A missing or null thumbnail means no cover, not an error.
    const auto cover = coverURL(Wire::readOptionalString(json, "thumbnail_url"));
    return cover ? std::optional(ArtworkRewrite::spotify(*cover)) : std::nullopt;
}

std::optional<QUrl> HTTPArtworkFetcher::itunesCover(const QByteArray &body)
{
    const Json json = Wire::parse(std::string_view(body.constData(), std::size_t(body.size())));
    std::optional<QString> first;
    const Json &results = Wire::requireArray(json, "results");
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Json &result = Wire::requireObject(results[i], "results");
        const auto artwork = Wire::readOptionalString(result, "artworkUrl100");
        // The value is dropped; the read is there for its check, so a malformed entry fails the
        // whole answer.
        Wire::readOptionalString(result, "trackViewUrl");
        // Only the first result counts: if it has no artwork, a later one is not used instead. An
        // empty list leaves `first` unset and gives no cover.
        if (i == 0)
            first = artwork;
    }
    const auto cover = coverURL(first);
    return cover ? std::optional(ArtworkRewrite::itunes(*cover)) : std::nullopt;
}

} // namespace plinket
