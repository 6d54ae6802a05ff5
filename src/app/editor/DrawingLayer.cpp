#include "app/editor/DrawingLayer.h"

#include "app/editor/BoardEditor.h"
#include "app/editor/PenHands.h"
#include "design/DesignInk.h"
#include "widgets/items/InkPath.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace plinket {

DrawingLayer::DrawingLayer(BoardEditor &editor, QWidget *parent) : QWidget(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("drawingLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
    PenHands &pen = editor.pen();
    for (auto signal : {&PenHands::toolChanged, &PenHands::inkChanged, &PenHands::nibChanged})
        connect(&pen, signal, this, &DrawingLayer::follow);
    connect(&editor, &BoardEditor::framesChanged, this, &DrawingLayer::follow);
    follow();
}

qreal DrawingLayer::cursorDiameter(double nib, double scale, bool eraser)
{
    if (eraser)
        return 2 * DS::Ink::eraserRadius * scale;
    return std::clamp(nib * scale, 5.0, 44.0);
}

QPixmap DrawingLayer::cursorImage(double nib, const QColor &ink, double scale, bool eraser)
{
    const qreal d = cursorDiameter(nib, scale, eraser);
    const qreal side = std::ceil(d + 6);
    QPixmap image(int(2 * side), int(2 * side));
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal o = (side - d) / 2;
    const QRectF circle(o, o, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(eraser ? QColor(255, 255, 255, int(0.18 * 255)) : ink);
    p.drawEllipse(circle);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, int(0.95 * 255)), 1.5));
    p.drawEllipse(circle);
    p.setPen(QPen(QColor(0, 0, 0, int(0.35 * 255)), 0.6));
    p.drawEllipse(circle.adjusted(-1.2, -1.2, 1.2, 1.2));
    return image;
}

void DrawingLayer::follow()
{
    const PenHands &pen = m_editor.pen();
    if (!pen.tool()) {
        // Put down mid-stroke: the gesture is dropped, never staged later.
        m_line.finishStroke();
        m_line.finishRub();
        m_pressed = false;
    }
    const bool eraser = pen.tool() == PenHands::Tool::eraser;
    setAccessibleName(eraser ? rubLabel : drawLabel);
    const QPixmap image = cursorImage(pen.nib(), DS::Ink::color(pen.ink()), m_editor.boardTransform().scale, eraser);
    setCursor(QCursor(image));
    update();
}

QPointF DrawingLayer::boardPoint(QPointF p) const
{
    return m_editor.boardTransform().virtualPoint(p);
}

void DrawingLayer::step(QPointF layerPoint)
{
    const QPointF p = boardPoint(layerPoint);
    PenHands &pen = m_editor.pen();
    if (pen.tool() == PenHands::Tool::eraser) {
        const QSet<InkRef> touched = m_line.rub(p, m_editor.projected());
        // Only reaching a stroke not yet touched changes the board.
        if (!pen.erasing().contains(touched))
            pen.setErasing(pen.erasing() | touched);
    } else if (pen.tool() == PenHands::Tool::marker) {
        m_line.follow(p);
        updateTail();
    }
}

void DrawingLayer::updateTail()
{
    // Only the line's end changed: the board beneath is drawn again under that much alone.
    const std::vector<QPointF> points = m_line.drawn();
    if (points.empty())
        return;
    const CanvasTransform t = m_editor.boardTransform();
    QRectF dirty(t.viewPoint(points.back()), QSizeF(0, 0));
    for (std::size_t i = points.size() > 3 ? points.size() - 3 : 0; i < points.size(); ++i)
        dirty |= QRectF(t.viewPoint(points[i]), QSizeF(0, 0));
    const qreal reach = m_editor.pen().nib() * t.scale + 2;
    update(dirty.adjusted(-reach, -reach, reach, reach).toAlignedRect());
}

void DrawingLayer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    step(event->position());
}

void DrawingLayer::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed)
        step(event->position());
}

void DrawingLayer::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    step(event->position());
    m_pressed = false;
    PenHands &pen = m_editor.pen();
    if (pen.tool() == PenHands::Tool::eraser) {
        m_line.finishRub();
        m_editor.rub(pen.erasing());
    } else if (pen.tool() == PenHands::Tool::marker) {
        // The live line's whole area, once: the board shows the stroke from now on.
        const std::vector<QPointF> drawnLine = m_line.drawn();
        const CanvasTransform t = m_editor.boardTransform();
        QRectF area;
        for (const QPointF &point : drawnLine)
            area |= QRectF(t.viewPoint(point), QSizeF(1, 1));
        const qreal reach = m_editor.pen().nib() * t.scale + 2;
        const std::vector<QPointF> stroke = m_line.finishStroke();
        update(area.adjusted(-reach, -reach, reach, reach).toAlignedRect());
        if (!stroke.empty())
            m_editor.draw(stroke);
    }
}

void DrawingLayer::paintEvent(QPaintEvent *)
{
    const PenHands &pen = m_editor.pen();
    const std::vector<QPointF> points = m_line.drawn();
    if (pen.tool() != PenHands::Tool::marker || points.empty())
        return;
    const CanvasTransform t = m_editor.boardTransform();
    std::vector<QPointF> view;
    view.reserve(points.size());
    for (const QPointF &p : points)
        view.push_back(t.viewPoint(p));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(InkPath::style(pen.nib() * t.scale, DS::Ink::color(pen.ink())));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(InkPath::path(view));
}

} // namespace plinket
