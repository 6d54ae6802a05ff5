#include "app/together/TogetherIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace plinket::TogetherIcons {

namespace {

// Drawn on a 24-unit grid with round 2-unit strokes, as line icons are.
QIcon drawn(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(96, 96);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(4, 4);
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    p.end();
    return QIcon(pixmap);
}

} // namespace

QIcon send()
{
    return drawn([](QPainter &p) {
        QPainterPath plane;
        plane.moveTo(22, 2);
        plane.lineTo(15, 22);
        plane.lineTo(11, 13);
        plane.lineTo(2, 9);
        plane.closeSubpath();
        p.drawPath(plane);
        p.drawLine(QPointF(22, 2), QPointF(11, 13));
    });
}

QIcon copy()
{
    return drawn([](QPainter &p) {
        p.drawRoundedRect(QRectF(8, 8, 14, 14), 2, 2);
        QPainterPath back;
        back.moveTo(4, 16);
        back.cubicTo(2.9, 16, 2, 15.1, 2, 14);
        back.lineTo(2, 4);
        back.cubicTo(2, 2.9, 2.9, 2, 4, 2);
        back.lineTo(14, 2);
        back.cubicTo(15.1, 2, 16, 2.9, 16, 4);
        p.drawPath(back);
    });
}

QIcon check()
{
    return drawn([](QPainter &p) {
        const QPointF tick[] = {{20, 6}, {9, 17}, {4, 12}};
        p.drawPolyline(tick, 3);
    });
}

QIcon paste()
{
    return drawn([](QPainter &p) {
        p.drawRoundedRect(QRectF(8, 2, 8, 4), 1, 1);
        QPainterPath board;
        board.moveTo(8, 4);
        board.lineTo(6, 4);
        board.cubicTo(4.9, 4, 4, 4.9, 4, 6);
        board.lineTo(4, 20);
        board.cubicTo(4, 21.1, 4.9, 22, 6, 22);
        board.lineTo(18, 22);
        board.cubicTo(19.1, 22, 20, 21.1, 20, 20);
        board.lineTo(20, 6);
        board.cubicTo(20, 4.9, 19.1, 4, 18, 4);
        board.lineTo(16, 4);
        p.drawPath(board);
    });
}

QIcon window()
{
    return drawn([](QPainter &p) {
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.drawLine(QPointF(3, 9), QPointF(21, 9));
        p.drawLine(QPointF(9, 9), QPointF(9, 21));
    });
}

QIcon music()
{
    return drawn([](QPainter &p) {
        p.drawPolyline(QPolygonF({QPointF(9, 18), QPointF(9, 5), QPointF(21, 3), QPointF(21, 16)}));
        p.drawEllipse(QPointF(6, 18), 3, 3);
        p.drawEllipse(QPointF(18, 16), 3, 3);
    });
}

QIcon person()
{
    return drawn([](QPainter &p) {
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.drawEllipse(QPointF(12, 10), 3, 3);
        QPainterPath shoulders;
        shoulders.moveTo(7, 20.7);
        shoulders.cubicTo(7.5, 17.5, 9.5, 16, 12, 16);
        shoulders.cubicTo(14.5, 16, 16.5, 17.5, 17, 20.7);
        p.drawPath(shoulders);
    });
}

QIcon bell()
{
    return drawn([](QPainter &p) {
        QPainterPath body;
        body.moveTo(6, 8);
        body.cubicTo(6, 4.7, 8.7, 2, 12, 2);
        body.cubicTo(15.3, 2, 18, 4.7, 18, 8);
        body.cubicTo(18, 15, 21, 17, 21, 17);
        body.lineTo(3, 17);
        body.cubicTo(3, 17, 6, 15, 6, 8);
        p.drawPath(body);
        p.drawLine(QPointF(10.3, 21), QPointF(13.7, 21));
    });
}

QIcon close()
{
    return drawn([](QPainter &p) {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

QIcon desktop()
{
    return drawn([](QPainter &p) {
        p.drawRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
        p.drawLine(QPointF(2, 8), QPointF(22, 8));
        p.drawRoundedRect(QRectF(7, 15, 10, 2), 1, 1);
    });
}

QIcon leave()
{
    return drawn([](QPainter &p) {
        p.drawPolyline(QPolygonF({QPointF(13, 7), QPointF(13, 3), QPointF(4, 3), QPointF(4, 21), QPointF(13, 21),
                                  QPointF(13, 17)}));
        p.drawLine(QPointF(9, 12), QPointF(22, 12));
        p.drawPolyline(QPolygonF({QPointF(18, 8), QPointF(22, 12), QPointF(18, 16)}));
    });
}

QIcon computerOff()
{
    return drawn([](QPainter &p) {
        p.drawRoundedRect(QRectF(4, 5, 16, 11), 1.5, 1.5);
        p.drawLine(QPointF(2, 19), QPointF(22, 19));
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
    });
}

QIcon renew()
{
    return drawn([](QPainter &p) {
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
        p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
        p.drawPolyline(QPolygonF({QPointF(19, 2.5), QPointF(19, 7), QPointF(14.5, 7)}));
        p.drawPolyline(QPolygonF({QPointF(5, 21.5), QPointF(5, 17), QPointF(9.5, 17)}));
    });
}

} // namespace plinket::TogetherIcons
