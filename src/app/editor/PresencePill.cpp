/*
 * Shows the partner's face and one line of status in a glass capsule, and opens the board page on
 * a click. Model signals are gathered by a zero timer into refresh(), which works out the line and
 * face afresh and starts a cross-fade when the line differs. m_change drives that fade and,
 * through sizeHint(), the capsule's width. The static functions hold the text and geometry and
 * work from their arguments, so measuring and painting agree.
 */
#include "app/editor/PresencePill.h"

#include "app/editor/EditorGlyphs.h"
#include "app/editor/PaintOutside.h"
#include "app/model/AppModel.h"
#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "widgets/support/BoardImageStore.h"
#include "widgets/support/ViewClock.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

using Status = PairingClient::Joined::Status;

// Used for both measuring and drawing; a change here moves the line's width, its height and the
// heart together.
DS::TextStyle lineStyle()
{
    DS::TextStyle style;
    style.font = DS::display(PresencePill::fontSize, DS::Weight::bold);
    style.color = DS::Glass::ink;
    style.maxLines = 1;
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return style;
}

qreal lineHeight()
{
    // Measured from a sample with an ascender and a descender, so the capsule keeps its height
    // whatever the line says.
    static const qreal height = DS::textSize(QStringLiteral("Ag"), lineStyle()).height();
    return height;
}

// The drawn heart: about as large as the glyph would be in the line's face.
QSizeF heartSize()
{
    const qreal h = PresencePill::fontSize * 0.62;
    return {h * EditorGlyphs::heartAspect, h};
}

qreal spaceWidth()
{
    static const qreal width = QFontMetricsF(lineStyle().font).horizontalAdvance(QLatin1Char(' '));
    return width;
}

bool endsWithHeart(const QString &line) { return line.endsWith(PresencePill::heartEnding); }

// The line without its heart, and the width the heart part takes (0 without one).
std::pair<QString, qreal> splitHeart(const QString &line)
{
    if (!endsWithHeart(line))
        return {line, 0};
    return {line.chopped(PresencePill::heartEnding.size()), spaceWidth() + heartSize().width()};
}

// A head too long for `room` is held to it, and the text is then drawn in that narrower space.
qreal headWidth(const QString &head, qreal room)
{
    return std::min(DS::textSize(head, lineStyle()).width(), room);
}

} // namespace

// The order is the priority: the first condition that holds gives the line. A rejected connection
// thus hides an arrival, and "reconnecting" hides whether the partner is here.
QString PresencePill::lineFor(const Inputs &in)
{
    // Prefers the name that came with the arrival and falls back to the one from presence when
    // that is empty.
    const auto arrivalName = [&] {
        return in.arrival && !in.arrival->partnerName.isEmpty() ? in.arrival->partnerName : in.partnerName;
    };
    if (in.rejected)
        return tr("this computer is off the board \u00B7 come back");
    if (in.arrival) {
        switch (in.arrival->status) {
        case Status::joined:
            return tr("you're with %1").arg(arrivalName()) + heartEnding;
        case Status::rejoined:
            return tr("back on the board with %1").arg(arrivalName()) + heartEnding;
        case Status::already:
            return tr("you're already together") + heartEnding;
        }
    }
    if (in.showsReconnecting)
        return tr("reconnecting\u2026");
    if (!in.partnerPaired)
        return tr("bring them over");
    if (in.lastSendQueued)
        return tr("sends as soon as you're online");
    if (in.partnerOnline)
        return tr("%1's here").arg(in.partnerName);
    return tr("%1's away").arg(in.partnerName);
}

PresencePill::Inputs PresencePill::inputsOf(const AppModel &model, bool showsReconnecting)
{
    const PartnerID partner = model.partner();
    const BoardPresence &presence = model.presence();
    Inputs in;
    in.rejected = model.connectionRejected();
    in.arrival = model.arrival();
    in.showsReconnecting = showsReconnecting;
    in.partnerPaired = presence.isPaired(partner);
    in.lastSendQueued = model.lastSendQueued();
    in.partnerOnline = presence.isOnline(partner);
    in.partnerName = presence.name(partner);
    return in;
}

// Without a token there is no connection to wait for, so that does not count as down.
bool PresencePill::isDown(const AppModel &model)
{
    return model.token().has_value() && model.connection().kind != SyncClient::ConnectionState::Kind::connected;
}

PersonFace PresencePill::faceOf(const AppModel &model, const BoardImageStore *faces)
{
    const PartnerID partner = model.partner();
    const BoardPresence &presence = model.presence();
    const bool paired = presence.isPaired(partner);
    PersonFace face;
    face.name = presence.name(partner);
    if (paired && faces)
        face.image = faces->imageForFace(partner);
    face.isHere = presence.isOnline(partner);
    face.size = faceSize;
    // The dot is hidden once the connection is rejected, even for a paired partner.
    face.showsPresence = paired && !model.connectionRejected();
    return face;
}

qreal PresencePill::lineWidth(const QString &line)
{
    const auto [head, heart] = splitHeart(line);
    // The heart's share is taken off the limit first, so a long name gives way and the heart keeps
    // its full width.
    return std::ceil(headWidth(head, maxLineWidth - heart) + heart);
}

QSizeF PresencePill::capsuleSize(const QString &line)
{
    // The taller of face and line sets the height, with the padding above and below.
    return {leadingPadding + faceSize + spacing + lineWidth(line) + trailingPadding,
            std::ceil(std::max(faceSize, lineHeight()) + 2 * verticalPadding)};
}

QRectF PresencePill::faceRect(const QRectF &capsule)
{
    return QRectF(capsule.left() + leadingPadding, capsule.center().y() - faceSize / 2, faceSize, faceSize);
}

QRectF PresencePill::lineRect(const QRectF &capsule, const QString &line)
{
    const qreal h = lineHeight();
    return QRectF(faceRect(capsule).right() + spacing, capsule.center().y() - h / 2, lineWidth(line), h);
}

// An empty rectangle when the line has no heart.
QRectF PresencePill::heartRect(const QRectF &lineRect, const QString &line)
{
    const auto [head, heart] = splitHeart(line);
    if (heart == 0)
        return {};
    const QFontMetricsF metrics(lineStyle().font);
    // Sitting on the line's baseline, as the glyph would.
    const qreal baseline = lineRect.center().y() - lineHeight() / 2 + metrics.ascent();
    const QSizeF size = heartSize();
    // Follows the head's width as it is drawn, with the same limit as in lineWidth(), so the heart
    // stays next to a shortened name as well.
    const qreal left = lineRect.left() + headWidth(head, maxLineWidth - heart) + spaceWidth();
    return QRectF(QPointF(left, baseline - size.height()), size);
}

qreal PresencePill::outsideMargin()
{
    return DS::Glass::shadowReach;
}

// Draws the glass, the face, then the old and new line over each other. Nothing here reads the
// widget, so the result depends only on the capsule and the look passed in.
void PresencePill::paint(QPainter &painter, const QRectF &capsule, const Look &look)
{
    if (capsule.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    DS::paintGlass(painter, DS::glassCapsule(capsule), GlassRole::regular(), nullptr, GlassResponse::interactive);

    const QRectF face = faceRect(capsule);
    painter.save();
    // Multiplied by the painter's own opacity, so a fade set from outside still applies to the
    // face.
    painter.setOpacity(painter.opacity() * look.faceOpacity);
    look.face.paint(painter, face);
    painter.restore();

    const qreal change = std::clamp(look.change, 0.0, 1.0);
    // While the capsule narrows, the longer line fading out stays inside it.
    painter.setClipPath(DS::glassCapsule(capsule), Qt::IntersectClip);
    const auto drawLine = [&](const QString &line, qreal opacity) {
        if (opacity <= 0 || line.isEmpty())
            return;
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        const QRectF rect = lineRect(capsule, line);
        const auto [head, heart] = splitHeart(line);
        // The heart's part is left out of the text's rectangle, since the heart is drawn as a
        // shape of its own.
        DS::drawText(painter, QRectF(rect.left(), rect.top(), rect.width() - heart, rect.height()), head, lineStyle());
        if (heart > 0) {
            painter.setPen(Qt::NoPen);
            painter.fillPath(EditorGlyphs::heart(heartRect(rect, line)), DS::thread);
        }
        painter.restore();
    };
    // The two opacities add up to 1: a quarter of the way through, the old line shows at 0.75 and
    // the new one at 0.25.
    if (change < 1)
        drawLine(look.previousLine, 1 - change);
    drawLine(look.line, change);
    painter.restore();
}

PresencePill::PresencePill(AppModel &model, BoardImageStore *faces, ViewClock &clock, QWidget *parent)
    : QAbstractButton(parent), m_model(model), m_faces(faces), m_clock(clock)
{
    setObjectName(QStringLiteral("presencePill"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(toolTipText());
    setAccessibleDescription(toolTipText());
    // With an effect set, Qt paints the widget through it instead of calling paintEvent()
    // directly, which lets the shadow reach past the widget's edges. The widget owns the effect
    // and deletes it.
    setGraphicsEffect(
        new PaintOutsideEffect(this, outsideMargin(), [this](QPainter &p) { paint(p, QRectF(rect()), look()); }));
    m_refresh.setSingleShot(true);
    // Zero means the next turn of the event loop, so several model changes made in one go lead to
    // a single refresh.
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &PresencePill::refresh);
    for (auto signal : {&AppModel::connectionRejectedChanged, &AppModel::arrivalChanged, &AppModel::presenceChanged,
                        &AppModel::lastSendQueuedChanged, &AppModel::tokenChanged, &AppModel::connectionChanged})
        connect(&model, signal, this, &PresencePill::scheduleRefresh);
    if (faces)
        connect(faces, &BoardImageStore::facesChanged, this, &PresencePill::scheduleRefresh);
    connect(&m_change, &AnimatedValue::valueChanged, this, [this] {
        // The capsule's width follows the line's.
        updateGeometry();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, &PresencePill::open);
    refresh();
    // The first line is shown as it is, not faded in.
    m_change.setValue(1);
    m_previousLine.clear();
}

PresencePill::~PresencePill() = default;

void PresencePill::scheduleRefresh()
{
    if (!m_refresh.isActive())
        m_refresh.start();
}

// Brings what is shown in line with the model; calling it when nothing changed starts no new fade.
void PresencePill::refresh()
{
    // This call covers what a pending one would have done.
    m_refresh.stop();
    const bool down = isDown(m_model);
    // m_down starts empty, so the first refresh always sets up the reconnect state.
    if (!m_down || *m_down != down) {
        m_down = down;
        restartReconnect();
    }
    // Has to follow the block above, since restartReconnect() may clear m_showsReconnecting.
    const QString line = lineFor(inputsOf(m_model, m_showsReconnecting));
    const PersonFace face = faceOf(m_model, m_faces);
    const qreal faceOpacity = m_model.presence().isPaired(m_model.partner()) ? 1.0 : unpairedFaceOpacity;
    if (!(face == m_face) || faceOpacity != m_faceOpacity) {
        m_face = face;
        m_faceOpacity = faceOpacity;
        update();
    }
    if (line != m_line) {
        // Fade from whichever line shows more now.
        const bool previousShowsMore = m_change.value() < 0.5 && !m_previousLine.isEmpty();
        // If a third line comes when the fade from the first to the second is at 0.3, the first
        // still shows at 0.7 and is kept as the start; at 0.8 the second takes its place. This
        // must be decided before m_change goes back to 0 below.
        m_previousLine = previousShowsMore ? m_previousLine : m_line;
        m_line = line;
        setAccessibleName(line);
        m_change.setValue(0);
        m_change.animateTo(1, DS::Glass::appear);
        updateGeometry();
        update();
    }
}

// Delays the "reconnecting" line, so a connection that comes back within reconnectSeconds never
// shows it. m_down must hold a value before the call, as refresh() makes sure.
void PresencePill::restartReconnect()
{
    // A change calls off the wait under way, and the line goes back at once.
    m_reconnect.reset();
    m_showsReconnecting = false;
    if (!*m_down)
        return;
    // The wait lasts as long as m_reconnect holds it. When it ends, refresh() finds m_down
    // unchanged and does not come back here, so the flag just set survives.
    m_reconnect = m_clock.wakeAt(m_clock.now() + reconnectSeconds, [this] {
        m_showsReconnecting = true;
        refresh();
    });
}

void PresencePill::open()
{
    m_model.setPresentingBoardPage(true);
    emit opened();
}

PresencePill::Look PresencePill::look() const
{
    return {m_line, m_previousLine, m_change.value(), m_face, m_faceOpacity};
}

// Between two lines the width moves with the fade: from 100 to 160 it is 130 halfway, rounded up
// to a whole number. The height is the new line's at once.
QSizeF PresencePill::capsuleSize(const Look &look)
{
    const QSizeF to = capsuleSize(look.line);
    if (look.previousLine.isEmpty() || look.change >= 1)
        return to;
    const QSizeF from = capsuleSize(look.previousLine);
    return {std::ceil(from.width() + (to.width() - from.width()) * look.change), to.height()};
}

QSize PresencePill::sizeHint() const
{
    return capsuleSize(look()).toSize();
}

void PresencePill::paintEvent(QPaintEvent *)
{
    // Reached only without the outside effect; the shadow is then cut at the widget's edges.
    QPainter painter(this);
    paint(painter, QRectF(rect()), look());
}

// Only the capsule's shape takes the press; a click in the corners outside its round ends does not
// count.
bool PresencePill::hitButton(const QPoint &pos) const
{
    return DS::glassCapsule(QRectF(rect())).contains(QPointF(pos));
}

} // namespace plinket
