/*
 * Draws a round glass button with a cross and runs a stored action when activated. Sizes are
 * divided by the magnification, so the mark keeps its size on screen while the view around it is
 * scaled by that amount. One animated hover value drives the scale, the glass and the ink
 * together, and shape() follows it, so the area that takes clicks matches the drawn disc.
 */
#include "widgets/items/DeleteMark.h"

#include "design/DesignTokens.h"
#include "design/Glass.h"

#include <QPainter>
#include <QPainterPath>

namespace plinket {

namespace {
constexpr qreal hoverScale = 1.08;
constexpr qreal crossShare = 0.6;  // of the glyph's font size
constexpr qreal strokeShare = 0.17; // of the glyph's font size: a bold stroke

// Centred on the origin, so scaling the painter grows it evenly about its middle.
QPainterPath circle(qreal diameter)
{
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), diameter / 2, diameter / 2);
    return path;
}
} // namespace

DeleteMark::DeleteMark(std::function<void()> action, QGraphicsItem *parent)
    : ButtonItem(parent), m_action(std::move(action))
{
    setToolTip(tr("take it down"));
    setObjectName(QStringLiteral("take it down"));
    connect(&m_hover, &AnimatedValue::valueChanged, this, [this] { update(); });
}

qreal DeleteMark::effective(qreal magnification)
{
    // Keeps a zero or negative magnification out of the divisions; sizes reach at most 100 times
    // their token values.
    return std::max<qreal>(magnification, 0.01);
}

qreal DeleteMark::diameter(qreal magnification)
{
    return DS::Delete::diameter / effective(magnification);
}

qreal DeleteMark::glyphSize(qreal magnification)
{
    return DS::Delete::glyph / effective(magnification);
}

qreal DeleteMark::crossExtent(qreal magnification)
{
    return glyphSize(magnification) * crossShare;
}

void DeleteMark::setMagnification(qreal magnification)
{
    if (magnification == m_magnification)
        return;
    // Has to come before the member changes, because boundingRect() depends on it and the scene
    // must still see the old bounds.
    prepareGeometryChange();
    m_magnification = magnification;
}

void DeleteMark::hoverChanged(bool hovering)
{
    m_hover.animateTo(hovering ? 1 : 0, DS::Motion::hover);
}

// Leaves the painter scaled, so a cross drawn next grows with the disc. The caller must save and
// restore around it.
QColor DeleteMark::paintDisc(QPainter &painter, qreal magnification, qreal hover)
{
    const qreal d = diameter(magnification);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = 1 + (hoverScale - 1) * hover;
    painter.scale(scale, scale);

    const QPainterPath shape = circle(d);
    const qreal opacity = painter.opacity();
    DS::paintGlassShadow(painter, shape);
    // The glass and the glyph fade from their resting look to their hovered one.
    if (hover < 1) {
        painter.setOpacity(opacity * (1 - hover));
        DS::paintGlassSurface(painter, shape, GlassRole::regular());
    }
    if (hover > 0) {
        painter.setOpacity(opacity * hover);
        DS::paintGlassSurface(painter, shape, GlassRole::prominent(DS::withOpacity(DS::thread, 0.85)));
    }
    painter.setOpacity(opacity);
    const QColor rest = DS::withOpacity(DS::Glass::ink, 0.75);
    QColor ink = rest;
    // Moves the channels toward 1 by the hover share: 0.4 at hover 0.5 becomes 0.7, and full hover
    // gives opaque white.
    ink.setRgbF(rest.redF() + (1 - rest.redF()) * hover, rest.greenF() + (1 - rest.greenF()) * hover,
                rest.blueF() + (1 - rest.blueF()) * hover, rest.alphaF() + (1 - rest.alphaF()) * hover);
    return ink;
}

void DeleteMark::paint(QPainter &painter, qreal magnification, qreal hover)
{
    painter.save();
    const QColor ink = paintDisc(painter, magnification, hover);
    QPen pen(ink, glyphSize(magnification) * strokeShare, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Round caps reach past the ends: the arms stop short by half the stroke.
    const qreal half = (crossExtent(magnification) - pen.widthF()) / 2;
    // With a glyph of 10 the cross spans 6 and the stroke is 1.7, so half is 2.15 and the cap's
    // 0.85 brings the reach to 3.
    painter.drawLine(QPointF(-half, -half), QPointF(half, half));
    painter.drawLine(QPointF(-half, half), QPointF(half, -half));
    painter.restore();
}

QRectF DeleteMark::boundingRect() const
{
    // Takes the full hover size even at rest, so the hover animation needs no geometry change.
    const qreal r = diameter(m_magnification) * hoverScale / 2;
    const qreal shadow = DS::Glass::shadowReach;
    return QRectF(-r - shadow, -r - shadow, 2 * (r + shadow), 2 * (r + shadow));
}

QPainterPath DeleteMark::shape() const
{
    return circle(diameter(m_magnification) * (1 + (hoverScale - 1) * m_hover.value()));
}

void DeleteMark::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint(*painter, m_magnification, m_hover.value());
}

void DeleteMark::activate()
{
    // Calling an empty std::function would throw, so a mark without an action does nothing.
    if (m_action)
        m_action();
}

} // namespace plinket
