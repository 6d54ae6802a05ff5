#include "app/editor/DrawingLayer.h"

#include "app/editor/BoardEditor.h"
#include "app/editor/PenHands.h"
#include "design/DesignInk.h"
#include "widgets/items/InkPath.h"

#include <QMouseEvent>
#include <QPaintEvent>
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
        dropLine();
    }
    const bool eraser = pen.tool() == PenHands::Tool::eraser;
    setAccessibleName(eraser ? rubLabel() : drawLabel());
    const QPixmap image = cursorImage(pen.nib(), DS::Ink::color(pen.ink()), m_editor.boardTransform().scale, eraser);
    setCursor(QCursor(image));
    // A new scale, nib or ink draws the settled part again, at the next paint.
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
        const QSet<InkRef> touched = m_line.rub(p, [this] { return m_editor.projected(); });
        // Only reaching a stroke not yet touched changes the board.
        if (!pen.erasing().contains(touched))
            pen.setErasing(pen.erasing() | touched);
    } else if (pen.tool() == PenHands::Tool::marker) {
        m_line.follow(p);
        updateLine();
    }
}

std::vector<QPointF> DrawingLayer::viewLine() const
{
    std::vector<QPointF> points = m_line.drawn();
    const CanvasTransform t = m_editor.boardTransform();
    for (QPointF &p : points)
        p = t.viewPoint(p);
    return points;
}

QPen DrawingLayer::linePen() const
{
    const PenHands &pen = m_editor.pen();
    return InkPath::style(pen.nib() * m_editor.boardTransform().scale, DS::Ink::color(pen.ink()));
}

namespace {

// Segments of a line that can no longer change: each one's shape reads the point after its end,
// so only those whose next point is a smoothed one, not the pointer's tip, are fixed. The first
// segment has no length (the second smoothed point repeats the first) and is kept with the next,
// so that the line starts as one stroke of the whole path does.
std::size_t fixedSegments(std::size_t points)
{
    return points > 4 ? points - 3 : 0;
}

// What stroking `path` with `pen` covers, antialiasing included.
QRectF covered(const QPainterPath &path, const QPen &pen)
{
    if (path.elementCount() == 0)
        return {};
    // The control points bound the curve; a round cap reaches half the width past them.
    const qreal reach = pen.widthF() / 2 + 2;
    return path.controlPointRect().adjusted(-reach, -reach, reach, reach);
}

// The last segments, drawn live on every paint: all of a line too short to have cubics.
QPainterPath livePart(const std::vector<QPointF> &line, std::size_t fixed)
{
    if (line.size() < 3)
        return InkPath::path(line);
    return InkPath::segments(line, fixed, line.size() - 1);
}

} // namespace

void DrawingLayer::settle(const std::vector<QPointF> &line, std::size_t count, QRectF &dirty)
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    const QPen pen = linePen();
    const CanvasTransform t = m_editor.boardTransform();
    if (m_settled.size() != pixels || m_settled.devicePixelRatio() != dpr || m_settledPen != pen ||
        !(m_settledTransform == t))
        m_settledSegments = 0;
    if (m_settledSegments == 0) {
        if (m_settled.size() != pixels || m_settled.devicePixelRatio() != dpr) {
            m_settled = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_settled.setDevicePixelRatio(dpr);
        }
        m_settled.fill(Qt::transparent);
        m_settledPen = pen;
        m_settledTransform = t;
    }
    if (count <= m_settledSegments)
        return;
    const QPainterPath fresh = InkPath::segments(line, m_settledSegments, count);
    QPainter painter(&m_settled);
    painter.setRenderHint(QPainter::Antialiasing);
    InkPath::stroke(painter, fresh, pen);
    m_settledSegments = count;
    dirty |= covered(fresh, pen);
}

void DrawingLayer::updateLine()
{
    // Only the line's end changed: what it covered and covers now is painted again, nothing more.
    const std::vector<QPointF> line = viewLine();
    QRectF dirty = m_liveArea;
    const std::size_t fixed = fixedSegments(line.size());
    if (fixed > 0)
        settle(line, fixed, dirty);
    m_liveArea = covered(livePart(line, fixed), linePen());
    dirty |= m_liveArea;
    if (!dirty.isEmpty())
        update(dirty.toAlignedRect());
}

void DrawingLayer::dropLine()
{
    if (!m_liveArea.isEmpty() || m_settledSegments > 0)
        update();
    m_liveArea = QRectF();
    m_settledSegments = 0;
    m_settled = QImage();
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
        const std::vector<QPointF> stroke = m_line.finishStroke();
        // The board shows the stroke from now on: the live line's whole area goes, once.
        const QPen pen = linePen();
        const std::vector<QPointF> line = [&] {
            std::vector<QPointF> points = stroke;
            const CanvasTransform t = m_editor.boardTransform();
            for (QPointF &p : points)
                p = t.viewPoint(p);
            return points;
        }();
        const QRectF area = covered(InkPath::path(line), pen) | m_liveArea;
        m_liveArea = QRectF();
        m_settledSegments = 0;
        m_settled = QImage();
        if (!area.isEmpty())
            update(area.toAlignedRect());
        if (!stroke.empty())
            m_editor.draw(stroke);
    }
}

void DrawingLayer::paintEvent(QPaintEvent *event)
{
    if (m_editor.pen().tool() != PenHands::Tool::marker)
        return;
    const std::vector<QPointF> line = viewLine();
    if (line.empty())
        return;
    QPainter painter(this);
    const QPen pen = linePen();
    // Drawn elsewhere than on screen (a picture of another pixel ratio): the line whole, sharp.
    if (painter.device()->devicePixelRatio() != devicePixelRatioF()) {
        painter.setRenderHint(QPainter::Antialiasing);
        InkPath::stroke(painter, InkPath::path(line), pen);
        return;
    }
    const std::size_t fixed = fixedSegments(line.size());
    if (fixed > 0) {
        // After a change of scale, nib or ink the settled part is drawn again here.
        QRectF unused;
        settle(line, fixed, unused);
        const qreal dpr = m_settled.devicePixelRatio();
        for (const QRect &r : event->region()) {
            const QRectF source(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr);
            painter.drawImage(QRectF(r), m_settled, source);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    InkPath::stroke(painter, livePart(line, fixed), pen);
}

} // namespace plinket
