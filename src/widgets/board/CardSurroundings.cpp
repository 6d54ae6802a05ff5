#include "widgets/board/CardSurroundings.h"

#include "widgets/board/ItemLayer.h"
#include "widgets/board/ItemReach.h"
#include "widgets/board/KeptBudget.h"
#include "widgets/items/TimedItem.h"
#include "widgets/support/LayerPicture.h"

#include <QGraphicsScene>
#include <QGraphicsView>

#include <utility>

namespace plinket {

CardSurroundings::CardSurroundings(const QGraphicsView &view, const std::map<QUuid, ItemLayer *> &layers)
    : m_view(view), m_layers(layers)
{
}

std::map<QUuid, CardSurroundings::Card> &CardSurroundings::follow()
{
    const QTransform toView = m_view.viewportTransform();
    std::map<QUuid, Card> next;
    for (const auto &[id, layer] : m_layers) {
        // A card whose next change is far off or never comes (a countdown that arrived, a pomodoro
        // at rest, which turns its page once an hour) would let its pictures go before it; its
        // change draws what lies around it, and keeps nothing meanwhile.
        const auto restsLong = [&layer] {
            const auto *timed = dynamic_cast<const TimedItem *>(layer->content());
            return timed && (timed->cadence() <= 0 || timed->cadence() > restSeconds);
        };
        const bool ticks = ticksOnItsOwn(layer->inputs().item.kind()) && layer->isVisible() && layer->opacity() >= 1
            && !restsLong();
        // It keeps its shadows between its changes.
        layer->picture()->setTicking(ticks);
        if (!ticks)
            continue;
        const QRectF placed = reachOf(*layer);
        const QRect reach = pixels(placed);
        // Its shadows keep their shape from one minute to the next: only its own drawing changes.
        const QRect area = pixels(sourceOf(*layer)) & reach;
        if (area.isEmpty())
            continue;
        // What lies below or above a card is often only a part of its area, or nothing: each
        // picture covers only that.
        QRect below;
        QRect above;
        for (const QGraphicsItem *item : m_view.scene()->items()) {
            if (item->parentItem() || item->zValue() == layer->zValue())
                continue;
            const QRect reached = toView.mapRect(reachOf(*item)).toAlignedRect().adjusted(-1, -1, 1, 1) & area;
            (item->zValue() > layer->zValue() ? above : below) |= reached;
        }
        Card card;
        if (auto kept = m_cards.find(id); kept != m_cards.end()) {
            const Card &was = kept->second;
            if (pixels(was.placed) == reach && was.area == area && was.belowArea == below && was.aboveArea == above
                && was.z == layer->zValue())
                card = std::move(kept->second);
            else
                card.shadowChanges = was.shadowChanges;
        }
        card.placed = placed;
        card.area = area;
        card.belowArea = below;
        card.aboveArea = above;
        card.z = layer->zValue();
        card.changedOver = QRegion(); // the areas are found anew; the pictures are stale where it changed
        next.emplace(id, std::move(card));
    }
    m_cards = std::move(next);
    return m_cards;
}

QRegion CardSurroundings::areas() const
{
    QRegion out;
    for (const auto &[id, card] : m_cards)
        out += card.area;
    return out;
}

QRect CardSurroundings::pixels(const QRectF &rect) const
{
    return m_view.viewportTransform().mapRect(rect).toAlignedRect().adjusted(-3, -3, 3, 3)
        & QRect(QPoint(0, 0), m_view.viewport()->size());
}

bool CardSurroundings::reportsItself(const ItemLayer &layer, const QRectF &area)
{
    // Its own changes report its picture's reach or a part of it that holds the whole card; another
    // item's change inside that reach is smaller than the card, or lies beyond it.
    const QRectF reach = reachOf(layer);
    const QRectF card = layer.mapRectToScene(layer.frame());
    return reach.adjusted(-1, -1, 1, 1).contains(area) && area.contains(card.adjusted(1, 1, -1, -1));
}

QRect CardSurroundings::itemsChangedIn(const QRectF &area, double now)
{
    QRect onView = m_view.viewportTransform().mapRect(area).toAlignedRect().adjusted(-2, -2, 2, 2);
    const Card *own = nullptr;
    for (auto &[id, card] : m_cards) {
        const auto layer = m_layers.find(id);
        if (layer == m_layers.end() || !reportsItself(*layer->second, area))
            continue;
        own = &card;
        card.changedAt = now;
        // Standing where it stood, it draws anew only its own drawing; a fill that finds its
        // shadows changed draws the rest of its reach after.
        if (reachOf(*layer->second) == card.placed)
            onView &= card.area;
        break;
    }
    // Its own change leaves what lies below and above it as it was.
    for (auto &[id, card] : m_cards)
        if (&card != own) {
            card.below.invalidate(onView);
            card.above.invalidate(onView);
            card.changedOver += onView & card.area;
        }
    return onView;
}

void CardSurroundings::partChanged(const QUuid &id, const QRect &onView, bool keeps, double now)
{
    if (m_parts.size() < maxParts)
        m_parts.push_back({id, onView});
    else
        m_partsOverflowed = true;
    if (!keeps)
        return;
    // What lies below and above the card is as it was; another card's pictures may hold it.
    for (auto &[cardId, card] : m_cards)
        if (cardId == id) {
            card.changedAt = now;
        } else {
            card.below.invalidate(onView);
            card.above.invalidate(onView);
        }
}

std::vector<CardSurroundings::Part> CardSurroundings::takeParts()
{
    std::vector<Part> parts = std::exchange(m_parts, {});
    if (std::exchange(m_partsOverflowed, false))
        return {};
    return parts;
}

QRegion CardSurroundings::paintedAlone(const std::vector<Part> &parts, const QRegion &exposed, bool keeps,
                                       const std::function<bool(const Part &part)> &drawn) const
{
    QRegion fast;
    QRegion refused;
    for (const auto &[id, part] : parts) {
        const QRect shown = part & exposed.boundingRect();
        if (shown.isEmpty())
            continue;
        const auto layer = m_layers.find(id);
        bool alone = layer != m_layers.end() && layer->second->isVisible();
        if (alone && keeps) {
            // What lies over the card comes from its picture, which must hold the part as it is now.
            const auto card = m_cards.find(id);
            alone = card != m_cards.end() && card->second.placed == reachOf(*layer->second)
                && card->second.z == layer->second->zValue() && card->second.area.contains(shown)
                && !card->second.changedOver.intersects(shown)
                && (QRegion(shown & card->second.aboveArea) - card->second.above.valid()).isEmpty();
        }
        if (alone && drawn({id, shown}))
            fast += shown;
        else
            refused += shown;
    }
    // Two cards' parts that meet, one of them painted the long way: both go the long way.
    if (!refused.isEmpty() && fast.intersects(refused))
        return {};
    return fast & exposed;
}

QRegion CardSurroundings::changedShadows()
{
    QRegion stale;
    for (auto &[id, card] : m_cards) {
        const auto layer = m_layers.find(id);
        if (layer == m_layers.end())
            continue;
        const int changes = layer->second->picture()->shadowChanges();
        if (card.shadowChanges >= 0 && changes != card.shadowChanges)
            stale += pixels(card.placed);
        card.shadowChanges = changes;
    }
    return stale;
}

void CardSurroundings::letGoResting(double now)
{
    for (auto &[id, card] : m_cards)
        if (card.changedAt < now - restSeconds && card.bytes() > 0) {
            card.below.drop();
            card.above.drop();
        }
}

bool CardSurroundings::keepsRoomFor(Card &card, qreal dpr, double now)
{
    const auto pictureBytes = [dpr](const QRect &area) {
        const QSize size = (QSizeF(area.size()) * dpr).toSize();
        return qint64(size.width()) * size.height() * 4;
    };
    if (card.bytes() > 0 || m_budget < 0)
        return true;
    const qint64 wanted = pictureBytes(card.belowArea) + pictureBytes(card.aboveArea);
    std::vector<KeptPicture> kept;
    std::vector<Card *> holders;
    for (auto &[id, other] : m_cards)
        if (&other != &card && other.bytes() > 0) {
            kept.push_back({other.bytes(), other.changedAt});
            holders.push_back(&other);
        }
    const auto going = roomFor(wanted, kept, m_budget, now - freshSeconds);
    if (!going)
        return false;
    for (size_t i : *going) {
        holders[i]->below.drop();
        holders[i]->above.drop();
    }
    return true;
}

qint64 CardSurroundings::bytes() const
{
    qint64 out = 0;
    for (const auto &[id, card] : m_cards)
        out += card.bytes();
    return out;
}

qint64 CardSurroundings::bytes(const QUuid &id) const
{
    const auto card = m_cards.find(id);
    return card == m_cards.end() ? 0 : card->second.bytes();
}

void CardSurroundings::retint(const QColor &from, const QColor &to)
{
    // A card's pictures hold items as the view's does; what the view's took, they take.
    for (auto &[id, card] : m_cards) {
        card.below.retint(from, to);
        card.above.retint(from, to);
    }
}

} // namespace plinket
