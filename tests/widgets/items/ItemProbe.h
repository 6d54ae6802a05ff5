#pragma once

// Paints one graphics item onto a roomy transparent image and reports where ink landed, so a test
// can check that nothing falls outside the item's boundingRect() (what is painted there is never
// repainted by the scene, and smears).

#include "design/ImageProbe.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace plinket::test {

struct ItemPicture {
    QImage image;
    QPointF offset; // where the item's origin lies in the image, in logical pixels
    // The painted area in the item's coordinates (empty when nothing was painted).
    QRectF painted() const
    {
        const QRect px = inkBounds(image, Qt::transparent, 0);
        if (px.isEmpty())
            return {};
        const qreal dpr = image.devicePixelRatio();
        return QRectF(px.x() / dpr, px.y() / dpr, px.width() / dpr, px.height() / dpr).translated(-offset);
    }
};

inline ItemPicture paintItem(QGraphicsItem &item, qreal dpr = 2, qreal margin = 80)
{
    const QRectF bounds = item.boundingRect();
    ItemPicture out;
    out.offset = QPointF(margin, margin) - bounds.topLeft();
    out.image = blankImage((bounds.size() + QSizeF(2 * margin, 2 * margin)).toSize() + QSize(1, 1), dpr);
    QPainter painter(&out.image);
    painter.translate(out.offset);
    QStyleOptionGraphicsItem option;
    item.paint(&painter, &option, nullptr);
    return out;
}

// Whether everything painted lies inside the bounding rectangle (a device pixel of slack for
// antialiasing at its edges).
inline bool paintsInsideBounds(QGraphicsItem &item, qreal dpr = 2)
{
    const ItemPicture picture = paintItem(item, dpr);
    const QRectF painted = picture.painted();
    const QRectF allowed = item.boundingRect().adjusted(-1 / dpr, -1 / dpr, 1 / dpr, 1 / dpr);
    if (painted.isEmpty() || allowed.contains(painted))
        return true;
    qWarning() << "painted" << painted << "outside" << item.boundingRect();
    return false;
}

} // namespace plinket::test
