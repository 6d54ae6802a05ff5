#pragma once

// The one cache of the pictures the board's views show: photos and stickers by media id, album
// artwork of the now-playing records by URL, and the two people's faces. The store never reads
// files or the network; the application installs the loaders and pushes faces and fresh media in,
// and views read what the store holds and ask it to load. Nothing is evicted on its own.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include "core/board/Vocabulary.h" // PartnerID

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace plinket {

class ClockWakeup;
class ViewClock;

// What a media loader found. Only `notFound` (the room has no such picture yet) is remembered as
// a miss; `unavailable` (no token, offline, a cancelled or failed fetch) passes and the next ask
// loads again.
struct MediaLoadResult {
    enum class Outcome { image, notFound, unavailable };
    Outcome outcome = Outcome::unavailable;
    QImage image; // set with Outcome::image

    static MediaLoadResult found(const QImage &image) { return {Outcome::image, image}; }
    static MediaLoadResult notFound() { return {Outcome::notFound, {}}; }
    static MediaLoadResult unavailable() { return {Outcome::unavailable, {}}; }
    bool operator==(const MediaLoadResult &o) const
    {
        return outcome == o.outcome && image.cacheKey() == o.image.cacheKey();
    }
};

// Main thread only: reads, writes and loads, and the loader's answer must come back on it.
class BoardImageStore : public QObject {
    Q_OBJECT
public:
    // Fetches the image at a URL and calls `done` exactly once, later, on the main thread, with
    // the image or nothing when it cannot be had. It may take as long as it needs.
    using ArtworkLoader = std::function<void(const QUrl &url, std::function<void(std::optional<QImage>)> done)>;

    // Fetches the picture of a media id and calls `done` exactly once, later, on the main thread.
    using MediaLoader = std::function<void(const QUuid &id, std::function<void(MediaLoadResult)> done)>;

    // A picture not found is asked for again after each of these, then every lateMissRetrySeconds
    // for as long as it is missing: a partner's item can arrive before its upload has finished,
    // or long before (an upload that failed goes up when its computer is back online).
    static constexpr std::array<double, 3> missRetrySeconds{5, 30, 120};
    static constexpr double lateMissRetrySeconds = 600;

    // `clock` times the retries of misses; null: ViewClock::system().
    explicit BoardImageStore(QObject *parent = nullptr, ViewClock *clock = nullptr);
    ~BoardImageStore() override;

    // Read at the moment a load starts.
    void setArtworkLoader(ArtworkLoader loader) { m_artworkLoader = std::move(loader); }
    void setMediaLoader(MediaLoader loader) { m_mediaLoader = std::move(loader); }

    // The picture held for a photo or sticker, or nothing.
    std::optional<QImage> imageForMedia(const QUuid &id) const;
    // Returns at once when the picture is held, being loaded or kept as a miss, or when no loader
    // is installed (nothing is recorded then). Otherwise marks the id in flight and asks the
    // loader: an image is stored (mediaChanged); not found records a miss, asked for again after
    // each of missRetrySeconds and then every lateMissRetrySeconds until found, setMedia or
    // forgetMedia; unavailable records nothing.
    void loadMedia(const QUuid &id);
    bool isLoadingMedia(const QUuid &id) const { return m_mediaInFlight.contains(id); }
    bool isMiss(const QUuid &id) const { return m_mediaMisses.contains(id); }
    // Stores the picture and clears a miss; a load under way is left alone and overwrites it.
    void setMedia(const QImage &image, const QUuid &id);
    // Drops the picture and any miss, and notifies even when nothing was held.
    void forgetMedia(const QUuid &id);

    // A person's face, or nothing; setFace without an image removes it.
    std::optional<QImage> imageForFace(PartnerID partner) const;
    void setFace(const std::optional<QImage> &image, PartnerID partner);

    // The artwork held for the URL, or nothing.
    std::optional<QImage> imageForArtwork(const QUrl &url) const;

    // Returns at once when the URL's image is held or already being loaded, or when no loader is
    // installed; otherwise marks the URL in flight and asks the loader. An image that comes back
    // is stored (artworkChanged); nothing coming back records nothing, so the next call asks again.
    void loadArtwork(const QUrl &url);
    bool isLoadingArtwork(const QUrl &url) const { return m_artworkInFlight.contains(url); }

signals:
    // An artwork image was stored for the URL.
    void artworkChanged(const QUrl &url);
    // The media collection changed (an image stored or forgotten under `id`).
    void mediaChanged(const QUuid &id);
    // A face was stored or removed.
    void facesChanged(PartnerID partner);

private:
    struct Miss {
        int tries = 0; // not-found answers so far
        std::shared_ptr<ClockWakeup> retry;
    };
    void finishMedia(const QUuid &id, const MediaLoadResult &result);
    void recordMiss(const QUuid &id, int tries);
    ViewClock &clock() const;

    ViewClock *m_clock;
    MediaLoader m_mediaLoader;
    QHash<QUuid, QImage> m_media;
    QSet<QUuid> m_mediaInFlight;
    QHash<QUuid, Miss> m_mediaMisses;
    QHash<QUuid, int> m_mediaRetries; // ids whose load in flight retries a miss: its tries so far
    std::map<PartnerID, QImage> m_faces;
    ArtworkLoader m_artworkLoader;
    QHash<QUrl, QImage> m_artwork;
    QSet<QUrl> m_artworkInFlight;
};

} // namespace plinket
