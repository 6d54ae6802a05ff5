/*
 * Decides whether ink can land at a point of an item by looking that point up in a reduced alpha
 * mask. isOn asks silhouette for the mask, which is either already kept under the media id or
 * built by maskOf and then kept. Where no mask can be had, ink is allowed.
 */
#include "app/editor/InkSurfaces.h"

#include "widgets/support/BoardImageStore.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace plinket {

InkSurfaces::Silhouette InkSurfaces::maskOf(const QImage &picture)
{
    Silhouette mask;
    mask.width = std::min(picture.width(), 256);
    // The product is taken in 64 bits and rounded down: 1024 × 512 gives 256 × 128, while 1000 × 3
    // would give 0 rows and is held at 1.
    mask.height = std::max(1, int(qint64(picture.height()) * mask.width / std::max(picture.width(), 1)));
    QImage alpha(mask.width, mask.height, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, mask.width, mask.height), picture);
    }
    mask.alpha.resize(std::size_t(mask.width) * std::size_t(mask.height));
    // Copied row by row because QImage pads scan lines to four bytes and the mask is packed: 250
    // columns take 252 bytes there.
    for (int y = 0; y < mask.height; ++y)
        std::copy_n(alpha.constScanLine(y), mask.width, mask.alpha.begin() + std::ptrdiff_t(y) * mask.width);
    return mask;
}

std::shared_ptr<const InkSurfaces::Silhouette> InkSurfaces::silhouette(const QUuid &mediaId)
{
    if (const auto found = m_silhouettes.constFind(mediaId); found != m_silhouettes.cend())
        return *found;
    if (!m_images)
        return nullptr;
    const std::optional<QImage> picture = m_images->imageForMedia(mediaId);
    if (!picture || picture->isNull() || picture->width() <= 0)
        return nullptr; // not loaded yet: tried again next time
    auto mask = std::make_shared<const Silhouette>(maskOf(*picture));
    m_silhouettes.insert(mediaId, mask);
    return mask;
}

bool InkSurfaces::isOn(const BoardItem &item, QPointF local)
{
    const StickerPayload *sticker = item.payload.sticker();
    if (!sticker)
        return true;
    // The kept mask lives on in m_silhouettes, so a plain pointer to it stays good here.
    const Silhouette *mask = silhouette(sticker->mediaId).get();
    if (!mask)
        return true;
    const QSizeF size = item.size();
    // Truncated toward zero, so a fraction of a column left of the edge is still column 0.
    const int column = int(local.x() / std::max(size.width(), 1.0) * mask->width);
    const int row = int(local.y() / std::max(size.height(), 1.0) * mask->height);
    // On an item 200 wide with 256 columns, x = 50 reads column 64, while x = 200 gives 256 and is
    // off.
    if (column < 0 || row < 0 || column >= mask->width || row >= mask->height)
        return false;
    return mask->alpha[std::size_t(row) * std::size_t(mask->width) + std::size_t(column)] > 128;
}

} // namespace plinket
