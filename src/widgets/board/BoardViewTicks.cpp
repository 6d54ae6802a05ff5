#include "widgets/board/BoardView.h"

#include "widgets/board/ItemLayer.h"
#include "widgets/board/ItemReach.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/thread/RedThreadItem.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

// A card's own change painted on its own: what lies under the card (the window and the items
// below) and what lies over it are kept for its area, so that a digit's roll draws the card's
// part between them and nothing else. A paint that something else asked for over a card's area
// drops what was kept there.

namespace plinket {

bool BoardView::ticksPaintAlone() const
{
    if (m_transform.scale <= 0)
        return false;
    // Kept pictures are copied pixel for pixel: a fractional ratio would blur them.
    const qreal dpr = viewport()->devicePixelRatioF();
    if (std::abs(dpr - std::round(dpr)) > 1e-6)
        return false;
    if (m_mode == BoardMode::desktop)
        return !(m_thread && !m_thread->scene()) && m_screenTints.empty();
    if (m_saturation != 1 || m_vanishing > 0)
        return false;
    for (const auto &[id, layer] : m_layers)
        if (layer->isHeld())
            return false;
    return true;
}

QRegion BoardView::tickParts(const QRegion &exposed)
{
    m_tickPainting.clear();
    const auto pending = std::exchange(m_pendingTicks, {});
    const bool overflowed = std::exchange(m_ticksOverflowed, false);
    QRegion ticks;
    for (const auto &[id, part] : pending)
        ticks += part;
    const QRegion other = exposed - ticks;
    for (auto it = m_tickPictures.begin(); it != m_tickPictures.end();)
        it = other.intersects(it->second.area) ? m_tickPictures.erase(it) : std::next(it);
    if (pending.empty() || overflowed || !ticksPaintAlone())
        return {};
    const qreal dpr = viewport()->devicePixelRatioF();
    QRegion fast;
    QRegion refused;
    for (const auto &[id, part] : pending) {
        const QRect shown = part & exposed.boundingRect();
        if (shown.isEmpty())
            continue;
        const auto layer = m_layers.find(id);
        TickPicture *picture = layer == m_layers.end() || !layer->second->isVisible()
            ? nullptr
            : tickPicture(id, *layer->second, dpr);
        if (!picture || !picture->area.contains(shown)) {
            refused += shown;
            continue;
        }
        fast += shown;
        m_tickPainting.emplace_back(id, shown);
    }
    // Two cards' parts that meet, one of them painted the long way: both go the long way.
    if (!refused.isEmpty() && fast.intersects(refused)) {
        m_tickPainting.clear();
        return {};
    }
    return fast & exposed;
}

BoardView::TickPicture *BoardView::tickPicture(const QUuid &id, ItemLayer &layer, qreal dpr)
{
    const QRectF placed = reachOf(layer);
    const QRect area = tickerPixels(sourceOf(layer)) & tickerPixels(placed);
    if (area.isEmpty())
        return nullptr;
    const qreal z = layer.zValue();
    const bool desktop = m_mode == BoardMode::desktop;
    const Ticker *ticker = nullptr;
    if (desktop) {
        // The desktop keeps what lies below and above its ticking cards already, tinted with the
        // room light as its whole picture is: the window goes under those.
        const auto found = m_tickers.find(id);
        if (found == m_tickers.end())
            return nullptr;
        ticker = &found->second;
        if (ticker->area != area || ticker->placed != placed || ticker->z != z
            || !(QRegion(area & ticker->belowArea) - ticker->below.valid()).isEmpty()
            || !(QRegion(area & ticker->aboveArea) - ticker->above.valid()).isEmpty())
            return nullptr;
    }
    const auto kept = m_tickPictures.find(id);
    if (kept != m_tickPictures.end()) {
        const TickPicture &was = kept->second;
        if (was.area == area && was.placed == placed && was.z == z && was.dpr == dpr && was.view == viewportTransform())
            return &kept->second;
        m_tickPictures.erase(kept);
    }
    TickPicture picture;
    picture.area = area;
    picture.placed = placed;
    picture.z = z;
    picture.dpr = dpr;
    picture.view = viewportTransform();
    const QSize pixels = (QSizeF(area.size()) * dpr).toSize();
    picture.ground = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (picture.ground.isNull())
        return nullptr;
    picture.ground.setDevicePixelRatio(dpr);
    {
        QPainter onGround(&picture.ground);
        onGround.translate(-area.topLeft());
        onGround.setClipRect(area);
        onGround.fillRect(area, viewport()->palette().brush(viewport()->backgroundRole()));
        onGround.setRenderHints(renderHints());
        const QTransform base = onGround.worldTransform();
        paintBackdrop(onGround, base);
        if (ticker) {
            ticker->below.draw(onGround, QRegion(area), base);
        } else {
            const LayerPictureEffect::OnePaint onePaint;
            onGround.save();
            paintItemsOver(onGround, QRegion(area), false, [z](qreal at) { return at < z; });
            onGround.restore();
        }
    }
    if (!desktop) {
        picture.above = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (picture.above.isNull())
            return nullptr;
        picture.above.setDevicePixelRatio(dpr);
        picture.above.fill(Qt::transparent);
        QPainter onAbove(&picture.above);
        onAbove.translate(-area.topLeft());
        onAbove.setClipRect(area);
        onAbove.setRenderHints(renderHints());
        const LayerPictureEffect::OnePaint onePaint;
        picture.anyAbove = paintItemsOver(onAbove, QRegion(area), false, [z](qreal at) { return at > z; }) > 0;
    }
    return &m_tickPictures.insert_or_assign(id, std::move(picture)).first->second;
}

void BoardView::paintTickParts(const QRegion &fast, const std::vector<std::pair<QUuid, QRect>> &parts)
{
    QPainter painter(viewport());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const LayerPictureEffect::OnePaint onePaint;
    for (const auto &[id, part] : parts) {
        const QRect r = part & fast.boundingRect();
        const auto picture = m_tickPictures.find(id);
        const auto layer = m_layers.find(id);
        if (r.isEmpty() || picture == m_tickPictures.end() || layer == m_layers.end())
            continue;
        const TickPicture &kept = picture->second;
        // Composed off screen: the scene draws an item onto the viewport only where the view's
        // own last paint exposed it.
        QImage composed = kept.ground.copy(QRect((r.topLeft() - kept.area.topLeft()) * kept.dpr, r.size() * kept.dpr));
        composed.setDevicePixelRatio(kept.dpr);
        {
            QPainter onPart(&composed);
            onPart.translate(-r.topLeft());
            onPart.setRenderHints(renderHints());
            const QTransform base = onPart.worldTransform();
            onPart.setWorldTransform(viewportTransform(), true);
            QGraphicsItem *item = layer->second;
            QStyleOptionGraphicsItem option;
            QGraphicsView::drawItems(&onPart, 1, &item, &option);
            onPart.setWorldTransform(base);
            if (m_mode == BoardMode::desktop) {
                const auto ticker = m_tickers.find(id);
                if (ticker != m_tickers.end() && r.intersects(ticker->second.aboveArea))
                    ticker->second.above.draw(onPart, QRegion(r), base);
            } else if (kept.anyAbove) {
                onPart.drawImage(QRectF(r), kept.above,
                                 QRectF(QPointF(r.topLeft() - kept.area.topLeft()) * kept.dpr, QSizeF(r.size()) * kept.dpr));
            }
        }
        painter.drawImage(r.topLeft(), composed);
    }
}

} // namespace plinket
