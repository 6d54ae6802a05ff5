/*
 * Draws a rounded ring around the frame that FrameOverlay supplies and fades it as the selection
 * changes. setActive() just aims m_visibility; a change of that value asks for a repaint, and the
 * item's paint() hands it to the static paint(), which can also be called with another frame and
 * opacity.
 */
#include "widgets/items/SelectionHalo.h"

#include "design/DesignTokens.h"

#include <QPainter>

namespace plinket {

namespace {
constexpr qreal outset = 9;
constexpr qreal lineWidth = 2;
constexpr qreal cornerRadius = 8;
constexpr qreal haloOpacity = 0.38;
} // namespace

SelectionHalo::SelectionHalo(QGraphicsItem *parent) : FrameOverlay(parent)
{
    connect(&m_visibility, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void SelectionHalo::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    m_visibility.animateTo(active ? 1 : 0, DS::Motion::hover);
}

QRectF SelectionHalo::ringRect(const QRectF &frame)
{
    const qreal half = lineWidth / 2;
    // A frame from 0 to 100 gives a centre line from -8 to 108, so the stroke, 2 wide, covers -9
    // to 109, just what boundingRect() allows.
    return frame.adjusted(-outset + half, -outset + half, outset - half, outset - half);
}

void SelectionHalo::paint(QPainter &painter, const QRectF &frame, qreal visibility)
{
    if (visibility <= 0 || frame.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * visibility);
    painter.setPen(QPen(DS::withOpacity(DS::thread, haloOpacity), lineWidth));
    painter.setBrush(Qt::NoBrush);
    // Stroked inside the rounded rectangle: the line's outer edge keeps the radius of 8.
    const qreal r = cornerRadius - lineWidth / 2;
    painter.drawRoundedRect(ringRect(frame), r, r);
    painter.restore();
}

QRectF SelectionHalo::boundingRect() const
{
    return frame().adjusted(-outset, -outset, outset, outset);
}

void SelectionHalo::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint(*painter, frame(), m_visibility.value());
}

} // namespace plinket
