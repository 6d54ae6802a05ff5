/*
 * Holds a content layout inside a glass panel and paints the panel with its shadow. The layout
 * margins, the fixed width and glassRect all count the same shadowMargin, so they must change
 * together or the content and the painted glass drift apart.
 */
#include "app/shell/GlassCard.h"

#include "design/DesignElevation.h"
#include "design/Glass.h"
#include "widgets/support/GlassShadows.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace plinket {

int GlassCard::shadowMargin()
{
    // Rounded up so the margin is never narrower than the shadow: a reach of 20.4 would give 21.
    return int(std::ceil(DS::Glass::shadowReach));
}

GlassCard::GlassCard(int contentWidth, QMargins padding, QWidget *parent)
    : QWidget(parent), m_contentWidth(contentWidth), m_padding(padding), m_layout(new QVBoxLayout(this))
{
    const int m = shadowMargin();
    m_layout->setContentsMargins(padding + QMargins(m, m, m, m));
    m_layout->setSpacing(0);
    setContentWidth(contentWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new GlassShadows(this);
}

void GlassCard::setBackdrop(const QImage &picture, const QRectF &covers)
{
    m_backdrop = GlassBackdrop{picture, covers};
    update(glassRect());
}

void GlassCard::setContentWidth(int width)
{
    m_contentWidth = width;
    // For a content width of 420 with 38 on each side the glass is 496 wide, and the shadow's
    // margin is added on both sides of that.
    setFixedWidth(width + m_padding.left() + m_padding.right() + 2 * shadowMargin());
}

QSize GlassCard::sizeHint() const
{
    // The width is fixed, so the minimum width is the card's actual width.
    const int w = minimumWidth();
    const int h = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(w) : m_layout->totalSizeHint().height();
    return {w, h};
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
    const QRectF glass(glassRect());
    QPainterPath shape;
    shape.addRoundedRect(glass, corner, corner);
    // The glass's shadow as a rounded rectangle's: a card this large is drawn in pieces along its rim.
    DS::paintShadow(painter, glass, corner,
                    DS::Shadow{DS::Glass::shadow, DS::Glass::shadowRadius, QPointF(0, DS::Glass::shadowDropY)});
    // Painted after the shadow so the glass lies on top of it.
    DS::paintGlassSurface(painter, shape, GlassRole::panel(), m_backdrop.image.isNull() ? nullptr : &m_backdrop);
}

} // namespace plinket
