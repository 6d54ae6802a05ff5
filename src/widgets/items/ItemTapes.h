#pragma once

// The mounting tapes of an item: one strip per placement of ItemMount, all in the item's one style,
// each with its own torn ends. A child of the item's layer, framed to the item's unscaled size with
// its top-left corner at the origin; it takes no clicks or hovers, so the tapes never block the item.

#include "core/board/BoardItem.h"
#include "widgets/items/FrameOverlay.h"

#include "design/DesignTape.h"

#include <vector>

namespace plinket {

class ItemTapes : public FrameOverlay {
    Q_OBJECT
public:
    explicit ItemTapes(const BoardItem &item, QGraphicsItem *parent = nullptr);

    void setItem(const BoardItem &item);

    // The tapes to draw and where their centres sit in the frame, in drawing order.
    struct Placed {
        Tape tape;
        QPointF centre;
        bool operator==(const Placed &) const = default;
    };
    static std::vector<Placed> tapes(const BoardItem &item);
    static void paint(QPainter &painter, const BoardItem &item);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    std::vector<Placed> m_tapes;
};

} // namespace plinket
