#include "widgets/support/GlassButton.h"

#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/DesignColor.h"
#include "design/Glass.h"
#include "widgets/support/GlassShadows.h"
#include "widgets/support/MnemonicText.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QImage>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace plinket {

namespace {

// Presses follow a quick, bouncy spring.
constexpr DS::Animation pressMotion = DS::Animation::of(DS::Spring{0.22, 0.6});

constexpr qreal pressedScale = 0.96;
constexpr qreal buttonHoverScale = 1.02;
constexpr qreal disabledOpacity = 0.45;

DS::TextStyle buttonLabelStyle(GlassButton::Weight weight, GlassButton::ControlSize size, bool enabled = true)
{
    DS::TextStyle style;
    style.font = DS::display(GlassButton::metrics(size).fontSize, DS::Weight::bold);
    style.color = GlassButton::labelColor(weight, enabled);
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
    void draw(QPainter *painter) override
    {
        GlassButton::Look look = m_button->look();
        if (GlassShadows *layer = GlassShadows::of(m_button)) {
            look.shadow = GlassButton::Look::Shadow::underGlass;
            layer->cast(m_button, [button = m_button] {
                const GlassButton::Look now = button->look();
                return GlassShadows::Glass{GlassButton::glassShape(now), now.opacity};
            });
        }
        GlassButton::paint(*painter, look);
    }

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

QColor GlassButton::labelColor(Weight weight, bool enabled)
{
    if (weight == Weight::quiet)
        return DS::Glass::ink;
    // White on the faded accent reads at under 1.5 : 1; the accent halfway to ink at about 3.8.
    static const QColor disabledPrimary = DS::mixPerceptual(DS::Glass::accent, DS::Glass::ink, 0.5);
    return enabled ? QColor(Qt::white) : disabledPrimary;
}

QPainterPath GlassButton::glassShape(const Look &look)
{
    const QPointF centre = look.capsule.center();
    QTransform scale;
    scale.translate(centre.x(), centre.y());
    scale.scale(look.scale, look.scale);
    scale.translate(-centre.x(), -centre.y());
    return scale.map(DS::glassCapsule(look.capsule));
}

qreal GlassButton::iconSide(ControlSize size)
{
    return std::round(metrics(size).fontSize);
}

std::pair<QRectF, QRectF> GlassButton::contentRects(const Look &look)
{
    const qreal padding = metrics(look.size).padding;
    const QRectF inner = look.capsule.adjusted(padding, 0, -padding, 0);
    if (look.icon.isNull())
        return {QRectF(), inner};
    const qreal side = iconSide(look.size);
    if (look.text.isEmpty()) {
        QRectF icon(0, 0, side, side);
        icon.moveCenter(look.capsule.center());
        return {icon, QRectF()};
    }
    // The icon and the label side by side, centred together; the label gives way first.
    const qreal labelWidth = std::min(DS::textSize(look.text, buttonLabelStyle(look.weight, look.size, look.enabled)).width(),
                                      std::max(0.0, inner.width() - side - iconGap));
    const qreal left = look.capsule.center().x() - (side + iconGap + labelWidth) / 2;
    const QRectF icon(left, look.capsule.center().y() - side / 2, side, side);
    return {icon, QRectF(icon.right() + iconGap, look.capsule.top(), labelWidth, look.capsule.height())};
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
    const qreal outer = painter.opacity();
    painter.setOpacity(outer * look.opacity);
    const QPointF centre = look.capsule.center();
    painter.translate(centre);
    painter.scale(look.scale, look.scale);
    painter.translate(-centre);
    const GlassRole role =
        look.weight == Weight::primary ? GlassRole::prominent(DS::Glass::accent) : GlassRole::regular();
    const QPainterPath capsule = DS::glassCapsule(look.capsule);
    if (look.shadow == Look::Shadow::underGlass) {
        painter.save();
        painter.setClipPath(capsule, Qt::IntersectClip);
        DS::paintGlassShadow(painter, capsule);
        painter.restore();
    } else {
        DS::paintGlassShadow(painter, capsule);
    }
    DS::paintGlassSurface(painter, capsule, role);
    const bool deepLabel = look.weight == Weight::primary && !look.enabled;
    if (deepLabel)
        painter.setOpacity(outer);
    const QColor ink = labelColor(look.weight, look.enabled);
    const auto [iconRect, labelRect] = contentRects(look);
    if (!iconRect.isEmpty()) {
        // Drawn in one colour whatever the icon's own: its shape, filled with the label's colour.
        const qreal dpr = std::max<qreal>(1, painter.device() ? painter.device()->devicePixelRatioF() : 1) * look.scale;
        const QSize pixels = (iconRect.size() * dpr).toSize();
        QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        {
            QPainter p(&tinted);
            look.icon.paint(&p, QRect(QPoint(), pixels));
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(tinted.rect(), ink);
        }
        tinted.setDevicePixelRatio(dpr);
        painter.drawImage(iconRect, tinted);
    }
    if (!labelRect.isEmpty())
        DS::drawText(painter, labelRect, look.text, buttonLabelStyle(look.weight, look.size, look.enabled));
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
    return isDown() ? pressedScale : m_hovering ? buttonHoverScale : 1.0;
}

void GlassButton::follow(bool pressChanged)
{
    m_wasDown = isDown();
    m_scale.animateTo(targetScale(), pressChanged ? pressMotion : DS::Motion::hover);
    update();
}

GlassButton::Look GlassButton::look() const
{
    Look look{MnemonicText::shown(text()), m_weight, m_size, QRectF(rect()), m_scale.value(),
              isEnabled() ? 1.0 : disabledOpacity, icon()};
    look.enabled = isEnabled();
    return look;
}

QSize GlassButton::sizeHint() const
{
    const Metrics m = metrics(m_size);
    const QString shown = MnemonicText::shown(text());
    const QSizeF label = shown.isEmpty() ? QSizeF() : DS::textSize(shown, buttonLabelStyle(m_weight, m_size));
    const int height = int(std::ceil(std::max(m.minHeight, label.height())));
    if (icon().isNull())
        return QSize(int(std::ceil(label.width() + 2 * m.padding)), height);
    // An icon alone sits in a circle; with a label it comes before it.
    if (text().isEmpty())
        return QSize(height, height);
    return QSize(int(std::ceil(iconSide(m_size) + iconGap + label.width() + 2 * m.padding)), height);
}

QSize GlassButton::minimumSizeHint() const
{
    // Narrower than the label is allowed: the label is then cut with an ellipsis.
    if (text().isEmpty() && !icon().isNull())
        return sizeHint();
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
    // A deferred delete ends the button inside the base's handler: nothing of it may be read after.
    if (event->type() == QEvent::DeferredDelete)
        return QAbstractButton::event(event);
    // A click's handler may take the button's page away with it (a card swapped for the next).
    const QPointer<GlassButton> alive(this);
    const bool handled = QAbstractButton::event(event);
    if (!alive)
        return handled;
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
