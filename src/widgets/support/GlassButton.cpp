#include "widgets/support/GlassButton.h"

#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/Glass.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace plinket {

namespace {

// Presses follow a quick, bouncy spring.
constexpr DS::Animation pressMotion = DS::Animation::of(DS::Spring{0.22, 0.6});

constexpr qreal pressedScale = 0.96;
constexpr qreal hoverScale = 1.02;
constexpr qreal disabledOpacity = 0.45;

DS::TextStyle labelStyle(GlassButton::Weight weight, GlassButton::ControlSize size)
{
    DS::TextStyle style;
    style.font = DS::display(GlassButton::metrics(size).fontSize, DS::Weight::bold);
    style.color = weight == GlassButton::Weight::primary ? QColor(Qt::white) : DS::Glass::ink;
    style.maxLines = 1;
    style.alignment = Qt::AlignCenter;
    return style;
}

// Draws the whole button, shadow and swell included, in place of the widget's own painting, so
// nothing is cut at the widget's edges.
class OutsideEffect final : public QGraphicsEffect {
public:
    explicit OutsideEffect(GlassButton *button) : QGraphicsEffect(button), m_button(button) {}

    QRectF boundingRectFor(const QRectF &rect) const override
    {
        const qreal m = GlassButton::shadowMargin();
        return rect.adjusted(-m, -m, m, m);
    }

protected:
    void draw(QPainter *painter) override { GlassButton::paint(*painter, m_button->look()); }

private:
    GlassButton *m_button;
};

} // namespace

GlassButton::Metrics GlassButton::metrics(ControlSize size)
{
    switch (size) {
    case ControlSize::mini:
    case ControlSize::small:
        return {15.84, 14, 30};
    case ControlSize::large:
    case ControlSize::extraLarge:
        return {19.8, 26, 46};
    case ControlSize::regular:
        break;
    }
    return {17.16, 18, 38};
}

qreal GlassButton::shadowMargin()
{
    // The shadow's reach, and a little for the swell.
    return DS::Glass::shadowReach + 2;
}

void GlassButton::paint(QPainter &painter, const Look &look)
{
    if (look.capsule.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * look.opacity);
    const QPointF centre = look.capsule.center();
    painter.translate(centre);
    painter.scale(look.scale, look.scale);
    painter.translate(-centre);
    const GlassRole role =
        look.weight == Weight::primary ? GlassRole::prominent(DS::Glass::accent) : GlassRole::regular();
    DS::paintGlass(painter, DS::glassCapsule(look.capsule), role, nullptr, GlassResponse::interactive);
    const qreal padding = metrics(look.size).padding;
    DS::drawText(painter, look.capsule.adjusted(padding, 0, -padding, 0), look.text, labelStyle(look.weight, look.size));
    painter.restore();
}

GlassButton::GlassButton(const QString &text, Weight weight, ControlSize size, QWidget *parent)
    : QAbstractButton(parent), m_weight(weight), m_size(size)
{
    setText(text);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setGraphicsEffect(new OutsideEffect(this));
    connect(&m_scale, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void GlassButton::setWeight(Weight weight)
{
    if (weight == m_weight)
        return;
    m_weight = weight;
    update();
}

void GlassButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    follow(false);
}

qreal GlassButton::targetScale() const
{
    return isDown() ? pressedScale : m_hovering ? hoverScale : 1.0;
}

void GlassButton::follow(bool pressChanged)
{
    m_wasDown = isDown();
    m_scale.animateTo(targetScale(), pressChanged ? pressMotion : DS::Motion::hover);
    update();
}

GlassButton::Look GlassButton::look() const
{
    return {text(), m_weight, m_size, QRectF(rect()), m_scale.value(), isEnabled() ? 1.0 : disabledOpacity};
}

QSize GlassButton::sizeHint() const
{
    const Metrics m = metrics(m_size);
    const QSizeF label = DS::textSize(text(), labelStyle(m_weight, m_size));
    return QSize(int(std::ceil(label.width() + 2 * m.padding)), int(std::ceil(std::max(m.minHeight, label.height()))));
}

QSize GlassButton::minimumSizeHint() const
{
    // Narrower than the label is allowed: the label is then cut with an ellipsis.
    const Metrics m = metrics(m_size);
    return QSize(int(std::ceil(2 * m.padding + m.minHeight)), sizeHint().height());
}

bool GlassButton::hitButton(const QPoint &pos) const
{
    return DS::glassCapsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void GlassButton::paintEvent(QPaintEvent *)
{
    // Reached only when the outside effect is off; then the glass is cut at the widget's edges.
    QPainter painter(this);
    paint(painter, look());
}

void GlassButton::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void GlassButton::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

bool GlassButton::event(QEvent *event)
{
    const bool handled = QAbstractButton::event(event);
    // Mouse and keys press the button (and setDown() before the next event); follow the change.
    if (isDown() != m_wasDown)
        follow(true);
    return handled;
}

void GlassButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QAbstractButton::changeEvent(event);
}

} // namespace plinket
