#pragma once

// One number that moves toward its targets with the design system's motions: the hover fades,
// presses, melts and landings of the views. Tests drive it by setting the animation's current
// time, never by waiting.

#include "design/DesignMotion.h"

#include <QObject>
#include <QVariantAnimation>

namespace plinket {

// Main thread.
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    explicit AnimatedValue(qreal initial = 0, QObject *parent = nullptr);

    // The value now (between the start and the target while moving; a spring may overshoot).
    qreal value() const { return m_value; }
    // Where it is going, or where it rests.
    qreal target() const { return m_target; }
    bool isMoving() const { return m_animation.state() == QAbstractAnimation::Running; }

    // Moves from the present value to `target` with `motion`; a target it already heads for
    // changes nothing.
    void animateTo(qreal target, const DS::Animation &motion);
    // Jumps to `value` and stops there.
    void setValue(qreal value);

    // The running animation, for tests to set its current time.
    QVariantAnimation &animation() { return m_animation; }

signals:
    void valueChanged(qreal value);

private:
    void show(qreal value);

    QVariantAnimation m_animation;
    qreal m_value;
    qreal m_target;
};

} // namespace plinket
