/*
 * Draws a grip with two arrows and turns a mouse drag on it into reports of how far the pointer
 * has gone. Accepting the press makes the grip the mouse grabber; moves then go to one handler and
 * the release to the other. The disc and the glyph's size come from the base class.
 */
#include "widgets/board/ScaleGrip.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace plinket {

ScaleGrip::ScaleGrip(Handler onChanged, Handler onEnded, QGraphicsItem *parent)
    : DeleteMark({}, parent), m_onChanged(std::move(onChanged)), m_onEnded(std::move(onEnded))
{
    setToolTip(label());
    setObjectName(QStringLiteral("make it bigger or smaller"));
}

QString ScaleGrip::label()
{
    return tr("make it bigger or smaller");
}

void ScaleGrip::paint(QPainter &painter, qreal magnification, qreal hover)
{
    painter.save();
    // The disc goes first, under the arrows, and yields the colour they are drawn in.
    const QColor ink = paintDisc(painter, magnification, hover);
    const qreal g = glyphSize(magnification);
    painter.setPen(QPen(ink, g * 0.15, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Two arrows along the diagonal, pointing out to the top-left and bottom-right corners.
    const qreal reach = g * 0.42;
    const qreal head = g * 0.3;
    painter.drawLine(QPointF(-reach, -reach), QPointF(reach, reach));
    // The sign mirrors one arrowhead through the centre. With g = 10 and sign -1 the tip is at
    // (-4.2, -4.2) and its arms run to (-1.2, -4.2) and (-4.2, -1.2).
    for (const qreal sign : {-1.0, 1.0}) {
        const QPointF tip(sign * reach, sign * reach);
        QPainterPath arrow;
        arrow.moveTo(tip - QPointF(sign * head, 0));
        arrow.lineTo(tip);
        arrow.lineTo(tip - QPointF(0, sign * head));
        painter.drawPath(arrow);
    }
    painter.restore();
}

void ScaleGrip::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint(*painter, magnification(), const_cast<ScaleGrip *>(this)->hover().value());
}

void ScaleGrip::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept(); // the grab brings the moves and the release here
}

void ScaleGrip::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Measured from the press, not from the last move, so handlers must not add the reports up.
    if (m_onChanged)
        m_onChanged(QPointF(event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton)));
}

void ScaleGrip::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_onEnded)
        m_onEnded(QPointF(event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton)));
}

} // namespace plinket
