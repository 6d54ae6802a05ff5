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

    // The whole view's opacity: a parent fades these views through it, since an effect of its
    // own over theirs would nest effects, which Qt paints wrongly on screen.
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_margin;
    qreal m_opacity = 1;
    std::function<void(QPainter &)> m_paint;
};

} // namespace plinket
