#include "widgets/support/AnimatedValue.h"

#include "widgets/support/ViewClock.h"

#include <cmath>

namespace plinket {

AnimatedValue::AnimatedValue(qreal initial, QObject *parent) : QObject(parent), m_value(initial), m_target(initial)
{
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { show(v.toReal()); });
}

AnimatedValue::~AnimatedValue() = default;

void AnimatedValue::animateTo(qreal target, const DS::Animation &motion)
{
    if (target == m_target)
        return;
    m_target = target;
    ++m_motion;
    m_animation.stop();
    m_nextFrame.reset();
    // Both ends at once: a lone start value leaves the animation's interval half made.
    m_animation.setKeyValues({{0.0, m_value}, {1.0, target}});
    motion.apply(m_animation);
    if (!m_frameClock) {
        m_animation.start();
        return;
    }
    // Stopped, the animation gives the value at whatever time it is set to.
    m_startedAt = m_frameClock->now();
    m_animation.setCurrentTime(0);
    m_frame = 1;
    m_nextFrame = m_frameClock->wakeAt(m_startedAt + m_frameInterval, [this] { frame(); });
}

void AnimatedValue::frame()
{
    const double elapsed = m_frameClock->now() - m_startedAt;
    const int ms = int(std::min(std::lround(elapsed * 1000), long(m_animation.duration())));
    // Shown while the motion still counts as moving: a listener may stop it there.
    const quint64 motion = m_motion;
    m_animation.setCurrentTime(ms);
    if (motion != m_motion)
        return;
    if (ms >= m_animation.duration()) {
        m_nextFrame.reset();
        return;
    }
    // Frames missed (the program was busy) are not made up: the next is the first one still due.
    m_frame = std::max(m_frame + 1, qint64(std::floor(elapsed / m_frameInterval + 1e-6)) + 1);
    m_nextFrame = m_frameClock->wakeAt(m_startedAt + double(m_frame) * m_frameInterval, [this] { frame(); });
}

void AnimatedValue::setValue(qreal value)
{
    ++m_motion;
    m_animation.stop();
    m_nextFrame.reset();
    m_target = value;
    show(value);
}

void AnimatedValue::setFrames(ViewClock *clock, double interval)
{
    if (!clock || !(interval > 0) || !std::isfinite(interval)) {
        clock = nullptr;
        interval = 0;
    }
    if (clock == m_frameClock && interval == m_frameInterval)
        return;
    if (isMoving())
        setValue(m_target);
    m_frameClock = clock;
    m_frameInterval = interval;
}

void AnimatedValue::show(qreal value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
}

} // namespace plinket
