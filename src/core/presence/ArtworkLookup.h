#pragma once

// Album covers for a track from two public services: Spotify's oEmbed endpoint for Spotify tracks
// and the iTunes Search API for the other player, with their small thumbnails rewritten to the
// large images.

#include "core/board/Vocabulary.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;
class QSettings;

namespace plinket {

struct ArtworkQuery {
    MusicSource source = MusicSource::spotify;
    QString trackKey; // for Spotify the track's URL, which the oEmbed query is given
    QString title;
    QString artist;

    bool operator==(const ArtworkQuery &) const = default;
};

inline size_t qHash(const ArtworkQuery &q, size_t seed = 0)
{
    return qHashMulti(seed, int(q.source), q.trackKey, q.title, q.artist);
}

namespace ArtworkRewrite {
inline constexpr char spotifySmallPrefix[] = "ab67616d00001e02";
inline constexpr char spotifyLargePrefix[] = "ab67616d0000b273";
inline constexpr char itunesSmallSuffix[] = "100x100bb";
inline constexpr char itunesLargeSuffix[] = "600x600bb";

// Every occurrence of the small marker replaced by the large one; the URL unchanged when the
// rewritten text is not a valid URL.
QUrl spotify(const QUrl &url);
QUrl itunes(const QUrl &url);
QUrl upgrade(const QUrl &url, MusicSource source);
} // namespace ArtworkRewrite

// The interface the music watcher is given. Absent: the service knows no cover for the track.
// Thrown: the lookup failed (NetworkError, PlinketCoreError::badServerResponse, WireError).
class ArtworkFetching {
public:
    virtual ~ArtworkFetching() = default;
    virtual QCoro::Task<std::optional<QUrl>> artworkURL(ArtworkQuery query) = 0;
};

class HTTPArtworkFetcher : public ArtworkFetching {
public:
    // Settings holding the services' base addresses, and their public defaults.
    static constexpr char spotifySettingKey[] = "spotifyOEmbedURL";
    static constexpr char itunesSettingKey[] = "iTunesSearchURL";
    static QUrl defaultSpotifyBase();
    static QUrl defaultItunesBase();

    // session: the shared manager (not owned), which must outlive every lookup's start; the
    // bases: scheme and host (and an optional path) to which "/oembed" and "/search" are added.
    explicit HTTPArtworkFetcher(QNetworkAccessManager *session, QUrl spotifyBase = defaultSpotifyBase(),
                                QUrl itunesBase = defaultItunesBase());
    static HTTPArtworkFetcher fromSettings(QNetworkAccessManager *session, const QSettings &settings);

    QCoro::Task<std::optional<QUrl>> artworkURL(ArtworkQuery query) override;
    QCoro::Task<std::optional<QUrl>> spotifyArtwork(QString trackURL);
    QCoro::Task<std::optional<QUrl>> appleMusicArtwork(QString artist, QString title);

    // The request addresses; absent when there is nothing to ask (empty track URL or term).
    std::optional<QUrl> spotifyRequestURL(const QString &trackURL) const;
    std::optional<QUrl> itunesRequestURL(const QString &artist, const QString &title) const;

    // The cover named by an answer's body, already upgraded; absent when it names none.
    // Throws WireError when the body does not decode.
    static std::optional<QUrl> spotifyCover(const QByteArray &body);
    static std::optional<QUrl> itunesCover(const QByteArray &body);

private:
    QPointer<QNetworkAccessManager> m_session;
    QUrl m_spotifyBase;
    QUrl m_itunesBase;
};

} // namespace plinket
