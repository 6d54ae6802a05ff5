#pragma once

// Motions: damped springs (response and damping fraction) and cubic timing curves, turned into
// QEasingCurve + duration for QVariantAnimation.

#include <QEasingCurve>

#include <compare>

class QVariantAnimation;

namespace plinket::DS {

// A damped spring from rest at 0 toward 1: ω0 = 2π / response, ζ = damping,
// x(t) = 1 − e^(−ζω0t)(cos ωd t + (ζω0/ωd) sin ωd t), ωd = ω0√(1 − ζ²) (critically and over-damped
// springs take their own closed forms).
struct Spring {
    double response = 0.5;
    double damping = 1.0;

    // The position at `seconds` after the start.
    double value(double seconds) const;
    // The time after which the spring stays within 0.1 % of its target: the animation's length.
    double settleTime() const;
    // An easing curve over progress 0…1 of settleTime(): overshoots above 1 where the spring does
    // and ends at exactly 1. Exact (a custom curve) for the DS::Motion spring tokens and for the
    // first 64 other springs a process asks about; past those, a coarse cubic-spline copy of at
    // most maxSplineSegments segments (QEasingCurve takes no capturing function).
    QEasingCurve easingCurve() const;
    // Qt 6.4's spline curve holds ten segments and writes past its memory when given more.
    static constexpr int maxSplineSegments = 10;

    bool operator==(const Spring &) const = default;
};

// A cubic Bézier timing curve from (0, 0) to (1, 1) with two control points, and its duration.
struct TimingCurve {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    double duration = 0.25;

    static constexpr TimingCurve easeIn(double duration) { return {0.42, 0, 1, 1, duration}; }
    static constexpr TimingCurve easeOut(double duration) { return {0, 0, 0.58, 1, duration}; }
    static constexpr TimingCurve easeInOut(double duration) { return {0.42, 0, 0.58, 1, duration}; }

    // The curve's value at a progress 0…1 (solves the Bézier for x).
    double value(double progress) const;
    QEasingCurve easingCurve() const;

    bool operator==(const TimingCurve &) const = default;
};

// One animation token: a spring or a timing curve.
struct Animation {
    enum class Kind { spring, timing };
    Kind kind = Kind::timing;
    Spring spring;
    TimingCurve curve;

    static constexpr Animation of(Spring s) { return {Kind::spring, s, {}}; }
    static constexpr Animation of(TimingCurve c) { return {Kind::timing, {}, c}; }

    // Seconds: the curve's duration, or the spring's settle time.
    double duration() const;
    int durationMs() const;
    QEasingCurve easingCurve() const;
    // The eased value at `seconds` after the start (1 from duration() on).
    double value(double seconds) const;
    // Sets the animation's duration and easing curve (its start and end values are the caller's).
    void apply(QVariantAnimation &animation) const;

    bool operator==(const Animation &) const = default;
};

namespace Motion {
inline constexpr Animation arrival = Animation::of(Spring{0.45, 0.7});
inline constexpr Animation tick = Animation::of(Spring{0.3, 0.85});
inline constexpr Animation artworkCrossfade = Animation::of(TimingCurve::easeInOut(0.5));
inline constexpr Animation backgroundCrossfade = Animation::of(TimingCurve::easeInOut(1.2));
inline constexpr Animation springBack = Animation::of(Spring{0.35, 0.75});
inline constexpr Animation hover = Animation::of(TimingCurve::easeOut(0.15));
inline constexpr Animation zoom = Animation::of(Spring{0.5, 0.8});
inline constexpr Animation chromePop = Animation::of(Spring{0.34, 0.68});
inline constexpr Animation paperCrossfade = Animation::of(TimingCurve::easeInOut(0.6));
inline constexpr Animation faceCrossfade = Animation::of(TimingCurve::easeInOut(0.15));
inline constexpr Animation refusal = Animation::of(Spring{0.25, 0.35});
inline constexpr Animation lift = Animation::of(Spring{0.22, 0.72});
inline constexpr Animation fly = Animation::of(Spring{0.42, 0.84});
inline constexpr Animation goHome = Animation::of(Spring{0.3, 0.86});
inline constexpr Animation noteFall = Animation::of(TimingCurve::easeIn(0.85));
inline constexpr double breathePeriod = 90;
inline constexpr double ambientInterval = 1.0 / 12;
inline constexpr double flyDuration = 0.4;
inline constexpr double goHomeDuration = 0.3;
inline constexpr double noteFallDuration = noteFall.curve.duration;
} // namespace Motion

} // namespace plinket::DS
