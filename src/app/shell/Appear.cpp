#include "app/shell/Appear.h"

#include <QPainter>
#include <QTimer>

namespace plinket {

AppearEffect::AppearEffect(AppearPose pose, QObject *parent) : QGraphicsEffect(parent), m_pose(pose)
{
    connect(&m_progress, &AnimatedValue::valueChanged, this, [this] { update(); });
}

QRectF AppearEffect::boundingRectFor(const QRectF &rect) const
{
    // A scale above 1 (a spring's overshoot) and the slide reach past the widget a little.
    const qreal grow = std::max(0.0, std::abs(m_pose.slide)) + rect.width() * 0.05;
    return rect.adjusted(-grow, -rect.height() * 0.05, grow, rect.height() * 0.05);
}

void AppearEffect::draw(QPainter *painter)
{
    // Through a picture even at rest (the effect goes on the next turn): drawn straight onto the
    // window, a child's own effect would find the device already taken and draw nothing.
    const qreal p = m_progress.value();
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
    const QRectF source(offset, size);
    painter->save();
    painter->setOpacity(painter->opacity() * opacityAt(p));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal s = scaleAt(m_pose, p);
    painter->translate(source.center() + QPointF(slideAt(m_pose, p), 0));
    painter->scale(s, s);
    painter->translate(-source.center());
    painter->drawPixmap(source.topLeft(), picture);
    painter->restore();
}

AppearGhost::AppearGhost(const QPixmap &picture, AppearPose pose, QWidget *parent)
    : QWidget(parent), m_picture(picture), m_pose(pose)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(&m_progress, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void AppearGhost::paintEvent(QPaintEvent *)
{
    const qreal p = m_progress.value();
    QPainter painter(this);
    painter.setOpacity(AppearEffect::opacityAt(p));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(rect());
    const qreal s = AppearEffect::scaleAt(m_pose, p);
    painter.translate(r.center() + QPointF(AppearEffect::slideAt(m_pose, p), 0));
    painter.scale(s, s);
    painter.translate(-r.center());
    painter.drawPixmap(r, m_picture, QRectF(QPointF(0, 0), QSizeF(m_picture.size())));
}

namespace Appear {

AppearEffect *in(QWidget *widget, AppearPose pose, const DS::Animation &motion)
{
    // Parented to the widget too, so whoever walks its children finds the motion.
    auto *effect = new AppearEffect(pose, widget);
    widget->setGraphicsEffect(effect);
    QPointer<QWidget> guarded(widget);
    QPointer<AppearEffect> guardedEffect(effect);
    const auto takeOff = [guarded, guardedEffect] {
        if (!guardedEffect || guardedEffect->progress().isMoving() || guardedEffect->progress().value() < 1)
            return;
        // Taken off on the next turn: the effect is still inside its own signal here.
        QTimer::singleShot(0, guarded, [guarded, guardedEffect] {
            if (guarded && guardedEffect && guarded->graphicsEffect() == guardedEffect)
                guarded->setGraphicsEffect(nullptr);
        });
    };
    // At rest where it stands, whether the motion ran out or was put there.
    QObject::connect(&effect->progress().animation(), &QAbstractAnimation::finished, effect, takeOff);
    QObject::connect(&effect->progress(), &AnimatedValue::valueChanged, effect, takeOff);
    effect->progress().animateTo(1, motion);
    return effect;
}

AppearGhost *out(QWidget *widget, AppearPose pose, const DS::Animation &motion)
{
    QWidget *parent = widget ? widget->parentWidget() : nullptr;
    if (!parent || !widget->isVisible() || widget->size().isEmpty())
        return nullptr;
    // A widget still coming in is pictured where it will stand: a picture taken through its own
    // effect draws the nested effects of its children with no painter.
    if (qobject_cast<AppearEffect *>(widget->graphicsEffect()))
        widget->setGraphicsEffect(nullptr);
    const QPixmap picture = widget->grab();
    auto *ghost = new AppearGhost(picture, pose, parent);
    ghost->setGeometry(widget->geometry());
    ghost->show();
    ghost->raise();
    QObject::connect(&ghost->progress().animation(), &QAbstractAnimation::finished, ghost, &QObject::deleteLater);
    ghost->progress().animateTo(0, motion);
    return ghost;
}

void retire(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

} // namespace Appear

} // namespace plinket
