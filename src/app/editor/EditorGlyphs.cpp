#include "app/editor/EditorGlyphs.h"

#include <QPainterPathStroker>

#include <algorithm>

namespace plinket::EditorGlyphs {

QPainterPath heart(const QRectF &box)
{
    const qreal h = std::min(box.height(), box.width() / heartAspect);
    const qreal w = h * heartAspect;
    const qreal x = box.center().x() - w / 2, y = box.center().y() - h / 2;
    // Two lobes meeting in a notch at the top, drawn as one outline from the tip round the left.
    const auto at = [&](qreal fx, qreal fy) { return QPointF(x + fx * w, y + fy * h); };
    QPainterPath path;
    path.moveTo(at(0.5, 1.0));
    path.cubicTo(at(0.36, 0.86), at(0.0, 0.62), at(0.0, 0.3));
    path.cubicTo(at(0.0, 0.11), at(0.13, 0.0), at(0.28, 0.0));
    path.cubicTo(at(0.39, 0.0), at(0.47, 0.07), at(0.5, 0.17));
    path.cubicTo(at(0.53, 0.07), at(0.61, 0.0), at(0.72, 0.0));
    path.cubicTo(at(0.87, 0.0), at(1.0, 0.11), at(1.0, 0.3));
    path.cubicTo(at(1.0, 0.62), at(0.64, 0.86), at(0.5, 1.0));
    path.closeSubpath();
    return path;
}

QPainterPath clock(const QRectF &box)
{
    const qreal d = std::min(box.width(), box.height());
    QRectF face(0, 0, d, d);
    face.moveCenter(box.center());
    QPainterPath disc;
    disc.addEllipse(face);
    // The hands at about ten past ten o'clock's shorter cousin: up and to the right.
    const QPointF c = face.center();
    QPainterPath hands;
    hands.moveTo(c.x(), c.y() - d * 0.3);
    hands.lineTo(c);
    hands.lineTo(c.x() + d * 0.22, c.y() + d * 0.1);
    QPainterPathStroker stroker;
    stroker.setWidth(d * 0.11);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return disc.subtracted(stroker.createStroke(hands));
}

} // namespace plinket::EditorGlyphs
