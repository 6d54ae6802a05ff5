#pragma once

// A decoration drawn over an item's frame that takes no clicks or hovers: its shape is empty, so
// whatever lies under it (the item itself, mostly) gets the pointer.

#include <QGraphicsObject>

namespace plinket {

class FrameOverlay : public QGraphicsObject {
    Q_OBJECT
public:
    explicit FrameOverlay(QGraphicsItem *parent = nullptr);

    // The item's frame in the parent's coordinates.
    void setFrame(const QRectF &frame);
    QRectF frame() const { return m_frame; }

    QPainterPath shape() const override;

private:
    QRectF m_frame;
};

} // namespace plinket
