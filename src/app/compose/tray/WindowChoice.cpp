/*
 * Draws and runs two small controls, plus a plain ground that swallows mouse presses. In both
 * controls the state (current or on, hovered, pressed) is separate from the AnimatedValue objects
 * that are painted: a change of state starts an animation, each step of it asks for an update, and
 * paintEvent hands the values of the moment to a static paint. That paint needs no widget, so the
 * same picture can be drawn elsewhere. Neither control changes its own setting on a click: it
 * reports, and waits for setCurrent or setOn.
 */
#include "app/compose/tray/WindowChoice.h"

#include "design/DesignColor.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/ViewClock.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace plinket {

namespace {

constexpr DS::Animation breatheIn = DS::Animation::of(DS::Spring{0.18, 0.55});
constexpr DS::Animation breatheOut = DS::Animation::of(DS::Spring{0.26, 0.7});

// Blends each channel in a straight line, alpha included: alphas of 0.16 and 0.9 meet at 0.53 when
// t is 0.5. It does not clamp t, so the caller keeps it between 0 and 1.
QColor mixed(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QPainterPath choiceRoundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

WindowChoice::WindowChoice(DS::Window::Style style, ViewClock &clock, QWidget *parent)
    : TrayControl(parent), m_style(std::move(style)), m_clock(clock), m_scale(std::make_unique<AnimatedValue>(1)),
      m_ring(std::make_unique<AnimatedValue>(0))
{
    // Read from the member, because the parameter was moved from in the initialiser list.
    setObjectName(m_style.id);
    setAccessibleName(m_style.shownName());
    // Hover is worked out in mouseMoveEvent, and without tracking Qt sends moves only while a
    // button is held.
    setMouseTracking(true);
    setFixedSize(sizeHint());
    for (AnimatedValue *value : {m_scale.get(), m_ring.get()})
        connect(value, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

// Defined here because the header only forward-declares the types its unique_ptr members hold, and
// deleting them needs the full types.
WindowChoice::~WindowChoice() = default;

// The margin goes on both sides: a 30 × 24 swatch gives a 44 × 38 widget.
QSize WindowChoice::sizeHint() const
{
    return (DS::Shell::swatchSize + QSizeF(2 * margin, 2 * margin)).toSize();
}

QRectF WindowChoice::swatchRect() const
{
    return {QPointF(margin, margin), DS::Shell::swatchSize};
}

QColor WindowChoice::ringColor(const DS::Window::Style &style)
{
    return DS::mixPerceptual(DS::Window::palette(style.finish)[1], DS::ink, 0.25);
}

// Scaling happens about the swatch's centre, and the ring is drawn under the same transform, so
// the two grow together. The painter is handed back as it came.
void WindowChoice::paint(QPainter &painter, const DS::Window::Style &style, QPointF topLeft, qreal scale,
                         qreal ringOpacity)
{
    const QRectF swatch(topLeft, DS::Shell::swatchSize);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(swatch.center());
    painter.scale(scale, scale);
    painter.translate(-swatch.center());
    paintWindowSwatch(painter, style, topLeft);
    if (ringOpacity > 0) {
        const qreal o = DS::Shell::swatchRingOffset;
        QPen pen(ringColor(style), DS::Shell::swatchRingWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // Multiplied, not set, so that a caller who already draws faintly gets a ring just as
        // faint.
        painter.setOpacity(painter.opacity() * ringOpacity);
        painter.strokePath(choiceRoundedRect(swatch.adjusted(-o, -o, o, o), ringRadius), pen);
    }
    painter.restore();
}

void WindowChoice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, m_style, swatchRect().topLeft(), m_scale->value(), m_ring->value());
}

void WindowChoice::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    m_ring->animateTo(current ? 1 : 0, DS::Motion::hover);
}

// The scale to head for, not the one on screen, which is scaleValue(). A breath wins over hover.
qreal WindowChoice::scale() const
{
    if (m_breathe)
        return breatheScale;
    return isHovering() ? DS::Shell::swatchHoverScale : 1;
}

bool WindowChoice::hits(QPointF p) const
{
    return choiceRoundedRect(swatchRect(), DS::Shell::swatchCorner).contains(p);
}

// During a breath the hover change is only remembered by the base class. The reset in click() asks
// scale() again, so a pointer that left meanwhile brings the swatch to 1, not to the hover size.
void WindowChoice::hoverChanged()
{
    if (!m_breathe)
        m_scale->animateTo(scale(), DS::Motion::hover);
}

void WindowChoice::mouseMoveEvent(QMouseEvent *event)
{
    // Tested against the rounded shape, so a pointer in the margin or just outside a corner is not
    // hovering.
    setHovering(hits(event->position()));
}

void WindowChoice::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !hits(event->position())) {
        // The ring's band and the margin belong to the tray behind.
        event->ignore();
        return;
    }
    m_down = true;
}

void WindowChoice::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_down)
        return;
    m_down = false;
    if (hits(event->position()))
        click();
}

// Reports first, then breathes: the swatch heads for 1.08 and, 0.18 seconds later, for its hover
// or resting size. Mouse and accessibility presses both come through here.
void WindowChoice::click()
{
    if (action)
        action();
    m_breathe = true;
    m_scale->animateTo(scale(), breatheIn);
    // The wakeup is held in m_resets, because the handle belongs to this swatch. With clicks at 0
    // and 0.1 seconds, the first reset ends the breath at 0.18 and the second runs at 0.28,
    // finding it already over.
    m_resets.push_back(m_clock.wakeAt(m_clock.now() + breatheSeconds, [this] {
        m_breathe = false;
        m_scale->animateTo(scale(), breatheOut);
    }));
    // Resets that have run are kept only until the next click.
    if (m_resets.size() > 8)
        m_resets.erase(m_resets.begin());
}

void WindowChoice::accessiblePress()
{
    click();
}

WallpaperSwitch::WallpaperSwitch(QWidget *parent)
    : TrayControl(parent), m_onValue(std::make_unique<AnimatedValue>(0)), m_scale(std::make_unique<AnimatedValue>(1))
{
    setObjectName(QStringLiteral("desktopSwitch"));
    setAccessibleName(tr("show the board on my desktop"));
    setCursor(Qt::PointingHandCursor);
    for (AnimatedValue *value : {m_onValue.get(), m_scale.get()})
        connect(value, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

WallpaperSwitch::~WallpaperSwitch() = default;

// 32 × 18 becomes 36 × 22. Under the pointer the track is 33.6 wide, 0.8 more on each side, which
// fits in the room of 2.
QSize WallpaperSwitch::sizeHint() const
{
    return trackSize.toSize() + QSize(2 * growRoom, 2 * growRoom);
}

// The one place m_on changes. It emits nothing, so an owner may call it in answer to toggled
// without starting a loop.
void WallpaperSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_onValue->animateTo(on ? 1 : 0, DS::Motion::springBack);
    // Sent after m_on is set, since accessibleValue() reads it and must give the new word.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, accessibleValue());
        QAccessible::updateAccessibility(&change);
    }
}

QString WallpaperSwitch::accessibleValue() const
{
    return m_on ? tr("on") : tr("off");
}

void WallpaperSwitch::paint(QPainter &painter, const QRectF &track, qreal on, qreal scale)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(track.center());
    painter.scale(scale, scale);
    painter.translate(-track.center());
    const QPainterPath capsule = DS::glassCapsule(track);
    const qreal t = std::clamp(on, 0.0, 1.0);
    painter.fillPath(capsule, mixed(DS::withOpacity(DS::ink, 0.16), DS::withOpacity(DS::thread, 0.9), t));
    // The spring may overshoot: the knob follows it, the colour stays between its ends.
    const qreal left = track.left() + knobInset;
    // For a track starting at 0 the knob's left edge runs from 2 to 16, as 32 - 2 - 14 = 16. At
    // 0.5 it stands at 9, and an overshoot to 1.1 takes it to 17.4.
    const qreal right = track.right() - knobInset - knobSize;
    const QRectF knob(left + (right - left) * on, track.center().y() - knobSize / 2, knobSize, knobSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DS::withOpacity(DS::ink, 0.2));
    painter.drawEllipse(knob.translated(0, 0.5).adjusted(-1, -1, 1, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
    painter.strokePath(capsule, QPen(DS::withOpacity(DS::ink, 0.08), 0.5));
    painter.restore();
}

void WallpaperSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF track(QPointF((width() - trackSize.width()) / 2, (height() - trackSize.height()) / 2), trackSize);
    paint(painter, track, m_onValue->value(), m_scale->value());
}

void WallpaperSwitch::hoverChanged()
{
    m_scale->animateTo(isHovering() ? hoverScale : 1, DS::Motion::hover);
}

void WallpaperSwitch::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_down = true;
}

void WallpaperSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_down)
        return;
    m_down = false;
    // Letting go outside the widget cancels the click. The value asked for is the opposite of
    // m_on, even while the knob is still moving.
    if (rect().contains(event->position().toPoint()))
        emit toggled(!m_on);
}

void WallpaperSwitch::keyPressEvent(QKeyEvent *event)
{
    // Where the switch takes the focus (the board page), the keys a button answers flip it.
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // A held key flips the switch once. Its repeats are still accepted below, so they do not
        // travel on to the parent.
        if (!event->isAutoRepeat())
            emit toggled(!m_on);
        event->accept();
        return;
    default:
        TrayControl::keyPressEvent(event);
    }
}

void WallpaperSwitch::accessiblePress()
{
    emit toggled(!m_on);
}

WindowDragBlocker::WindowDragBlocker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("windowDragBlocker"));
}

// QWidget's own handler ignores a press, which would pass it to the parent. The move and release
// handlers accept for the same reason.
void WindowDragBlocker::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void WindowDragBlocker::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void WindowDragBlocker::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace plinket
