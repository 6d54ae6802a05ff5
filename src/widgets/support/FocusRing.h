#pragma once

// Where the keyboard is on a screen of glass: a layer over a host (a page, a card) that draws a
// ring of the thread colour round the control inside the host that holds the keyboard focus, a
// capsule a few pixels out from the control's edges. A control that shows its focus itself (a
// text field's caret, the code boxes) is one that a click focuses too; the ring is for controls
// that take the focus from the keyboard alone (Tab), so it never shows after a click.
//
// The ring follows its control as it or anything round it moves, and is cut only where the
// control is cut: at the edges of a scroll area's viewport it lies in. The layer takes no input
// and stays above the host's other children. Main thread.

#include "widgets/support/HostLayer.h"

#include <QPointer>
#include <QRectF>

class QPainter;
class QPainterPath;

namespace plinket {

class FocusRing final : public HostLayer {
    Q_OBJECT
public:
    // Between the control's edges and the ring, and the ring's width.
    static constexpr qreal gap = 3;
    static constexpr qreal lineWidth = 2;
    static QColor colour();
    // The ring round a control lying in `control`: a capsule `gap` out, stroked `lineWidth` wide.
    static QPainterPath shape(const QRectF &control);
    static void paint(QPainter &painter, const QRectF &control);
    // Whether `widget` is a control that shows the ring while it has the focus.
    static bool ringsWhenFocused(const QWidget *widget);

    // Lies over the whole of `host`, which owns it.
    explicit FocusRing(QWidget *host);

    // The control ringed now; null while none inside the host has the keyboard focus.
    QWidget *target() const { return m_target; }
    // What the ring covers now, in the layer's coordinates (its clip applied); empty without one.
    QRectF ringRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(QWidget *now);
    void watch(QWidget *control);
    // The control's rectangle and the part of the layer the ring may cover, in the layer's
    // coordinates.
    std::pair<QRectF, QRectF> placed() const;
    void repaint();

    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
    QRect m_painted;
};

} // namespace plinket
