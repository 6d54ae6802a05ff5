#pragma once

// Elevation of board items (shadows and lift) and the one shadow painter every view uses.

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;
class QPainterPath;

namespace plinket::DS {

// A soft shadow: colour (with its opacity), blur radius and offset, in logical pixels.
struct Shadow {
    QColor color;
    qreal radius = 0;
    QPointF offset;

    bool operator==(const Shadow &) const = default;
};

// The shadows and lift of an item in one state: the contact shadow under every item, then the
// state's own shadow; the item is drawn moved by offset() = (0, −lift). No scale, no animation.
struct ElevationStyle {
    Shadow contact;
    Shadow state;
    qreal lift = 0;

    QPointF offset() const { return {0, -lift}; }
    bool operator==(const ElevationStyle &) const = default;
};

// Held wins over staged, staged over hovering; a staged item lifts one more while hovered.
ElevationStyle boardElevation(bool hovering, bool staged, bool held);

// What the caller draws over a shadow: a translucent shape lets the whole shadow show; an opaque one
// hides its middle, which is then not drawn (the same picture, drawn much faster).
enum class ShapeFill { translucent, opaque };

// Paints `shadow` of a rounded rectangle in the painter's current coordinates (the offset too), so
// call it before drawing the shape itself. The blur is a Gaussian of σ = radius. A small shadow's
// blurred mask is cached per (shape size, corner radius, blur radius, colour, pixel scale) and copied
// from a cache of copies already transformed to device pixels (DesignImageBlit.h); a large one is drawn
// in pieces: its corners from the cached mask of a small rounded rectangle, its edges as gradients,
// its middle as a fill. The pixel scale is the device's pixel ratio times the painter's scale, in
// quarter steps.
void paintShadow(QPainter &painter, const QRectF &rect, qreal cornerRadius, const Shadow &shadow,
                 ShapeFill fill = ShapeFill::translucent);

// The same for any shape: `path` in coordinates whose origin is the shape's top-left corner, of size
// `size`, and `shapeKey` naming the shape for the cache (the same key must always mean the same
// path at that size, for example a hash of an outline's points).
void paintShadow(QPainter &painter, const QPointF &topLeft, const QSizeF &size, const QPainterPath &path,
                 quint64 shapeKey, const Shadow &shadow);

// Both shadows of an elevation, contact first.
void paintElevation(QPainter &painter, const QRectF &rect, qreal cornerRadius, const ElevationStyle &elevation,
                    ShapeFill fill = ShapeFill::translucent);

// The pixel scale a painter draws at (device pixel ratio × transform scale, in quarter steps, ≥ 0.25).
qreal pixelScale(const QPainter &painter);

} // namespace plinket::DS
