#pragma once

// The clear layer over the board while a tool is in hand: a press and drag draws with the marker
// (the line under the pointer in the marker's own ink) or rubs out with the eraser, and the end of
// the gesture hands the stroke or the touched strokes to the editor. Its pointer is a circle the
// size of the nib, or of the eraser. Main thread.

#include "app/editor/LiveLine.h"
#include "core/board/VirtualCanvas.h"

#include <QWidget>

#include <functional>

namespace plinket {

class BoardEditor;

class DrawingLayer : public QWidget {
    Q_OBJECT
public:
    static inline const QString drawLabel = QStringLiteral("the window, to draw on");
    static inline const QString rubLabel = QStringLiteral("the window, to rub out");

    // `editor` outlives the layer; the layer's points are the board view's.
    DrawingLayer(BoardEditor &editor, QWidget *parent = nullptr);

    // The pointer's circle across, in points, for a nib, the board's scale and whether the eraser
    // is in hand.
    static qreal cursorDiameter(double nib, double scale, bool eraser);
    // The pointer image (device pixel ratio 2).
    static QPixmap cursorImage(double nib, const QColor &ink, double scale, bool eraser);

    const LiveLine &line() const { return m_line; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointF boardPoint(QPointF layerPoint) const;
    void step(QPointF layerPoint);
    void updateTail();
    void follow();

    BoardEditor &m_editor;
    LiveLine m_line;
    bool m_pressed = false;
};

} // namespace plinket
