/*
 * Turns scene hover and left-button events into the subclass's hooks: enter and leave share one
 * setter that drops repeats, and a release activates only where activatesAt() accepts its
 * position.
 */
#include "widgets/support/ButtonItem.h"

#include <QGraphicsSceneMouseEvent>

namespace plinket {

ButtonItem::ButtonItem(QGraphicsItem *parent) : QGraphicsObject(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

void ButtonItem::setHovering(bool hovering)
{
    if (hovering == m_hovering || !answersHover())
        return;
    // Stored first, so isHovering() already gives the new value inside hoverChanged().
    m_hovering = hovering;
    hoverChanged(hovering);
}

void ButtonItem::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    setHovering(true);
}

void ButtonItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setHovering(false);
}

void ButtonItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Taken, so that the release comes here too.
    event->accept();
}

void ButtonItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (activatesAt(event->pos()))
        activate();
}

} // namespace plinket
