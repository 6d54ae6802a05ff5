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
constexpr int vanishMilliseconds = 300;
constexpr int timelineMilliseconds = 300 * 1000;

// An item that draws nothing and maps its children's coordinates to the view's pixels: the view
// places it at the viewport's top-left corner and scales it by the inverse of the canvas scale.
class ViewSpaceLayer final : public QGraphicsItem {
public:
    ViewSpaceLayer()
    {
        setFlag(ItemHasNoContents);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override { }
};

// Below every item layer (whose z values are their ranks, from 0).
constexpr qreal viewSpaceZ = -1;

int cardFrameRateIn(BoardMode mode)
{
    return mode == BoardMode::desktop ? BoardView::desktopCardFrameRate : 0;
}

} // namespace

BoardView::BoardView(std::unique_ptr<BoardBackdrop> backdrop, QWidget *parent)
    : QGraphicsView(parent)
    , m_backdrop(backdrop ? std::move(backdrop) : std::make_unique<WindowBackdrop>())
    , m_scene(new QGraphicsScene(this))
{
    setScene(m_scene);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setCacheMode(QGraphicsView::CacheNone);
    setRenderHints(QPainter::SmoothPixmapTransform);
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    // Items are drawn through drawItems(), so that those the held item's underlay holds are skipped.
    setOptimizationFlag(QGraphicsView::IndirectPainting);
    m_viewSpace = new ViewSpaceLayer;
    m_viewSpace->setZValue(viewSpaceZ);
    m_scene->addItem(m_viewSpace);
    // Only the part of the backdrop that changed is painted again, with the items over it.
    connect(m_backdrop.get(), &BoardBackdrop::changed, this, [this](const QRectF &area) {
        m_underlay.invalidateBackdrop(area.toAlignedRect());
        QRegion dirty = area.isNull() ? QRegion(viewport()->rect()) : QRegion(area.toAlignedRect());
        // On the desktop, what the items wholly hide shows them alone whatever the window does:
        // those pixels on screen stay right, and a breathing curtain repaints only what shows.
        if (m_mode == BoardMode::desktop) {
            dirty -= m_still.opaque();
        } else if (m_transform.scale > 0) {
            // So in the editor, from the items' pictures as last drawn. An item that moved since
            // has its old and new places repainted too.
            dirty -= hiddenByItems(dirty.boundingRect());
        }
        viewport()->update(dirty);
    });
    connect(m_backdrop.get(), &BoardBackdrop::buttonsChanged, this, &BoardView::placeCurtainButtons);
    m_backdrop->attach(viewport());
    m_timeline.setInterval(timelineMilliseconds);
    m_still.setGivesBack(true);
    m_stillRest.setSingleShot(true);
    m_stillRest.setInterval(stillRestMilliseconds);
    connect(&m_stillRest, &QTimer::timeout, this, [this] {
        // A ticking card draws its area again each minute: given back, it would be taken again.
        m_still.letGoHidden(m_cards.areas());
    });
    connect(&m_timeline, &QTimer::timeout, this, &BoardView::rebuild);
    // Once per turn however many builds it holds, after the scene has placed them.
    m_hoverReplay.setSingleShot(true);
    m_hoverReplay.setInterval(0);
    connect(&m_hoverReplay, &QTimer::timeout, this, &BoardView::replayPointer);
    applyTransform();
}

BoardView::~BoardView()
{
    // The items go while the view and everything they were handed still exist.
    m_timeline.stop();
    setScene(nullptr);
    m_layers.clear();
    m_buttons.clear();
    // On the desktop the thread is in no scene.
    delete std::exchange(m_thread, nullptr);
    m_viewSpace = nullptr;
    delete m_scene;
}

bool BoardView::showsThread(std::optional<Date> tiedAt, Date at)
{
    return tiedAt && at.seconds - tiedAt->seconds < threadShownFor;
}

QColor BoardView::roomTint(double lamp)
{
    return DS::mixPerceptual(DS::Room::daylight, DS::Room::lamplight, lamp);
}

void BoardView::setInputs(const Board &board, const BoardPresence &presence, BoardMode mode,
                          const BoardDecoration &decoration, const BoardCallbacks &callbacks, const QString &coupleId)
{
    takeInputs(board, presence, mode, decoration, callbacks, coupleId);
    build();
    placeCurtainButtons();
}

void BoardView::setEnvironment(const BoardEnvironment &environment)
{
    takeEnvironment(environment);
    build();
}

void BoardView::setInputs(const BoardViewInputs &inputs)
{
    takeEnvironment(inputs.environment);
    takeInputs(inputs.board, inputs.presence, inputs.mode, inputs.decoration, inputs.callbacks, inputs.coupleId);
    build();
    placeCurtainButtons();
}

void BoardView::takeInputs(const Board &board, const BoardPresence &presence, BoardMode mode,
                           const BoardDecoration &decoration, const BoardCallbacks &callbacks, const QString &coupleId)
{
    const bool modeChanged = mode != m_mode;
    m_board = board;
    m_presence = presence;
    m_mode = mode;
    m_decoration = decoration;
    m_callbacks = callbacks;
    m_coupleId = coupleId;
    m_environment.cardFrameRate = cardFrameRateIn(mode);
    if (modeChanged)
        applyTransform();
    m_backdrop->setInputs({board.background, presence, mode == BoardMode::editor});
    m_timeline.start(); // the item timeline counts from every build
}

void BoardView::takeEnvironment(const BoardEnvironment &environment)
{
    m_environment = environment;
    m_environment.cardFrameRate = cardFrameRateIn(m_mode);
    m_backdrop->setEnvironment(environment);
    for (auto &[id, layer] : m_layers)
        layer->setEnvironment(m_environment);
}

void BoardView::rebuild()
{
    build();
}

void BoardView::applyTransform()
{
    const bool desktop = m_mode == BoardMode::desktop;
    m_backdrop->setSize(QSizeF(viewport()->size()));
    if (desktop && !m_sceneChanges) {
        // Listening makes the scene report every item's update with its area (it then updates the
        // view through that report too).
        m_sceneChanges = connect(m_scene, &QGraphicsScene::changed, this, [this](const QList<QRectF> &areas) {
            for (const QRectF &area : areas)
                itemsChangedIn(area);
            if (!areas.isEmpty())
                reachesChanged(areas);
        });
    } else if (!desktop && m_sceneChanges) {
        disconnect(m_sceneChanges);
        m_sceneChanges = {};
        m_still.drop();
        m_stillRest.stop();
        m_reaches.clear();
    }
    m_still.invalidate();
    m_backdrop->setCovered(m_still.opaque());
    m_cards.clear();
    setInteractive(!desktop);
    viewport()->setAttribute(Qt::WA_TransparentForMouseEvents, desktop);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, desktop);
    setAttribute(Qt::WA_TransparentForMouseEvents, desktop);
    m_transform = plinket::transform(m_mode, QRectF(QPointF(0, 0), QSizeF(viewport()->size())));
    const double s = m_transform.scale;
    if (m_thread)
        m_thread->setCanvasTransform(m_transform);
    if (s <= 0) {
        // Nothing has any size: no item is shown at all.
        m_scene->setSceneRect(0, 0, 1, 1);
        setTransform(QTransform());
        for (QGraphicsItem *item : m_scene->items())
            if (!item->parentItem())
                item->setVisible(false);
        return;
    }
    for (QGraphicsItem *item : m_scene->items())
        if (!item->parentItem())
            item->setVisible(true);
    // The scene rectangle starts where the viewport's top-left corner falls on the canvas, so a
    // canvas point p lands at p × scale + offset.
    const QSizeF size(viewport()->width() / s, viewport()->height() / s);
    m_scene->setSceneRect(QRectF(QPointF(-m_transform.offset.x() / s, -m_transform.offset.y() / s), size));
    setTransform(QTransform::fromScale(s, s));
    setSceneRect(m_scene->sceneRect());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    m_environment.scale = s;
    m_underlay.invalidateBackdrop();
}

void BoardView::resizeEvent(QResizeEvent *event)
{
    m_storeFresh = true;
    QGraphicsView::resizeEvent(event);
    applyTransform();
    build();
    placeCurtainButtons();
}

void BoardView::build()
{
    const bool firstBuild = m_builds == 0;
    ++m_builds;
    const Date now = m_environment.viewClock().now();
    const QColor was = QColor::fromRgba(m_tint.rgba());
    m_tint = roomTint(RoomLight::lamp(m_presence, now, m_environment.timeZone));
    // While the lamp level moves (dusk, dawn) each step of the timeline brings a new tint. Every
    // colour the desktop keeps of its items is an item's colour times the tint, or black: the
    // pictures and the screen take the new one in place instead of drawing every item again. The
    // wax and the arrival mark are drawn over the tint: then the items are drawn again.
    // Each step in place rounds once more: a large change (a place shared or given up), or many
    // steps in a row, draw the items again.
    const QColor to = QColor::fromRgba(m_tint.rgba());
    const bool step = std::abs(to.red() - was.red()) <= tintStepInPlace && std::abs(to.green() - was.green()) <= tintStepInPlace
        && std::abs(to.blue() - was.blue()) <= tintStepInPlace;
    const bool tintInPlace = !firstBuild && m_mode == BoardMode::desktop && to != was && step
        && m_tintsInPlace < tintsInPlaceInARow && m_decoration.staged.isEmpty() && m_decoration.arriving.isEmpty()
        && retintInPlace(was, to);
    if (to != was)
        m_tintsInPlace = tintInPlace ? m_tintsInPlace + 1 : 0;
    const std::vector<BoardItem> byZ = m_board.itemsByZ();

    // Hosted ink, grouped once by host in drawing order; location items draw nothing.
    std::map<QUuid, std::vector<BoardItem>> inkByHost;
    std::vector<const BoardItem *> drawn;
    for (const BoardItem &item : byZ) {
        if (auto host = item.drawnOn())
            inkByHost[*host].push_back(item);
        else if (item.kind() != ItemKind::location)
            drawn.push_back(&item);
    }

    ItemBody::Context context{m_presence, m_decoration, m_callbacks, m_mode == BoardMode::editor, m_environment};
    std::map<QUuid, ItemLayer *> next;
    int rank = 0;
    for (const BoardItem *item : drawn) {
        ItemLayer::Inputs in;
        in.item = *item;
        if (auto ink = inkByHost.find(item->id); ink != inkByHost.end())
            in.ink = ink->second;
        in.transform = m_transform;
        in.mode = m_mode;
        in.decoration = m_decoration;
        in.callbacks = m_callbacks;
        in.light = m_tint;
        ItemLayer *layer = nullptr;
        if (auto found = m_layers.find(item->id); found != m_layers.end()) {
            layer = found->second;
            m_layers.erase(found);
            if (layer->inputs().item.kind() == item->kind()) {
                ItemBody::update(layer->content(), *item, context);
                layer->setInputs(in, tintInPlace);
            } else {
                delete layer;
                layer = nullptr;
            }
        }
        if (!layer) {
            layer = new ItemLayer(in, ItemBody::make(*item, context));
            layer->setEnvironment(m_environment);
            layer->setPartRepaint([this, id = item->id](const QRectF &area) { partRepainted(id, area); });
            m_scene->addItem(layer);
        }
        // Qt stacks equal z values by insertion: the rank in drawing order decides instead.
        layer->setZValue(rank++);
        layer->setOpacity(m_decoration.hidden.contains(item->id) ? 0 : 1);
        layer->setVisible(m_transform.scale > 0);
        next.emplace(item->id, layer);
    }
    for (auto &[id, layer] : m_layers) {
        if (m_decoration.falling.contains(id))
            delete layer;
        else
            vanish(layer);
    }
    m_layers = std::move(next);

    placeThread(rank + 1);
    m_underlay.invalidate();
    if (m_mode == BoardMode::editor)
        m_hoverReplay.start();
}

void BoardView::replayPointer()
{
    // Items came, went or moved under a pointer at rest (a photo placed over the item it points
    // at): Qt tells the items of it only at the pointer's next move, and until then the one
    // covered now keeps its hover and its marks. A move where the pointer stands tells them now.
    if (QGuiApplication::mouseButtons() != Qt::NoButton || !viewport()->underMouse() || !isVisible())
        return;
    const QPoint global = QCursor::pos(screen());
    const QPoint at = viewport()->mapFromGlobal(global);
    if (!viewport()->rect().contains(at))
        return;
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(viewport()->mapTo(window(), at)), QPointF(global),
                     Qt::NoButton, Qt::NoButton, QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(viewport(), &move);
}

void BoardView::placeThread(qreal z)
{
    const Date now = m_environment.viewClock().now();
    if (m_thread
        && (!showsThread(m_board.threadTiedAt, now) || m_thread->tiedAt() != *m_board.threadTiedAt
            || &m_thread->clock() != &m_environment.viewClock())) {
        // Out of the scene nothing else repaints where it was.
        if (!m_thread->scene())
            viewport()->update(m_thread->boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1));
        delete std::exchange(m_thread, nullptr);
    }
    if (!showsThread(m_board.threadTiedAt, now))
        return;
    if (!m_thread) {
        m_thread = new RedThreadItem(*m_board.threadTiedAt, m_environment.viewClock());
        // On the desktop only the thread's own area is painted again, over the items' picture.
        connect(m_thread, &RedThreadItem::repaintNeeded, this, [this](const QRectF &area) {
            if (m_thread && !m_thread->scene())
                viewport()->update(area.toAlignedRect().adjusted(-1, -1, 1, 1));
        });
    }
    // In the editor it is one more item above the rest; on the desktop a change of it must not
    // make the items' picture stale, so it stays out of the scene.
    const bool inScene = m_mode != BoardMode::desktop;
    if (inScene && !m_thread->scene())
        m_scene->addItem(m_thread);
    else if (!inScene && m_thread->scene())
        m_scene->removeItem(m_thread);
    m_thread->setCanvasTransform(m_transform);
    m_thread->setZValue(z);
}

void BoardView::vanish(ItemLayer *layer)
{
    // Fades and shrinks in place, out of every lookup, then goes.
    layer->setEnabled(false);
    layer->setAcceptedMouseButtons(Qt::NoButton);
    layer->setAcceptHoverEvents(false);
    ++m_vanishing;
    auto *animation = new QVariantAnimation(layer);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(vanishMilliseconds);
    animation->setEasingCurve(QEasingCurve::InCubic);
    const qreal opacity = layer->opacity();
    const qreal scale = layer->scale();
    connect(animation, &QVariantAnimation::valueChanged, layer, [layer, opacity, scale](const QVariant &v) {
        const qreal t = v.toReal();
        layer->setOpacity(opacity * t);
        layer->setScale(scale * (0.6 + 0.4 * t));
    });
    connect(animation, &QVariantAnimation::finished, this, [this, layer] {
        --m_vanishing;
        layer->deleteLater();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void BoardView::placeCurtainButtons()
{
    if (!m_viewSpace)
        return;
    const double s = m_transform.scale;
    // The desktop takes no input at all, so it has no buttons either.
    std::vector<BackdropButton> wanted;
    if (m_mode == BoardMode::editor && s > 0)
        wanted = m_backdrop->buttons();
    if (s > 0) {
        m_viewSpace->setPos(m_scene->sceneRect().topLeft());
        setScaleOf(*m_viewSpace, 1 / s);
    }

    std::vector<std::pair<BackdropButton, CurtainButton *>> next;
    for (const BackdropButton &spot : wanted) {
        const bool connects = spot.action == BackdropButton::Action::connect;
        CurtainButton *button = nullptr;
        // A button that only moved stays, hover and all.
        auto same = std::find_if(m_buttons.begin(), m_buttons.end(), [&](const auto &held) {
            return held.second && held.first.action == spot.action && held.first.person == spot.person
                   && held.first.label == spot.label && held.first.unit == spot.unit;
        });
        if (same != m_buttons.end()) {
            button = std::exchange(same->second, nullptr);
        } else {
            button = new CurtainButton(connects ? CurtainButton::Kind::accent : CurtainButton::Kind::regular, spot.label,
                                       spot.unit,
                                       [this, connects] {
                                           if (connects)
                                               m_callbacks.onLocationConnect();
                                           else
                                               m_callbacks.onLocationOpenPrivacy();
                                       },
                                       m_viewSpace);
        }
        button->setPos(spot.rect.topLeft());
        next.emplace_back(spot, button);
    }
    // A button may go in its own click (the callback rebuilds the board): it leaves at once and
    // is deleted once its event is over.
    for (auto &[spot, button] : m_buttons)
        if (button) {
            button->hide();
            button->deleteLater();
        }
    m_buttons = std::move(next);
}

QList<CurtainButton *> BoardView::curtainButtons() const
{
    QList<CurtainButton *> out;
    for (const auto &[spot, button] : m_buttons)
        out << button;
    return out;
}

ItemLayer *BoardView::layer(const QUuid &id) const
{
    auto found = m_layers.find(id);
    return found == m_layers.end() ? nullptr : found->second;
}

QList<QUuid> BoardView::drawOrder() const
{
    QList<std::pair<qreal, QUuid>> ranked;
    for (const auto &[id, layer] : m_layers)
        ranked.append({layer->zValue(), id});
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QUuid> out;
    for (const auto &[z, id] : ranked)
        out << id;
    return out;
}

void BoardView::mousePressEvent(QMouseEvent *event)
{
    if (m_mode == BoardMode::desktop)
        return;
    QGraphicsView::mousePressEvent(event);
    // A press is on the empty board unless something took it or it fell on an item's own hit
    // area (which takes only the left button): what an item draws past that area (its shadow,
    // its arrival's hold, a glass button's shadow) takes nothing and is board.
    if (event->isAccepted())
        return;
    for (QGraphicsItem *item : items(event->position().toPoint()))
        if (!item->parentItem() && item->isEnabled() && dynamic_cast<ItemLayer *>(item))
            return;
    m_callbacks.onSelect(std::nullopt);
}

} // namespace plinket
