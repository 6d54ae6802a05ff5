// A part of an item layer's picture drawn anew: a card that changes inside its outline (a
// clock's digits, a countdown's roll) has only that part of its source painted again, as the scene
// paints it, and taken into the picture, its flat copy and its copy in device pixels, instead of
// Qt drawing the whole source and the picture being made again from it.

#include "widgets/support/LayerPicture.h"

#include "widgets/support/PaperEffectItems.h"
#include "widgets/support/ShaderLibrary.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>
#include <cstring>
#include <utility>

namespace plinket {

void repaintPart(QGraphicsItem &item, const QRectF &rect)
{
    if (!rect.isEmpty() && item.isVisible() && !(item.graphicsEffect() && item.graphicsEffect()->isEnabled()))
        for (QGraphicsItem *above = item.parentItem(); above; above = above->parentItem()) {
            QGraphicsEffect *effect = above->graphicsEffect();
            if (!effect || !effect->isEnabled())
                continue;
            // Any other effect in between draws from the whole of what lies inside it.
            auto *picture = qobject_cast<LayerPictureEffect *>(effect);
            if (picture && picture->repaintPart(above->mapRectFromItem(&item, rect)))
                return;
            break;
        }
    item.update(rect);
}

QPixmap LayerPictureEffect::freshSource(QPoint *offset)
{
    // Asked with another padding, Qt draws its copy anew.
    sourcePixmap(Qt::LogicalCoordinates, offset, QGraphicsEffect::PadToTransparentBorder);
    QPixmap source = sourcePixmap(Qt::LogicalCoordinates, offset, QGraphicsEffect::NoPad);
    m_qtKey = source.cacheKey();
    m_behindKey = -1;
    return source;
}

bool LayerPictureEffect::repaintPart(const QRectF &rect)
{
    if (!m_pictureMade || rect.isEmpty())
        return false;
    m_parts |= rect;
    // Qt's copy of the source, if it holds one, now shows less than the source draws.
    if (m_behindKey < 0)
        m_behindKey = m_qtKey;
    m_takesParts = true;
    // It shows where the look raises the picture, and the source's children are found where they
    // stand: a paint of both draws the part whole.
    const qreal up = m_look.elevation.lift + m_look.rise;
    emit partChanged(rect | rect.translated(0, -up));
    return true;
}

namespace {

// `piece` copied over `image` with its top-left pixel at `at` (both premultiplied 32-bit, one to
// one, whatever their pixel ratios).
void copyPixels(QImage &image, const QImage &piece, QPoint at)
{
    const QRect target = QRect(at, piece.size()) & image.rect();
    for (int y = target.top(); y <= target.bottom(); ++y)
        std::memcpy(image.scanLine(y) + target.left() * 4, piece.constScanLine(y - at.y()) + (target.left() - at.x()) * 4,
                    size_t(target.width()) * 4);
}

// Paints `item` and what lies in it over `area` (the parent's coordinates) as the scene does, onto
// a painter in the parent's coordinates; false for what only the scene paints as it should (an
// effect, a widget, flags that change the order or the opacity).
bool paintItemTree(QPainter &painter, QGraphicsItem &item, const QRectF &area, qreal opacity)
{
    if (!item.isVisible())
        return true;
    constexpr QGraphicsItem::GraphicsItemFlags unusual = QGraphicsItem::ItemIgnoresTransformations
        | QGraphicsItem::ItemIgnoresParentOpacity | QGraphicsItem::ItemDoesntPropagateOpacityToChildren
        | QGraphicsItem::ItemStacksBehindParent | QGraphicsItem::ItemClipsToShape;
    if ((item.graphicsEffect() && item.graphicsEffect()->isEnabled()) || item.isWidget() || (item.flags() & unusual))
        return false;
    const qreal shown = opacity * item.opacity();
    if (shown <= 0)
        return true;
    const QTransform toParent = item.itemTransform(item.parentItem());
    const QRectF inItem = toParent.inverted().mapRect(area);
    if (!(item.boundingRect() | item.childrenBoundingRect()).intersects(inItem))
        return true;
    painter.save();
    painter.setTransform(toParent, true);
    painter.setOpacity(shown);
    const QList<QGraphicsItem *> children = item.childItems(); // in stacking order
    auto child = children.begin();
    bool painted = true;
    for (; painted && child != children.end() && (*child)->zValue() < 0; ++child)
        painted = paintItemTree(painter, **child, inItem, shown);
    if (painted && !(item.flags() & QGraphicsItem::ItemHasNoContents) && item.boundingRect().intersects(inItem)) {
        QStyleOptionGraphicsItem option;
        option.exposedRect = item.boundingRect() & inItem;
        painter.save();
        item.paint(&painter, &option, nullptr);
        painter.restore();
    }
    if (item.flags() & QGraphicsItem::ItemClipsChildrenToShape)
        painter.setClipPath(item.shape(), Qt::IntersectClip);
    for (; painted && child != children.end(); ++child)
        painted = paintItemTree(painter, **child, inItem, shown);
    painter.restore();
    return painted;
}

bool opaqueEverywhere(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

bool sameAlpha(const QImage &image, const QImage &piece, QPoint at)
{
    if (!QRect(QPoint(0, 0), image.size()).contains(QRect(at, piece.size())))
        return false;
    for (int y = 0; y < piece.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(image.constScanLine(y + at.y())) + at.x();
        const auto *b = reinterpret_cast<const QRgb *>(piece.constScanLine(y));
        for (int x = 0; x < piece.width(); ++x)
            if (qAlpha(a[x]) != qAlpha(b[x]))
                return false;
    }
    return true;
}

} // namespace

bool LayerPictureEffect::takeParts(QPainter *painter, qreal dpr, QPoint offset)
{
    // Device pixels of the source drawn around the parts: the flat picture, drawn from the
    // picture filtered, takes only its pixels well inside them.
    constexpr int pieceMargin = 4;
    const QRectF parts = std::exchange(m_parts, QRectF());
    if (parts.isNull())
        return true;
    const bool sameLook = m_pictureLook == m_look && m_shadowLook.contact == m_look.elevation.contact
        && m_shadowLook.state == m_look.elevation.state;
    const bool flatCurrent = !m_flat.isNull() && m_flatBuilds == m_pictureBuilds + m_shadowBuilds;
    if (!m_sourceItem || !m_pictureMade || !m_shadowsMade || !sameLook || m_pictureDpr != dpr || m_pictureOffset != offset
        || painter->opacity() != 1.0 || (m_picture.isNull() && !flatCurrent))
        return false;
    const QRect pixels = QRectF((parts.topLeft() - QPointF(offset)) * dpr, parts.size() * dpr)
                             .toAlignedRect()
                             .adjusted(-pieceMargin, -pieceMargin, pieceMargin, pieceMargin)
        & QRect(QPoint(0, 0), m_picturePixels);
    if (pixels.isEmpty())
        return true;
    const QPointF origin = QPointF(offset) + QPointF(pixels.topLeft()) / dpr;
    QImage piece(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    piece.setDevicePixelRatio(dpr);
    piece.fill(Qt::transparent);
    {
        QPainter p(&piece);
        p.setRenderHints(painter->renderHints());
        p.setWorldTransform(QTransform::fromTranslate(-origin.x(), -origin.y()));
        const QRectF area(origin, QSizeF(pixels.size()) / dpr);
        const QList<QGraphicsItem *> children = m_sourceItem->childItems();
        for (QGraphicsItem *child : children)
            if (!paintItemTree(p, *child, area, 1))
                return false;
    }
    if (ShaderLibrary::hasShaders() && m_look.toothAmount > 0)
        piece = PaperToothEffect::toothed(std::move(piece), origin, m_look.toothSeed, m_look.toothAmount);
    piece = tinted(std::move(piece), m_look.tint);
    piece.convertTo(QImage::Format_ARGB32_Premultiplied);
    // Where the outline moved, the shadows and what the picture hides move with it.
    if (!m_picture.isNull() ? !sameAlpha(m_picture, piece, pixels.topLeft()) : !opaqueEverywhere(piece))
        return false;
    if (!m_picture.isNull()) {
        m_picture.convertTo(QImage::Format_ARGB32_Premultiplied);
        copyPixels(m_picture, piece, pixels.topLeft());
    }
    if (flatCurrent) {
        // The flat picture holds the picture a fraction of a pixel off its own pixels, filtered:
        // its pixels that draw only from the piece, well inside it, are made as flatten() makes
        // them, the shadows under the piece.
        const QRectF placed = QRectF(QPointF(pixels.topLeft()) / dpr, QSizeF(pixels.size()) / dpr).translated(-m_flatAt);
        const QRectF inFlat(placed.topLeft() * dpr, placed.size() * dpr);
        const QRect area = QRect(QPoint(int(std::ceil(inFlat.left())), int(std::ceil(inFlat.top()))),
                                 QPoint(int(std::floor(inFlat.right())) - 1, int(std::floor(inFlat.bottom())) - 1))
                               .adjusted(pieceMargin - 1, pieceMargin - 1, 1 - pieceMargin, 1 - pieceMargin)
            & m_flat.rect();
        const QRectF logicalArea(QPointF(area.topLeft()) / dpr, QSizeF(area.size()) / dpr);
        QPainter p(&m_flat);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(logicalArea);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(logicalArea, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.translate(-m_flatAt);
        for (const Made *made : {&m_contact, &m_state})
            if (!made->image.isNull())
                p.drawImage(QRectF(made->at, QSizeF(made->image.size()) / made->image.devicePixelRatio()), made->image);
        p.drawImage(QPointF(pixels.topLeft()) / dpr, piece);
        p.end();
        if (!m_device.isNull() && m_deviceFlat == m_flatBuilds) {
            // The device copy there, from the flat picture as it was made.
            // Whole rows: the raster engine steps its samples of a scaled or turned picture from the
            // start of each row it draws, so a row drawn in part would sample the flat picture a
            // hair apart from the copy made whole.
            const QRect rows = m_devicePlacement.mapRect(logicalArea).toAlignedRect().adjusted(-2, -2, 2, 2).translated(-m_deviceAt);
            const QRect onDevice = QRect(0, rows.top(), m_device.width(), rows.height()) & m_device.rect();
            QPainter d(&m_device);
            d.setRenderHints(painter->renderHints() | QPainter::SmoothPixmapTransform);
            d.setClipRect(onDevice);
            d.setCompositionMode(QPainter::CompositionMode_Source);
            d.fillRect(onDevice, Qt::transparent);
            d.setCompositionMode(QPainter::CompositionMode_SourceOver);
            d.setWorldTransform(m_devicePlacement * QTransform::fromTranslate(-m_deviceAt.x(), -m_deviceAt.y()));
            d.drawImage(QPointF(0, 0), m_flat);
        }
    } else {
        // Made again from the patched picture at the next paint.
        m_flat = QImage();
        m_device = QImage();
        m_deviceFlat = -1;
    }
    ++m_partBuilds;
    return true;
}

} // namespace plinket
