#include "widgets/support/AnimatedValue.h"

namespace plinket {

AnimatedValue::AnimatedValue(qreal initial, QObject *parent) : QObject(parent), m_value(initial), m_target(initial)
{
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { show(v.toReal()); });
}

void AnimatedValue::animateTo(qreal target, const DS::Animation &motion)
{
    if (target == m_target)
        return;
    m_target = target;
    m_animation.stop();
    // Both ends at once: a lone start value leaves the animation's interval half made.
    m_animation.setKeyValues({{0.0, m_value}, {1.0, target}});
    motion.apply(m_animation);
    m_animation.start();
}

void AnimatedValue::setValue(qreal value)
{
    m_animation.stop();
    m_target = value;
    show(value);
}

void AnimatedValue::show(qreal value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
}

} // namespace plinket
