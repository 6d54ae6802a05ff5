/*
 * Measures and paints small text controls from a Look value, and wraps that drawing in an item
 * that answers the pointer. titleStyle() feeds the measuring, the baseline and the painting alike,
 * so the frame fits the title that is drawn. The static functions need no item. An item holds its
 * Look and two animated values, whose changes request a repaint; the item's paint() then passes
 * their current values to the static one as scale and underline opacity.
 */
#include "widgets/items/ItemControl.h"

#include "widgets/support/TextSprites.h"

#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>

namespace plinket {

namespace {

DS::TextStyle titleStyle(const ItemControl::Look &look)
{
    DS::TextStyle style;
    style.maxLines = 1;
    switch (look.kind) {
    case ItemControl::Kind::filledCapsule:
        style.font = DS::body(look.fontSize, DS::Weight::bold);
        style.color = Qt::white;
        break;
    case ItemControl::Kind::outlineCapsule:
        style.font = DS::body(look.fontSize, DS::Weight::bold);
        style.color = DS::thread;
        break;
    case ItemControl::Kind::plain:
        style.font = DS::body(look.fontSize, DS::Weight::regular);
        style.color = DS::withOpacity(DS::inkMuted, 0.75);
        break;
    case ItemControl::Kind::pickWord:
        style.font = DS::display(look.fontSize, DS::Weight::bold);
        style.color = look.chosen ? DS::ink : DS::taupe;
        break;
    }
    return style;
}

} // namespace

ItemControl::Look ItemControl::filledCapsule(const QString &title, QMarginsF padding)
{
    return {Kind::filledCapsule, title, 13, padding, false};
}

ItemControl::Look ItemControl::outlineCapsule(const QString &title)
{
    return {Kind::outlineCapsule, title, 13, QMarginsF(12, 5, 12, 5), false};
}

ItemControl::Look ItemControl::plain(const QString &title) { return {Kind::plain, title, 12, QMarginsF(), false}; }

ItemControl::Look ItemControl::pickWord(const QString &title, qreal size, bool chosen)
{
    return {Kind::pickWord, title, size, QMarginsF(0, 0, 0, 2), chosen};
}

QSizeF ItemControl::sizeOf(const Look &look)
{
    const QSizeF text = DS::textSize(look.title, titleStyle(look));
    // The frame is the text plus its padding: a title of 40 by 16 with padding 12, 6, 12, 6 gives
    // 64 by 28.
    return QSizeF(text.width() + look.padding.left() + look.padding.right(),
                  text.height() + look.padding.top() + look.padding.bottom());
}

qreal ItemControl::baselineOf(const Look &look)
{
    return look.padding.top() + DS::layoutText(look.title, titleStyle(look)).ascent;
}

void ItemControl::paint(QPainter &painter, const Look &look, qreal scale, qreal underline)
{
    const QSizeF size = sizeOf(look);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Shifting the origin to the centre and back makes the control grow evenly to both sides: at
    // 1.04, one 100 wide spans -2 to 102.
    if (scale != 1) {
        painter.translate(size.width() / 2, size.height() / 2);
        painter.scale(scale, scale);
        painter.translate(-size.width() / 2, -size.height() / 2);
    }
    const QRectF frame(QPointF(), size);
    // Half the height as corner radius turns the short ends into half circles.
    const qreal radius = size.height() / 2;
    if (look.kind == Kind::filledCapsule) {
        QPainterPath capsule;
        capsule.addRoundedRect(frame, radius, radius);
        painter.fillPath(capsule, DS::thread);
    } else if (look.kind == Kind::outlineCapsule) {
        QPainterPath capsule;
        capsule.addRoundedRect(frame, radius, radius);
        QPen pen(DS::withOpacity(DS::thread, 0.6), 1.5);
        pen.setMiterLimit(10);
        painter.strokePath(capsule, pen);
    }
    const TextSprite &title = TextSprites::sprite(look.title, titleStyle(look), DS::pixelScale(painter));
    TextSprites::draw(painter, title, QPointF(look.padding.left(), look.padding.top()));
    // The strip takes the bottom 2.5 of the frame while pickWord() pads only 2 there, so it
    // reaches 0.5 into the text's box.
    if (look.kind == Kind::pickWord && underline > 0)
        painter.fillRect(QRectF(0, size.height() - underlineHeight, size.width(), underlineHeight),
                         DS::withOpacity(DS::thread, underline));
    painter.restore();
}

ItemControl::ItemControl(const Look &look, QGraphicsItem *parent) : ButtonItem(parent), m_look(look)
{
    setAcceptHoverEvents(look.kind == Kind::filledCapsule);
    setCursor(Qt::PointingHandCursor);
    // Set directly rather than animated, so a word that starts out chosen is underlined from its
    // first paint.
    m_underline.setValue(look.chosen ? 1 : 0);
    connect(&m_swell, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&m_underline, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void ItemControl::setLook(const Look &look)
{
    if (look == m_look)
        return;
    // Has to precede the assignment: boundingRect() is computed from m_look, and the scene must
    // learn of the change while the old bounds still hold.
    prepareGeometryChange();
    m_look = look;
    setAcceptHoverEvents(look.kind == Kind::filledCapsule);
    if (m_animated)
        m_underline.animateTo(look.chosen ? 1 : 0, DS::Motion::tick);
    else
        m_underline.setValue(look.chosen ? 1 : 0);
    update();
}

void ItemControl::hoverChanged(bool hovering)
{
    const qreal target = hovering ? hoverScale : 1.0;
    if (m_animated)
        m_swell.animateTo(target, DS::Motion::hover);
    else
        m_swell.setValue(target);
}

void ItemControl::click()
{
    // Calling an empty std::function would throw, so a control without a handler ignores clicks.
    if (onClick)
        onClick();
}

QRectF ItemControl::boundingRect() const
{
    // Room for the hover swell and the outline's outer half.
    const QSizeF s = size();
    // For a width of 100 this gives 3 a side: 2 for the swell at 1.04, and 1 that covers the 0.75
    // by which the 1.5 wide outline overhangs.
    const qreal dx = s.width() * (hoverScale - 1) / 2 + 1;
    const qreal dy = s.height() * (hoverScale - 1) / 2 + 1;
    return QRectF(QPointF(), s).adjusted(-dx, -dy, dx, dy);
}

void ItemControl::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paint(*painter, m_look, m_swell.value(), m_underline.value());
}


} // namespace plinket
