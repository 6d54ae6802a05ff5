#pragma once

// The one cache of the pictures the board's views show. This file holds its artwork side: album
// artwork of the now-playing records, keyed by URL. The store never reads files or the network;
// the application installs a loader, and views read what the store holds and ask it to load.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>

namespace plinket {

// Main thread only: reads, writes and loads, and the loader's answer must come back on it.
class BoardImageStore : public QObject {
    Q_OBJECT
public:
    // Fetches the image at a URL and calls `done` exactly once, later, on the main thread, with
    // the image or nothing when it cannot be had. It may take as long as it needs.
    using ArtworkLoader = std::function<void(const QUrl &url, std::function<void(std::optional<QImage>)> done)>;

    explicit BoardImageStore(QObject *parent = nullptr);
    ~BoardImageStore() override;

    // The store of views that are given none; nobody installs loaders on it.
    static BoardImageStore &shared();

    // Read at the moment a load starts.
    void setArtworkLoader(ArtworkLoader loader) { m_artworkLoader = std::move(loader); }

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

private:
    ArtworkLoader m_artworkLoader;
    QHash<QUrl, QImage> m_artwork;
    QSet<QUrl> m_artworkInFlight;
};

} // namespace plinket
