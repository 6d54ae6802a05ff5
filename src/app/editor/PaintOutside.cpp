/*
 * Hands a widget's painting to a callback through a graphics effect, with extra room around the
 * edges. draw never calls drawSource, so the widget's own picture appears only if the callback
 * draws it.
 */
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

void PaintOutsideEffect::setOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void PaintOutsideEffect::draw(QPainter *painter)
{
    if (m_opacity <= 0)
        return;
    painter->save();
    // Multiplied to keep the opacity already on the painter: 0.5 and 0.5 give 0.25.
    painter->setOpacity(painter->opacity() * m_opacity);
    m_paint(*painter);
    painter->restore();
}

} // namespace plinket
