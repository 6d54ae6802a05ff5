#pragma once

// The mapping between the fixed 1600 × 1000 canvas and a view: one uniform scale and one
// offset, view = canvas × scale + offset. Fit shows the whole canvas; fill covers the view.

#include <QDebug>
#include <QHashFunctions>
#include <QPointF>
#include <QRectF>

namespace plinket {

// The six entries of a 2-D affine matrix in the usual order (x' = a·x + c·y + tx,
// y' = b·x + d·y + ty). The core links no GUI library, so views turn this into a QTransform
// with QTransform(a, b, c, d, tx, ty).
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    bool operator==(const AffineTransform &) const = default;
};

struct CanvasTransform {
    // View points per canvas point; 0 marks a view with no usable area.
    double scale = 1;
    // Where the canvas origin lies in view coordinates.
    QPointF offset;

    static const CanvasTransform identity;

    // Exact comparison (QPointF's own == is fuzzy).
    bool operator==(const CanvasTransform &o) const
    {
        return scale == o.scale && offset.x() == o.offset.x() && offset.y() == o.offset.y();
    }

    QPointF viewPoint(QPointF canvasPoint) const;
    // (0, 0) when the scale is 0.
    QPointF virtualPoint(QPointF viewPoint) const;
    QRectF viewRect(const QRectF &canvasRect) const;
    // The empty rectangle at (0, 0) when the scale is 0.
    QRectF virtualRect(const QRectF &viewRect) const;
    double viewLength(double canvasLength) const;
    // 0 when the scale is 0.
    double virtualLength(double viewLength) const;

    AffineTransform affine() const;
    QRectF canvasRectInView() const;
};

inline const CanvasTransform CanvasTransform::identity{1, QPointF(0, 0)};

size_t qHash(const CanvasTransform &t, size_t seed = 0);
QDebug operator<<(QDebug d, const CanvasTransform &t);

namespace VirtualCanvas {

// The whole canvas as large as possible, centred in the view rectangle.
CanvasTransform aspectFit(const QRectF &viewRect);
// The canvas covering the whole view rectangle, centred, overflowing on one axis.
CanvasTransform aspectFill(const QRectF &viewRect);

} // namespace VirtualCanvas
} // namespace plinket
