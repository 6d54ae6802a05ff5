#pragma once

// The red thread's picture as plain functions of the time since the tie and the board's canvas
// transform: how far the line is drawn, how faded it is, whether and how far the bow has sprung
// in, and the outlines, all in view points (the transform maps canvas points to them).

#include "core/board/VirtualCanvas.h"

#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>

namespace plinket::RedThread {

inline constexpr double frameInterval = 1.0 / 60;
inline constexpr double drawingTime = 2.5;
inline constexpr double bowThreshold = 0.98;
inline constexpr double fadeStart = 5.5;
inline constexpr double fadeLength = 1.2;
// From this many seconds after the tie nothing is painted.
inline constexpr double endTime = 6.7;
// The bow's scale when it starts to spring in, about its centre.
inline constexpr double bowEntranceScale = 0.4;

// Seconds since `tie` at `now`, 0 before it.
double elapsed(double tie, double now);
// How much of the line is drawn: 1 − (1 − min(t / 2.5, 1))³.
double progress(double t);
// Opacity of the whole picture: 1 until 5.5 s, then falling to 0 at 6.7 s.
double fade(double t);
// The moment progress first passes the bow's threshold (≈ 1.82 s).
double bowTime();
bool showsBow(double t);
bool isFinished(double t);

// What one frame shows. `bow` is the bow's entrance, 0 (absent) to 1 (whole), a spring that may
// overshoot 1 a little; it draws at opacity min(bow, 1) and scale 0.4 + 0.6 × bow about its centre.
struct Frame {
    double progress = 0;
    double fade = 1;
    double bow = 0;
    bool operator==(const Frame &) const = default;
};

// The frame at `t` seconds after the tie, for a thread first shown `shownAt` seconds after it:
// the bow springs in from the moment it appears, and one first shown with its bow already there
// shows it whole.
Frame frameAt(double t, double shownAt);

// The line: a quadratic from `start` to `end` around `control`.
struct Outline {
    QPointF start;
    QPointF end;
    QPointF control;
};
// start T(0, 420), end T(1600, 380), control (M.x, M.y × 1.08) with M = T(800, 620): the factor
// bends the view's y, offset included.
Outline outline(const CanvasTransform &transform);
QPainterPath threadPath(const CanvasTransform &transform);
// The exact piece of the line from its start to `fraction` of its arc length (empty at 0).
QPainterPath trimmedThread(const CanvasTransform &transform, double fraction);
// The Bézier parameter at which the line's arc length reaches `fraction` of the whole.
double parameterAt(const Outline &line, double fraction);
QPointF pointAt(const Outline &line, double parameter);
double arcLength(const Outline &line, double parameter = 1);

// The bow knot: two loops and two tails from its centre T(800, 545), r = 26 × s.
QPointF bowCentre(const CanvasTransform &transform);
double bowRadius(const CanvasTransform &transform);
QPainterPath bowPath(const CanvasTransform &transform);

// The stroke of the line and the bow: DS::thread, 3 × s, round caps, mitred joins limit 10.
QPen pen(const CanvasTransform &transform);
// The glow's Gaussian σ (6 × s) and colour (DS::thread at 0.5).
double glowSigma(const CanvasTransform &transform);
QColor glowColor();

// Everything a frame can paint (line, glow to 3σ, the bow at its largest), in view points;
// empty when the scale is not positive.
QRectF reach(const CanvasTransform &transform);
// Where the picture changes between two frames, in view points.
QRectF changed(const CanvasTransform &transform, const Frame &from, const Frame &to);

} // namespace plinket::RedThread
