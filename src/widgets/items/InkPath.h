#pragma once

// Freehand ink as smooth lines: a stroke's points become a centripetal Catmull-Rom spline that
// passes through every point; a stroke is measured along its points; its pen has round caps and
// joins. The editor's live line draws with the same path and pen, so a line looks the same
// before and after it is sent.

#include "core/board/Ink.h"

#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QSet>

#include <vector>

class QPainter;

namespace plinket {

namespace InkPath {

// No points: empty. One: a move and a line to the same point (which QPainterPath keeps as the
// move alone). Two: a line. More: one cubic per segment.
QPainterPath path(const std::vector<QPointF> &points);
// The cubics of path(points) from points[first] to points[last] alone (each segment shaped by its
// neighbours, as in the whole path), so a long line can be drawn a piece at a time. Empty for
// fewer than three points, where the whole path has no cubics, or when first ≥ last.
QPainterPath segments(const std::vector<QPointF> &points, std::size_t first, std::size_t last);
// The sum of the distances between consecutive points; 0 for fewer than two.
double length(const std::vector<QPointF> &points);
// Width `width`, round caps and joins, miter limit 10, solid; colour left to the caller.
QPen style(qreal width, const QColor &color = Qt::black);

// Draws a stroke of `path` with `pen`. Qt draws nothing for a zero-length round-capped line, so
// a path without length shows as a dot of the pen's width at its first point, as a round cap
// would.
void stroke(QPainter &painter, const QPainterPath &path, const QPen &pen);

} // namespace InkPath

// A path flattened into a polyline with its running lengths, so that it can be cut at a fraction
// of its own length. Qt has no trim of its own.
class InkPolyline {
public:
    InkPolyline() = default;
    // Curves are split into chords of at most `tolerance` (in the path's units).
    explicit InkPolyline(const QPainterPath &path, double tolerance = 0.5);

    double length() const { return m_running.empty() ? 0 : m_running.back(); }
    const std::vector<QPointF> &points() const { return m_points; }
    // The path from its start to `fraction` (0…1) of its length, as a polyline. A fraction at or
    // below 0 gives the first point alone; at or above 1 the whole polyline.
    QPainterPath cut(double fraction) const;

private:
    std::vector<QPointF> m_points;
    std::vector<double> m_running; // length from the first point to each point
};

// Which strokes a reveal draws and how much of each: strokes before `revealFrom` whole; from
// there on a budget of progress × their combined lengths (each its point length + 1, hidden
// strokes included) spent in order. Hidden strokes are skipped at no cost.
namespace InkReveal {

struct Piece {
    int stroke = 0;
    double fraction = 1; // of the stroke's own smoothed length; 1 is whole

    bool operator==(const Piece &) const = default;
};

// `lengths[k]` is InkPath::length of stroke k (without the + 1).
std::vector<Piece> plan(const std::vector<double> &lengths, const QSet<int> &hidden, int revealFrom, double progress);

} // namespace InkReveal

// The doodle's hit area: each stroke fattened by `reach` on each side (round caps and joins),
// a circle where a stroke has no length, and the square ±corner at the origin. In the doodle's
// own, unscaled coordinates; winding fill, so crossing strokes never cancel.
struct InkHitShape {
    std::vector<InkStroke> strokes;
    double reach = 0;
    double corner = 0;

    QPainterPath path() const;
};

} // namespace plinket
