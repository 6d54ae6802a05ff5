#pragma once

// Lets a small editor view draw past its own rectangle (a glass shadow, a swell), so its layout
// size can stay the size of its shape: the effect paints the whole view with the view's own
// paint function, in its coordinates, over a rectangle grown by a margin on every side.

#include <QGraphicsEffect>

#include <functional>

namespace plinket {

class PaintOutsideEffect final : public QGraphicsEffect {
public:
    PaintOutsideEffect(QWidget *view, qreal margin, std::function<void(QPainter &)> paint);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_margin;
    std::function<void(QPainter &)> m_paint;
};

} // namespace plinket
