#include "widgets/board/BoardView.h"

#include "widgets/board/ItemLayer.h"
#include "widgets/board/ItemReach.h"
#include "widgets/board/KeptBudget.h"
#include "widgets/items/TimedItem.h"
#include "widgets/support/LayerPicture.h"

#include <QGraphicsScene>

#include <tuple>

// What the desktop keeps around the cards that tick, and the items' picture filled through it.

namespace plinket {

bool BoardView::reportsItself(const ItemLayer &layer, const QRectF &area)
{
    // Its own changes report its picture's reach or a part of it that holds the whole card; another
    // item's change inside that reach is smaller than the card, or lies beyond it.
    const QRectF reach = reachOf(layer);
    const QRectF card = layer.mapRectToScene(layer.frame());
    return reach.adjusted(-1, -1, 1, 1).contains(area) && area.contains(card.adjusted(1, 1, -1, -1));
}

std::map<QUuid, BoardView::Ticker> &BoardView::tickers()
{
    std::map<QUuid, Ticker> next;
    for (const auto &[id, layer] : m_layers) {
        // A card whose next change is far off or never comes (a countdown that arrived, a pomodoro
        // at rest, which turns its page once an hour) would let its pictures go before it; its
        // change draws what lies around it, and keeps nothing meanwhile.
        const auto restsLong = [&layer] {
            const auto *timed = dynamic_cast<const TimedItem *>(layer->content());
            return timed && (timed->cadence() <= 0 || timed->cadence() > tickerRestSeconds);
        };
        const bool ticks = ticksOnItsOwn(layer->inputs().item.kind()) && layer->isVisible() && layer->opacity() >= 1
            && !restsLong();
        // It keeps its shadows between its changes.
        layer->picture()->setTicking(ticks);
        if (!ticks)
            continue;
        const QRectF placed = reachOf(*layer);
        const QRect reach = tickerPixels(placed);
        // Its shadows keep their shape from one minute to the next: only its own drawing changes.
        const QRect area = tickerPixels(sourceOf(*layer)) & reach;
        if (area.isEmpty())
            continue;
        // What lies below or above a card is often only a part of its area, or nothing: each
        // picture covers only that.
        QRect below;
        QRect above;
        for (const QGraphicsItem *item : m_scene->items()) {
            if (item->parentItem() || item->zValue() == layer->zValue())
                continue;
            const QRect reached = viewportTransform().mapRect(reachOf(*item)).toAlignedRect().adjusted(-1, -1, 1, 1) & area;
            (item->zValue() > layer->zValue() ? above : below) |= reached;
        }
        Ticker ticker;
        if (auto kept = m_tickers.find(id); kept != m_tickers.end()) {
            const Ticker &was = kept->second;
            if (tickerPixels(was.placed) == reach && was.area == area && was.belowArea == below
                && was.aboveArea == above && was.z == layer->zValue())
                ticker = std::move(kept->second);
            else
                ticker.shadowChanges = was.shadowChanges;
        }
        ticker.placed = placed;
        ticker.area = area;
        ticker.belowArea = below;
        ticker.aboveArea = above;
        ticker.z = layer->zValue();
        next.emplace(id, std::move(ticker));
    }
    m_tickers = std::move(next);
    return m_tickers;
}

QRect BoardView::tickerPixels(const QRectF &rect) const
{
    return viewportTransform().mapRect(rect).toAlignedRect().adjusted(-3, -3, 3, 3)
        & QRect(QPoint(0, 0), viewport()->size());
}

qint64 BoardView::stillBytes() const
{
    qint64 bytes = m_still.bytes();
    for (const auto &[id, ticker] : m_tickers)
        bytes += ticker.bytes();
    return bytes;
}

qint64 BoardView::tickerBytes(const QUuid &id) const
{
    const auto ticker = m_tickers.find(id);
    return ticker == m_tickers.end() ? 0 : ticker->second.bytes();
}

void BoardView::itemsChangedIn(const QRectF &area)
{
    QRect onView = viewportTransform().mapRect(area).toAlignedRect().adjusted(-2, -2, 2, 2);
    const Ticker *own = nullptr;
    for (auto &[id, ticker] : m_tickers) {
        const auto layer = m_layers.find(id);
        if (layer == m_layers.end() || !reportsItself(*layer->second, area))
            continue;
        own = &ticker;
        ticker.changedAt = m_environment.viewClock().now().seconds;
        // Standing where it stood, it draws anew only its own drawing; a fill that finds its
        // shadows changed draws the rest of its reach after.
        if (reachOf(*layer->second) == ticker.placed)
            onView &= ticker.area;
        break;
    }
    m_still.invalidate(onView);
    // Its own change leaves what lies below and above it as it was.
    for (auto &[id, ticker] : m_tickers)
        if (&ticker != own) {
            ticker.below.invalidate(onView);
            ticker.above.invalidate(onView);
        }
}

void BoardView::partRepainted(const QUuid &id, const QRectF &area)
{
    const auto layer = m_layers.find(id);
    if (layer == m_layers.end() || !layer->second->isVisible() || m_transform.scale <= 0)
        return;
    const QRect onView = viewportTransform().mapRect(area).toAlignedRect().adjusted(-1, -1, 1, 1) & viewport()->rect();
    if (onView.isEmpty())
        return;
    // Another card's kept picture may hold this one.
    for (auto it = m_tickPictures.begin(); it != m_tickPictures.end();)
        it = it->first != id && it->second.area.intersects(onView) ? m_tickPictures.erase(it) : std::next(it);
    // Nobody sees a change under the app's own window: it is painted once it shows.
    const bool hidden = !m_cover.isEmpty() && (QRegion(onView) - m_cover).isEmpty();
    if (hidden)
        m_underCover += onView;
    else if (m_pendingTicks.size() < maxPendingTicks)
        m_pendingTicks.emplace_back(id, onView);
    else
        m_ticksOverflowed = true;
    if (m_mode == BoardMode::desktop) {
        // Its paper stays where it was: the window behind stays hidden there.
        m_still.invalidateKeepingCover(onView);
        // What lies below and above the card is as it was; another card's pictures may hold it.
        for (auto &[tickerId, ticker] : m_tickers)
            if (tickerId == id) {
                ticker.changedAt = m_environment.viewClock().now().seconds;
            } else {
                ticker.below.invalidate(onView);
                ticker.above.invalidate(onView);
            }
    } else {
        m_underlay.invalidate(onView);
    }
    if (!hidden)
        viewport()->update(onView);
}

void BoardView::setCover(const QRegion &cover)
{
    if (cover == m_cover)
        return;
    m_cover = cover;
    const QRegion shows = m_underCover - cover;
    m_underCover &= cover;
    if (!shows.isEmpty())
        viewport()->update(shows);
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
    std::map<QUuid, Ticker> &all = tickers();
    // What a ticker's pictures held before this fill goes to it: where tickers overlap, one whose
    // pictures another's change made stale leaves that part to the other.
    std::vector<std::pair<Ticker *, QRegion>> served;
    const double now = m_environment.viewClock().now().seconds;
    // A card that stopped changing on its own (a countdown that arrived, a pomodoro at rest) lets
    // its pictures go; its next change draws what lies around it and keeps it again.
    for (auto &[id, ticker] : all)
        if (ticker.changedAt < now - tickerRestSeconds && ticker.bytes() > 0) {
            ticker.below.drop();
            ticker.above.drop();
        }
    for (auto &[id, ticker] : all) {
        const QRegion part = rest & ticker.area & (ticker.below.valid() | (QRegion(ticker.area) - ticker.belowArea))
            & (ticker.above.valid() | (QRegion(ticker.area) - ticker.aboveArea));
        if (!part.isEmpty()) {
            served.emplace_back(&ticker, part);
            rest -= part;
        }
    }
    // The rest is drawn item by item, and each item goes at the same time into the tickers'
    // pictures where they are stale there (where tickers overlap, each then holds the other's
    // change): a card's first minute then finds what lies around it kept, instead of drawing
    // every item it overlaps twice more.
    std::vector<Target> targets;
    std::vector<std::unique_ptr<QPainter>> opened;
    for (const StillItems::Opened &part : parts)
        if (const QRegion area = part.area & rest; !area.isEmpty())
            targets.push_back({part.painter, area, {}});
    for (auto &[id, ticker] : all) {
        if ((rest & ticker.area).isEmpty() || !keepsRoomFor(ticker, dpr))
            continue;
        const qreal z = ticker.z;
        const std::function<bool(qreal)> under = [z](qreal at) { return at < z; };
        const std::function<bool(qreal)> over = [z](qreal at) { return at > z; };
        for (auto [still, drawn, covers] : {std::tuple{&ticker.below, under, ticker.belowArea},
                                            std::tuple{&ticker.above, over, ticker.aboveArea}}) {
            auto onPicture = std::make_unique<QPainter>();
            const QRegion missing = still->begin(*onPicture, rest, covers, dpr);
            if (missing.isEmpty())
                continue;
            onPicture->setRenderHints(renderHints());
            targets.push_back({onPicture.get(), missing, drawn});
            opened.push_back(std::move(onPicture));
            ticker.changedAt = now;
        }
    }
    paintItemsInto(targets);
    for (const auto &onPicture : opened)
        onPicture->end();
    for (auto &[tickerAt, servedArea] : served) {
        Ticker &ticker = *tickerAt;
        const qreal z = ticker.z;
        for (const StillItems::Opened &onPart : parts) {
            const QRegion part = servedArea & onPart.area;
            if (part.isEmpty())
                continue;
            QPainter &painter = *onPart.painter;
            // What lies below, the ticker itself, what lies above: the order the scene draws them in.
            const QTransform base = painter.worldTransform();
            ticker.below.draw(painter, part, base);
            painter.save();
            painter.setClipRegion(part, Qt::IntersectClip);
            paintItemsOver(painter, part, false, [z](qreal at) { return at == z; });
            painter.restore();
            ticker.above.draw(painter, part, base);
        }
    }
}

QRegion BoardView::changedShadows()
{
    QRegion stale;
    for (auto &[id, ticker] : m_tickers) {
        const auto layer = m_layers.find(id);
        if (layer == m_layers.end())
            continue;
        const int changes = layer->second->picture()->shadowChanges();
        if (ticker.shadowChanges >= 0 && changes != ticker.shadowChanges) {
            const QRect reach = tickerPixels(ticker.placed);
            m_still.invalidate(reach);
            stale += reach;
        }
        ticker.shadowChanges = changes;
    }
    return stale;
}


bool BoardView::keepsRoomFor(Ticker &ticker, qreal dpr)
{
    const auto pictureBytes = [dpr](const QRect &area) {
        const QSize pixels = (QSizeF(area.size()) * dpr).toSize();
        return qint64(pixels.width()) * pixels.height() * 4;
    };
    if (ticker.bytes() > 0)
        return true;
    if (m_tickerBudget < 0)
        return true;
    const qint64 wanted = pictureBytes(ticker.belowArea) + pictureBytes(ticker.aboveArea);
    const qint64 budget = m_tickerBudget;
    std::vector<KeptPicture> kept;
    std::vector<Ticker *> holders;
    for (auto &[id, other] : m_tickers)
        if (&other != &ticker && other.bytes() > 0) {
            kept.push_back({other.bytes(), other.changedAt});
            holders.push_back(&other);
        }
    const double freshSince = m_environment.viewClock().now().seconds - tickerFreshSeconds;
    const auto going = roomFor(wanted, kept, budget, freshSince);
    if (!going)
        return false;
    for (size_t i : *going) {
        holders[i]->below.drop();
        holders[i]->above.drop();
    }
    return true;
}

} // namespace plinket
