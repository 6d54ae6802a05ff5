#include "items/BoardImageStore.h"

#include <QPointer>

#include <memory>

namespace plinket {

BoardImageStore::BoardImageStore(QObject *parent) : QObject(parent) {}

BoardImageStore::~BoardImageStore() = default;

BoardImageStore &BoardImageStore::shared()
{
    static auto *store = new BoardImageStore; // never released, like the process it serves
    return *store;
}

std::optional<QImage> BoardImageStore::imageForArtwork(const QUrl &url) const
{
    const auto found = m_artwork.constFind(url);
    if (found == m_artwork.constEnd())
        return std::nullopt;
    return *found;
}

void BoardImageStore::loadArtwork(const QUrl &url)
{
    if (m_artwork.contains(url) || m_artworkInFlight.contains(url) || !m_artworkLoader)
        return;
    // Marked before the loader runs, so that asks made while it works cause no second call.
    m_artworkInFlight.insert(url);
    QPointer<BoardImageStore> self(this);
    // A copy: the loader may replace itself while it runs.
    const ArtworkLoader loader = m_artworkLoader;
    // Shared by every copy of the callback: only its first answer counts.
    auto answered = std::make_shared<bool>(false);
    loader(url, [self, url, answered](std::optional<QImage> image) {
        if (!self || *answered)
            return;
        *answered = true;
        self->m_artworkInFlight.remove(url);
        if (!image || image->isNull())
            return;
        self->m_artwork.insert(url, *image);
        emit self->artworkChanged(url);
    });
}

} // namespace plinket
