#pragma once

// One number that moves toward its targets with the design system's motions: the hover fades,
// presses, melts and landings of the views. Tests drive it by setting the animation's current
// time, never by waiting.

#include "core/board/Wire.h" // Date
#include "design/DesignMotion.h"

#include <QObject>
#include <QVariantAnimation>

#include <memory>

namespace plinket {

class ClockWakeup;
class ViewClock;

// Main thread.
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    explicit AnimatedValue(qreal initial = 0, QObject *parent = nullptr);
    ~AnimatedValue() override;

    // The value now (between the start and the target while moving; a spring may overshoot).
    qreal value() const { return m_value; }
    // Where it is going, or where it rests.
    qreal target() const { return m_target; }
    bool isMoving() const { return m_animation.state() == QAbstractAnimation::Running || m_nextFrame; }

    // Moves from the present value to `target` with `motion`; a target it already heads for
    // changes nothing.
    void animateTo(qreal target, const DS::Animation &motion);
    // Jumps to `value` and stops there.
    void setValue(qreal value);

    // Moves on `clock`, a frame every `interval` seconds from the start of each motion, instead of
    // at every frame of the animation timer (a null clock): the same curve, sampled less often. A
    // motion under way when this changes jumps to its end.
    void setFrames(ViewClock *clock, double interval);

    // The running animation, for tests to set its current time.
    QVariantAnimation &animation() { return m_animation; }

signals:
    void valueChanged(qreal value);

private:
    void show(qreal value);
    // The frame due now on the frames' clock, and the wake-up for the next one.
    void frame();

    QVariantAnimation m_animation;
    qreal m_value;
    qreal m_target;
    ViewClock *m_frameClock = nullptr;
    double m_frameInterval = 0;
    Date m_startedAt;
    qint64 m_frame = 0; // the frame the next wake-up is for, counted from the start
    std::unique_ptr<ClockWakeup> m_nextFrame; // while a motion runs on the frames' clock
    quint64 m_motion = 0; // counts the motions started and the stops
};

} // namespace plinket
