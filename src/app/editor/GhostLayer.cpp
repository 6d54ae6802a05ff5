#include "app/editor/GhostLayer.h"

#include "core/board/BoardSpec.h"
#include "core/board/Placement.h"
#include "design/DesignMotion.h"
#include "design/DesignTokens.h"
#include "widgets/board/ItemBody.h"
#include "widgets/board/ItemLayer.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

// Room around the content's base size for what a view draws past it (tapes, pins).
constexpr qreal contentMargin = 30;
// How far the held shadow reaches past the content, in canvas points.
constexpr qreal shadowMargin = 40;

QSizeF kindSize(const TrayHands::Ghost &ghost)
{
    return ghost.payload.size();
}

} // namespace

qreal GhostLayer::drawingScale(const TrayHands::Ghost &ghost, qreal boardScale)
{
    const QSizeF size = kindSize(ghost);
    if (boardScale <= 0 || size.width() <= 0 || size.height() <= 0)
        return 0.2;
    return std::min(ghost.home.width() / (boardScale * size.width()), ghost.home.height() / (boardScale * size.height()));
}

GhostLayer::Look GhostLayer::look(const TrayHands::Ghost &ghost, qreal boardScale, qreal grown, qreal over)
{
    Look l;
    l.position = ghost.location;
    const qreal icon = boardScale * drawingScale(ghost, boardScale);
    const qreal full = boardScale * 1.035 * (0.9 + 0.1 * over);
    // Going home, `grown` runs back to 0: the ghost shrinks, straightens and fades on the way.
    l.scale = icon + (full - icon) * grown;
    l.rotation = BoardLogic::seededTilt(ghost.id) * grown;
    const qreal shown = 0.82 + 0.18 * over;
    l.opacity = ghost.goingHome ? shown * grown : shown;
    l.held = ghost.goingHome ? 0 : std::clamp<qreal>(grown, 0, 1);
    return l;
}

BoardItem GhostLayer::contentItem(const TrayHands::Ghost &ghost, Date now)
{
    BoardItem item;
    item.id = ghost.id;
    item.center = QPointF(kindSize(ghost).width() / 2, kindSize(ghost).height() / 2);
    item.createdAt = now;
    item.updatedAt = now;
    switch (ghost.payload.kind) {
    case TrayPayload::Kind::note:
        item.payload = NotePayload{PMNode::emptyDoc(), QStringLiteral("blush"), QStringLiteral("pin1"), Date(now.seconds + 86400)};
        break;
    case TrayPayload::Kind::photo:
        // No picture stands behind it.
        item.payload = PhotoPayload{ghost.id, QString(), std::nullopt, std::nullopt};
        break;
    case TrayPayload::Kind::countdown:
        item.payload = CountdownPayload{Date(now.seconds + 2'592'000), QStringLiteral("until we meet again")};
        break;
    case TrayPayload::Kind::timezones:
        item.payload = TimezonesPayload{TemperatureUnit::celsius};
        break;
    case TrayPayload::Kind::calendar:
        item.payload = CalendarPayload{};
        break;
    case TrayPayload::Kind::pomodoro:
        item.payload = PomodoroPayload{25, PomodoroPhase::resting, std::nullopt, std::nullopt, std::nullopt};
        break;
    case TrayPayload::Kind::record:
        item.payload = NowPlayingSlotPayload{ghost.payload.slot};
        break;
    }
    return item;
}

GhostLayer::GhostLayer(TrayHands &hands, QWidget *parent) : QWidget(parent), m_hands(hands)
{
    setObjectName(QStringLiteral("ghostLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Shown only while a ghost is: over the whole board, it would be painted over every repaint.
    hide();
    connect(&hands, &TrayHands::ghostChanged, this, &GhostLayer::follow);
    for (AnimatedValue *value : {&m_grown, &m_over, &m_x, &m_y})
        connect(value, &AnimatedValue::valueChanged, this, &GhostLayer::repaintGhost);
}

void GhostLayer::setBoardScale(qreal scale)
{
    if (scale == m_boardScale)
        return;
    m_boardScale = scale;
    if (m_shown)
        renderContent();
    repaintGhost();
}

void GhostLayer::setPresence(const BoardPresence &presence)
{
    m_presence = presence;
}

void GhostLayer::setEnvironment(const BoardEnvironment &environment)
{
    m_environment = environment;
}

std::optional<GhostLayer::Look> GhostLayer::currentLook() const
{
    if (!m_shown)
        return std::nullopt;
    TrayHands::Ghost at = *m_shown;
    at.location = QPointF(m_x.value(), m_y.value());
    return look(at, m_boardScale, m_grown.value(), m_over.value());
}

void GhostLayer::follow()
{
    const std::optional<TrayHands::Ghost> &ghost = m_hands.ghost();
    if (!ghost) {
        m_shown.reset();
        m_content = QImage();
        repaintGhost();
        hide();
        return;
    }
    show();
    const bool fresh = !m_shown || m_shown->id != ghost->id;
    const std::optional<TrayHands::Ghost> before = m_shown;
    m_shown = ghost;
    if (fresh) {
        renderContent();
        m_x.setValue(ghost->location.x());
        m_y.setValue(ghost->location.y());
        m_over.setValue(ghost->overBoard ? 1 : 0);
        m_grown.setValue(0);
        // It swells as it appears: with the hand's lift, or with a clicked icon's flight.
        m_grown.animateTo(1, ghost->spot ? DS::Motion::fly : DS::Motion::lift);
        repaintGhost();
        return;
    }
    if (ghost->goingHome && !before->goingHome) {
        m_grown.animateTo(0, DS::Motion::goHome);
        m_x.animateTo(ghost->location.x(), DS::Motion::goHome);
        m_y.animateTo(ghost->location.y(), DS::Motion::goHome);
    } else if (ghost->spot) {
        m_x.animateTo(ghost->location.x(), DS::Motion::fly);
        m_y.animateTo(ghost->location.y(), DS::Motion::fly);
    } else {
        // Carried by hand: it is where the pointer is.
        m_x.setValue(ghost->location.x());
        m_y.setValue(ghost->location.y());
    }
    if (ghost->overBoard != before->overBoard)
        m_over.animateTo(ghost->overBoard ? 1 : 0, DS::Motion::hover);
    repaintGhost();
}

void GhostLayer::renderContent()
{
    m_content = QImage();
    m_heldContent = QImage();
    if (!m_shown)
        return;
    const BoardItem item = contentItem(*m_shown, m_environment.viewClock().now());
    ItemBody::Context context;
    context.presence = m_presence;
    context.callbacks = BoardCallbacks::inert();
    context.editable = false;
    context.environment = m_environment;
    // The views size their pictures for the scale they are shown at.
    context.environment.scale = std::max(m_boardScale * 1.035, 0.25);
    context.environment.ambientEnabled = false;
    QGraphicsItem *body = ItemBody::make(item, context);
    if (!body)
        return;
    // Drawn by an item layer, as the board draws its items: upright, at rest, at the canvas's middle.
    ItemLayer::Inputs inputs;
    inputs.item = item;
    inputs.item.center = QPointF(800, 500);
    inputs.item.rotationDegrees = 0;
    inputs.transform = CanvasTransform{context.environment.scale, QPointF(0, 0)};
    inputs.callbacks = BoardCallbacks::inert();
    // Held first: the layer draws the held shadow and lift in the item's own shape, and the
    // picture's room is taken for both.
    inputs.decoration.dragging = item.id;
    auto *layer = new ItemLayer(inputs, body);
    layer->setEnvironment(context.environment);
    layer->finishMotion();
    QGraphicsScene scene(0, 0, 1600, 1000);
    scene.addItem(layer);
    // At the size it will grow to, in device pixels.
    const qreal pixels = context.environment.scale * devicePixelRatioF();
    const QSizeF size = kindSize(*m_shown);
    const QRectF base(QPointF(800, 500) - QPointF(size.width() / 2, size.height() / 2), size);
    // Placed by its base size; drawn whole, with whatever the view draws past that size.
    const QRectF source = scene.itemsBoundingRect().united(base).adjusted(-contentMargin, -contentMargin, contentMargin, contentMargin);
    m_contentRect = source.translated(-base.center());
    const auto picture = [&] {
        QImage image((source.size() * pixels).toSize(), QImage::Format_ARGB32_Premultiplied);
        // Drawn as the board view draws it: the view's scale in the painter, the screen's pixel
        // ratio in the picture.
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        scene.render(&painter, QRectF(QPointF(0, 0), source.size() * context.environment.scale), source);
        return image;
    };
    m_heldContent = picture();
    inputs.decoration.dragging.reset();
    layer->setInputs(inputs);
    layer->finishMotion();
    m_content = picture();
}

void GhostLayer::paintEvent(QPaintEvent *)
{
    const std::optional<Look> l = currentLook();
    if (!l || l->scale <= 0 || l->opacity <= 0 || m_content.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setOpacity(l->opacity);
    painter.translate(l->position);
    painter.rotate(l->rotation);
    painter.scale(l->scale, l->scale);
    if (l->held <= 0) {
        painter.drawImage(m_contentRect, m_content);
        return;
    }
    // The layer's held look raises the item by the held scale; the ghost's own scale has raised
    // it already.
    const qreal lift = DS::Elevation::heldScale;
    const QRectF held(m_contentRect.topLeft() / lift, m_contentRect.size() / lift);
    if (l->held >= 1) {
        painter.drawImage(held, m_heldContent);
        return;
    }
    // While it swells the held look comes in over the ghost at rest, the two as one picture, so
    // that the ghost's opacity is taken once.
    QImage both = m_content;
    {
        QPainter over(&both);
        over.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        over.setOpacity(l->held);
        over.drawImage(held.translated(-m_contentRect.topLeft()), m_heldContent);
    }
    painter.drawImage(m_contentRect, both);
}

QRect GhostLayer::bounds() const
{
    const std::optional<Look> l = currentLook();
    if (!l || m_content.isNull())
        return {};
    const QRectF reach = m_contentRect.adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin);
    QTransform t;
    t.translate(l->position.x(), l->position.y());
    t.rotate(l->rotation);
    t.scale(l->scale, l->scale);
    return t.mapRect(reach).toAlignedRect().adjusted(-2, -2, 2, 2);
}

void GhostLayer::repaintGhost()
{
    // Only where the ghost was and is: the board beneath is drawn again under that much alone.
    const QRect now = bounds();
    update(m_painted.united(now));
    m_painted = now;
}

} // namespace plinket
