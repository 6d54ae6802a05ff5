#include "widgets/board/BoardView.h"

#include "widgets/board/ItemLayer.h"
#include "widgets/board/ItemReach.h"
#include "widgets/board/KeptBudget.h"
#include "widgets/support/LayerPicture.h"

#include <QGraphicsScene>

#include <QPainter>

#include <algorithm>
#include <cmath>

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

QRect BoardView::areaOf(const ItemLayer &layer) const
{
    // Beyond the reach by the margin a reported change is widened by.
    return viewportTransform().mapRect(reachOf(layer)).toAlignedRect().adjusted(-3, -3, 3, 3)
        & QRect(QPoint(0, 0), viewport()->size());
}

std::map<QUuid, BoardView::Ticker> &BoardView::tickers()
{
    std::map<QUuid, Ticker> next;
    const QRect view(QPoint(0, 0), viewport()->size());
    for (const auto &[id, layer] : m_layers) {
        if (!ticksOnItsOwn(layer->inputs().item.kind()) || !layer->isVisible() || layer->opacity() < 1)
            continue;
        const QRect area = areaOf(*layer);
        if (area.isEmpty())
            continue;
        // What lies above a card is often only a part of its area, or nothing: its picture covers
        // only that.
        QRect above;
        for (const QGraphicsItem *item : m_scene->items()) {
            if (item->parentItem() || item->zValue() <= layer->zValue())
                continue;
            above |= viewportTransform().mapRect(reachOf(*item)).toAlignedRect().adjusted(-1, -1, 1, 1) & area;
        }
        Ticker ticker;
        if (auto kept = m_tickers.find(id); kept != m_tickers.end() && kept->second.area == area
            && kept->second.aboveArea == above && kept->second.z == layer->zValue())
            ticker = std::move(kept->second);
        ticker.area = area;
        ticker.aboveArea = above;
        ticker.card = viewportTransform().mapRect(layer->mapRectToScene(layer->frame())).toAlignedRect();
        ticker.z = layer->zValue();
        next.emplace(id, std::move(ticker));
    }
    m_tickers = std::move(next);
    return m_tickers;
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
    const QRect onView = viewportTransform().mapRect(area).toAlignedRect().adjusted(-2, -2, 2, 2);
    // A ticking card's own change (each card whose own change this could be) is held back until
    // it is drawn, when whether only its face changed is known.
    std::vector<Ticker *> own;
    bool heldBack = true;
    for (auto &[id, ticker] : m_tickers) {
        const auto layer = m_layers.find(id);
        if (layer != m_layers.end() && reportsItself(*layer->second, area)) {
            ticker.changedAt = m_environment.viewClock().now().seconds;
            own.push_back(&ticker);
            // Only while it stays where it was in the stack and its reach stays put (a card that
            // grows, lifts or goes over another is drawn whole).
            heldBack = heldBack && ticker.known && areaOf(*layer->second) == ticker.area
                && ticker.z == layer->second->zValue();
        }
    }
    if (!own.empty() && heldBack && m_vanishing == 0) {
        for (Ticker *ticker : own)
            ticker->pending = true;
        m_tickerChanges += onView;
        return;
    }
    madeStale(onView, own);
}

void BoardView::madeStale(const QRegion &stale, const std::vector<Ticker *> &changed)
{
    for (const QRect &rect : stale)
        m_still.invalidate(rect);
    for (auto &[id, ticker] : m_tickers) {
        if (std::find(changed.begin(), changed.end(), &ticker) != changed.end() || !stale.intersects(ticker.area))
            continue;
        // Another item's change leaves the card itself as it was, but a report holding the whole
        // card may be the card's own, reported with others; what lies above it may have changed.
        for (const QRect &rect : stale)
            ticker.above.invalidate(rect);
        if ((QRegion(ticker.card) - stale).isEmpty())
            ticker.known = false;
    }
}

void BoardView::lookAt(Ticker &ticker, qreal dpr)
{
    const QRect area = ticker.area;
    QImage alone((QSizeF(area.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    alone.setDevicePixelRatio(dpr);
    alone.fill(Qt::transparent);
    {
        QPainter painter(&alone);
        painter.setRenderHints(renderHints());
        painter.translate(-QPointF(area.topLeft()));
        const qreal z = ticker.z;
        paintItemsOver(painter, area, false, [z](qreal at) { return at == z; });
    }
    // Cells of the view's grid (as the items' picture finds what hides the window), wholly inside
    // the area, every device pixel they touch opaque.
    constexpr int cell = StillItems::opaqueCell;
    QRegion face;
    const int x0 = (area.left() + cell - 1) / cell * cell, y0 = (area.top() + cell - 1) / cell * cell;
    for (int y = y0; y + cell <= area.bottom() + 1; y += cell) {
        int runFrom = -1;
        const auto flush = [&](int to) {
            if (runFrom >= 0)
                face += QRect(runFrom, y, to - runFrom, cell);
            runFrom = -1;
        };
        int x = x0;
        for (; x + cell <= area.right() + 1; x += cell) {
            const QRect device =
                QRectF(QPointF(x - area.left(), y - area.top()) * dpr, QSizeF(cell, cell) * dpr).toAlignedRect() & alone.rect();
            const bool solid = !device.isEmpty() && StillItems::opaqueIn(alone, device);
            if (solid && runFrom < 0)
                runFrom = x;
            else if (!solid)
                flush(x);
        }
        flush(x);
    }
    // The rest, fingerprinted: the face's pixels cleared first (only those wholly inside it, so
    // that a pixel it shares with the edge still counts).
    for (const QRect &rect : face) {
        const QRectF device(QPointF(rect.topLeft() - area.topLeft()) * dpr, QSizeF(rect.size()) * dpr);
        const int left = int(std::ceil(device.left())), top = int(std::ceil(device.top()));
        const int right = std::min(int(std::floor(device.right())), alone.width());
        const int bottom = std::min(int(std::floor(device.bottom())), alone.height());
        for (int py = top; py < bottom; ++py) {
            auto *row = reinterpret_cast<QRgb *>(alone.scanLine(py));
            std::fill(row + left, row + std::max(left, right), QRgb(0));
        }
    }
    ticker.face = face;
    ticker.edge = qHashBits(alone.constBits(), size_t(alone.sizeInBytes()), size_t(alone.width()));
    ticker.dpr = dpr;
    ticker.known = true;
}

void BoardView::takeTickerChanges(const QRegion &exposed, qreal dpr)
{
    const QRegion reported = std::exchange(m_tickerChanges, QRegion());
    QRegion explained;
    std::vector<std::pair<Ticker *, QRegion>> changes;
    std::map<QUuid, Ticker> &all = tickers();
    for (auto &[id, ticker] : all) {
        if (!ticker.pending && ((ticker.known && ticker.dpr == dpr) || !exposed.intersects(ticker.area)))
            continue;
        const bool wasKnown = ticker.known && ticker.dpr == dpr;
        const QRegion face = ticker.face;
        const quint64 edge = ticker.edge;
        lookAt(ticker, dpr);
        if (!std::exchange(ticker.pending, false))
            continue;
        const QRegion own = reported & ticker.area;
        explained += own;
        if (!(wasKnown && ticker.face == face && ticker.edge == edge)) {
            changes.emplace_back(&ticker, own);
            continue;
        }
        // Only its face changed: where no other card's face hides it.
        QRegion stale = own & ticker.face;
        for (const auto &[otherId, other] : all)
            if (other.z > ticker.z && other.known)
                stale -= other.face;
        changes.emplace_back(&ticker, stale);
    }
    for (const auto &[ticker, stale] : changes)
        madeStale(stale, {ticker});
    // A card that moved or went since: the whole of what it reported.
    madeStale(reported - explained, {});
}

void BoardView::fillStill(QPainter &painter, const QRegion &area)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    QRegion rest = area;
    std::map<QUuid, Ticker> &all = tickers();
    // What a ticker's pictures held before this fill goes to it: where tickers overlap, one whose
    // pictures another's change made stale leaves that part to the other.
    std::vector<std::pair<Ticker *, QRegion>> parts;
    const double now = m_environment.viewClock().now().seconds;
    // A card that stopped changing on its own (a countdown that arrived, a pomodoro at rest) lets
    // its picture go; its next change draws what lies over it and keeps it again.
    for (auto &[id, ticker] : all)
        if (ticker.changedAt < now - tickerRestSeconds && ticker.bytes() > 0)
            ticker.above.drop();
    for (auto &[id, ticker] : all) {
        if (!ticker.known || ticker.pending)
            continue;
        const QRegion part =
            rest & ticker.face & (ticker.above.valid() | (QRegion(ticker.area) - ticker.aboveKept()));
        if (!part.isEmpty()) {
            parts.emplace_back(&ticker, part);
            rest -= part;
        }
    }
    // The rest is drawn item by item, and each item goes at the same time into the tickers'
    // pictures where they are stale there (where tickers overlap, each then holds the other's
    // change): a card's first minute then finds what lies over it kept, instead of drawing it
    // again.
    std::vector<Target> targets;
    std::vector<std::unique_ptr<QPainter>> opened;
    if (!rest.isEmpty())
        targets.push_back({&painter, rest, {}});
    for (auto &[id, ticker] : all) {
        const QRect covers = ticker.aboveKept();
        if ((rest & ticker.area).isEmpty() || covers.isEmpty() || !keepsRoomFor(ticker, dpr))
            continue;
        const qreal z = ticker.z;
        auto onPicture = std::make_unique<QPainter>();
        const QRegion missing = ticker.above.begin(*onPicture, rest, covers, dpr);
        if (missing.isEmpty())
            continue;
        onPicture->setRenderHints(renderHints());
        targets.push_back({onPicture.get(), missing, [z](qreal at) { return at > z; }});
        opened.push_back(std::move(onPicture));
        ticker.changedAt = now;
    }
    paintItemsInto(targets);
    for (const auto &onPicture : opened)
        onPicture->end();
    for (auto &[tickerAt, part] : parts) {
        Ticker &ticker = *tickerAt;
        const qreal z = ticker.z;
        // The card hides what lies below it here: the card, then what lies above.
        const QTransform base = painter.worldTransform();
        painter.save();
        painter.setClipRegion(part, Qt::IntersectClip);
        paintItemsOver(painter, part, false, [z](qreal at) { return at == z; });
        painter.restore();
        ticker.above.draw(painter, part, base);
    }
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
    const qint64 wanted = pictureBytes(ticker.aboveKept());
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
    for (size_t i : *going)
        holders[i]->above.drop();
    return true;
}

} // namespace plinket
