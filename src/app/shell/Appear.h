#pragma once

// Screens coming in and going out: a fade joined by a scale about the centre and a slide along x.
// A widget coming in wears an effect until its motion ends; one going out leaves a picture of
// itself behind (a ghost that fades away on its own), so the widget can go at once. Main thread.

#include "design/DesignMotion.h"
#include "design/Glass.h"
#include "widgets/support/AnimatedValue.h"

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace plinket {

// Where a widget is while it is out: its scale and its slide (points along x).
struct AppearPose {
    qreal scale = 1;
    qreal slide = 0;
    bool operator==(const AppearPose &) const = default;
};

// Draws its widget at `progress` between the pose (0) and where it stands (1), faded alike.
class AppearEffect final : public QGraphicsEffect {
    Q_OBJECT
public:
    AppearEffect(AppearPose pose, QObject *parent = nullptr);

    AppearPose pose() const { return m_pose; }
    AnimatedValue &progress() { return m_progress; }

    // The opacity, scale and slide drawn at `progress` (a spring may overshoot 1).
    static qreal opacityAt(qreal progress) { return std::clamp(progress, 0.0, 1.0); }
    static qreal scaleAt(AppearPose pose, qreal progress) { return pose.scale + (1 - pose.scale) * progress; }
    static qreal slideAt(AppearPose pose, qreal progress) { return pose.slide * (1 - progress); }

protected:
    QRectF boundingRectFor(const QRectF &rect) const override;
    void draw(QPainter *painter) override;

private:
    AppearPose m_pose;
    AnimatedValue m_progress{0, this};
};

// A picture of a widget that went, fading to its pose and then deleting itself. Takes no input.
class AppearGhost final : public QWidget {
    Q_OBJECT
public:
    AppearGhost(const QPixmap &picture, AppearPose pose, QWidget *parent);
    AnimatedValue &progress() { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    AppearPose m_pose;
    AnimatedValue m_progress{1, this};
};

namespace Appear {

// Brings `widget` in from `pose` with `motion`; the effect goes when it is done. Returns the effect
// (owned by the widget) for tests to move along.
AppearEffect *in(QWidget *widget, AppearPose pose, const DS::Animation &motion = DS::Glass::appear);
// Leaves a ghost of `widget` where it stands, going to `pose`; the caller may delete the widget
// right after. Null when the widget has no parent or is not shown.
AppearGhost *out(QWidget *widget, AppearPose pose, const DS::Animation &motion = DS::Glass::appear);

// Hides a widget that went and deletes it once control is back in the event loop: it may hold
// the field or button whose own event made it go (a Return, a click), which goes on using itself
// after it has told us.
void retire(QWidget *widget);

} // namespace Appear

} // namespace plinket
