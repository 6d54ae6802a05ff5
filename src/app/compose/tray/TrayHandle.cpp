/*
 * Paints the tray's handles and turns presses, drags and assistive presses into calls on the
 * owner's functions. In TrayHandle, mouse events feed change(), which decides between refusing,
 * pressing and lifting; the release then reports a drop or a placement. Changes of press, hover,
 * carry or refusal end in follow(), which sends the animated values to new targets, and their
 * steps repaint through look(). MarkerHandle runs the same loop without carrying or refusing.
 */
#include "app/compose/tray/TrayHandle.h"

#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignText.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/ViewClock.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace plinket {

QDebug operator<<(QDebug d, const IconState &state)
{
    QDebugStateSaver saver(d);
    if (state.payload)
        d.nospace() << "placeable(" << *state.payload << ')';
    else
        d.nospace() << "placed(" << state.reason << ')';
    return d;
}

namespace TrayHandleGeometry {

namespace {
DS::TextStyle handleLabelStyle()
{
    DS::TextStyle style;
    style.font = DS::display(DS::TrayIcon::labelSize, DS::Weight::bold);
    style.color = DS::withOpacity(DS::ink, 0.7);
    style.maxLines = 1;
    style.alignment = Qt::AlignHCenter | Qt::AlignTop;
    return style;
}
} // namespace

qreal labelHeight()
{
    // Measured at the first call and kept, so the display font has to be loaded by then.
    static const qreal height = DS::layoutText(QStringLiteral("pomodoro"), handleLabelStyle()).lineHeight;
    return height;
}

QSizeF size()
{
    return {DS::TrayIcon::cell, DS::TrayIcon::box + DS::TrayIcon::labelGap + labelHeight()};
}

QRectF iconFrame()
{
    const qreal r = DS::TrayIcon::rendered;
    return {(DS::TrayIcon::cell - r) / 2, (DS::TrayIcon::box - r) / 2, r, r};
}

void paint(QPainter &painter, const HandleLook &look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = iconFrame().center();
    painter.save();
    // With the origin moved to the icon's centre first, turn and scale pivot there; the inner
    // restore keeps both off the label.
    painter.translate(centre);
    painter.rotate(look.angle);
    painter.scale(look.scale, look.scale);
    // Multiplied, so an opacity already on the painter still counts: 0.5 there and 0.5 in the look
    // give 0.25.
    painter.setOpacity(painter.opacity() * look.opacity);
    paintTrayIcon(painter, look.icon, QPointF());
    painter.restore();
    const QRectF label(0, DS::TrayIcon::box + DS::TrayIcon::labelGap, DS::TrayIcon::cell, labelHeight());
    // Wider labels may reach past the cell rather than lose letters.
    DS::drawText(painter, label.adjusted(-12, 0, 12, 0), look.label, handleLabelStyle());
    painter.restore();
}

} // namespace TrayHandleGeometry

TrayHandle::TrayHandle(WidgetIcon icon, IconState state, ViewClock &clock, QWidget *parent)
    : TrayControl(parent), m_icon(icon), m_state(std::move(state)), m_clock(clock),
      m_scale(std::make_unique<AnimatedValue>(1)), m_opacity(std::make_unique<AnimatedValue>(1)),
      m_angle(std::make_unique<AnimatedValue>(0))
{
    setObjectName(toString(icon));
    setAccessibleName(WidgetIcons::accessibleLabel(icon));
    setFixedSize(sizeHint());
    for (AnimatedValue *value : {m_scale.get(), m_opacity.get(), m_angle.get()})
        connect(value, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

TrayHandle::~TrayHandle() = default;

QSize TrayHandle::sizeHint() const
{
    // toSize() rounds to the nearest whole point and may cut up to half a point of height; the
    // extra row makes up for it.
    return TrayHandleGeometry::size().toSize() + QSize(0, 1);
}

void TrayHandle::setState(const IconState &state)
{
    if (state == m_state)
        return;
    m_state = state;
    // A placed handle neither shrinks nor grows; a carry under way keeps its payload and look.
    if (!m_state.isPlaceable())
        m_pressed = false;
    follow();
}

qreal TrayHandle::scale() const
{
    // The press wins over hovering, so a handle held under the pointer shrinks instead of growing.
    if (m_pressed)
        return DS::TrayIcon::pressScale;
    if (isHovering() && m_state.isPlaceable() && !m_out)
        return DS::TrayIcon::hoverScale;
    return 1;
}

void TrayHandle::follow()
{
    m_scale->animateTo(scale(), DS::Motion::lift);
    m_opacity->animateTo(m_out ? DS::TrayIcon::outOpacity : 1, DS::Motion::lift);
    m_angle->animateTo(m_refusal ? refusalAngle : 0, DS::Motion::refusal);
    update();
}

HandleLook TrayHandle::look() const
{
    return {m_icon, WidgetIcons::title(m_icon), m_scale->value(), m_angle->value(), m_opacity->value()};
}

QPointF TrayHandle::toReference(QPointF local) const
{
    // The QPointer turns null when the reference is destroyed, and the window steps in. mapTo() is
    // valid only towards an ancestor, so other references go by way of global coordinates.
    const QWidget *reference = m_reference ? m_reference.data() : window();
    if (reference == this)
        return local;
    if (reference->isAncestorOf(this))
        return mapTo(reference, local);
    return reference->mapFromGlobal(mapToGlobal(local));
}

QRectF TrayHandle::frame() const
{
    const QRectF icon = TrayHandleGeometry::iconFrame();
    return {toReference(icon.topLeft()), icon.size()};
}

void TrayHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_down) {
        event->ignore();
        return;
    }
    m_down = true;
    m_downAt = event->position();
    // Run with no translation, so a placed handle refuses on the press itself, and a placeable one
    // shrinks before the pointer moves.
    change(QPointF(), toReference(event->position()));
}

void TrayHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_down)
        return;
    change(event->position() - m_downAt, toReference(event->position()));
}

// Settles a gesture by its distance from the press: (2, 2) is 2.83 points and stays a press, (2,
// 3) is 3.61 and lifts. The move that lifts calls onLift and then onMove with the same location.
// Once out, the state is no longer asked, so a carry goes on with m_lifted even if the widget gets
// placed meanwhile.
void TrayHandle::change(QPointF translation, QPointF location)
{
    if (!m_out && !m_state.isPlaceable()) {
        refuse();
        return;
    }
    if (!m_out) {
        if (std::hypot(translation.x(), translation.y()) >= liftDistance) {
            m_out = true;
            m_pressed = false;
            m_lifted = m_state.payload;
            follow();
            if (onLift)
                onLift(*m_lifted, frame(), location);
        } else if (!m_pressed) {
            m_pressed = true;
            follow();
        }
    }
    if (m_out && onMove)
        onMove(*m_lifted, location);
}

void TrayHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_down)
        return;
    m_down = false;
    const QPointF location = toReference(event->position());
    // The payloads are copied before the reset, and the reset comes before the report: onDrop or
    // onPlace finds the handle at rest and may call setState without changing the payload it was
    // given.
    const std::optional<TrayPayload> lifted = m_out ? m_lifted : std::nullopt;
    // A press the state overtook before it lifted ends with no report.
    const bool place = !m_out && m_pressed && m_state.isPlaceable();
    const std::optional<TrayPayload> payload = m_state.payload;
    m_pressed = false;
    m_out = false;
    m_lifted.reset();
    follow();
    if (lifted) {
        if (onDrop)
            onDrop(*lifted, location);
    } else if (place && onPlace) {
        onPlace(*payload, frame());
    }
}

void TrayHandle::refuse()
{
    // A refusal under way is not restarted, so repeated moves of a held pointer do not prolong the
    // tilt.
    if (m_refusal)
        return;
    m_refusal = true;
    follow();
    // Begun at 10 s on the view's clock, the refusal ends at 10.25 s; follow() then turns the
    // handle back.
    m_refusalEnd = m_clock.wakeAt(m_clock.now() + refusalSeconds, [this] {
        m_refusal = false;
        follow();
    });
}

void TrayHandle::accessiblePress()
{
    // An assistive press places at once, with no lift, and refuses as a click would.
    if (m_state.isPlaceable() && onPlace)
        onPlace(*m_state.payload, frame());
    else if (!m_state.isPlaceable())
        refuse();
}

void TrayHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TrayHandleGeometry::paint(painter, look());
}

MarkerHandle::MarkerHandle(QWidget *parent)
    : TrayControl(parent), m_scale(std::make_unique<AnimatedValue>(1)), m_angle(std::make_unique<AnimatedValue>(0))
{
    setObjectName(toString(WidgetIcon::draw));
    setAccessibleName(tr("draw — pick up the marker"));
    setFixedSize(sizeHint());
    for (AnimatedValue *value : {m_scale.get(), m_angle.get()})
        connect(value, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

MarkerHandle::~MarkerHandle() = default;

QSize MarkerHandle::sizeHint() const
{
    return TrayHandleGeometry::size().toSize() + QSize(0, 1);
}

qreal MarkerHandle::scale() const
{
    if (m_pressed)
        return DS::TrayIcon::pressScale;
    return isHovering() ? DS::TrayIcon::hoverScale : 1;
}

void MarkerHandle::follow()
{
    m_scale->animateTo(scale(), DS::Motion::lift);
    m_angle->animateTo(angle(), DS::Motion::lift);
    update();
}

HandleLook MarkerHandle::look() const
{
    return {WidgetIcon::draw, WidgetIcons::title(WidgetIcon::draw), m_scale->value(), m_angle->value(), 1};
}

void MarkerHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!m_pressed) {
        m_pressed = true;
        follow();
    }
}

// The base class would ignore the move and let it pass to the parent; this override leaves it
// accepted, and a drag changes nothing.
void MarkerHandle::mouseMoveEvent(QMouseEvent *)
{
}

void MarkerHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // Wherever the release happens, the marker is picked up.
    m_pressed = false;
    // Reset before the report, so onPickUp finds the marker at rest.
    follow();
    if (onPickUp)
        onPickUp();
}

void MarkerHandle::accessiblePress()
{
    if (onPickUp)
        onPickUp();
}

void MarkerHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TrayHandleGeometry::paint(painter, look());
}

} // namespace plinket
