#include "widgets/board/BoardView.h"

#include "widgets/board/ItemReach.h"
#include "widgets/support/BoardBackdrop.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/thread/RedThreadItem.h"

#include <QGraphicsScene>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

// The desktop's paint: the window, then its items as one picture over it, the picture tinted in
// place when the room light steps, and the scene's changes, which tell it what to draw again.

namespace plinket {

bool BoardView::retintInPlace(const QColor &from, const QColor &to)
{
    if (m_thread || !m_still.retint(from, to))
        return false;
    // A ticker's pictures hold items as the view's does; what the view's took, they take.
    for (auto &[id, ticker] : m_tickers) {
        ticker.below.retint(from, to);
        ticker.above.retint(from, to);
    }
    // What the picture gave back is on screen only: tinted there by the next paint over it.
    QRegion owed = m_still.givenBack();
    for (const auto &[part, tint] : m_screenTints)
        owed -= part;
    if (!owed.isEmpty())
        m_screenTints.emplace_back(owed, from);
    viewport()->update();
    return true;
}

void BoardView::paintScreenTints(const QRegion &hidden)
{
    const QColor to = QColor::fromRgba(m_tint.rgba());
    QPainter painter(viewport());
    // The backing store's own pixels, where it is a picture in memory: scaled as the items' picture
    // was, to the same values.
    QPaintDevice *device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    QImage *store = device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
    const QTransform toDevice = painter.deviceTransform();
    // Only where view pixels fall on whole device pixels.
    const auto whole = [](qreal v) { return v == std::floor(v); };
    const bool inPlace = store && toDevice.type() <= QTransform::TxScale && whole(toDevice.m11()) && whole(toDevice.m22())
        && whole(toDevice.dx()) && whole(toDevice.dy());
    for (auto &[part, from] : m_screenTints) {
        const QRegion now = part & hidden;
        if (now.isEmpty())
            continue;
        part -= now;
        bool done = inPlace;
        for (const QRect &r : now) {
            if (!done)
                break;
            done = StillItems::retint(*store, toDevice.mapRect(QRectF(r)).toRect(), from, to);
        }
        if (done)
            continue;
        // Elsewhere through the painter: a multiply where it darkens, a colour dodge where it
        // brightens (d / (1 − s) with s = 1 − from / to), each the identity on the other channels.
        const auto scaled = [](int f, int t) { return std::clamp(int(std::lround(255.0 * t / std::max(f, 1))), 0, 255); };
        const auto dodged = [](int f, int t) {
            return t > f ? std::clamp(int(std::lround(255.0 * (1.0 - double(f) / t))), 0, 255) : 0;
        };
        const QColor multiply(scaled(from.red(), to.red()), scaled(from.green(), to.green()), scaled(from.blue(), to.blue()));
        const QColor dodge(dodged(from.red(), to.red()), dodged(from.green(), to.green()), dodged(from.blue(), to.blue()));
        painter.setClipRegion(now);
        const QRect bounds = now.boundingRect();
        if (multiply != QColor(255, 255, 255)) {
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            painter.fillRect(bounds, multiply);
        }
        if (dodge != QColor(0, 0, 0)) {
            painter.setCompositionMode(QPainter::CompositionMode_ColorDodge);
            painter.fillRect(bounds, dodge);
        }
    }
    std::erase_if(m_screenTints, [](const auto &entry) { return entry.first.isEmpty(); });
}

void BoardView::paintStill(QPainter &painter, QRegion exposed, qreal dpr)
{
    const QTransform base = painter.worldTransform();
    paintBackdrop(painter, base);
    if (m_transform.scale <= 0)
        return;
    takeSceneChanges();
    const LayerPictureEffect::OnePaint onePaint;
    const auto fill = [this](const std::vector<StillItems::Opened> &parts) {
        for (const StillItems::Opened &part : parts)
            part.painter->setRenderHints(renderHints());
        fillStill(parts);
    };
    const int fillsBefore = m_still.fills();
    m_still.prepare(exposed, viewport()->rect(), dpr, fill);
    // A ticking card drawn in another shape cast other shadows than the picture holds around its
    // own drawing: its whole reach is drawn again, now where it shows and later elsewhere.
    if (const QRegion stale = changedShadows(); !stale.isEmpty()) {
        m_still.prepare(exposed, viewport()->rect(), dpr, fill);
        viewport()->update(stale - exposed);
    }
    m_still.draw(painter, exposed, base);
    // Counted from the last fill, not the last paint: a pane fading in over the window repaints for
    // a second or more and would put the letting go off until it ends.
    if (m_still.fills() != fillsBefore && m_still.filledSinceLetGo())
        m_stillRest.start();
    // Told after the fill: an item's own change (a ticking card's second) leaves it covering the
    // window as before, and only what the items no longer hide is brought up to date behind them.
    m_backdrop->setCovered(m_still.opaque());
    if (m_thread && !m_thread->scene()) {
        painter.save();
        painter.setWorldTransform(base);
        m_thread->paint(&painter);
        painter.restore();
    }
}

void BoardView::takeSceneChanges()
{
    // Qt hands its items' changes over in two queued calls of its own, which may come after this
    // paint: the picture would be filled, then emptied and filled again where they lie. Worse,
    // changes made while the whole scene was due to be repainted keep their marks unreported
    // until some item changes again, however much later. Both calls run now, when they exist.
    static const bool available = [] {
        const QMetaObject &scene = QGraphicsScene::staticMetaObject;
        return scene.indexOfMethod("_q_processDirtyItems()") >= 0 && scene.indexOfMethod("_q_emitUpdated()") >= 0;
    }();
    if (!available)
        return;
    QMetaObject::invokeMethod(m_scene, "_q_processDirtyItems", Qt::DirectConnection);
    QMetaObject::invokeMethod(m_scene, "_q_emitUpdated", Qt::DirectConnection);
}

void BoardView::reachesChanged(const QList<QRectF> &areas)
{
    // Once the scene's changes are listened to, Qt reports where an item was by its own bounding
    // rectangle alone: what its children and shadow drew beyond it (a record's tag below its
    // frame) would stay on screen as the item shrinks, moves or goes. So each top-level item's
    // whole reach is kept from one report to the next, and where one was that is no longer, is
    // reported too. An item that changed reported some of where it could draw before (its own
    // old bounds, a child's): one whose reach meets none of the areas kept it.
    std::map<const QGraphicsItem *, QRectF> next;
    for (const QGraphicsItem *item : m_scene->items()) {
        if (item->parentItem())
            continue;
        const auto kept = m_reaches.find(item);
        const bool touched = kept == m_reaches.end() || std::any_of(areas.begin(), areas.end(), [&](const QRectF &area) {
            return area.intersects(kept->second.adjusted(-1, -1, 1, 1));
        });
        next.emplace(item, touched ? reachOf(*item) : kept->second);
    }
    const auto left = [this](const QRectF &area) {
        if (area.isEmpty())
            return;
        itemsChangedIn(area);
        viewport()->update(viewportTransform().mapRect(area).toAlignedRect().adjusted(-2, -2, 2, 2));
    };
    for (const auto &[item, was] : m_reaches) {
        const auto now = next.find(item);
        if (now == next.end() || now->second != was)
            left(was);
    }
    m_reaches = std::move(next);
}

void BoardView::paintItemsInto(const std::vector<Target> &targets)
{
    const QTransform toView = viewportTransform();
    for (const Target &target : targets) {
        target.painter->save();
        target.painter->setClipRegion(target.area, Qt::IntersectClip);
        target.painter->setWorldTransform(toView, true);
    }
    for (QGraphicsItem *item : m_scene->items(Qt::AscendingOrder)) {
        if (item->parentItem())
            continue;
        const QRect reach = toView.mapRect(reachOf(*item)).toAlignedRect().adjusted(-1, -1, 1, 1);
        bool drawn = false;
        for (const Target &target : targets) {
            if ((target.drawnAt && !target.drawnAt(item->zValue())) || !target.area.intersects(reach))
                continue;
            QStyleOptionGraphicsItem option;
            QGraphicsView::drawItems(target.painter, 1, &item, &option);
            drawn = true;
        }
        // Its picture served every target: the paint need not hold it while the others draw.
        if (drawn)
            LayerPictureEffect::OnePaint::letGoHeld();
    }
    for (const Target &target : targets)
        target.painter->restore();
}

} // namespace plinket
