/*
 * Turns the fractional placements of a board item's tapes into strips at points in its frame, and
 * draws them through a scene item or straight onto a painter. The scene item computes its list in
 * setItem() and only reads it when painting or giving its bounds, so a changed board item needs
 * another setItem() call to show.
 */
#include "widgets/items/ItemTapes.h"

#include "widgets/items/ItemMount.h"

#include <QPainter>

#include <cmath>

namespace plinket {

ItemTapes::ItemTapes(const BoardItem &item, QGraphicsItem *parent) : FrameOverlay(parent)
{
    setItem(item);
}

void ItemTapes::setItem(const BoardItem &item)
{
    std::vector<Placed> tapes = ItemTapes::tapes(item);
    const QRectF frame(QPointF(0, 0), item.size());
    // Both are compared because an item without tapes can change size while its list stays empty.
    if (tapes == m_tapes && frame == this->frame())
        return;
    // Comes before the frame and the tapes change, as boundingRect() reads both.
    prepareGeometryChange();
    setFrame(frame);
    m_tapes = std::move(tapes);
    update();
}

std::vector<ItemTapes::Placed> ItemTapes::tapes(const BoardItem &item)
{
    const QSizeF size = item.size();
    const QString style = ItemMount::style(item.id);
    std::vector<Placed> tapes;
    const auto placements = ItemMount::placements(item);
    for (size_t k = 0; k < placements.size(); ++k) {
        const TapePlacement &p = placements[k];
        tapes.push_back({Tape{style, p.angle, ItemMount::tapeSeed(item.id, int(k)), p.length},
                         QPointF(size.width() * p.at.x(), size.height() * p.at.y())});
    }
    return tapes;
}

void ItemTapes::paint(QPainter &painter, const BoardItem &item)
{
    for (const Placed &placed : tapes(item))
        TapeDrawing::paint(painter, placed.tape, placed.centre);
}

QRectF ItemTapes::boundingRect() const
{
    // The frame and every tape's turned strip, whichever is larger.
    QRectF bounds = frame();
    for (const Placed &placed : m_tapes) {
        // Half the strip's diagonal reaches its corners at any angle, so the angle is not needed
        // here; 2 is added as margin. A 74 by 22 strip gives about 38.6 + 2 = 40.6.
        const qreal reach = std::hypot(placed.tape.length, Tape::height) / 2 + 2;
        bounds |= QRectF(placed.centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
    }
    return bounds;
}

void ItemTapes::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    for (const Placed &placed : m_tapes)
        TapeDrawing::paint(*painter, placed.tape, placed.centre);
}

} // namespace plinket
