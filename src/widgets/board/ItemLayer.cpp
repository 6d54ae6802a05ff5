/*
 * Turns an item's inputs and the gesture under way into what the scene shows. setInputs(),
 * setState() and setHovering() store their change and call refresh(), which hands it to the tapes,
 * ink, chrome, picture and marks and sets the motions going; as these move, applyTransform()
 * places the layer. Drags, clicks and trackpad increments go through withGestures(), which lets
 * EditorGestures edit a copy of the state and then calls setState(). A change of the hit area must
 * be announced with prepareGeometryChange() before the new values are stored, since boundingRect()
 * is worked out from them.
 */
#include "widgets/board/ItemLayer.h"

#include "widgets/board/ItemMenu.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/board/NoteLifeWords.h"
#include "widgets/board/ScaleGrip.h"
#include "widgets/items/DeleteMark.h"
#include "widgets/items/InkPath.h"
#include "widgets/items/InkView.h"
#include "widgets/items/ItemChrome.h"
#include "widgets/items/ItemMount.h"
#include "widgets/items/ItemTapes.h"
#include "widgets/items/KeepsPictures.h"

#include "design/DesignFonts.h"
#include "design/DesignTokens.h"
#include "widgets/support/ItemGeometry.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleHints>

#include <cmath>

namespace plinket {

namespace {

constexpr qreal markSize = 22;        // on screen
constexpr qreal markOverhang = 7.04;  // on screen: 32 % of the mark
constexpr qreal hitPad = 13.2;        // on screen
constexpr qreal inkReach = 9;         // canvas points
// Canvas points: refreshMarks() divides it by the item's scale, so the gap grows with the canvas
// zoom but not with the item.
constexpr qreal labelDrop = 32;

// A node of the layer's tree that draws nothing itself; `bounds` is what its children cover.
class Node : public QGraphicsObject {
public:
    using QGraphicsObject::QGraphicsObject;
    QRectF bounds;
    void setBounds(const QRectF &r)
    {
        if (r == bounds)
            return;
        // Qt must hear of the change while boundingRect() still gives the old rectangle, or its
        // index of the scene goes stale.
        prepareGeometryChange();
        bounds = r;
    }
    QRectF boundingRect() const override { return bounds; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

// Ink on an item shows only over the item's own pixels and its tapes.
class HostedInk final : public DrawnInk {
public:
    using DrawnInk::DrawnInk;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        painter->save();
        // SourceAtop keeps the alpha already there, so strokes land only where something was
        // painted before them. That is why refreshInk() gives the ink z 2, above the tapes at 1.
        painter->setCompositionMode(QPainter::CompositionMode_SourceAtop);
        DrawnInk::paint(painter, option, widget);
        painter->restore();
    }
};

bool castsOwnShadow(const BoardItem &item)
{
    return item.kind() == ItemKind::nowPlayingSlot;
}

void animate(AnimatedValue &value, qreal target, const DS::Animation &motion, bool animated)
{
    if (animated)
        value.animateTo(target, motion);
    else
        value.setValue(target);
}

} // namespace

ItemLayer::ItemLayer(const Inputs &inputs, QGraphicsItem *content, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_inputs(inputs)
    , m_content(content)
    , m_x(inputs.item.center.x())
    , m_y(inputs.item.center.y())
    , m_rotation(inputs.item.rotationDegrees)
    , m_scale(inputs.item.scale)
{
    // Each layer's picture is rendered once and kept in Qt's pixmap cache; its default 10 MB holds
    // only a handful of items at 2x, and a board whose pictures do not fit redraws every one of them
    // on every frame.
    constexpr int boardCacheKb = 256 * 1024;
    // The pixmap cache is shared by the whole process, so the limit is only ever raised here: to
    // 262144 KB, unless it is already higher.
    if (QPixmapCache::cacheLimit() < boardCacheKb)
        QPixmapCache::setCacheLimit(boardCacheKb);
    m_body = new Node(this);
    auto *composite = new Node;
    m_composite = composite;
    // ItemBody::make() gives null for some kinds, so the content may be missing; the code below
    // has to cope with that.
    if (m_content)
        m_content->setParentItem(m_composite);
    m_tapes = new ItemTapes(m_inputs.item, m_composite);
    m_tapes->setZValue(1);
    m_picture = new LayerPictureEffect(this);
    // The effect covers the composite with its children, so content, tapes and ink become one
    // picture. The label, the delete mark and the grip are children of the body instead and stay
    // out of it.
    m_composite->setGraphicsEffect(m_picture);
    m_picture->setSourceItem(m_composite);
    // The views under a lean picture keep their own pictures for nothing once it rests.
    connect(m_picture, &LayerPictureEffect::rested, this, [this] {
        // The cast gives null both for a missing content and for one that keeps no pictures.
        if (auto *keeper = dynamic_cast<KeepsPictures *>(m_content))
            keeper->releasePictures();
        for (DrawnInk *ink : m_inkViews)
            ink->releasePictures();
    });
    // A part drawn anew shows only there: nothing else of the item, nor of what lies around it.
    connect(m_picture, &LayerPictureEffect::partChanged, this, [this](const QRectF &shown) {
        const QRectF area = m_composite->mapRectToScene(shown);
        if (m_partRepaint)
            m_partRepaint(area);
        else if (scene())
            scene()->update(area);
    });
    m_chrome = std::make_unique<ItemChrome>(m_body, m_composite, QRectF(QPointF(0, 0), m_inputs.item.size()));

    m_label = new QGraphicsSimpleTextItem(m_body);
    m_label->setFont(DS::body(12));
    m_label->setBrush(DS::inkMuted);
    m_label->setAcceptedMouseButtons(Qt::NoButton);
    m_label->setAcceptHoverEvents(false);
    m_label->setZValue(3);
    m_label->setVisible(false);

    // The id is read from m_inputs at the click, not captured here, so it is the current one.
    m_delete = new DeleteMark([this] { m_inputs.callbacks.onDelete(m_inputs.item.id); }, m_body);
    m_delete->setZValue(4);
    m_delete->setVisible(false);
    m_grip = new ScaleGrip([this](QPointF t) { pull(t); }, [this](QPointF t) { endPull(t); }, m_body);
    m_grip->setZValue(5);
    m_grip->setVisible(false);

    m_clickTimer.setSingleShot(true);
    connect(&m_clickTimer, &QTimer::timeout, this, [this] { withGestures([](EditorGestures &g) { g.click(); }, true); });

    for (AnimatedValue *value : {&m_x, &m_y, &m_rotation, &m_scale, &m_lift, &m_fall})
        connect(value, &AnimatedValue::valueChanged, this, [this] { applyTransform(); });
    // A mark grows from 0.6 of its size at 0 to its full size at 1; half-way it stands at 0.8 with
    // opacity 0.5. Near 0 it is hidden outright, as an item that is merely transparent would still
    // take clicks.
    const auto showMark = [](QGraphicsItem *mark, qreal v) {
        mark->setVisible(v > 0.001);
        mark->setOpacity(std::clamp<qreal>(v, 0, 1));
        setScaleOf(*mark, 0.6 + 0.4 * v);
    };
    connect(&m_deleteShown, &AnimatedValue::valueChanged, this, [this, showMark](qreal v) { showMark(m_delete, v); });
    connect(&m_gripShown, &AnimatedValue::valueChanged, this, [this, showMark](qreal v) { showMark(m_grip, v); });
    connect(&m_labelShown, &AnimatedValue::valueChanged, this, [this](qreal v) {
        m_label->setVisible(v > 0.001);
        m_label->setOpacity(std::clamp<qreal>(v, 0, 1));
    });

    // Runs last, when the parts exist and the motions are connected, and without animation, so a
    // new layer appears in its place rather than gliding there.
    refresh(false);
}

ItemLayer::~ItemLayer() = default;

void ItemLayer::setInputs(const Inputs &inputs, bool tintInPlace)
{
    // The hit area depends on the size and the magnification: Qt must hear of it beforehand.
    const qreal s = std::max(inputs.transform.scale * m_state.resizing.value_or(inputs.item.scale), 0.01);
    // magnification() still answers for the old inputs here, while s is what it will answer for
    // the new ones. A doodle is compared as a whole because its hit shape follows the strokes,
    // which can change while size and scale stay the same.
    if (s != magnification() || inputs.item.size() != m_inputs.item.size()
        || inputs.item.kind() != m_inputs.item.kind() || (inputs.item.payload.doodle() && !(inputs.item == m_inputs.item)))
        prepareGeometryChange();
    m_inputs = inputs;
    refresh(true, tintInPlace);
}

void ItemLayer::setState(const GestureState &next, bool animated)
{
    const qreal s = std::max(m_inputs.transform.scale * next.resizing.value_or(m_inputs.item.scale), 0.01);
    if (s != magnification())
        prepareGeometryChange();
    m_state = next;
    refresh(animated);
}

void ItemLayer::withGestures(const std::function<void(EditorGestures &)> &run, bool animated)
{
    GestureState next = m_state;
    // The gestures edit the copy, never m_state itself: setState() has to compare the
    // magnification before and after, and could not once the old state was overwritten.
    EditorGestures gestures(next, m_inputs.item, m_inputs.transform, m_inputs.callbacks);
    run(gestures);
    setState(next, animated);
}

void ItemLayer::setEnvironment(const BoardEnvironment &environment)
{
    // Nothing is refreshed: the clock is next read when the label appears, and words already
    // showing stay as they are.
    m_environment = environment;
}

QRectF ItemLayer::frame() const
{
    const QSizeF size = m_inputs.item.size();
    return QRectF(QPointF(-size.width() / 2, -size.height() / 2), size);
}

QRectF ItemLayer::pictured() const
{
    const QRectF source = m_composite->boundingRect();
    const LayerPictureEffect::Look &look = m_picture->look();
    // Joins the place at rest with the raised one, so both ends of a lift are covered. With a lift
    // of 5 and a rise of 0 the area reaches 5 units further up; up is negative y.
    return mapRectFromItem(m_composite, source | source.translated(0, -(look.elevation.lift + look.rise)));
}

QPolygonF ItemLayer::hidesOnScene() const
{
    const QRectF opaque = m_picture->opaqueRect();
    // A layer part-way through its fall has an opacity below 1 and therefore hides nothing.
    if (opaque.isEmpty() || !m_picture->isEnabled() || !m_composite->isVisible() || m_composite->effectiveOpacity() < 1.0)
        return {};
    return m_composite->mapToScene(opaque);
}

bool ItemLayer::isHovering() const
{
    return m_hovering && m_inputs.mode == BoardMode::editor;
}

bool ItemLayer::isSelected() const
{
    return m_inputs.decoration.selection == m_inputs.item.id;
}

bool ItemLayer::isUnsent() const
{
    const QSet<QUuid> &staged = m_inputs.decoration.staged;
    if (staged.contains(m_inputs.item.id))
        return true;
    // Unsent ink marks its host as unsent too, even when the host itself is not staged.
    return std::any_of(m_inputs.ink.begin(), m_inputs.ink.end(), [&](const BoardItem &ink) { return staged.contains(ink.id); });
}

bool ItemLayer::isHeld() const
{
    // Held by the hand, named as carried by the decoration (the tray's ghost draws its item so),
    // or still settling from a landing.
    return m_state.held || m_inputs.decoration.dragging == m_inputs.item.id
        || (m_inputs.decoration.landing.contains(m_inputs.item.id) && !m_settled);
}

bool ItemLayer::showsDelete() const
{
    return m_inputs.mode == BoardMode::editor && (isHovering() || isSelected()) && !isHeld()
        && m_inputs.decoration.captionEditing != m_inputs.item.id;
}

bool ItemLayer::showsGrip() const
{
    if (m_inputs.mode != BoardMode::editor || !EditorGestures::canResize(m_inputs.item.kind())
        || m_inputs.decoration.captionEditing == m_inputs.item.id)
        return false;
    if (m_state.resizing)
        return true; // the grip in the hand stays, wherever the pointer is
    return (isHovering() || isSelected()) && !isHeld();
}

double ItemLayer::itemScale() const
{
    return m_state.resizing.value_or(m_inputs.item.scale);
}

qreal ItemLayer::magnification() const
{
    // The floor keeps divisions by this value finite: at a canvas scale of 0 the hit margin is
    // 13.2 / 0.01 = 1320 units.
    return std::max(m_inputs.transform.scale * itemScale(), 0.01);
}

double ItemLayer::grain() const
{
    return ItemMount::toothAmount(m_inputs.item.kind());
}

double ItemLayer::pulled(QPointF translation, double base) const
{
    const QSizeF size = m_inputs.item.size();
    const double r = std::hypot(size.width(), size.height()) * 0.5;
    // An item without a size has no diagonal to pull along, so the scale stays; written this way,
    // the test also catches NaN.
    if (!(r > 0))
        return base;
    // theta is the direction from the centre to the lower right corner on the canvas, the item's
    // turn included. The pull is projected on it, so a sideways pull changes nothing, and a pull
    // as long as half the diagonal adds 1 to the scale. For an unturned item of 60 by 80, r is 50
    // and the direction (0.6, 0.8); a pull of (30, 40) at canvas scale 1 gives d = 18 + 32 = 50,
    // so a base of 1 goes to settle() as 2.
    const double theta = m_state.turned.value_or(m_inputs.item.rotationDegrees) * M_PI / 180
        + std::atan2(size.height(), size.width());
    const double d = (std::cos(theta) * translation.x() + std::sin(theta) * translation.y())
        / std::max(m_inputs.transform.scale, 0.01);
    return ItemScale::settle(base + d / r);
}

void ItemLayer::pull(QPointF translation)
{
    // The translation is taken as the whole travel since the grip was grabbed, so the scale at the
    // first step is kept as the base for the later ones. Starting from the latest scale each time
    // would count the same travel again and again.
    const double base = m_pullBase.value_or(m_inputs.item.scale);
    m_pullBase = base;
    GestureState next = m_state;
    next.resizing = pulled(translation, base);
    setState(next, false);
}

void ItemLayer::endPull(QPointF translation)
{
    const double base = m_pullBase.value_or(m_inputs.item.scale);
    // Reported before the pulled scale is let go. If the callback hands the new scale back through
    // setInputs(), itemScale() already agrees when resizing is cleared and nothing jumps; if not,
    // the layer eases back to the item's own scale. The state is copied after the call, so changes
    // made during it are kept.
    m_inputs.callbacks.onScaleEnded(m_inputs.item.id, pulled(translation, base));
    GestureState next = m_state;
    next.resizing.reset();
    m_pullBase.reset();
    setState(next, true);
}

QSet<int> ItemLayer::lines(const QSet<InkRef> &refs, const QUuid &doodle)
{
    QSet<int> out;
    for (const InkRef &ref : refs)
        if (ref.doodle == doodle)
            out.insert(int(ref.index));
    return out;
}

QString ItemLayer::comesDownWords() const
{
    // Counts as shown from the moment the label starts to appear (target 1, not visible yet) until
    // it has faded out (target 0, still visible).
    return m_label->isVisible() || m_labelShown.target() > 0 ? m_labelWords : QString();
}

void ItemLayer::refresh(bool animated, bool tintInPlace)
{
    const BoardItem &item = m_inputs.item;
    const QRectF body(QPointF(0, 0), item.size());
    if (m_body->pos() != frame().topLeft() || m_chrome->arrival().frame() != body) {
        m_body->setPos(frame().topLeft());
        m_chrome->setFrame(body);
    }
    const bool editor = m_inputs.mode == BoardMode::editor;
    setAcceptHoverEvents(editor);
    setAcceptedMouseButtons(editor ? Qt::LeftButton | Qt::RightButton : Qt::NoButton);
    // Leaving the editor drops a click that is still waiting, so it is not reported on a board
    // that no longer takes clicks.
    if (!editor) {
        m_hovering = false;
        m_clickTimer.stop();
    }
    m_tapes->setItem(item);
    m_tapes->setFrame(body);
    refreshInk();
    {
        auto *composite = static_cast<Node *>(m_composite);
        // Comes after the tapes and the ink are brought up to date, since the union takes their
        // bounds as they are now. pictured() relies on the result to include tapes that stick out
        // past the base frame.
        QRectF bounds = body;
        for (QGraphicsItem *child : m_composite->childItems())
            bounds |= child->mapRectToParent(child->boundingRect());
        composite->setBounds(bounds);
    }

    const bool held = isHeld();
    const bool ink = item.kind() == ItemKind::doodle;
    ItemChrome::Inputs chrome;
    chrome.selected = isSelected() && !held;
    chrome.staged = isUnsent();
    chrome.hovering = isHovering() && !held;
    chrome.arriving = m_inputs.decoration.arriving.contains(item.id) && !ink;
    chrome.developing = item.kind() == ItemKind::photo;
    m_chrome->setInputs(chrome);

    LayerPictureEffect::Look look;
    look.toothSeed = ItemMount::toothSeed(item.id);
    look.toothAmount = grain();
    look.tint = m_inputs.light;
    // A doodle at rest keeps the default elevation of a fresh Look; only in the hand does it get a
    // shadow and a lift.
    if (ink) {
        if (held) {
            look.elevation.state = {DS::Elevation::heldAmbientColor, 16, QPointF(0, 9)};
            look.elevation.lift = 5;
        }
    } else if (castsOwnShadow(item)) {
        // This kind asks for the same elevation in every state; hovering or holding it shows as a
        // rise of 1 instead.
        look.elevation = DS::boardElevation(false, false, false);
        look.rise = (isHovering() || held) ? 1 : 0;
    } else {
        // Only the item's own id counts as staged here, whereas the chrome's mark above also
        // counts unsent ink.
        look.elevation = DS::boardElevation(isHovering(), m_inputs.decoration.staged.contains(item.id), held);
    }
    m_picture->setLook(look, !tintInPlace);
    // Nobody handles the desktop's items: what would make a drag or a hover quick is only memory there.
    m_picture->setLean(m_inputs.mode == BoardMode::desktop);

    // Where the hand drives a value it follows at once; otherwise it eases to the board's value.
    const QPointF centre = m_state.held.value_or(item.center);
    // Each motion looks at its own field of the gesture state: a turn under way sets the rotation
    // at once while the centre may still ease. When the hand lets go, the field is empty and the
    // value eases from where the hand left it.
    animate(m_x, centre.x(), DS::Motion::arrival, animated && !m_state.held);
    animate(m_y, centre.y(), DS::Motion::arrival, animated && !m_state.held);
    animate(m_rotation, m_state.turned.value_or(item.rotationDegrees), DS::Motion::tick, animated && !m_state.turned);
    animate(m_scale, itemScale(), DS::Motion::arrival, animated && !m_state.resizing);
    animate(m_lift, held ? 1 : 0, DS::Motion::lift, animated);
    const bool falling = m_inputs.decoration.falling.contains(item.id);
    animate(m_fall, falling ? 1 : 0, DS::Motion::noteFall, animated);
    // Called even if no motion changed its value, because the pivot of the fall depends on the
    // item's size, which may be new.
    applyTransform();
    refreshMarks(animated);
}

void ItemLayer::refreshInk()
{
    const BoardItem &host = m_inputs.item;
    std::vector<const BoardItem *> doodles;
    for (const BoardItem &ink : m_inputs.ink)
        if (ink.payload.doodle())
            doodles.push_back(&ink);
    // With the same doodles in the same order the views are kept and updated in place. One added,
    // removed or moved in the order rebuilds them all; views of equal z stack in the order they
    // are made, which keeps the doodles' z order.
    const bool sameIds = doodles.size() == m_inkViews.size()
        && std::equal(doodles.begin(), doodles.end(), m_inkViews.begin(),
                      [](const BoardItem *a, DrawnInk *b) { return b->data(0).toUuid() == a->id; });
    if (!sameIds) {
        for (DrawnInk *view : m_inkViews)
            delete view;
        m_inkViews.clear();
        for (const BoardItem *ink : doodles) {
            auto *view = new HostedInk(*ink->payload.doodle(), host.size(), false,
                                       m_inputs.decoration.arriving.contains(ink->id),
                                       lines(m_inputs.decoration.erasing, ink->id), m_composite);
            // The id is what the comparison above reads back on the next refresh.
            view->setData(0, ink->id);
            view->setZValue(2);
            m_inkViews.push_back(view);
        }
        return;
    }
    for (size_t i = 0; i < doodles.size(); ++i) {
        DrawnInk *view = m_inkViews[i];
        view->setDoodle(*doodles[i]->payload.doodle());
        view->setSize(host.size());
        view->setArriving(m_inputs.decoration.arriving.contains(doodles[i]->id));
        view->setHidden(lines(m_inputs.decoration.erasing, doodles[i]->id));
    }
}

void ItemLayer::refreshMarks(bool animated)
{
    const qreal s = magnification();
    const QSizeF size = m_inputs.item.size();
    // The marks' centres sit 22 / 2 - 7.04 = 3.96 screen points inside the corner. Dividing by the
    // magnification holds that on screen: at 2 the inset is 1.98 units.
    const qreal inset = (markSize / 2 - markOverhang) / s;
    m_delete->setMagnification(s);
    m_delete->setPos(inset, inset);
    m_grip->setMagnification(s);
    m_grip->setPos(size.width() - inset, size.height() - inset);
    animate(m_deleteShown, showsDelete() ? 1 : 0, DS::Motion::hover, animated);
    animate(m_gripShown, showsGrip() ? 1 : 0, DS::Motion::hover, animated);

    const auto *note = m_inputs.item.payload.note();
    const bool label = isHovering() && !isHeld() && note && note->expiresAt;
    // A target of 0 means the label is only now about to appear; the test must come before
    // animate() below sets the target to 1. The text is set before its bounds are measured for the
    // placing.
    if (label && m_labelShown.target() == 0) {
        // The words are fixed when the label appears.
        m_labelWords = NoteLifeWords::comesDown(*note->expiresAt, m_environment.viewClock().now());
        m_label->setText(m_labelWords);
    }
    const QRectF text = m_label->boundingRect();
    // Undoes the item's scale, so the label keeps its size on the canvas: at scale 2, k is 0.5 and
    // the drop 16 units, which the layer draws as 32 canvas points. Scaling about the middle of
    // the text's top edge keeps it centred under the item.
    const qreal k = 1 / std::max(itemScale(), 0.01);
    setOriginOf(*m_label, QPointF(text.width() / 2, 0));
    setScaleOf(*m_label, k);
    m_label->setPos(size.width() / 2 - text.width() / 2, size.height() - text.height() + labelDrop * k);
    animate(m_labelShown, label ? 1 : 0, DS::Motion::hover, animated);
}

void ItemLayer::applyTransform()
{
    const QSizeF size = m_inputs.item.size();
    const qreal f = m_fall.value();
    QTransform fall;
    // In Qt's products the left factor applies first: the point half the height above the centre
    // is moved to the origin, the turn is made there, and the way back adds the drop. An upright
    // item at scale 1 thus swings about the middle of its top edge.
    if (f != 0)
        fall = QTransform::fromTranslate(0, size.height() / 2) * QTransform().rotate(DS::NoteLife::fallTurn * f)
            * QTransform::fromTranslate(0, -size.height() / 2 + DS::NoteLife::fallDrop * f);
    // A lift of 0 gives 1, a lift of 1 gives heldScale, and values between lie on the line from
    // one to the other.
    const qreal held = 1 + (DS::Elevation::heldScale - 1) * m_lift.value();
    // The fall comes after the item's own scale and turn, so the drop goes straight down the
    // canvas however the item is turned.
    const QTransform t = QTransform::fromScale(m_scale.value(), m_scale.value()) * QTransform().rotate(m_rotation.value())
        * fall * QTransform::fromScale(held, held);
    setTransform(t);
    setPos(m_x.value(), m_y.value());
    setOpacity(std::clamp<qreal>(1 - f, 0, 1));
}

void ItemLayer::finishMotion()
{
    // Jumps to the targets already set; a waiting click or a landing that has yet to settle still
    // runs on its own timer.
    for (AnimatedValue *value :
         {&m_x, &m_y, &m_rotation, &m_scale, &m_lift, &m_fall, &m_deleteShown, &m_gripShown, &m_labelShown})
        value->setValue(value->target());
    m_chrome->arrival().landing().setValue(m_chrome->arrival().landing().target());
    m_chrome->arrival().developing().setValue(m_chrome->arrival().developing().target());
    m_chrome->halo().visibility().setValue(m_chrome->halo().visibility().target());
    m_chrome->wax().presence().setValue(m_chrome->wax().presence().target());
}

QRectF ItemLayer::boundingRect() const
{
    // The margin is constant on screen: at a magnification of 0.5 it is 26.4 units. shape() uses
    // the same one for the rectangle, so the two must change together.
    const qreal pad = hitPad / magnification();
    return frame().adjusted(-pad, -pad, pad, pad);
}

QPainterPath ItemLayer::shape() const
{
    const qreal pad = hitPad / magnification();
    if (const DoodlePayload *doodle = m_inputs.item.payload.doodle()) {
        // Only the neighbourhood of the strokes is hit, so a click in the empty part of a doodle
        // reaches what lies beneath. The path is in base-frame coordinates and is moved to the
        // layer's, whose origin is the centre.
        InkHitShape hit{doodle->strokes, inkReach, pad};
        return hit.path().translated(frame().topLeft());
    }
    QPainterPath path;
    path.addRect(frame().adjusted(-pad, -pad, pad, pad));
    return path;
}

void ItemLayer::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

QVariant ItemLayer::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // The change is also sent on removal, when scene() is null. Until the timer fires isHeld() is
    // true and the item is drawn lifted; the animated refresh then lets it down. With the layer as
    // its context, the timer does nothing if the layer is gone by then.
    if (change == ItemSceneHasChanged && scene() && !m_settled
        && m_inputs.decoration.landing.contains(m_inputs.item.id)) {
        // A landing item comes down just after it appears.
        QTimer::singleShot(20, this, [this] {
            m_settled = true;
            refresh(true);
        });
    }
    return QGraphicsObject::itemChange(change, value);
}

void ItemLayer::setHovering(bool hovering)
{
    if (m_inputs.mode != BoardMode::editor || hovering == m_hovering)
        return;
    m_hovering = hovering;
    refresh(true);
}

void ItemLayer::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    setHovering(true);
}

void ItemLayer::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setHovering(false);
}

void ItemLayer::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Ignoring the press lets Qt offer it to what lies beneath. The right button's menu does not
    // need it, as it comes through contextMenuEvent().
    if (m_inputs.mode != BoardMode::editor || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    event->accept();
}

void ItemLayer::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pressed)
        return;
    // Measured on the screen because the layer moves with the drag: positions in its own
    // coordinates would shift under the pointer. The travel counts from the press, so the first
    // step reported already includes the start distance.
    const QPointF travel(event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton));
    if (!m_dragging) {
        if (std::hypot(travel.x(), travel.y()) < EditorGestures::dragStartDistance)
            return;
        m_dragging = true;
        m_clickTimer.stop();
    }
    const bool turns = EditorGestures::turnsWith(event->modifiers());
    withGestures([&](EditorGestures &g) { g.dragChanged(travel, QPointF(event->screenPos()), turns); }, false);
}

void ItemLayer::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        const QPointF travel(event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton));
        // Animated, so once the gesture lets go of the position or turn, the layer eases to the
        // item's values.
        withGestures([&](EditorGestures &g) { g.dragEnded(travel, QPointF(event->screenPos())); }, true);
        return;
    }
    if (m_clickTimer.property("double").toBool()) {
        m_clickTimer.setProperty("double", false); // the release of a double click
        return;
    }
    // A single click waits to see whether a second one makes it a double click.
    m_clickTimer.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void ItemLayer::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_inputs.mode != BoardMode::editor || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The first click of the pair is still waiting in the timer; stopping it keeps it from being
    // reported as well.
    m_clickTimer.stop();
    m_clickTimer.setProperty("double", true);
    m_pressed = true;
    m_dragging = false;
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    withGestures([&](EditorGestures &g) { g.doubleClick(shift); }, true);
}

void ItemLayer::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    if (m_inputs.mode != BoardMode::editor) {
        event->ignore();
        return;
    }
    // popup() returns at once, so the menu has to outlive this call; it deletes itself when
    // closed.
    auto *menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ItemMenu::fill(*menu, m_inputs.item, !m_inputs.ink.empty(), m_inputs.callbacks);
    menu->popup(event->screenPos());
}

void ItemLayer::nativeGesture(Qt::NativeGestureType type, qreal value)
{
    if (m_inputs.mode != BoardMode::editor)
        return;
    switch (type) {
    case Qt::BeginNativeGesture:
        m_gestureRotation = 0;
        m_gestureMagnification = 1;
        m_rotating = m_pinching = false;
        return;
    case Qt::RotateNativeGesture:
        m_gestureRotation += value;
        // The threshold holds only until the turn has started: after that, going back below it is
        // still followed. The first step handed on carries the whole sum so far.
        if (!m_rotating && std::abs(m_gestureRotation) < EditorGestures::rotateStartDegrees)
            return;
        m_rotating = true;
        withGestures([this](EditorGestures &g) { g.rotateChanged(m_gestureRotation); }, false);
        return;
    case Qt::ZoomNativeGesture:
        // Increments are added, not multiplied: two of 0.1 make 1.2. The pinch has its own
        // threshold, so a turn and a pinch can run together in one gesture.
        m_gestureMagnification += value;
        if (!m_pinching && std::abs(m_gestureMagnification - 1) < EditorGestures::pinchStartDelta)
            return;
        m_pinching = true;
        withGestures([this](EditorGestures &g) { g.pinchChanged(m_gestureMagnification); }, false);
        return;
    case Qt::EndNativeGesture: {
        // The sums are taken and reset before the gestures run, so a later gesture that comes
        // without a beginning starts from 0 and 1. Both endings share one withGestures() call and
        // so make one change of state; a motion that never passed its threshold ends without a
        // report.
        const bool rotating = std::exchange(m_rotating, false);
        const bool pinching = std::exchange(m_pinching, false);
        const double rotation = std::exchange(m_gestureRotation, 0);
        const double magnification = std::exchange(m_gestureMagnification, 1);
        withGestures([&](EditorGestures &g) {
            if (rotating)
                g.rotateEnded(rotation);
            if (pinching)
                g.pinchEnded(magnification);
        }, true);
        return;
    }
    default:
        return;
    }
}

} // namespace plinket
