/*
 * Reshapes pen lines, measures distances between points, segments and lines, and converts points
 * between the board and an item's own frame. The measurements build on one another: segment
 * distance first asks crosses, then falls back to point-to-segment distances, which go through
 * closestPoint. Nothing is kept between calls except inside an ItemTransform, which copies centre,
 * size, scale and angles from the item when built and so does not follow later changes to that
 * item.
 */
#include "core/board/InkGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace plinket::InkGeometry {

double distance(QPointF p, QPointF a, QPointF b)
{
    const QPointF c = closestPoint(p, a, b);
    return std::hypot(p.x() - c.x(), p.y() - c.y());
}

// With (0,0), (5,1), (10,0) the middle point lies 1 from the chord: a tolerance of 0.5 keeps it, a
// tolerance of 1 drops it.
Polyline simplify(const Polyline &points, double tolerance)
{
    const std::size_t n = points.size();
    if (n < 3)
        return points;
    // Below 0 every range would split at its own start for ever.
    if (tolerance < 0)
        tolerance = 0;

    // Ranges leave the stack out of order, so survivors are only flagged here and copied in input
    // order at the end.
    std::vector<bool> kept(n, false);
    kept.front() = true;
    kept.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    stack.emplace_back(0, n - 1);
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        // Neighbouring points have nothing between them to test.
        if (b - a < 2)
            continue;
        double maxDistance = 0;
        std::size_t index = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double d = distance(points[i], points[a], points[b]);
            if (d > maxDistance) {
                maxDistance = d;
                index = i;
            }
        }
        // The split point lies strictly between a and b, so both halves are shorter than the range
        // and the loop ends.
        if (maxDistance > tolerance) {
            kept[index] = true;
            stack.emplace_back(a, index);
            stack.emplace_back(index, b);
        }
    }

    Polyline out;
    out.reserve(static_cast<std::size_t>(std::count(kept.begin(), kept.end(), true)));
    for (std::size_t i = 0; i < n; ++i) {
        if (kept[i])
            out.push_back(points[i]);
    }
    return out;
}

// Each inner point moves only the fraction 1 − amount from the last smoothed point towards its
// input point. With amount 0.5, x values 0, 10, 20, 30 become 0, 5, 12.5, 30.
Polyline streamline(const Polyline &points, double amount)
{
    // Written as a negation so that a NaN amount also returns the input.
    if (points.size() < 3 || !(amount > 0))
        return points;
    Polyline out;
    out.reserve(points.size());
    QPointF s = points.front();
    out.push_back(s);
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const QPointF &p = points[i];
        s = QPointF(s.x() + (1 - amount) * (p.x() - s.x()), s.y() + (1 - amount) * (p.y() - s.y()));
        out.push_back(s);
    }
    // The smoothed points lag behind the pen; taking the last point as it came makes the line
    // still reach its true end.
    out.push_back(points.back());
    return out;
}

// A segment from (0,0) to (5,0) with step 2 needs ceil(2.5) = 3 parts, giving points at x = 5/3,
// 10/3 and 5.
Polyline densify(const Polyline &points, double step)
{
    if (points.size() < 2 || !(step > 0))
        return points;

    // Count first, so that an absurd step is refused before anything is allocated.
    std::vector<double> counts;
    counts.reserve(points.size() - 1);
    // Starts at 1 for the first point, which belongs to no segment.
    double total = 1;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF &a = points[i - 1];
        const QPointF &b = points[i];
        const double n = std::ceil(std::hypot(b.x() - a.x(), b.y() - a.y()) / step);
        // A tiny step can make the quotient infinite even for finite points.
        if (!std::isfinite(n))
            return points;
        counts.push_back(n);
        // Coincident neighbours count 0 parts but still emit their end point below, so they add 1
        // here.
        total += std::max(n, 1.0);
        if (total > static_cast<double>(maxDensifiedPoints))
            return points;
    }

    Polyline out;
    out.reserve(static_cast<std::size_t>(total));
    out.push_back(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF &a = points[i - 1];
        const double dx = points[i].x() - a.x();
        const double dy = points[i].y() - a.y();
        const auto n = static_cast<long long>(counts[i - 1]);
        const auto k = static_cast<double>(std::max(n, 1LL));
        // Emitted outside the loop because a zero-length segment has n = 0 and would otherwise
        // lose its end point; k is then 1, not a zero divisor.
        out.emplace_back(a.x() + dx * (1 / k), a.y() + dy * (1 / k));
        for (long long j = 2; j <= n; ++j) {
            const double f = static_cast<double>(j) / k;
            out.emplace_back(a.x() + dx * f, a.y() + dy * f);
        }
    }
    return out;
}

namespace {

// Sign of the cross product (b − a) × (p − a): which side of the line ab p lies on.
int side(QPointF a, QPointF b, QPointF p)
{
    const double c = (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// A side of 0 makes the product 0, so an end lying on the other line is no crossing.
bool strictlyApart(int s1, int s2)
{
    return s1 * s2 < 0;
}

} // namespace

bool crosses(QPointF a1, QPointF a2, QPointF b1, QPointF b2)
{
    return strictlyApart(side(b1, b2, a1), side(b1, b2, a2)) && strictlyApart(side(a1, a2, b1), side(a1, a2, b2));
}

double distance(QPointF a1, QPointF a2, QPointF b1, QPointF b2)
{
    if (crosses(a1, a2, b1, b2))
        return 0;
    // Segments that do not cross are nearest at an end of one of them, so four end distances
    // suffice. Ends that touch and collinear overlaps come out as 0 here.
    return std::min({distance(a1, b1, b2), distance(a2, b1, b2), distance(b1, a1, a2), distance(b2, a1, a2)});
}

double distance(QPointF p, const Polyline &polyline)
{
    if (polyline.empty())
        return std::numeric_limits<double>::infinity();
    if (polyline.size() == 1)
        return std::hypot(p.x() - polyline.front().x(), p.y() - polyline.front().y());
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < polyline.size(); ++i)
        best = std::min(best, distance(p, polyline[i - 1], polyline[i]));
    return best;
}

std::optional<QRectF> boundingBox(const Polyline &points)
{
    if (points.empty())
        return std::nullopt;
    double minX = points.front().x();
    double maxX = minX;
    double minY = points.front().y();
    double maxY = minY;
    for (const QPointF &p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

std::optional<QRectF> bounds(const std::vector<InkStroke> &strokes)
{
    // Own min/max arithmetic: a union of rectangles would drop the 0 × 0 square of a
    // width-0 point.
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const InkStroke &stroke : strokes) {
        const double half = stroke.width / 2;
        for (const QPointF &p : stroke.points) {
            const double x0 = p.x() - half, x1 = x0 + stroke.width;
            const double y0 = p.y() - half, y1 = y0 + stroke.width;
            // Sorting the two sides keeps the square upright even for a negative width.
            const double lx = std::min(x0, x1), hx = std::max(x0, x1);
            const double ly = std::min(y0, y1), hy = std::max(y0, y1);
            // The first square sets the limits; starting from the zeros would pull the origin into
            // the box.
            if (!any) {
                minX = lx, maxX = hx, minY = ly, maxY = hy;
                any = true;
            } else {
                minX = std::min(minX, lx), maxX = std::max(maxX, hx);
                minY = std::min(minY, ly), maxY = std::max(maxY, hy);
            }
        }
    }
    if (!any)
        return std::nullopt;
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

namespace {

constexpr double smallestScale = 0.01;

} // namespace

// The inverse rotation gets its own sine and cosine, from the negated angle, so local undoes what
// boardPoint does.
ItemTransform::ItemTransform(const BoardItem &item)
    : m_center(item.center)
    , m_size(item.size())
    , m_scale(item.scale <= smallestScale ? smallestScale : item.scale)
{
    const double theta = item.rotationDegrees * M_PI / 180;
    const double inverseTheta = item.rotationDegrees * -M_PI / 180;
    m_cos = std::cos(theta);
    m_sin = std::sin(theta);
    m_inverseCos = std::cos(inverseTheta);
    m_inverseSin = std::sin(inverseTheta);
}

// Undoes centre, rotation and scale in that order, then moves the origin to the top-left corner.
// For an unrotated 40 × 20 item at scale 2 centred on (100,100), board point (120,110) becomes (20
// + 20/2, 10 + 10/2) = (30,15).
QPointF ItemTransform::local(QPointF p) const
{
    const double dx = p.x() - m_center.x();
    const double dy = p.y() - m_center.y();
    return {m_size.width() / 2 + (dx * m_inverseCos - dy * m_inverseSin) / m_scale,
            m_size.height() / 2 + (dx * m_inverseSin + dy * m_inverseCos) / m_scale};
}

// The steps of local in reverse. As y runs downwards, a rotation of 90 degrees takes a point right
// of the centre to below it.
QPointF ItemTransform::boardPoint(QPointF q) const
{
    const double u = (q.x() - m_size.width() / 2) * m_scale;
    const double v = (q.y() - m_size.height() / 2) * m_scale;
    return {m_center.x() + u * m_cos - v * m_sin, m_center.y() + u * m_sin + v * m_cos};
}

// Compares with the unscaled size, since local points already have the scale divided out.
bool ItemTransform::inFrame(QPointF q) const
{
    return q.x() >= 0 && q.x() <= m_size.width() && q.y() >= 0 && q.y() <= m_size.height();
}

QPointF local(QPointF boardPoint, const BoardItem &item)
{
    return ItemTransform(item).local(boardPoint);
}

QPointF boardPoint(QPointF localPoint, const BoardItem &item)
{
    return ItemTransform(item).boardPoint(localPoint);
}

} // namespace plinket::InkGeometry
