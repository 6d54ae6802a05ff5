#pragma once

// Qt announces a new geometry (and repaints the item's whole area) on every setScale(),
// setRotation() and setTransformOriginPoint(), even with the value the item already has. Views
// that set them again at every new input go through these, which set only what changed.

#include <QGraphicsItem>

namespace plinket {

inline void setScaleOf(QGraphicsItem &item, qreal scale)
{
    if (item.scale() != scale)
        item.setScale(scale);
}

inline void setRotationOf(QGraphicsItem &item, qreal degrees)
{
    if (item.rotation() != degrees)
        item.setRotation(degrees);
}

inline void setOriginOf(QGraphicsItem &item, QPointF origin)
{
    if (item.transformOriginPoint() != origin)
        item.setTransformOriginPoint(origin);
}

} // namespace plinket
