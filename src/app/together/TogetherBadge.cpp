/*
 * Draws the pair from a snapshot, the Look, which lookOf() builds from the model's presence and
 * the image store. Signals from either lead to refresh(), which compares a new Look with the held
 * one and repaints only where they differ. paintEvent() draws the held Look and asks the model
 * nothing. The dot's colour runs apart from it in m_hereness, so it can ease while the rest
 * changes at once.
 */
#include "app/together/TogetherBadge.h"

#include "app/model/AppModel.h"
#include "design/DesignMotion.h"
#include "widgets/support/BoardImageStore.h"

#include <QPainter>

#include <cmath>

namespace plinket {

TogetherBadge::Look TogetherBadge::lookOf(const AppModel &model, const BoardImageStore *images, qreal size)
{
    const BoardPresence &presence = model.presence();
    const PartnerID me = model.mySlot();
    const PartnerID partner = model.partner();
    const bool paired = presence.isPaired(partner);
    Look look;
    // No dot is drawn on this face, so isHere stays false and this person's own presence never
    // makes two Looks differ.
    look.mine = PersonFace{presence.name(me), images ? images->imageForFace(me) : std::nullopt, false, size, false};
    look.partner.name = presence.name(partner);
    if (paired && images)
        look.partner.image = images->imageForFace(partner);
    look.partner.isHere = presence.isOnline(partner);
    look.partner.size = size;
    look.partner.showsPresence = paired;
    look.partnerOpacity = paired ? 1.0 : unpairedOpacity;
    return look;
}

std::pair<QRectF, QRectF> TogetherBadge::circles(const QRectF &rect, qreal size)
{
    const QSizeF content = contentSize(size);
    const QPointF origin(rect.center().x() - content.width() / 2, rect.center().y() - size / 2);
    // With size 100 in a 200 by 120 rect the content is 172 wide: mine starts at (14, 10) and the
    // partner 72 further right, so they share 28.
    const QRectF mine(origin, QSizeF(size, size));
    return {mine, mine.translated(size * (1 - overlapShare), 0)};
}

void TogetherBadge::paint(QPainter &painter, const QRectF &rect, const Look &look, std::optional<qreal> hereness)
{
    const auto [mine, partner] = circles(rect, look.mine.size);
    look.mine.paint(painter, mine);
    painter.save();
    // Multiplied, not set, so that a fade already on the painter still counts.
    painter.setOpacity(painter.opacity() * look.partnerOpacity);
    look.partner.paint(painter, partner, hereness);
    painter.restore();
}

TogetherBadge::TogetherBadge(AppModel &model, BoardImageStore *images, qreal size, QWidget *parent)
    : QWidget(parent), m_model(model), m_images(images), m_size(size), m_hereness(0, this)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The list needs one element type, so a signal added here must have the same signature as
    // these.
    for (auto signal : {&AppModel::presenceChanged, &AppModel::tokenChanged, &AppModel::partnerNamesChanged})
        connect(&model, signal, this, &TogetherBadge::refresh);
    setImages(images);
    connect(&m_hereness, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    m_look = lookOf(model, images, size);
    m_hereness.setValue(m_look.partner.isHere ? 1.0 : 0.0);
    setAccessibleName(PersonFace::accessibleName(m_look.partner.name, m_look.partner.isHere));
}

void TogetherBadge::refresh()
{
    Look look = lookOf(m_model, m_images.data(), m_size);
    if (look == m_look)
        return;
    // Compared before m_look is overwritten below; afterwards both sides would be equal and the
    // dot would never ease.
    if (look.partner.isHere != m_look.partner.isHere)
        m_hereness.animateTo(look.partner.isHere ? 1.0 : 0.0, DS::Motion::tick);
    m_look = std::move(look);
    setAccessibleName(PersonFace::accessibleName(m_look.partner.name, m_look.partner.isHere));
    update();
}

void TogetherBadge::setImages(BoardImageStore *images)
{
    // Without this a store replaced by another would go on triggering refreshes. On the first call
    // the connection is empty and nothing happens.
    disconnect(m_facesConnection);
    m_images = images;
    if (images)
        m_facesConnection = connect(images, &BoardImageStore::facesChanged, this, &TogetherBadge::refresh);
    refresh();
}

QSizeF TogetherBadge::paintedSize(qreal size)
{
    const qreal m = PersonFace::outsideMargin(size);
    return contentSize(size) + QSizeF(2 * m, 2 * m);
}

QSize TogetherBadge::sizeHint() const
{
    const QSizeF s = paintedSize(m_size);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void TogetherBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_look, m_hereness.value());
}

} // namespace plinket
