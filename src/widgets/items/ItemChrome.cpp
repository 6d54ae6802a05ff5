/*
 * Builds one item's stack inside the arrival effect's content, then hands each new frame or set of
 * inputs on to the effect, the halo and the wax.
 */
#include "widgets/items/ItemChrome.h"

namespace plinket {

ItemChrome::ItemChrome(QGraphicsItem *parent, QGraphicsItem *view, const QRectF &frame)
    : m_arrival(new ArrivalEffect(parent))
{
    QGraphicsObject *content = m_arrival->content();
    view->setParentItem(content);
    view->setZValue(0);
    m_halo = new SelectionHalo(content);
    m_halo->setZValue(1);
    m_wax = new DraftWax(content);
    m_wax->setZValue(2);
    // Must come last, since it writes to the effect, the halo and the wax.
    setFrame(frame);
}

void ItemChrome::setFrame(const QRectF &frame)
{
    m_arrival->setFrame(frame);
    m_halo->setFrame(frame);
    m_wax->setFrame(frame);
}

void ItemChrome::setInputs(const Inputs &inputs)
{
    m_inputs = inputs;
    m_halo->setActive(inputs.selected);
    m_wax->setActive(inputs.staged);
    m_wax->setHovering(inputs.hovering);
    m_arrival->setInputs(inputs.arriving, inputs.developing);
}

} // namespace plinket
