#pragma once

// Geometry of freehand ink: simplifying, densifying and smoothing polylines, distances between
// points, segments and polylines, bounding boxes, and the transforms between board points and
// an item's local points. Pure functions over finite coordinates.
//
// An item's local points run from (0, 0) at the top-left of its unscaled, unrotated base frame
// to its base size; its centre, rotation and scale place that frame on the board. A scale at or
// below 0.01 counts as 0.01, so neither direction divides by zero.

#include "core/board/BoardItem.h"
#include "core/board/Ink.h"

#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <vector>

namespace plinket::InkGeometry {

using Polyline = std::vector<QPointF>;

// Densifying never produces more points than this; a step that would is refused.
inline constexpr std::size_t maxDensifiedPoints = 1'000'000;

// Ramer–Douglas–Peucker with an explicit stack: the kept points, in input order. A point is
// kept only when it lies strictly farther than `tolerance` from its range's chord; a negative
// tolerance counts as 0.
Polyline simplify(const Polyline &points, double tolerance);

// The point of the segment ab nearest to p (a when a and b coincide). Inline: every distance
// of a stroke or a rub goes through it.
inline QPointF closestPoint(QPointF p, QPointF a, QPointF b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double l = dx * dx + dy * dy;
    if (!(l > 0))
        return a;
    double t = ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / l;
    if (t <= 0)
        t = 0;
    else if (t > 1)
        t = 1;
    return {a.x() + t * dx, a.y() + t * dy};
}

// Distance from p to the segment ab.
double distance(QPointF p, QPointF a, QPointF b);

// Exponential smoothing of the inner points; first and last stay. An amount that is not
// greater than 0 returns the input.
Polyline streamline(const Polyline &points, double amount);

// Inserts points so that no step is longer than `step`; every segment contributes at least its
// end point. A step that is not greater than 0, or one that would make more than
// maxDensifiedPoints points, returns the input unchanged.
Polyline densify(const Polyline &points, double step);

// Whether each segment has its ends strictly on opposite sides of the other's line (an end on
// the line is on neither side).
bool crosses(QPointF a1, QPointF a2, QPointF b1, QPointF b2);

// Distance between the segments a1a2 and b1b2; 0 when they cross.
double distance(QPointF a1, QPointF a2, QPointF b1, QPointF b2);

// Distance from p to a polyline; infinite for an empty one.
double distance(QPointF p, const Polyline &polyline);

// Smallest rectangle holding every point; absent for no points.
std::optional<QRectF> boundingBox(const Polyline &points);

// Smallest rectangle holding a square of the stroke's width around every point of every
// stroke; absent when no stroke has a point. A width-0 point still counts.
std::optional<QRectF> bounds(const std::vector<InkStroke> &strokes);

// Board point → the item's local point.
QPointF local(QPointF boardPoint, const BoardItem &item);
// The item's local point → board point.
QPointF boardPoint(QPointF localPoint, const BoardItem &item);

// The two transforms of one item with its sine and cosine worked out once, for callers that
// convert many points; the results are the same as local() and boardPoint().
class ItemTransform {
public:
    explicit ItemTransform(const BoardItem &item);

    QPointF local(QPointF boardPoint) const;
    QPointF boardPoint(QPointF localPoint) const;
    // Whether a local point lies inside the base frame, edges included.
    bool inFrame(QPointF localPoint) const;
    QSizeF size() const { return m_size; }

private:
    QPointF m_center;
    QSizeF m_size;
    double m_scale;
    double m_cos;      // of the rotation
    double m_sin;      // of the rotation
    double m_inverseCos; // of the inverse rotation
    double m_inverseSin;
};

} // namespace plinket::InkGeometry
