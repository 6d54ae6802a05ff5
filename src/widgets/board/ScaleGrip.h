#pragma once

// The round grip at an item's bottom-right corner that makes it bigger or smaller: two diagonal
// arrows on the same glass as the delete mark, white on thread-coloured glass and a little bigger
// under the pointer, 22 points across on screen whatever the magnification. Centred on its own
// origin; only the circle takes the pointer. Every press is a drag from its first point: each
// move reports the translation since the press in view points (screen coordinates), and the
// release reports the last one.

#include "widgets/items/DeleteMark.h"

namespace plinket {

class ScaleGrip : public DeleteMark {
    Q_OBJECT
public:
    using Handler = std::function<void(QPointF translation)>;
    ScaleGrip(Handler onChanged, Handler onEnded, QGraphicsItem *parent = nullptr);

    // The words of its tooltip and its accessible name.
    static QString label();

    static void paint(QPainter &painter, qreal magnification, qreal hover);
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    Handler m_onChanged;
    Handler m_onEnded;
};

} // namespace plinket
