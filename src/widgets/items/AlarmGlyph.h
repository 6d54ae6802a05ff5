#pragma once

// The small drawing of a ringing alarm clock on a rung pomodoro card: two butter bells, a white
// face with its hands and ticks, two legs and the thread-coloured ringing marks. Laid out on a
// 64 × 60 grid from the top-left corner, scaled by u = min(width / 64, height / 60), not centred.

#include <QGraphicsObject>
#include <QSizeF>

namespace plinket {

class AlarmGlyph : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr QSizeF grid{64, 60};
    static constexpr qreal heavyWidth = 1.7; // grid units
    static constexpr qreal lightWidth = 1.2;
    static QString accessibleName() { return tr("an alarm clock, ringing"); }

    // One grid unit in points for a canvas; 0 when either side is 0 or less.
    static qreal unit(QSizeF canvas);
    // Paints the figure with the canvas's top-left corner at the painter's origin.
    static void paint(QPainter &painter, QSizeF canvas);

    explicit AlarmGlyph(QSizeF canvas = QSizeF(58, 54), QGraphicsItem *parent = nullptr);

    QSizeF canvasSize() const { return m_canvas; }
    void setCanvasSize(QSizeF canvas);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QSizeF m_canvas;
};

} // namespace plinket
