#pragma once

// A hand-made button on a graphics scene: it takes hover and the left button, keeps the press for
// itself, and activates when the press ends over it. Each button draws itself and says what hover
// changes, where a release counts and what activating does. Main thread.

#include <QGraphicsObject>

namespace plinket {

class ButtonItem : public QGraphicsObject {
    Q_OBJECT
public:
    explicit ButtonItem(QGraphicsItem *parent = nullptr);

    bool isHovering() const { return m_hovering; }
    // What the pointer entering and leaving does, callable from tests. Nothing changes while the
    // button does not answer hover.
    void setHovering(bool hovering);

protected:
    virtual bool answersHover() const { return true; }
    // isHovering() has just changed.
    virtual void hoverChanged(bool hovering) = 0;
    // Whether a press that ends at `pos` (item coordinates) activates the button.
    virtual bool activatesAt(const QPointF &pos) const = 0;
    virtual void activate() = 0;

    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    bool m_hovering = false;
};

} // namespace plinket
