#pragma once

// The chrome of one item, stacked as the board's item layer applies it: the item's view with the
// selection halo over it and the wax bead over that, all inside the arrival effect (which lands and
// turns them together and develops their colours). Built around an existing view, which it moves
// under the arrival effect; the items it makes are children of `parent` and live with it.

#include "widgets/items/ArrivalEffect.h"
#include "widgets/items/DraftWax.h"
#include "widgets/items/SelectionHalo.h"

namespace plinket {

class ItemChrome {
public:
    // What the item layer decides per item from the board's decoration.
    struct Inputs {
        bool selected = false;   // the selection, and not held
        bool staged = false;     // staged, or an ink hosted on it is
        bool hovering = false;   // the pointer is over it, and it is not held
        bool arriving = false;   // carries the arrival mark, and is no ink
        bool developing = false; // is a photo
        bool operator==(const Inputs &) const = default;
    };

    // `view` draws the item in `frame` (the parent's coordinates); it becomes a child of the
    // arrival effect's content.
    ItemChrome(QGraphicsItem *parent, QGraphicsItem *view, const QRectF &frame);

    void setFrame(const QRectF &frame);
    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }

    ArrivalEffect &arrival() { return *m_arrival; }
    SelectionHalo &halo() { return *m_halo; }
    DraftWax &wax() { return *m_wax; }

private:
    ArrivalEffect *m_arrival;
    SelectionHalo *m_halo;
    DraftWax *m_wax;
    Inputs m_inputs;
};

} // namespace plinket
