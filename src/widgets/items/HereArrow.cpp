#include "widgets/items/HereArrow.h"

#include <algorithm>

namespace plinket::HereArrow {

QPainterPath path(const QRectF &rect)
{
    const qreal u = std::min(rect.width(), rect.height()) / 16;
    const QPointF o(0, 0); // from the shape's own origin, wherever the rectangle sits
    QPainterPath path;
    path.moveTo(o + QPointF(2.5 * u, 7.6 * u));
    path.lineTo(o + QPointF(13.4 * u, 2.8 * u));
    path.lineTo(o + QPointF(9.6 * u, 14 * u));
    path.lineTo(o + QPointF(7.3 * u, 8.8 * u));
    path.closeSubpath();
    return path;
}

} // namespace plinket::HereArrow
