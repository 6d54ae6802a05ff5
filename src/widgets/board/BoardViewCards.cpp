#include "widgets/board/BoardView.h"

#include "widgets/board/ItemLayer.h"
#include "widgets/board/ItemReach.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/thread/RedThreadItem.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <tuple>

// The view's side of the cards that change on their own: the changes the scene and the cards
// report, the desktop's picture of its items filled through what it keeps around the cards, and a
// card's own change painted from the card and what lies over it.

namespace plinket {

void BoardView::itemsChangedIn(const QRectF &area)
{
    m_still.invalidate(m_cards.itemsChangedIn(area, m_environment.viewClock().now().seconds));
}

void BoardView::partRepainted(const QUuid &id, const QRectF &area)
{
    const auto layer = m_layers.find(id);
    if (layer == m_layers.end() || !layer->second->isVisible() || m_transform.scale <= 0)
        return;
    const QRect onView = viewportTransform().mapRect(area).toAlignedRect().adjusted(-1, -1, 1, 1) & viewport()->rect();
    if (onView.isEmpty())
        return;
    const bool desktop = m_mode == BoardMode::desktop;
    m_cards.partChanged(id, onView, desktop, m_environment.viewClock().now().seconds);
    // Its paper stays where it was: the window behind stays hidden there.
    if (desktop)
        m_still.invalidateKeepingOpaque(onView);
    else
        m_underlay.invalidate(onView);
    viewport()->update(onView);
}

void BoardView::fillStill(const std::vector<StillItems::Opened> &parts)
{
    if (parts.empty())
        return;
    const QPainter &first = *parts.front().painter;
    const qreal dpr = first.device() ? first.device()->devicePixelRatio() : 1.0;
    QRegion rest;
    for (const StillItems::Opened &part : parts)
        rest += part.area;
    std::map<QUuid, CardSurroundings::Card> &all = m_cards.follow();
    const double now = m_environment.viewClock().now().seconds;
    // A card that stopped changing on its own (a countdown that arrived, a pomodoro at rest) lets
    // its pictures go; its next change draws what lies around it and keeps it again.
    m_cards.letGoResting(now);
    // What a card's pictures held before this fill goes to it: where cards overlap, one whose
    // pictures another's change made stale leaves that part to the other.
    std::vector<std::pair<CardSurroundings::Card *, QRegion>> served;
    for (auto &[id, card] : all) {
        const QRegion part = rest & card.area & (card.below.valid() | (QRegion(card.area) - card.belowArea))
            & (card.above.valid() | (QRegion(card.area) - card.aboveArea));
        if (!part.isEmpty()) {
            served.emplace_back(&card, part);
            rest -= part;
        }
    }
    // The rest is drawn item by item, and each item goes at the same time into the cards'
    // pictures where they are stale there (where cards overlap, each then holds the other's
    // change): a card's first minute then finds what lies around it kept, instead of drawing
    // every item it overlaps twice more.
    std::vector<Target> targets;
    std::vector<std::unique_ptr<QPainter>> opened;
    for (const StillItems::Opened &part : parts)
        if (const QRegion area = part.area & rest; !area.isEmpty())
            targets.push_back({part.painter, area, {}});
    for (auto &[id, card] : all) {
        if ((rest & card.area).isEmpty() || !m_cards.keepsRoomFor(card, dpr, now))
            continue;
        const qreal z = card.z;
        const std::function<bool(qreal)> under = [z](qreal at) { return at < z; };
        const std::function<bool(qreal)> over = [z](qreal at) { return at > z; };
        for (auto [still, drawn, covers] : {std::tuple{&card.below, under, card.belowArea},
                                            std::tuple{&card.above, over, card.aboveArea}}) {
            auto onPicture = std::make_unique<QPainter>();
            const QRegion missing = still->begin(*onPicture, rest, covers, dpr);
            if (missing.isEmpty())
                continue;
            onPicture->setRenderHints(renderHints());
            targets.push_back({onPicture.get(), missing, drawn});
            opened.push_back(std::move(onPicture));
            card.changedAt = now;
        }
    }
    paintItemsInto(targets);
    for (const auto &onPicture : opened)
        onPicture->end();
    for (auto &[cardAt, servedArea] : served) {
        CardSurroundings::Card &card = *cardAt;
        const qreal z = card.z;
        for (const StillItems::Opened &onPart : parts) {
            const QRegion part = servedArea & onPart.area;
            if (part.isEmpty())
                continue;
            QPainter &painter = *onPart.painter;
            // What lies below, the card itself, what lies above: the order the scene draws them in.
            const QTransform base = painter.worldTransform();
            card.below.draw(painter, part, base);
            painter.save();
            painter.setClipRegion(part, Qt::IntersectClip);
            paintItemsOver(painter, part, false, [z](qreal at) { return at == z; });
            painter.restore();
            card.above.draw(painter, part, base);
        }
    }
}

bool BoardView::cardPartsPaintAlone() const
{
    if (m_transform.scale <= 0)
        return false;
    // Parts are composed pixel for pixel: a fractional ratio would blur them.
    const qreal dpr = viewport()->devicePixelRatioF();
    if (std::abs(dpr - std::round(dpr)) > 1e-6)
        return false;
    if (m_mode == BoardMode::desktop)
        return !(m_thread && !m_thread->scene()) && m_screenTints.empty();
    if (m_saturation != 1 || m_vanishing > 0)
        return false;
    return std::none_of(m_layers.begin(), m_layers.end(), [](const auto &entry) { return entry.second->isHeld(); });
}

QImage BoardView::cardPart(const QUuid &id, const QRect &area)
{
    const auto layer = m_layers.find(id);
    if (area.isEmpty() || layer == m_layers.end())
        return {};
    const QTransform toView = viewportTransform();
    ItemLayer *card = layer->second;
    // What lies over the card: the desktop keeps it, the editor draws it as it is now.
    std::vector<QGraphicsItem *> drawn{card};
    if (m_mode != BoardMode::desktop) {
        for (const auto &[otherId, other] : m_layers)
            if (other->zValue() > card->zValue() && other->isVisible()
                && toView.mapRect(reachOf(*other)).toAlignedRect().adjusted(-1, -1, 1, 1).intersects(area))
                drawn.push_back(other);
        if (m_thread && m_thread->scene() && m_thread->zValue() > card->zValue())
            drawn.push_back(m_thread);
        std::stable_sort(drawn.begin(), drawn.end(), [](auto *a, auto *b) { return a->zValue() < b->zValue(); });
    }
    // Composed off screen: the scene draws an item onto the viewport only where the view's own
    // last paint exposed it.
    QImage picture = clearPicture(area.size(), viewport()->devicePixelRatioF());
    if (picture.isNull())
        return {};
    {
        QPainter onPart(&picture);
        onPart.translate(-area.topLeft());
        onPart.setRenderHints(renderHints());
        const QTransform base = onPart.worldTransform();
        onPart.setWorldTransform(toView, true);
        std::vector<QStyleOptionGraphicsItem> options(drawn.size());
        QGraphicsView::drawItems(&onPart, int(drawn.size()), drawn.data(), options.data());
        onPart.setWorldTransform(base);
        if (m_mode == BoardMode::desktop) {
            const auto kept = m_cards.cards().find(id);
            if (kept != m_cards.cards().end() && area.intersects(kept->second.aboveArea))
                kept->second.above.draw(onPart, QRegion(area), base);
        }
    }
    // Where the card lets what lies under it show (its edge, a corner), the part goes the long way.
    if (LayerPictureEffect::opaqueInside(picture) != picture.rect())
        return {};
    return picture;
}

} // namespace plinket
