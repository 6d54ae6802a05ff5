/*
 * Turns the points of freehand strokes into smooth cubic paths, draws them, and works out how much
 * of each shows during a reveal. InkPath builds the spline and strokes it; InkPolyline flattens
 * such a path so that it can be cut at a fraction of its length; InkReveal::plan shares one
 * progress value among the strokes as those fractions. InkHitShape builds its outline from the
 * same paths and pen. A path without length is handled apart, both in drawing and in the hit area,
 * where it becomes a dot.
 */
#include "widgets/items/InkPath.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace plinket {

namespace {

double distance(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

// QPointF's own == is approximate; only points that truly coincide may take the spline's special
// case.
bool exactlyEqual(QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); }

} // namespace

namespace InkPath {

QPainterPath path(const std::vector<QPointF> &p)
{
    QPainterPath out;
    const std::size_t n = p.size();
    if (n == 0)
        return out;
    if (n == 1) {
        out.moveTo(p[0]);
        // QPainterPath drops this line (it has no length); drawing and hit-testing treat a path
        // without length as a dot.
        out.lineTo(p[0]);
        return out;
    }
    if (n == 2) {
        out.moveTo(p[0]);
        out.lineTo(p[1]);
        return out;
    }
    return segments(p, 0, n - 1);
}

QPainterPath segments(const std::vector<QPointF> &p, std::size_t first, std::size_t last)
{
    QPainterPath out;
    const std::size_t n = p.size();
    // The test for n == 0 keeps n - 1 from wrapping around to a huge index.
    last = std::min(last, n == 0 ? 0 : n - 1);
    if (n < 3 || first >= last)
        return out;
    out.moveTo(p[first]);
    for (std::size_t i = first; i < last; ++i) {
        // At the ends of the stroke the end point stands in for its missing neighbour. For (0, 0),
        // (3, 0), (3, 3) the first segment has p0 = p1, so c1 is a third of the way along, (1, 0);
        // d2² = d3² = 3 then gives c2 = (45, -9) / 18 = (2.5, -0.5).
        const QPointF p0 = p[i == 0 ? 0 : i - 1];
        const QPointF p1 = p[i];
        const QPointF p2 = p[i + 1];
        const QPointF p3 = p[std::min(i + 2, n - 1)];
        // Centripetal knot spacing (alpha 0.5), kept away from zero.
        const double d1 = std::max(std::sqrt(distance(p0, p1)), 0.0001);
        const double d2 = std::max(std::sqrt(distance(p1, p2)), 0.0001);
        const double d3 = std::max(std::sqrt(distance(p2, p3)), 0.0001);
        QPointF c1;
        QPointF c2;
        // With p0 on p1, d1 sits at its floor and the general formula would put c1 almost onto p1,
        // so the control point goes a third along the chord instead. With equal spacings the
        // general formula comes to p1 + (p2 - p0) / 6.
        if (exactlyEqual(p0, p1))
            c1 = p1 + (p2 - p1) / 3;
        else
            c1 = (d1 * d1 * p2 - d2 * d2 * p0 + (2 * d1 * d1 + 3 * d1 * d2 + d2 * d2) * p1) / (3 * d1 * (d1 + d2));
        if (exactlyEqual(p3, p2))
            c2 = p2 + (p1 - p2) / 3;
        else
            c2 = (d3 * d3 * p1 - d2 * d2 * p3 + (2 * d3 * d3 + 3 * d3 * d2 + d2 * d2) * p2) / (3 * d3 * (d3 + d2));
        out.cubicTo(c1, c2, p2);
    }
    return out;
}

double length(const std::vector<QPointF> &points)
{
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += distance(points[i - 1], points[i]);
    return total;
}

QPen style(qreal width, const QColor &color)
{
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

void stroke(QPainter &painter, const QPainterPath &path, const QPen &pen)
{
    // Not isEmpty(): a path that is a lone move counts as empty there, and a line without length
    // is exactly that, since QPainterPath drops a line or curve to the point it stands on.
    if (path.elementCount() == 0)
        return;
    if (path.length() > 0) {
        painter.strokePath(path, pen);
        return;
    }
    const qreal r = pen.widthF() / 2;
    QPainterPath dot;
    dot.addEllipse(path.elementAt(0), r, r);
    painter.fillPath(dot, pen.brush());
}

} // namespace InkPath

InkPolyline::InkPolyline(const QPainterPath &path, double tolerance)
{
    const int count = path.elementCount();
    if (count == 0)
        return;
    m_points.reserve(std::size_t(count) * 2);
    // Keeps both vectors the same length, with m_running[i] the length up to m_points[i]; cut()
    // indexes them together.
    auto add = [this](QPointF p) {
        if (m_points.empty()) {
            m_points.push_back(p);
            m_running.push_back(0);
            return;
        }
        m_running.push_back(m_running.back() + distance(m_points.back(), p));
        m_points.push_back(p);
    };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || e.isLineTo()) {
            // An ink path has one subpath; a later move would only join a jump into the line.
            add(e);
            continue;
        }
        // QPainterPath stores a cubic as three elements: the first control point, then the second
        // and the end point as data. The curve starts at the point added last, so there must be
        // one.
        if (e.isCurveTo() && i + 2 < count && !m_points.empty()) {
            const QPointF a = m_points.back();
            const QPointF b = e;
            const QPointF c = path.elementAt(i + 1);
            const QPointF d = path.elementAt(i + 2);
            const double hull = distance(a, b) + distance(b, c) + distance(c, d);
            // The control polygon is never shorter than the curve, so its length sets the number
            // of chords: a hull of 10 at tolerance 0.5 gives 20. The floor of 0.01 keeps a zero
            // tolerance from dividing by zero, and the cap of 256 bounds the work for a long
            // curve.
            const int steps = std::clamp(int(std::ceil(hull / std::max(tolerance, 0.01))), 1, 256);
            for (int s = 1; s <= steps; ++s) {
                const double t = double(s) / steps;
                const double u = 1 - t;
                add(u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d);
            }
            i += 2;
        }
    }
}

QPainterPath InkPolyline::cut(double fraction) const
{
    QPainterPath out;
    if (m_points.empty())
        return out;
    out.moveTo(m_points.front());
    // Written as a negation so that NaN also gives the first point alone.
    if (!(fraction > 0)) {
        out.lineTo(m_points.front());
        return out;
    }
    const double target = std::min(fraction, 1.0) * length();
    std::size_t i = 1;
    // Whole chords come first, then a part of the next. With running lengths 0, 4 and 10 and a
    // fraction of 0.5 the target is 5: the second point is reached and the line goes on a sixth of
    // the way to the third.
    for (; i < m_points.size() && m_running[i] <= target; ++i)
        out.lineTo(m_points[i]);
    if (i < m_points.size()) {
        const double span = m_running[i] - m_running[i - 1];
        const double t = span > 0 ? (target - m_running[i - 1]) / span : 0;
        out.lineTo(m_points[i - 1] + (m_points[i] - m_points[i - 1]) * t);
    } else if (out.elementCount() == 1) {
        out.lineTo(m_points.front());
    }
    return out;
}

namespace InkReveal {

std::vector<Piece> plan(const std::vector<double> &lengths, const QSet<int> &hidden, int revealFrom, double progress)
{
    const int count = int(lengths.size());
    if (std::isnan(progress))
        progress = 0;
    double total = 0;
    for (int k = std::max(revealFrom, 0); k < count; ++k)
        total += lengths[std::size_t(k)] + 1;
    // Infinity marks a finished reveal: each visible stroke gets exactly 1, with no rounding that
    // could leave the last one short.
    double budget = progress >= 1 ? std::numeric_limits<double>::infinity() : total * progress;
    std::vector<Piece> out;
    for (int k = 0; k < count; ++k) {
        if (hidden.contains(k))
            continue;
        if (k < revealFrom || std::isinf(budget)) {
            out.push_back({k, 1});
            continue;
        }
        // For lengths 9 and 19 at progress 0.5 the total is 30 and the budget 15: the first stroke
        // costs 10 and is whole, the second gets 5 / 20 = 0.25. A partial stroke uses up the
        // budget, so only the last piece can be partial, which DrawnInk::paintReplayFrame relies
        // on. The + 1 gives even a dot a share above zero.
        const double share = lengths[std::size_t(k)] + 1;
        const double f = budget / share;
        budget = std::max(budget - share, 0.0);
        if (f <= 0)
            continue;
        out.push_back({k, std::min(f, 1.0)});
    }
    return out;
}

} // namespace InkReveal

QPainterPath InkHitShape::path() const
{
    QPainterPath out;
    for (const InkStroke &s : strokes) {
        const QPainterPath line = InkPath::path(s.points);
        if (line.elementCount() == 0)
            continue;
        const double width = 2 * reach + s.width;
        if (line.length() > 0) {
            QPainterPathStroker stroker(InkPath::style(width));
            out.addPath(stroker.createStroke(line));
        } else {
            // The stroker gives nothing for a line without length.
            out.addEllipse(line.elementAt(0), width / 2, width / 2);
        }
    }
    out.addRect(QRectF(QPointF(-corner, -corner), QPointF(corner, corner)));
    out.setFillRule(Qt::WindingFill);
    return out;
}

} // namespace plinket
