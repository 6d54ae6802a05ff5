#pragma once

// What a paint can still change on its device: a widget's paint event clips its painter to the
// region being repainted, out of the painter's own sight (the engine's system clip), and a piece
// that draws nothing there can skip its work.

#include <QPaintEngine>
#include <QPainter>
#include <QRect>

namespace plinket {

// The device pixels the painter can touch now: its system clip and its own clip, bounded; a null
// rectangle where neither limits it.
inline QRect paintedArea(const QPainter &painter)
{
    QRect area;
    if (const QPaintEngine *engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty())
        area = engine->systemClip().boundingRect();
    if (painter.hasClipping()) {
        const QRect clip = painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect();
        area = area.isNull() ? clip : area & clip;
        if (area.isNull())
            area = QRect(0, 0, 1, 0); // clipped to nothing: empty, yet not null
    }
    return area;
}

// Whether a rectangle in the painter's coordinates can be seen in this paint.
inline bool isPainted(const QPainter &painter, const QRectF &rect)
{
    const QRect area = paintedArea(painter);
    return area.isNull() || area.intersects(painter.deviceTransform().mapRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1));
}

} // namespace plinket
