#pragma once

// The clear layer over the board while a tool is in hand: a press and drag draws with the marker
// (the line under the pointer in the marker's own ink) or rubs out with the eraser, and the end of
// the gesture hands the stroke or the touched strokes to the editor. Its pointer is a circle the
// size of the nib, or of the eraser.
//
// A long line stays cheap to follow: the part of it that no longer changes (each new smoothed point
// fixes the curve two points behind it) is kept drawn in a picture of the layer at its device
// pixels, and each move strokes only the last segments and repaints only what they cover. Main
// thread.

#include "app/editor/LiveLine.h"
#include "core/board/VirtualCanvas.h"

#include <QImage>
#include <QPen>
#include <QWidget>

#include <functional>

namespace plinket {

class BoardEditor;

class DrawingLayer : public QWidget {
    Q_OBJECT
public:
    static QString drawLabel() { return tr("the window, to draw on"); }
    static QString rubLabel() { return tr("the window, to rub out"); }

    // `editor` outlives the layer; the layer's points are the board view's.
    DrawingLayer(BoardEditor &editor, QWidget *parent = nullptr);

    // The pointer's circle across, in points, for a nib, the board's scale and whether the eraser
    // is in hand.
    static qreal cursorDiameter(double nib, double scale, bool eraser);
    // The pointer image (device pixel ratio 2).
    static QPixmap cursorImage(double nib, const QColor &ink, double scale, bool eraser);

    const LiveLine &line() const { return m_line; }
    // The settled part of the live line as kept (device pixels of the layer); null without one.
    const QImage &settledPicture() const { return m_settled; }
    // How many of the live line's segments the settled picture holds.
    std::size_t settledSegments() const { return m_settledSegments; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointF boardPoint(QPointF layerPoint) const;
    void step(QPointF layerPoint);
    void updateLine();
    void dropLine();
    void follow();
    // The live line in layer points, and how wide it is drawn.
    std::vector<QPointF> viewLine() const;
    QPen linePen() const;
    // The line's first segments not yet in the settled picture, drawn into it.
    void settle(const std::vector<QPointF> &line, std::size_t count, QRectF &dirty);

    BoardEditor &m_editor;
    LiveLine m_line;
    bool m_pressed = false;
    QImage m_settled;
    std::size_t m_settledSegments = 0;
    // What the settled picture was drawn for: a change of any of these draws it again.
    QPen m_settledPen;
    CanvasTransform m_settledTransform;
    // Where the last segments were drawn live: repainted when they move on.
    QRectF m_liveArea;
};

} // namespace plinket
