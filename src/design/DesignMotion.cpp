#include "design/DesignMotion.h"

#include <QMutex>
#include <QPointF>
#include <QVariantAnimation>

#include <array>
#include <cmath>
#include <numbers>

namespace plinket::DS {

namespace {

constexpr double settleTolerance = 0.001;

} // namespace

double Spring::value(double t) const
{
    if (t <= 0)
        return 0;
    const double w0 = 2 * std::numbers::pi / response;
    const double z = damping;
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + (z * w0 / wd) * std::sin(wd * t));
    }
    if (z == 1)
        return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    // Over-damped: two real roots r1, r2 < 0.
    const double s = w0 * std::sqrt(z * z - 1);
    const double r1 = -z * w0 + s, r2 = -z * w0 - s;
    return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

double Spring::settleTime() const
{
    const double w0 = 2 * std::numbers::pi / response;
    // Past this bound the envelope keeps the spring inside the tolerance; scan back from it for the
    // last moment the spring was outside.
    const double decay = damping < 1 ? damping * w0 : w0 * (damping - std::sqrt(damping * damping - 1));
    const double scale = damping < 1 ? 1 / std::sqrt(1 - damping * damping) : 1 + 2 * damping;
    const double bound = (std::log(scale / settleTolerance) + 4) / decay;
    const double step = 0.0005;
    for (double t = bound; t > 0; t -= step) {
        if (std::abs(value(t) - 1) > settleTolerance)
            return t + step;
    }
    return step;
}

namespace {

// QEasingCurve::setCustomType takes a plain function: one per spring token, and a pool of slots that
// other springs take as they first ask for a curve (a spring keeps its slot).
constexpr std::array<Spring, 9> tokenSprings{
    Motion::arrival.spring, Motion::tick.spring,    Motion::springBack.spring,
    Motion::zoom.spring,    Motion::chromePop.spring, Motion::refusal.spring,
    Motion::lift.spring,    Motion::fly.spring,     Motion::goHome.spring};

template <std::size_t I>
qreal tokenEase(qreal progress)
{
    if (progress >= 1)
        return 1;
    static const double settle = tokenSprings[I].settleTime();
    return tokenSprings[I].value(progress * settle);
}

template <std::size_t... I>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(I)> tokenEases(std::index_sequence<I...>)
{
    return {&tokenEase<I>...};
}

constexpr auto tokenEaseFunctions = tokenEases(std::make_index_sequence<tokenSprings.size()>());

struct SpringSlot {
    Spring spring;
    double settle = 0;
};
constexpr std::size_t springSlotCount = 64;
std::array<SpringSlot, springSlotCount> springSlots;
std::size_t springSlotsTaken = 0;
QBasicMutex springSlotMutex;

template <std::size_t I>
qreal slotEase(qreal progress)
{
    if (progress >= 1)
        return 1;
    const SpringSlot &slot = springSlots[I];
    return slot.spring.value(progress * slot.settle);
}

template <std::size_t... I>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(I)> slotEases(std::index_sequence<I...>)
{
    return {&slotEase<I>...};
}

constexpr auto slotEaseFunctions = slotEases(std::make_index_sequence<springSlotCount>());

// The slot's function for `spring`, taking a free slot the first time; null when all are taken.
QEasingCurve::EasingFunction slotFunction(const Spring &spring)
{
    const QMutexLocker lock(&springSlotMutex);
    for (std::size_t i = 0; i < springSlotsTaken; ++i)
        if (springSlots[i].spring == spring)
            return slotEaseFunctions[i];
    if (springSlotsTaken == springSlotCount)
        return nullptr;
    springSlots[springSlotsTaken] = {spring, spring.settleTime()};
    return slotEaseFunctions[springSlotsTaken++];
}

} // namespace

QEasingCurve Spring::easingCurve() const
{
    QEasingCurve curve;
    for (std::size_t i = 0; i < tokenSprings.size(); ++i) {
        if (tokenSprings[i] == *this) {
            curve.setCustomType(tokenEaseFunctions[i]);
            return curve;
        }
    }
    if (const QEasingCurve::EasingFunction ease = slotFunction(*this)) {
        curve.setCustomType(ease);
        return curve;
    }
    // Cubic Hermite segments through the spring, written as Bézier segments over progress. Qt 6.4
    // keeps room for ten segments of a spline and writes past it when given more.
    curve = QEasingCurve(QEasingCurve::BezierSpline);
    const double settle = settleTime();
    auto at = [&](double p) { return value(p * settle); };
    auto slope = [&](double p) {
        const double h = 1e-5;
        return (at(p + h) - at(std::max(0.0, p - h))) / (p + h - std::max(0.0, p - h));
    };
    for (int i = 0; i < maxSplineSegments; ++i) {
        const double p0 = double(i) / maxSplineSegments, p1 = double(i + 1) / maxSplineSegments, d = p1 - p0;
        // The last point lands on 1 exactly; the spring is within 0.1 % of it there.
        const double y0 = at(p0), y1 = i + 1 == maxSplineSegments ? 1.0 : at(p1);
        curve.addCubicBezierSegment(QPointF(p0 + d / 3, y0 + slope(p0) * d / 3),
                                    QPointF(p1 - d / 3, y1 - slope(p1) * d / 3), QPointF(p1, y1));
    }
    return curve;
}

double TimingCurve::value(double progress) const
{
    if (progress <= 0)
        return 0;
    if (progress >= 1)
        return 1;
    auto bezier = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // Bisection on x, which is monotonic for control x values in 0…1.
    double lo = 0, hi = 1, s = progress;
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        if (bezier(x1, x2, s) < progress)
            lo = s;
        else
            hi = s;
    }
    return bezier(y1, y2, (lo + hi) / 2);
}

QEasingCurve TimingCurve::easingCurve() const
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

double Animation::duration() const
{
    return kind == Kind::spring ? spring.settleTime() : curve.duration;
}

int Animation::durationMs() const
{
    return int(std::lround(duration() * 1000));
}

QEasingCurve Animation::easingCurve() const
{
    return kind == Kind::spring ? spring.easingCurve() : curve.easingCurve();
}

double Animation::value(double seconds) const
{
    const double length = duration();
    if (seconds >= length)
        return 1;
    return kind == Kind::spring ? spring.value(seconds) : curve.value(seconds / length);
}

void Animation::apply(QVariantAnimation &animation) const
{
    animation.setDuration(durationMs());
    animation.setEasingCurve(easingCurve());
}

} // namespace plinket::DS
