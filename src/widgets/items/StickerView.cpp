/*
 * Paints a picture fitted into the sticker's frame, or a pale tile while there is none, and keeps
 * the result as one composed image. A new sticker or the picture holder's callback goes through
 * invalidate(), which drops that image; the next paint() composes it again at the painter's pixel
 * scale. Loading waits for a scene: itemChange() starts it on entry, and setSticker() starts it
 * for a new media id after that.
 */
#include "widgets/items/StickerView.h"

#include "core/board/BoardSpec.h"

#include "design/DesignColor.h"
#include "design/DesignElevation.h"

#include <QPainter>

namespace plinket {

// The holder is given callbacks, not an id, so it reads whatever m_sticker holds when it asks.
// m_sticker is declared before m_picture and so exists first.
StickerView::StickerView(const StickerPayload &sticker, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_sticker(sticker),
      m_picture(this, [this] { return m_sticker.mediaId; }, [this] { invalidate(); })
{
    setAcceptedMouseButtons(Qt::NoButton);
    setEnvironment({});
}

QSizeF StickerView::size() const
{
    return BoardSpec::stickerSize(m_sticker.aspect);
}

qreal StickerView::tileRadius() const
{
    return 0.22 * std::min(size().width(), size().height());
}

void StickerView::setSticker(const StickerPayload &sticker)
{
    if (sticker == m_sticker)
        return;
    // boundingRect() follows the sticker's aspect, so the scene must be told before m_sticker is
    // replaced.
    prepareGeometryChange();
    const bool newPicture = sticker.mediaId != m_sticker.mediaId;
    m_sticker = sticker;
    invalidate();
    if (newPicture && scene())
        m_picture.load();
}

void StickerView::setEnvironment(const BoardEnvironment &environment)
{
    m_picture.setEnvironment(environment, scene() != nullptr);
}

// Unlike invalidate(), this asks for no repaint; the next paint() composes again from m_picture.
void StickerView::releasePictures()
{
    m_composed = {};
}

void StickerView::invalidate()
{
    m_composed = {};
    update();
}

QRectF StickerView::fitted(QSizeF picture, QSizeF frame)
{
    if (picture.isEmpty())
        return {};
    // The smaller ratio keeps the whole picture inside: 200 × 100 in a 120 × 120 frame gives k =
    // 0.6, so 120 × 60 drawn at (0, 30).
    const qreal k = std::min(frame.width() / picture.width(), frame.height() / picture.height());
    const QSizeF drawn = picture * k;
    return QRectF(QPointF((frame.width() - drawn.width()) / 2, (frame.height() - drawn.height()) / 2), drawn);
}

void StickerView::paint(QPainter &painter, QSizeF size, const std::optional<QImage> &picture)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture || picture->isNull()) {
        // The same factor as in tileRadius(); the two must change together.
        const qreal radius = 0.22 * std::min(size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(DS::white(0.62));
        painter.drawRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
        painter.restore();
        return;
    }
    const QRectF at = fitted(QSizeF(picture->size()) / picture->devicePixelRatio(), size);
    painter.drawImage(at, *picture);
    // The sheen, masked by the picture's own alpha so the transparent ground stays untouched, then
    // screened over it.
    const qreal pixelScale = DS::pixelScale(painter);
    // At least one pixel each way, since a QImage of zero size is null and cannot be painted on.
    QImage sheen((at.size() * pixelScale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    sheen.setDevicePixelRatio(pixelScale);
    sheen.fill(Qt::transparent);
    {
        QPainter s(&sheen);
        const QRectF local(QPointF(0, 0), at.size());
        QLinearGradient gradient(local.topLeft(), local.bottomRight());
        gradient.setColorAt(0, Qt::transparent);
        gradient.setColorAt(0.3, Qt::transparent);
        gradient.setColorAt(0.42, DS::white(0.22));
        gradient.setColorAt(0.5, DS::white(0.06));
        gradient.setColorAt(0.6, Qt::transparent);
        gradient.setColorAt(1, Qt::transparent);
        s.fillRect(local, gradient);
        // From here on, drawing keeps the gradient only in proportion to the alpha of what is
        // drawn over it.
        s.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        s.setRenderHint(QPainter::SmoothPixmapTransform);
        s.drawImage(local, *picture);
    }
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.drawImage(at, sheen);
    painter.restore();
}

QRectF StickerView::boundingRect() const
{
    return QRectF(QPointF(0, 0), size());
}

void StickerView::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const qreal pixelScale = DS::pixelScale(*painter);
    // The placeholder tile is kept like a picture, so it stays until invalidate(),
    // releasePictures() or another pixel scale makes this compose again.
    if (m_composed.image.isNull() || m_composed.pixelScale != pixelScale) {
        QImage image((size() * pixelScale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixelScale);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paint(p, size(), m_picture.image());
        p.end();
        m_composed = {image, pixelScale};
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QPointF(0, 0), m_composed.image);
    painter->restore();
}

QVariant StickerView::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // The change is also sent on leaving a scene; scene() is then null and nothing is loaded.
    if (change == ItemSceneHasChanged && scene())
        m_picture.load();
    return QGraphicsObject::itemChange(change, value);
}

} // namespace plinket
