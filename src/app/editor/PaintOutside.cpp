#include "app/editor/PaintOutside.h"

#include <QPainter>
#include <QWidget>

namespace plinket {

PaintOutsideEffect::PaintOutsideEffect(QWidget *view, qreal margin, std::function<void(QPainter &)> paint)
    : QGraphicsEffect(view), m_margin(margin), m_paint(std::move(paint))
{
}

QRectF PaintOutsideEffect::boundingRectFor(const QRectF &rect) const
{
    return rect.adjusted(-m_margin, -m_margin, m_margin, m_margin);
}

void PaintOutsideEffect::draw(QPainter *painter)
{
    m_paint(*painter);
}

} // namespace plinket
