/*
 * Works out the scale and offset that lay the canvas in a view, and uses them to convert points,
 * rectangles and lengths both ways. aspectFit and aspectFill share one helper that builds the
 * CanvasTransform; its methods then scale and shift to reach the view, and undo the shift before
 * the scale to come back.
 */
#include "core/board/VirtualCanvas.h"

#include "core/board/BoardSpec.h"

#include <algorithm>
#include <cmath>

namespace plinket {

QPointF CanvasTransform::viewPoint(QPointF p) const
{
    return {p.x() * scale + offset.x(), p.y() * scale + offset.y()};
}

QPointF CanvasTransform::virtualPoint(QPointF p) const
{
    // Written as a negation so that a scale that is not a number is caught along with 0 and
    // negative ones.
    if (!(scale > 0))
        return {0, 0};
    return {(p.x() - offset.x()) / scale, (p.y() - offset.y()) / scale};
}

QRectF CanvasTransform::viewRect(const QRectF &r) const
{
    return {r.x() * scale + offset.x(), r.y() * scale + offset.y(),
            std::abs(r.width()) * scale, std::abs(r.height()) * scale};
}

QRectF CanvasTransform::virtualRect(const QRectF &r) const
{
    if (!(scale > 0))
        return {0, 0, 0, 0};
    return {(r.x() - offset.x()) / scale, (r.y() - offset.y()) / scale,
            std::abs(r.width()) / scale, std::abs(r.height()) / scale};
}

double CanvasTransform::viewLength(double l) const
{
    return l * scale;
}

double CanvasTransform::virtualLength(double l) const
{
    return scale > 0 ? l / scale : 0;
}

AffineTransform CanvasTransform::affine() const
{
    return {scale, 0, 0, scale, offset.x(), offset.y()};
}

QRectF CanvasTransform::canvasRectInView() const
{
    return viewRect(BoardSpec::canvasRect);
}

size_t qHash(const CanvasTransform &t, size_t seed)
{
    // Takes in the same three numbers that operator== compares exactly, so equal transforms hash
    // alike.
    return qHashMulti(seed, t.scale, t.offset.x(), t.offset.y());
}

QDebug operator<<(QDebug d, const CanvasTransform &t)
{
    QDebugStateSaver saver(d);
    d.nospace() << "CanvasTransform(scale " << t.scale << ", offset " << t.offset.x() << ", " << t.offset.y() << ')';
    return d;
}

namespace VirtualCanvas {
namespace {

enum class Mode { fit, fill };

// An 800 × 600 view gives the ratios 0.5 and 0.6. Fit takes 0.5, leaving a canvas 500 high and the
// offset (0, 50); fill takes 0.6, making it 960 wide with the offset (−80, 0), for a view at the
// origin. A rectangle of negative width or height is measured from its true left or top edge.
CanvasTransform transform(const QRectF &r, Mode mode)
{
    const double w = std::abs(r.width());
    const double h = std::abs(r.height());
    const double sx = w / BoardSpec::canvasSize.width();
    const double sy = h / BoardSpec::canvasSize.height();
    const double s = mode == Mode::fit ? std::min(sx, sy) : std::max(sx, sy);
    const QPointF offset(std::min(r.left(), r.right()) + (w - BoardSpec::canvasSize.width() * s) / 2,
                         std::min(r.top(), r.bottom()) + (h - BoardSpec::canvasSize.height() * s) / 2);
    // A side that is not a number must not slip through min/max, and an infinite side must
    // not leave an infinite offset: both make a view with no usable area.
    const bool usable = std::isfinite(s) && s > 0 && !std::isnan(w) && !std::isnan(h)
        && std::isfinite(offset.x()) && std::isfinite(offset.y());
    if (!usable)
        return {0, QPointF(r.x(), r.y())};
    return {s, offset};
}

} // namespace

CanvasTransform aspectFit(const QRectF &viewRect)
{
    return transform(viewRect, Mode::fit);
}

CanvasTransform aspectFill(const QRectF &viewRect)
{
    return transform(viewRect, Mode::fill);
}

} // namespace VirtualCanvas
} // namespace plinket
