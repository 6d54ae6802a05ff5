#include "widgets/support/BoardImageStore.h"

#include "widgets/support/ViewClock.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace plinket {

BoardImageStore::BoardImageStore(QObject *parent, ViewClock *clock) : QObject(parent), m_clock(clock) {}

ViewClock &BoardImageStore::clock() const
{
    return m_clock ? *m_clock : ViewClock::system();
}

BoardImageStore::~BoardImageStore() = default;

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

std::optional<QImage> BoardImageStore::imageForMedia(const QUuid &id) const
{
    const auto found = m_media.constFind(id);
    if (found == m_media.constEnd())
        return std::nullopt;
    return *found;
}

void BoardImageStore::loadMedia(const QUuid &id)
{
    if (m_media.contains(id) || m_mediaInFlight.contains(id) || m_mediaMisses.contains(id) || !m_mediaLoader)
        return;
    // Marked before the loader runs, so that asks made while it works cause no second call.
    m_mediaInFlight.insert(id);
    QPointer<BoardImageStore> self(this);
    const MediaLoader loader = m_mediaLoader;
    auto answered = std::make_shared<bool>(false);
    loader(id, [self, id, answered](MediaLoadResult result) {
        if (!self || std::exchange(*answered, true))
            return;
        self->finishMedia(id, result);
    });
}

void BoardImageStore::finishMedia(const QUuid &id, const MediaLoadResult &result)
{
    m_mediaInFlight.remove(id);
    // Set when this load was a miss's retry: how many not-found answers came before.
    const std::optional<int> retried = m_mediaRetries.contains(id) ? std::optional(m_mediaRetries.take(id)) : std::nullopt;
    if (result.outcome == MediaLoadResult::Outcome::image && !result.image.isNull()) {
        m_media.insert(id, result.image);
        emit mediaChanged(id);
    } else if (result.outcome == MediaLoadResult::Outcome::notFound) {
        recordMiss(id, retried.value_or(0) + 1);
    } else if (retried) {
        // A passing failure during a retry: the same step is tried again, since no view will ask.
        recordMiss(id, *retried);
    }
    // A passing failure otherwise records nothing: the next ask loads again.
}

void BoardImageStore::recordMiss(const QUuid &id, int tries)
{
    Miss &miss = m_mediaMisses[id];
    miss.tries = std::min(tries, int(missRetrySeconds.size()) + 1);
    miss.retry.reset();
    if (tries < 1)
        return;
    const double wait = tries <= int(missRetrySeconds.size()) ? missRetrySeconds[tries - 1] : lateMissRetrySeconds;
    QPointer<BoardImageStore> self(this);
    miss.retry = clock().wakeAt(clock().now() + wait, [self, id, tries] {
        if (!self || !self->m_mediaMisses.contains(id))
            return;
        // Lifted for this one try; its answer decides what is recorded next.
        self->m_mediaMisses.remove(id);
        self->m_mediaRetries.insert(id, tries);
        self->loadMedia(id);
        if (!self->m_mediaInFlight.contains(id)) { // no loader any more: keep the miss as it was
            self->m_mediaRetries.remove(id);
            self->m_mediaMisses.insert(id, Miss{tries, {}});
        }
    });
}

void BoardImageStore::setMedia(const QImage &image, const QUuid &id)
{
    m_media.insert(id, image);
    m_mediaMisses.remove(id);
    m_mediaRetries.remove(id);
    emit mediaChanged(id);
}

void BoardImageStore::forgetMedia(const QUuid &id)
{
    m_media.remove(id);
    m_mediaMisses.remove(id);
    m_mediaRetries.remove(id);
    emit mediaChanged(id);
}

std::optional<QImage> BoardImageStore::imageForFace(PartnerID partner) const
{
    const auto found = m_faces.find(partner);
    if (found == m_faces.end())
        return std::nullopt;
    return found->second;
}

void BoardImageStore::setFace(const std::optional<QImage> &image, PartnerID partner)
{
    if (image)
        m_faces[partner] = *image;
    else
        m_faces.erase(partner);
    emit facesChanged(partner);
}

} // namespace plinket
