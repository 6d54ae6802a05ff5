// The board view's paint: the window, the items' pictures and the curtain in their stacking
// order, on screen and into the desktop's still pictures, graded while a note is open.

#include "widgets/board/BoardView.h"

#include "design/DesignColor.h"
#include "design/DesignTokens.h"
#include "widgets/background/RoomLight.h"
#include "widgets/background/WindowBackdrop.h"
#include "widgets/support/BoardBackdrop.h"
#include "widgets/board/ItemBody.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/board/ItemReach.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/support/PaperEffectItems.h"
#include "widgets/background/WindowCurtainWords.h"
#include "widgets/thread/RedThreadItem.h"
#include "widgets/support/ItemGeometry.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace plinket {

namespace {

// A scene without an index hands its items over in an order of its own (as they were added, and by
// their addresses once one has gone), whatever order is asked for: a paint of the whole view would
// stack an item raised since, or a curtain button made after the items, by that order. The
// scene's top-level items by z, ties in the scene's order.
std::vector<QGraphicsItem *> topLevelsByStacking(const QGraphicsScene &scene)
{
    std::vector<QGraphicsItem *> tops;
    for (QGraphicsItem *item : scene.items())
        if (!item->parentItem())
            tops.push_back(item);
    std::stable_sort(tops.begin(), tops.end(), [](const QGraphicsItem *a, const QGraphicsItem *b) {
        return a->zValue() < b->zValue();
    });
    return tops;
}

// The indices of a paint's items in the stacking order of their top-level items: the scene draws
// each top-level item, with all it holds, where it first meets one of its items.
std::vector<int> byTopLevelStacking(int count, QGraphicsItem *const items[])
{
    std::vector<int> order(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [items](int a, int b) {
        return items[a]->topLevelItem()->zValue() < items[b]->topLevelItem()->zValue();
    });
    return order;
}
} // namespace

bool BoardView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ScreenChangeInternal:
        m_storeFresh = true;
        break;
    default:
        break;
    }
    return QGraphicsView::viewportEvent(event);
}

void BoardView::paintEvent(QPaintEvent *event)
{
    // The scene's pending changes first: what the desktop keeps over a card may have gone stale.
    if (m_mode == BoardMode::desktop && m_transform.scale > 0)
        takeSceneChanges();
    const std::vector<CardSurroundings::Part> parts = m_cards.takeParts();
    std::vector<std::pair<QRect, QImage>> pictures;
    QRegion fast;
    if (!parts.empty() && cardPartsPaintAlone()) {
        const LayerPictureEffect::OnePaint onePaint;
        fast = m_cards.paintedAlone(parts, event->region(), m_mode == BoardMode::desktop,
                                    [&](const CardSurroundings::Part &part) {
                                        QImage picture = cardPart(part.id, part.area);
                                        if (picture.isNull())
                                            return false;
                                        pictures.emplace_back(part.area, std::move(picture));
                                        return true;
                                    });
    }
    // The editor's view paints what Qt asked for in one go, or only cards' parts.
    if (m_mode != BoardMode::desktop && fast != event->region())
        fast = QRegion();
    if (fast != event->region())
        paintAll(event, event->region() - fast);
    if (fast.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto &[area, picture] : pictures)
        painter.drawImage(area.topLeft(), picture);
}

void BoardView::paintAll(QPaintEvent *event, const QRegion &exposed)
{
    m_exposed = exposed;
    if (m_mode == BoardMode::desktop) {
        // What the items' picture gave back is still right on screen, and stays as it is: the
        // viewport paints opaque, so nothing erases it first. A paint of the whole view after the
        // view was shown, resized or moved may come to a new backing store, which holds none of it.
        const bool whole = (QRegion(viewport()->rect()) - m_exposed).isEmpty();
        if (whole && m_storeFresh) {
            m_still.forgetGivenBack();
            m_screenTints.clear();
        } else {
            if (const QRegion hidden = m_exposed & m_still.givenBack(); !hidden.isEmpty() && !m_screenTints.empty())
                paintScreenTints(hidden);
            m_exposed -= m_still.givenBack();
        }
        if (whole)
            m_storeFresh = false;
        if (m_exposed.isEmpty())
            return;
        QPainter painter(viewport());
        painter.setClipRegion(m_exposed);
        const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
        for (const QRect &r : m_exposed)
            painter.fillRect(r, background);
        painter.setRenderHints(renderHints());
        paintStill(painter, m_exposed, viewport()->devicePixelRatio());
        // What was drawn again holds the new tint: it owes the screen nothing.
        for (auto &[part, tint] : m_screenTints)
            part &= m_still.givenBack();
        std::erase_if(m_screenTints, [](const auto &entry) { return entry.first.isEmpty(); });
        return;
    }
    prepareUnderlay(viewport()->devicePixelRatio());
    QGraphicsView::paintEvent(event);
    if (m_saturation != 1) {
        // Graded where it was drawn, after the view's own paint (which keeps the scene's account of
        // where each item was drawn): a graphics effect on the view would draw all of it again for
        // each area it repaints.
        QPainter painter(viewport());
        gradeDrawn(painter, event->region());
    }
}

void BoardView::setSaturation(qreal saturation)
{
    if (saturation == m_saturation)
        return;
    m_saturation = saturation;
    viewport()->update();
}

void BoardView::gradeDrawn(QPainter &painter, const QRegion &area) const
{
    const DevelopEffect::Grade grade{m_saturation, 1, 0};
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *target = engine ? engine->paintDevice() : nullptr;
    if (!target || target->devType() != QInternal::Image)
        return;
    auto &image = *static_cast<QImage *>(target);
    const QTransform toDevice = painter.deviceTransform();
    QRegion pixels;
    for (const QRect &r : area)
        pixels += toDevice.mapRect(QRectF(r)).toAlignedRect() & image.rect();
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    if (!premultiplied && image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) {
        // Another layout: graded through a copy of each part.
        QPainter onImage(&image);
        onImage.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : pixels) {
            const QImage part = DevelopEffect::graded(image.copy(r), grade);
            onImage.drawImage(r.topLeft(), part);
        }
        return;
    }
    for (const QRect &r : pixels)
        for (int y = r.top(); y <= r.bottom(); ++y)
            DevelopEffect::gradeRow(reinterpret_cast<QRgb *>(image.scanLine(y)) + r.left(), r.width(), grade,
                                    premultiplied);
}

void BoardView::prepareUnderlay(qreal dpr)
{
    // The topmost held layer; while a layer vanishes the board changes every frame anyway.
    ItemLayer *held = nullptr;
    if (m_transform.scale > 0 && m_vanishing == 0)
        for (const auto &[id, layer] : m_layers)
            if (layer->isHeld() && (!held || layer->zValue() > held->zValue()))
                held = layer;
    std::vector<QGraphicsItem *> below;
    if (held) {
        below.push_back(m_viewSpace);
        for (const auto &[id, layer] : m_layers)
            if (layer->zValue() < held->zValue())
                below.push_back(layer);
        std::sort(below.begin(), below.end(), [](auto *a, auto *b) { return a->zValue() < b->zValue(); });
    }
    const auto backdrop = [this](QPainter &p) {
        p.setRenderHints(renderHints());
        paintBackdrop(p, QTransform());
    };
    const auto layers = [this](QPainter &p, const std::vector<QGraphicsItem *> &items) {
        p.setRenderHints(renderHints());
        p.setWorldTransform(viewportTransform());
        std::vector<QGraphicsItem *> list(items);
        std::vector<QStyleOptionGraphicsItem> options(list.size());
        QGraphicsView::drawItems(&p, int(list.size()), list.data(), options.data());
    };
    m_underlay.prepare(held, below, m_exposed, viewport()->size(), dpr, viewportTransform(), backdrop, layers);
}

void BoardView::paintBackdrop(QPainter &painter, const QTransform &base)
{
    painter.save();
    painter.setWorldTransform(base);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_transform.scale > 0 || m_mode == BoardMode::desktop)
        m_backdrop->paint(painter, QSizeF(viewport()->size()));
    painter.restore();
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
    if (const QRegion stale = m_cards.changedShadows(); !stale.isEmpty()) {
        for (const QRect &reach : stale)
            m_still.invalidate(reach);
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


QRegion BoardView::hiddenByItems(const QRect &area) const
{
    // The edges of a turned or filtered picture blend with what lies beneath: kept out.
    constexpr qreal blended = 2;
    const QTransform toView = viewportTransform();
    QRegion hidden;
    for (const auto &[id, layer] : m_layers) {
        if (!layer->isVisible())
            continue;
        const QPolygonF onView = toView.map(layer->hidesOnScene());
        if (onView.size() < 4 || !onView.boundingRect().intersects(QRectF(area)))
            continue;
        // One upright rectangle inside it (between its middle two corners each way), so that what
        // is left to repaint stays a few rectangles: a region that follows a turned edge row by
        // row costs more to paint and to put on screen than the pixels it spares.
        std::array<qreal, 4> xs{}, ys{};
        for (int i = 0; i < 4; ++i) {
            xs[size_t(i)] = onView[i].x();
            ys[size_t(i)] = onView[i].y();
        }
        std::sort(xs.begin(), xs.end());
        std::sort(ys.begin(), ys.end());
        const QRectF inside = QRectF(QPointF(xs[1], ys[1]), QPointF(xs[2], ys[2])).adjusted(blended, blended, -blended, -blended);
        if (inside.isEmpty())
            continue;
        const auto in = [&onView](QPointF p) { return onView.containsPoint(p, Qt::OddEvenFill); };
        if (!in(inside.topLeft()) || !in(inside.topRight()) || !in(inside.bottomLeft()) || !in(inside.bottomRight()))
            continue;
        // Whole pixels only.
        const QRect pixels(QPoint(int(std::ceil(inside.left())), int(std::ceil(inside.top()))),
                           QPoint(int(std::floor(inside.right())) - 1, int(std::floor(inside.bottom())) - 1));
        if (pixels.isValid())
            hidden += pixels;
    }
    return hidden & area;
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
    for (QGraphicsItem *item : topLevelsByStacking(*m_scene)) {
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

int BoardView::paintItemsOver(QPainter &painter, const QRegion &viewArea, bool besideUnderlay,
                              const std::function<bool(qreal z)> &drawnAt)
{
    painter.setWorldTransform(viewportTransform(), true);
    const QTransform toView = viewportTransform();
    // Each top-level item with all it draws, its shadows too: one whose shadow alone reaches into
    // the area is drawn there as well. Two small changes far apart (a clock card's minute on
    // either side of the screen) draw the items under each, not every item between them.
    QList<QGraphicsItem *> items;
    for (QGraphicsItem *item : topLevelsByStacking(*m_scene)) {
        if (drawnAt && !drawnAt(item->zValue()))
            continue;
        if (viewArea.intersects(toView.mapRect(reachOf(*item)).toAlignedRect().adjusted(-1, -1, 1, 1)))
            items.push_back(item);
    }
    std::vector<QStyleOptionGraphicsItem> options(items.size());
    if (besideUnderlay)
        drawItems(&painter, int(items.size()), items.data(), options.data());
    else
        QGraphicsView::drawItems(&painter, int(items.size()), items.data(), options.data());
    return int(items.size());
}

void BoardView::drawBackground(QPainter *painter, const QRectF &)
{
    if (m_underlay.isServing())
        m_underlay.draw(*painter, m_exposed, m_paintBase);
    else
        paintBackdrop(*painter, m_paintBase);
}

void BoardView::drawItems(QPainter *painter, int count, QGraphicsItem *items[], const QStyleOptionGraphicsItem options[])
{
    // A paint of the whole view hands the items over in the scene's own order.
    std::vector<QGraphicsItem *> kept;
    std::vector<QStyleOptionGraphicsItem> keptOptions;
    kept.reserve(size_t(std::max(count, 0)));
    keptOptions.reserve(size_t(std::max(count, 0)));
    for (int i : byTopLevelStacking(count, items))
        if (!m_underlay.isServing() || !m_underlay.covers(items[i]->topLevelItem())) {
            kept.push_back(items[i]);
            keptOptions.push_back(options[i]);
        }
    QGraphicsView::drawItems(painter, int(kept.size()), kept.data(), keptOptions.data());
}

void BoardView::paintBoard(QPainter &painter)
{
    paintBoard(painter, QRegion(QRect(QPoint(0, 0), viewport()->size())));
}

QImage BoardView::clearPicture(QSize size, qreal dpr)
{
    QImage picture((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    return picture;
}

void BoardView::paintBoard(QPainter &painter, const QRegion &exposed)
{
    if (m_mode == BoardMode::desktop || m_saturation == 1) {
        paintBoardAsIs(painter, exposed);
        return;
    }
    // Graded in a picture of the area, whatever device the painter is on.
    const QRegion shown = exposed & QRect(QPoint(0, 0), viewport()->size());
    const QRect area = shown.boundingRect();
    QImage picture = clearPicture(area.size(), painter.device() ? painter.device()->devicePixelRatio() : 1.0);
    if (picture.isNull())
        return;
    {
        QPainter onPicture(&picture);
        onPicture.translate(-area.topLeft());
        paintBoardAsIs(onPicture, shown);
        gradeDrawn(onPicture, shown);
    }
    painter.save();
    painter.setClipRegion(shown, Qt::IntersectClip);
    painter.drawImage(area.topLeft(), picture);
    painter.restore();
}

void BoardView::paintBoardAsIs(QPainter &painter, const QRegion &exposed)
{
    // What paintEvent() does for this area, onto another device.
    m_exposed = exposed & QRect(QPoint(0, 0), viewport()->size());
    painter.save();
    painter.setClipRegion(m_exposed);
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHints(renderHints(), true);
    if (m_mode == BoardMode::desktop) {
        paintStill(painter, m_exposed, painter.device() ? painter.device()->devicePixelRatio() : 1.0);
        painter.restore();
        return;
    }
    prepareUnderlay(painter.device() ? painter.device()->devicePixelRatio() : 1.0);
    m_paintBase = painter.worldTransform();
    drawBackground(&painter, QRectF());
    m_paintBase = QTransform();
    if (m_transform.scale > 0) {
        paintItemsOver(painter, m_exposed, true);
    }
    painter.restore();
}

} // namespace plinket
