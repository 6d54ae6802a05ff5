#pragma once

// The selection halo: a thin thread-coloured ring 9 points outside the selected item's frame. It
// fades in and out over 0.15 s and takes no clicks or hovers: whatever lies under it gets them.

#include "widgets/items/FrameOverlay.h"
#include "widgets/support/AnimatedValue.h"

namespace plinket {

class SelectionHalo : public FrameOverlay {
    Q_OBJECT
public:
    explicit SelectionHalo(QGraphicsItem *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    AnimatedValue &visibility() { return m_visibility; }

    // The ring's centre line: the frame grown by 9, then 1 in (half the line width).
    static QRectF ringRect(const QRectF &frame);
    static void paint(QPainter &painter, const QRectF &frame, qreal opacity);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    bool m_active = false;
    AnimatedValue m_visibility{0};
};

} // namespace plinket
