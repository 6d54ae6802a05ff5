/*
 * Draws a bead and its label beside the frame's top-right corner from two animated numbers.
 * setActive and setHovering only start animations; each new value asks for a repaint, and the
 * item's paint hands the current numbers to the static one, which keeps no state and can draw any
 * stage. The bead hangs from the frame and the label from the bead, so moving the bead moves both.
 */
#include "widgets/items/DraftWax.h"

#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"

#include <QCoreApplication>
#include <QPainter>

namespace plinket {

namespace {

QString unsent() { return QCoreApplication::translate("DraftWax", "unsent"); }

// The stack of bead and label sits 8.5 right of and 8.5 above the item's top-right corner.
constexpr QPointF stackOffset(8.5, -8.5);
constexpr QPointF labelOffset(-2, -15);
constexpr qreal meltScale = 0.3;
constexpr qreal meltDrop = 4;

DS::TextStyle waxLabelStyle()
{
    DS::TextStyle style;
    style.font = DS::body(12, DS::Weight::regular);
    style.color = DS::inkMuted;
    return style;
}

} // namespace

DraftWax::DraftWax(QGraphicsItem *parent) : FrameOverlay(parent)
{
    connect(&m_presence, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&m_label, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void DraftWax::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    m_presence.animateTo(active ? 1 : 0, DS::Animation::of(DS::TimingCurve::easeOut(DS::Wax::meltDuration)));
}

void DraftWax::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_label.animateTo(hovering ? 1 : 0, DS::Motion::hover);
}

QRectF DraftWax::beadRect(const QRectF &frame)
{
    const qreal d = DS::Wax::dotDiameter;
    const QPointF topRight = frame.topRight() + stackOffset;
    return {topRight.x() - d, topRight.y(), d, d};
}

QRectF DraftWax::labelRect(const QRectF &frame)
{
    const QRectF bead = beadRect(frame);
    // Measured on the first call and kept from then on; only the position follows the frame.
    static const QSizeF size = DS::textSize(unsent(), waxLabelStyle());
    const QPointF topRight = bead.topRight() + labelOffset;
    return {topRight.x() - size.width(), topRight.y(), size.width(), size.height()};
}

void DraftWax::paint(QPainter &painter, const QRectF &frame, qreal presence, qreal label)
{
    // Nothing is drawn at zero presence, not even the label of a hovered item.
    if (presence <= 0)
        return;
    const QRectF bead = beadRect(frame);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * std::min<qreal>(1, presence));
    // Melting: smaller and lower about the bead's centre.
    const QPointF centre = bead.center();
    // Half melted, at 0.5, the bead sits 2 lower at a scale of 0.3 + 0.7 × 0.5 = 0.65. The last
    // translate puts the centre back at the origin before scaling takes effect, so the bead
    // shrinks in place.
    painter.translate(centre + QPointF(0, meltDrop * (1 - presence)));
    const qreal scale = meltScale + (1 - meltScale) * presence;
    painter.scale(scale, scale);
    painter.translate(-centre);

    DS::paintShadow(painter, bead, bead.width() / 2, DS::Shadow{DS::black(0.16), 0.75, {0, 0.5}});
    const qreal endRadius = 6.82;
    QRadialGradient wax(bead.topLeft() + QPointF(0.4 * bead.width(), 0.4 * bead.height()), endRadius);
    wax.setColorAt(0.5 / endRadius, DS::mixPerceptual(DS::Wax::dotColor, Qt::black, 0.06));
    wax.setColorAt(1, DS::mixPerceptual(DS::Wax::dotColor, Qt::black, 0.26));
    painter.setPen(Qt::NoPen);
    painter.setBrush(wax);
    painter.drawEllipse(bead);

    if (label > 0) {
        // Multiplies the opacity already set, and the melt's transform still applies, so the label
        // goes with the bead: 0.5 of each leaves it at 0.25.
        painter.setOpacity(painter.opacity() * label);
        DS::drawText(painter, labelRect(frame), unsent(), waxLabelStyle());
    }
    painter.restore();
}

QRectF DraftWax::boundingRect() const
{
    // Bead, its shadow and the label, with room for the melt's drop.
    return beadRect(frame()).united(labelRect(frame())).adjusted(-2, -2, 2, 2 + meltDrop);
}

void DraftWax::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint(*painter, frame(), m_presence.value(), m_label.value());
}

} // namespace plinket
