#pragma once

// The wax bead of an unsent edit: a small red bead over the item's top-right corner that melts in
// when the edit is staged and away when it is sent or undone, with the word "unsent" above it
// while the pointer is over the item. It takes no clicks or hovers: a click on the bead reaches the
// item under it.

#include "widgets/items/FrameOverlay.h"
#include "widgets/support/AnimatedValue.h"

namespace plinket {

class DraftWax : public FrameOverlay {
    Q_OBJECT
public:
    explicit DraftWax(QGraphicsItem *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setHovering(bool hovering);
    bool isHovering() const { return m_hovering; }

    // 0 melted away … 1 in place; eases out over 0.3 s.
    AnimatedValue &presence() { return m_presence; }
    // The label's opacity; eases out over 0.15 s.
    AnimatedValue &label() { return m_label; }

    // The bead's circle when in place: 11 across, centred at (right + 3, top − 3) of the frame.
    static QRectF beadRect(const QRectF &frame);
    // The label's box: its right edge 2 left of the bead's, its top 15 above the bead's.
    static QRectF labelRect(const QRectF &frame);
    static void paint(QPainter &painter, const QRectF &frame, qreal presence, qreal label);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    bool m_active = false;
    bool m_hovering = false;
    AnimatedValue m_presence{0};
    AnimatedValue m_label{0};
};

} // namespace plinket
