#pragma once

// Geometry of freehand ink: simplifying, densifying and smoothing polylines, distances between
// points, segments and polylines, and bounding boxes. Pure functions over finite coordinates.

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

// Distance from p to the segment ab (to a when a and b coincide).
double distance(QPointF p, QPointF a, QPointF b);

// Exponential smoothing of the inner points; first and last stay. An amount that is not
// greater than 0 returns the input.
Polyline streamline(const Polyline &points, double amount);

// Inserts points so that no step is longer than `step`; every segment contributes at least its
// end point. A step that is not greater than 0, or one that would make more than
// maxDensifiedPoints points, returns the input unchanged.
Polyline densify(const Polyline &points, double step);

// Distance between the segments a1a2 and b1b2; 0 when they cross.
double distance(QPointF a1, QPointF a2, QPointF b1, QPointF b2);

// Distance from p to a polyline; infinite for an empty one.
double distance(QPointF p, const Polyline &polyline);

// Smallest rectangle holding every point; absent for no points.
std::optional<QRectF> boundingBox(const Polyline &points);

} // namespace plinket::InkGeometry
