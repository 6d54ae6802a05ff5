#pragma once

// The small location arrow after a place name: an arrowhead pointing up and to the right with a
// notch at its tail.

#include <QPainterPath>
#include <QRectF>

namespace plinket::HereArrow {

// The closed outline for a rectangle: with u = min(width, height) / 16, through (2.5u, 7.6u),
// (13.4u, 2.8u), (9.6u, 14u) and (7.3u, 8.8u), measured from the shape's own origin (only the rectangle's size counts).
QPainterPath path(const QRectF &rect);

} // namespace plinket::HereArrow
