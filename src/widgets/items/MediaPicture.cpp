/*
 * Ties a view to one picture of the image store: a new environment moves the watch to its store,
 * and the store's signal reaches the view only for the id shown at that moment.
 */
#include "widgets/items/MediaPicture.h"

#include "widgets/support/BoardImageStore.h"

namespace plinket {

MediaPicture::MediaPicture(QObject *owner, std::function<QUuid()> media, std::function<void()> changed)
    : m_owner(owner), m_media(std::move(media)), m_changed(std::move(changed))
{
}

void MediaPicture::setEnvironment(const BoardEnvironment &environment, bool inScene)
{
    // The flag lets the first environment through even when it equals the default-made one.
    if (m_hasEnvironment && environment == m_environment)
        return;
    m_hasEnvironment = true;
    m_environment = environment;
    QObject::disconnect(m_watch);
    // The connection ends with the owner, but the lambda holds this object, which must therefore
    // live as long as the owner.
    if (m_environment.boardImages)
        m_watch = QObject::connect(m_environment.boardImages, &BoardImageStore::mediaChanged, m_owner,
                                   [this](const QUuid &id) {
                                       if (id == m_media())
                                           m_changed();
                                   });
    m_changed();
    if (inScene)
        load();
}

void MediaPicture::load() const
{
    if (m_environment.boardImages)
        m_environment.boardImages->loadMedia(m_media());
}

std::optional<QImage> MediaPicture::image() const
{
    return m_environment.boardImages ? m_environment.boardImages->imageForMedia(m_media()) : std::nullopt;
}

} // namespace plinket
