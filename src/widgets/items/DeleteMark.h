#pragma once

// The small round "take it down" button on an item that may be deleted: a cross on glass that
// turns white on thread-coloured glass and swells a little under the pointer, and runs its action
// when clicked. Its sizes are divided by the magnification of the item it sits on, so it keeps the
// same size on screen however the item is shown. Centred on its own origin; only the circle takes
// the pointer.

#include "widgets/support/AnimatedValue.h"
#include "widgets/support/ButtonItem.h"

#include <functional>

namespace plinket {

class DeleteMark : public ButtonItem {
    Q_OBJECT
public:
    explicit DeleteMark(std::function<void()> action, QGraphicsItem *parent = nullptr);

    // The on-screen magnification of the item (canvas scale × the item's scale). Anything at or
    // below 0.01, zero and negative numbers included, counts as 0.01.
    void setMagnification(qreal magnification);
    qreal magnification() const { return m_magnification; }

    static qreal effective(qreal magnification);
    // 22 / s across.
    static qreal diameter(qreal magnification);
    // The cross is drawn as the bold "xmark" glyph of a 8.5 / s font: about 0.6 of that across.
    static qreal glyphSize(qreal magnification);
    static qreal crossExtent(qreal magnification);

    // 0 at rest … 1 hovered; eases out over 0.15 s.
    AnimatedValue &hover() { return m_hover; }

    // The glass disc of a mark centred on the painter's origin, swollen by the hover; returns the
    // colour of the glyph to draw over it. Leaves the painter scaled: save and restore around it.
    static QColor paintDisc(QPainter &painter, qreal magnification, qreal hover);
    // The mark centred on the painter's origin.
    static void paint(QPainter &painter, qreal magnification, qreal hover);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void hoverChanged(bool hovering) override;
    // Only the circle takes the pointer.
    bool activatesAt(const QPointF &pos) const override { return shape().contains(pos); }
    void activate() override;

private:
    std::function<void()> m_action;
    qreal m_magnification = 1;
    AnimatedValue m_hover{0};
};

} // namespace plinket
