/*
 * Keeps the frame that subclasses draw around, and lets the pointer through.
 */
#include "widgets/items/FrameOverlay.h"

#include <QPainterPath>

namespace plinket {

FrameOverlay::FrameOverlay(QGraphicsItem *parent) : QGraphicsObject(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void FrameOverlay::setFrame(const QRectF &frame)
{
    if (frame == m_frame)
        return;
    // Has to run before m_frame changes, while bounds taken from it are still the old ones.
    prepareGeometryChange();
    m_frame = frame;
}

QPainterPath FrameOverlay::shape() const
{
    return {};
}

} // namespace plinket
