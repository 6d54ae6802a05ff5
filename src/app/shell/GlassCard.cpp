#include "app/shell/GlassCard.h"

#include "design/Glass.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace plinket {

int GlassCard::shadowMargin()
{
    return int(std::ceil(DS::Glass::shadowReach));
}

GlassCard::GlassCard(int contentWidth, QMargins padding, QWidget *parent)
    : QWidget(parent), m_contentWidth(contentWidth), m_padding(padding), m_layout(new QVBoxLayout(this))
{
    const int m = shadowMargin();
    m_layout->setContentsMargins(padding + QMargins(m, m, m, m));
    m_layout->setSpacing(0);
    setContentWidth(contentWidth);
}

void GlassCard::setContentWidth(int width)
{
    m_contentWidth = width;
    setFixedWidth(width + m_padding.left() + m_padding.right() + 2 * shadowMargin());
}

QRect GlassCard::glassRect() const
{
    const int m = shadowMargin();
    return rect().marginsRemoved(QMargins(m, m, m, m));
}

void GlassCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(glassRect()), corner, corner);
    DS::paintGlass(painter, shape, GlassRole::panel());
}

} // namespace plinket
