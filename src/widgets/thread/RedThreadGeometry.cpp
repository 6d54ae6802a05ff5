/*
 * Works out the thread's picture for a given moment and view, keeping no state between calls.
 * frameAt turns the seconds since the tie into progress, fade and bow, while outline,
 * trimmedThread and bowPath turn a canvas transform into shapes. parameterAt links the two,
 * converting a share of the line's length into a curve parameter. For repainting, changed derives
 * a rectangle from two frames; it falls back on reach when the opacity differs, and reach in turn
 * asks it for the bow's area.
 */
#include "widgets/thread/RedThreadGeometry.h"

#include "design/DesignMotion.h"
#include "design/DesignTokens.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace plinket::RedThread {

namespace {

// The largest scale the bow's spring reaches, with room to spare (the arrival spring overshoots
// by about 5 %).
constexpr double bowLargestScale = 1.1;

double speed(const Outline &line, double u)
{
    // |B'(u)| = 2 |(C − S) + u (E − 2C + S)|
    const QPointF a = line.control - line.start;
    const QPointF b = line.end - 2 * line.control + line.start;
    const QPointF d = a + u * b;
    return 2 * std::hypot(d.x(), d.y());
}

} // namespace

double elapsed(double tie, double now)
{
    return std::max(0.0, now - tie);
}

double progress(double t)
{
    const double rest = 1 - std::min(std::max(t, 0.0) / drawingTime, 1.0);
    return 1 - rest * rest * rest;
}

// Linear after the start: at 6.1 s it is 1 − 0.6 / 1.2 = 0.5.
double fade(double t)
{
    if (t <= fadeStart)
        return 1;
    return std::max(0.0, 1 - (t - fadeStart) / fadeLength);
}

// The inverse of progress at the threshold, so it must be changed together with that curve: the
// cube root of 0.02 is about 0.271, and 2.5 × 0.729 gives about 1.82.
double bowTime()
{
    return drawingTime * (1 - std::cbrt(1 - bowThreshold));
}

bool showsBow(double t)
{
    return progress(t) > bowThreshold;
}

bool isFinished(double t)
{
    return t >= endTime;
}

Frame frameAt(double t, double shownAt)
{
    Frame out;
    // Every finished frame is the same, with progress and bow left at 0, so two of them compare
    // equal and changed returns nothing for them.
    if (isFinished(t)) {
        out.fade = 0;
        return out;
    }
    out.progress = progress(t);
    out.fade = fade(t);
    // A thread first shown at 1 s springs its bow in from about 1.82 s; one first shown at 3 s has
    // the bow at 1 at once, without a spring.
    if (showsBow(t))
        out.bow = showsBow(shownAt) ? 1.0 : DS::Motion::arrival.value(t - std::max(bowTime(), shownAt));
    return out;
}

Outline outline(const CanvasTransform &transform)
{
    const QPointF middle = transform.viewPoint(QPointF(800, 620));
    return {transform.viewPoint(QPointF(0, 420)), transform.viewPoint(QPointF(1600, 380)),
            QPointF(middle.x(), middle.y() * 1.08)};
}

QPointF pointAt(const Outline &line, double u)
{
    const double v = 1 - u;
    return v * v * line.start + 2 * u * v * line.control + u * u * line.end;
}

double arcLength(const Outline &line, double parameter)
{
    // Five-point Gauss–Legendre on eight pieces: the speed is the root of a positive quadratic,
    // smooth enough that this is exact to far below a pixel.
    static constexpr std::array<double, 5> nodes{0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                                 0.9061798459386640};
    static constexpr std::array<double, 5> weights{0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                                   0.2369268850561891, 0.2369268850561891};
    constexpr int pieces = 8;
    // Each piece is mapped from the rule's own range of −1 to 1, which is why half a step scales
    // both the nodes here and the final sum.
    const double step = parameter / pieces;
    double sum = 0;
    for (int i = 0; i < pieces; ++i) {
        const double mid = (i + 0.5) * step;
        for (size_t k = 0; k < nodes.size(); ++k)
            sum += weights[k] * speed(line, mid + nodes[k] * step / 2);
    }
    return sum * step / 2;
}

// Equal steps of the parameter do not cover equal lengths on a curve, so the length is inverted
// numerically. Fractions outside 0 to 1 are clamped to the ends.
double parameterAt(const Outline &line, double fraction)
{
    if (fraction <= 0)
        return 0;
    if (fraction >= 1)
        return 1;
    const double target = fraction * arcLength(line, 1);
    // Newton's steps inside a shrinking bracket.
    double low = 0, high = 1, u = fraction;
    for (int i = 0; i < 40; ++i) {
        // The length's derivative is the speed, so error / v is Newton's step. The length grows
        // with the parameter, so the sign of the error tells which end of the bracket to move.
        const double error = arcLength(line, u) - target;
        if (std::abs(error) < 1e-9)
            break;
        if (error > 0)
            high = u;
        else
            low = u;
        const double v = speed(line, u);
        double next = v > 0 ? u - error / v : (low + high) / 2;
        // Written as a negation so that a NaN step fails it too; such a step, or one leaving the
        // bracket, is replaced by the middle.
        if (!(next > low && next < high))
            next = (low + high) / 2;
        u = next;
    }
    return u;
}

QPainterPath threadPath(const CanvasTransform &transform)
{
    return trimmedThread(transform, 1);
}

QPainterPath trimmedThread(const CanvasTransform &transform, double fraction)
{
    QPainterPath path;
    if (fraction <= 0)
        return path;
    const Outline line = outline(transform);
    const double u = parameterAt(line, fraction);
    // The sub-curve from 0 to u (de Casteljau): same start, control pulled toward the start.
    path.moveTo(line.start);
    // Trimming this way keeps the drawn part exactly on the full curve, so the line does not shift
    // while it grows. At u = 1 it is the whole quadratic.
    path.quadTo(line.start + u * (line.control - line.start), pointAt(line, u));
    return path;
}

QPointF bowCentre(const CanvasTransform &transform)
{
    return transform.viewPoint(QPointF(800, 545));
}

double bowRadius(const CanvasTransform &transform)
{
    return 26 * transform.scale;
}

QPainterPath bowPath(const CanvasTransform &transform)
{
    const QPointF k = bowCentre(transform);
    const double r = bowRadius(transform);
    QPainterPath path;
    // Each loop leaves the centre and returns to it, with both control points 1.7 r to the side;
    // the curve itself reaches only three quarters of that, 1.275 r.
    for (const double side : {-1.0, 1.0}) {
        path.moveTo(k);
        path.cubicTo(QPointF(k.x() + side * 1.7 * r, k.y() - r), QPointF(k.x() + side * 1.7 * r, k.y() + r), k);
    }
    // The tails differ on purpose: 1.9 r on the left, 2 r on the right.
    path.moveTo(k);
    path.quadTo(QPointF(k.x() - 0.2 * r, k.y() + r), QPointF(k.x() - 0.9 * r, k.y() + 1.9 * r));
    path.moveTo(k);
    path.quadTo(QPointF(k.x() + 0.2 * r, k.y() + r), QPointF(k.x() + 0.9 * r, k.y() + 2 * r));
    return path;
}

QPen pen(const CanvasTransform &transform)
{
    QPen out(DS::thread, 3 * transform.scale);
    out.setCapStyle(Qt::RoundCap);
    out.setJoinStyle(Qt::MiterJoin);
    out.setMiterLimit(10);
    return out;
}

double glowSigma(const CanvasTransform &transform)
{
    return 6 * transform.scale;
}

QColor glowColor()
{
    QColor out = DS::thread;
    out.setAlphaF(0.5);
    return out;
}

QRectF reach(const CanvasTransform &transform)
{
    const double s = transform.scale;
    // The negated test also turns away a NaN scale.
    if (!(s > 0))
        return {};
    // Half the pen's width, three sigmas of glow and one point to spare: 1.5 + 18 + 1 = 20.5 at
    // scale 1.
    const double line = 1.5 * s + 3 * glowSigma(transform) + 1;
    const QRectF thread = threadPath(transform).boundingRect().adjusted(-line, -line, line, line);
    // The bow at its largest, as its entrance draws it.
    return thread.united(changed(transform, Frame{1, 1, 0}, Frame{1, 1, 1}));
}

// Frames are compared field by field, and the areas for line and bow are joined. The result is
// empty for equal frames or a scale that is not positive.
QRectF changed(const CanvasTransform &transform, const Frame &from, const Frame &to)
{
    const double s = transform.scale;
    if (!(s > 0) || from == to)
        return {};
    // Opacity applies to everything painted, so the whole reach is returned. The two frames reach
    // passes back here must keep the same fade, or the two functions would call each other without
    // end.
    if (from.fade != to.fade)
        return reach(transform);
    QRectF out;
    if (from.progress != to.progress) {
        const Outline line = outline(transform);
        // Taking the smaller progress first lets the two frames come in either order.
        const double a = parameterAt(line, std::min(from.progress, to.progress));
        const double b = parameterAt(line, std::max(from.progress, to.progress));
        // The piece between, with its cap and glow (which also fades in over 3σ behind the end).
        QRectF piece(pointAt(line, a), QSizeF(0, 0));
        constexpr int samples = 8;
        for (int i = 1; i <= samples; ++i)
            piece = piece.united(QRectF(pointAt(line, a + (b - a) * i / samples), QSizeF(0, 0)));
        const double margin = 1.5 * s + 3.5 * glowSigma(transform) + 2;
        out = piece.normalized().adjusted(-margin, -margin, margin, margin);
    }
    if (from.bow != to.bow) {
        const QPointF k = bowCentre(transform);
        const QRectF bow = bowPath(transform).boundingRect();
        // Scaled about the bow's centre, as the entrance is. The largest size serves for any
        // change of the bow, so the area does not depend on the two values: a bow of 1.05 draws at
        // 0.4 + 0.6 × 1.05 = 1.03, inside the 1.1 allowed.
        const QRectF largest((bow.topLeft() - k) * bowLargestScale + k, (bow.bottomRight() - k) * bowLargestScale + k);
        // The stroke is scaled along with the bow, so its half width takes the same factor.
        const double margin = 1.5 * s * bowLargestScale + 2;
        out = out.united(largest.adjusted(-margin, -margin, margin, margin));
    }
    return out;
}

} // namespace plinket::RedThread
