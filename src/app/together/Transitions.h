#pragma once

// Two short motions a widget inside a layout cannot make by moving: coming in (fading while it
// slides from an edge) and its content changing (the old picture leaving upward as the new one
// rises from below, as a counter counts up). Each is a graphics effect that lives only while its
// motion runs, so a widget at rest draws as it always does.

#include "design/DesignMotion.h"
#include "widgets/support/AnimatedValue.h"

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointer>

namespace plinket {

class Transition final : public QGraphicsEffect {
    Q_OBJECT
public:
    // What one frame at progress p (0 at the start, 1 at rest) shows of each side.
    struct Side {
        qreal opacity = 1;
        QPointF offset;
        bool operator==(const Side &) const = default;
    };
    // Coming in: from `travel` away, transparent.
    static Side arriving(qreal p, QPointF travel);
    // A change: the old content leaves by `rise` upward, the new comes from `rise` below.
    static Side leaving(qreal p, qreal rise);
    static Side replacing(qreal p, qreal rise);

    // `widget` fades in from `travel` away. Replaces any transition running on it.
    static Transition *arrive(QWidget *widget, QPointF travel, const DS::Animation &motion);
    // `widget`'s content was `before` (a picture of it) and is now what it draws.
    static Transition *replace(QWidget *widget, const QPixmap &before, const DS::Animation &motion);

    AnimatedValue &progress() { return m_progress; }

protected:
    void draw(QPainter *painter) override;
    QRectF boundingRectFor(const QRectF &rect) const override;

private:
    Transition(QWidget *widget, const DS::Animation &motion);

    QPointer<QWidget> m_widget;
    // A child, so that whoever settles a screen's motions finds it.
    AnimatedValue m_progress{0, this};
    QPointF m_travel;
    QPixmap m_before;
};

} // namespace plinket
