#pragma once

// The round glass well in the editor's footer that a dragged item is dropped into to take it down.
// It shows only while an item is dragged; when the drag comes near it grows, turns to the thread
// colour and its drawn bin lifts its lid. It decides nothing and never takes the pointer.
//
// The widget is larger than the well so the swell and the glass shadow fit around it; wellRect()
// is the well's own 56 × 56 rectangle, centred in the widget.

#include "widgets/support/AnimatedValue.h"

#include <QPainterPath>
#include <QWidget>

namespace plinket {

class TrashWell : public QWidget {
    Q_OBJECT
public:
    // The bin drawn in `frame`: the can, open at the top, and the lid with its handle turned about
    // the lid's left end by openness × −20° (0 closed, 1 fully open; the right end lifts). Every
    // point is a fraction of the frame, so the drawing scales with it. One path of both.
    static QPainterPath lidPath(const QRectF &frame, double openness);

    static constexpr qreal lineWidth = 1.7;
    static constexpr QSizeF drawingSize{22, 20};
    static constexpr qreal absentScale = 0.6;
    static constexpr qreal sideLength = 80;
    // The glass tint while near, with its own opacity.
    static QColor nearTint();

    // What one frame shows; paint() draws it.
    struct Look {
        qreal opacity = 0;  // 0 absent, 1 present
        qreal scale = absentScale; // about the well's centre
        qreal openness = 0; // the lid: 0 closed, 1 open
        qreal nearness = 0; // 0 ink bin on regular glass, 1 white bin on thread glass
    };
    // Draws the well whose unscaled circle is `well`, shadow included (it reaches past the circle).
    static void paint(QPainter &painter, const QRectF &well, const Look &look);
    // The look for the two flags once every motion has settled.
    static Look restingLook(bool present, bool near);

    explicit TrashWell(QWidget *parent = nullptr);

    bool isPresent() const { return m_present; }
    bool isNear() const { return m_near; }
    // Presence moves on the chrome's pop; nearness on its own quick spring.
    void setPresent(bool present);
    void setNear(bool near);

    // The well's own 56 × 56 circle's rectangle, in the widget's coordinates.
    QRectF wellRect() const;

    // 0 → 1 as it appears; 0 → 1 as a drag comes near. Tests set their animations' times.
    AnimatedValue &presence() { return m_presence; }
    AnimatedValue &nearness() { return m_nearness; }
    Look look() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void presenceSettled();

    bool m_present = false;
    bool m_near = false;
    AnimatedValue m_presence{0};
    AnimatedValue m_nearness{0};
};

} // namespace plinket
