/*
 * Draws the clock in fixed grid coordinates after scaling the painter by unit(), so any canvas
 * size uses the same numbers. The static paint() does the work; the graphics item only holds a
 * canvas size and calls it, and other code can paint the figure without an item.
 */
#include "widgets/items/AlarmGlyph.h"

#include "design/DesignPaper.h"
#include "design/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace plinket {


// The smaller ratio wins so that the whole grid fits: 58 × 54 gives min(0.906, 0.9) = 0.9. The
// negated test also turns a NaN side into 0.
qreal AlarmGlyph::unit(QSizeF canvas)
{
    if (!(canvas.width() > 0 && canvas.height() > 0))
        return 0;
    return std::min(canvas.width() / grid.width(), canvas.height() / grid.height());
}

void AlarmGlyph::paint(QPainter &painter, QSizeF canvas)
{
    const qreal u = unit(canvas);
    if (u <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on pen widths are grid units too: at u = 0.9 the heavy line comes out 1.53 wide.
    painter.scale(u, u);
    const auto pen = [](const QColor &color, qreal width) {
        QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        return pen;
    };
    const QPen heavy = pen(DS::ink, heavyWidth);
    const QPen light = pen(DS::ink, lightWidth);

    // Bells: (start x, tip x, tip-control x).
    for (const auto [start, tip, tipControl] : {std::array<qreal, 3>{12, 17, 14.5}, std::array<qreal, 3>{52, 47, 49.5}}) {
        const bool left = start < 32;
        // The right bell mirrors the left about x = 32, so each pair of x values adds up to 64,
        // such as 22 and 42; s pushes the control point outward, to 8.5 and 55.5.
        const qreal s = left ? 6 : -6;
        const qreal foot = left ? 22 : 42;
        const qreal footControl = left ? 24 : 40;
        QPainterPath bell;
        bell.moveTo(start, 14);
        bell.quadTo(tipControl - s, 4, tip, 6);
        bell.quadTo(footControl, 8, foot, 14);
        bell.closeSubpath();
        painter.fillPath(bell, Paper::color(QStringLiteral("butter")));
        painter.strokePath(bell, light);
    }

    QPainterPath face;
    face.addEllipse(QRectF(13, 13.5, 38, 37));
    painter.fillPath(face, Paper::paperWhite);
    painter.strokePath(face, heavy);

    painter.setPen(heavy);
    painter.drawLine(QLineF(19, 47, 15, 53));
    painter.drawLine(QLineF(45, 47, 49, 53));
    painter.drawLine(QLineF(32, 32, 26, 25));
    painter.drawLine(QLineF(32, 32, 41, 29));

    painter.setPen(Qt::NoPen);
    painter.setBrush(DS::ink);
    // Centred on (32, 32), where both hands start, and drawn after them to cover the joint.
    painter.drawEllipse(QRectF(30.6, 30.6, 2.8, 2.8));

    QPainterPath ticks;
    for (const QLineF &l : {QLineF(32, 17, 32, 20), QLineF(47, 32, 44, 32), QLineF(32, 47, 32, 44), QLineF(17, 32, 20, 32)}) {
        ticks.moveTo(l.p1());
        ticks.lineTo(l.p2());
    }
    painter.strokePath(ticks, light);

    QPainterPath marks;
    marks.moveTo(6, 22);
    marks.quadTo(3.5, 25, 3, 30);
    marks.moveTo(6, 38);
    marks.quadTo(3.5, 35, 3, 30);
    marks.moveTo(58, 22);
    marks.quadTo(60.5, 25, 61, 30);
    marks.moveTo(58, 38);
    marks.quadTo(60.5, 35, 61, 30);
    painter.strokePath(marks, pen(DS::thread, lightWidth));
    painter.restore();
}

AlarmGlyph::AlarmGlyph(QSizeF canvas, QGraphicsItem *parent) : QGraphicsObject(parent), m_canvas(canvas) {}

void AlarmGlyph::setCanvasSize(QSizeF canvas)
{
    if (canvas == m_canvas)
        return;
    // Must come before m_canvas changes, as the scene still needs the old bounding rectangle to
    // update its index.
    prepareGeometryChange();
    m_canvas = canvas;
}

QRectF AlarmGlyph::boundingRect() const
{
    // The heavy line's half width reaches past the grid on no side; the light marks stay inside.
    return QRectF(QPointF(), m_canvas.expandedTo(QSizeF(0, 0)));
}

void AlarmGlyph::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint(*painter, m_canvas);
}

} // namespace plinket
