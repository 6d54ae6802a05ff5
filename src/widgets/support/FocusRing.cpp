/*
 * Follows the application's focus widget and paints a ring round it on a layer over the host. A
 * focus change picks the target and puts event filters on it and on its ancestors below the host;
 * when one of them moves, repaint() compares the ring's new rectangle with the last one and
 * invalidates both. Invalidation and painting both take their geometry afresh from placed(), so
 * they agree on where the ring lies.
 */
#include "widgets/support/FocusRing.h"

#include "design/DesignColor.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace plinket {

QColor FocusRing::colour()
{
    return DS::withOpacity(DS::thread, 0.7);
}

QPainterPath FocusRing::shape(const QRectF &control)
{
    // The path is the middle of the stroke: 3 + 2 / 2 = 4 pixels out, so the stroke covers 3 to 5
    // pixels from the control's edge.
    return DS::glassCapsule(control.adjusted(-gap - lineWidth / 2, -gap - lineWidth / 2, gap + lineWidth / 2,
                                             gap + lineWidth / 2));
}

void FocusRing::paint(QPainter &painter, const QRectF &control)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour(), lineWidth));
    painter.drawPath(shape(control));
    painter.restore();
}

bool FocusRing::ringsWhenFocused(const QWidget *widget)
{
    const Qt::FocusPolicy policy = widget ? widget->focusPolicy() : Qt::NoFocus;
    // StrongFocus and WheelFocus contain both bits and give false; TabFocus alone gives true.
    return (policy & Qt::TabFocus) && !(policy & Qt::ClickFocus);
}

FocusRing::FocusRing(QWidget *host) : HostLayer(host)
{
    setObjectName(QStringLiteral("focusRing"));
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    // The focus may already be inside the host, and no signal would tell of that.
    follow(QApplication::focusWidget());
}

void FocusRing::follow(QWidget *now)
{
    // A window the host owns (a question) draws its own.
    QWidget *target = now && host()->isAncestorOf(now) && now->window() == host()->window() && ringsWhenFocused(now)
                          ? now
                          : nullptr;
    if (target == m_target)
        return;
    for (const QPointer<QWidget> &watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    if (m_target)
        disconnect(m_target, &QObject::destroyed, this, nullptr);
    m_target = target;
    if (target) {
        // The ring moves when its control or anything between it and the host moves: a scrolled
        // column, a row that a card above pushed down.
        for (QWidget *w = target; w && w != host(); w = w->parentWidget())
            watch(w);
        // QPointers are cleared before destroyed() is emitted, so placed() finds no target and the
        // old ring is wiped.
        connect(target, &QObject::destroyed, this, [this] { repaint(); });
    }
    repaint();
}

void FocusRing::watch(QWidget *control)
{
    control->installEventFilter(this);
    m_watched << control;
}

std::pair<QRectF, QRectF> FocusRing::placed() const
{
    QWidget *target = m_target.data();
    if (!target || !target->isVisibleTo(host()))
        return {};
    // Takes the layer's own position off, turning host coordinates into layer coordinates.
    const QPointF offset = -QPointF(pos());
    const QRectF control(QPointF(target->mapTo(host(), QPoint(0, 0))) + offset, QSizeF(target->size()));
    // Only a viewport cuts the ring: the rows and boxes round a control are often no bigger than it.
    QRectF clip(rect());
    for (QWidget *w = target->parentWidget(); w && w != host(); w = w->parentWidget()) {
        const auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget());
        // A viewport is known by asking its parent. Nested scroll areas each narrow the clip
        // further.
        if (area && area->viewport() == w)
            clip &= QRectF(QPointF(w->mapTo(host(), QPoint(0, 0))) + offset, QSizeF(w->size()));
    }
    return {control, clip};
}

QRectF FocusRing::ringRect() const
{
    const auto [control, clip] = placed();
    if (control.isEmpty() || clip.isEmpty())
        return {};
    const qreal half = lineWidth / 2;
    // The path's bounds leave out half the stroke: a control of 100 × 30 gives 108 × 38, then 110
    // × 40 with it, before the clip.
    return shape(control).boundingRect().adjusted(-half, -half, half, half) & clip;
}

void FocusRing::repaint()
{
    const QRectF ring = ringRect();
    const QRect now = ring.isEmpty() ? QRect() : ring.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (now == m_painted)
        return;
    update(QRegion(m_painted) | QRegion(now));
    m_painted = now;
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    // The host's own events belong to the base layer; follow() stops short of watching the host.
    if (watched == host())
        return HostLayer::eventFilter(watched, event);
    if (movesWidget(event))
        repaint();
    return false;
}

void FocusRing::paintEvent(QPaintEvent *)
{
    const auto [control, clip] = placed();
    if (control.isEmpty() || clip.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRect(clip);
    paint(painter, control);
}

} // namespace plinket
