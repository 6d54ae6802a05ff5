/*
 * Fades and slides a widget by painting a picture of it at an offset, both worked out from one
 * progress value that runs from 0 to 1. arrive() and replace() create the effect and install it on
 * the widget, and draw() tells the two motions apart by whether an old picture is held. When the
 * animation finishes, the effect is taken off again.
 */
#include "app/together/Transitions.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace plinket {

Transition::Side Transition::arriving(qreal p, QPointF travel)
{
    // Only the opacity is clamped: should the motion overshoot to p = 1.1, a travel of 20 gives an
    // offset of -2, a little past the resting place.
    return {std::clamp(p, 0.0, 1.0), travel * (1 - p)};
}

Transition::Side Transition::leaving(qreal p, qreal rise)
{
    return {std::clamp(1 - p, 0.0, 1.0), QPointF(0, -rise * p)};
}

Transition::Side Transition::replacing(qreal p, qreal rise)
{
    return {std::clamp(p, 0.0, 1.0), QPointF(0, rise * (1 - p))};
}

Transition::Transition(QWidget *widget, const DS::Animation &motion) : QGraphicsEffect(widget), m_widget(widget)
{
    connect(&m_progress, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&m_progress.animation(), &QAbstractAnimation::finished, this, [this] {
        // At rest the widget draws itself again; the effect goes on the next turn, not inside
        // the animation's own signal.
        QTimer::singleShot(0, m_widget, [widget = m_widget, self = QPointer<Transition>(this)] {
            // Installing an effect deletes the one before, so self is null once a newer transition
            // has taken over, and that one is left running.
            if (widget && self && widget->graphicsEffect() == self)
                widget->setGraphicsEffect(nullptr);
        });
    });
    m_progress.animateTo(1, motion);
}

Transition *Transition::arrive(QWidget *widget, QPointF travel, const DS::Animation &motion)
{
    auto *t = new Transition(widget, motion);
    t->m_travel = travel;
    widget->setGraphicsEffect(t);
    return t;
}

Transition *Transition::replace(QWidget *widget, const QPixmap &before, const DS::Animation &motion)
{
    auto *t = new Transition(widget, motion);
    t->m_before = before;
    widget->setGraphicsEffect(t);
    return t;
}

QRectF Transition::boundingRectFor(const QRectF &rect) const
{
    // Everything moves within the widget's own rectangle or toward it.
    return rect;
}

void Transition::draw(QPainter *painter)
{
    const qreal p = m_progress.value();
    QPoint offset;
    const QPixmap now = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    if (m_before.isNull()) {
        const Side side = arriving(p, m_travel);
        painter->setOpacity(painter->opacity() * side.opacity);
        painter->drawPixmap(QPointF(offset) + side.offset, now);
    } else {
        // At height 40 the rise is 20: halfway, the old picture is 10 up and the new one 10 down,
        // each at half opacity.
        const qreal rise = m_widget ? m_widget->height() / 2.0 : 0;
        const qreal base = painter->opacity();
        const Side out = leaving(p, rise), in = replacing(p, rise);
        painter->setClipRect(QRectF(offset, now.deviceIndependentSize()), Qt::IntersectClip);
        painter->setOpacity(base * out.opacity);
        painter->drawPixmap(QPointF(offset) + out.offset, m_before);
        painter->setOpacity(base * in.opacity);
        painter->drawPixmap(QPointF(offset) + in.offset, now);
    }
    painter->restore();
}

} // namespace plinket
