#include "widgets/thread/RedThreadItem.h"

#include "widgets/support/Timeline.h"
#include "widgets/support/ViewClock.h"

#include <QPainter>

#include <algorithm>

namespace plinket {

RedThreadItem::RedThreadItem(Date tiedAt, ViewClock &clock, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_tiedAt(tiedAt)
    , m_clock(clock)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setFlag(ItemIsFocusable, false);
    if (RedThread::isFinished(RedThread::elapsed(m_tiedAt.seconds, clock.now().seconds))) {
        m_finished = true;
        m_frame = RedThread::frameAt(RedThread::endTime, RedThread::endTime);
        return;
    }
    m_timeline = new Timeline(clock, this);
    m_timeline->setPeriodic(m_tiedAt, RedThread::frameInterval);
    m_madeAt = RedThread::elapsed(m_tiedAt.seconds, m_timeline->date().seconds);
    m_frame = RedThread::frameAt(m_madeAt, m_madeAt);
    connect(m_timeline, &Timeline::ticked, this, &RedThreadItem::show);
    m_timeline->follow(this);
    waitForTheTie(m_timeline->date());
    m_end = clock.wakeAt(m_tiedAt + RedThread::endTime, [this] { finish(); });
}

RedThreadItem::~RedThreadItem() = default;

void RedThreadItem::setCanvasTransform(const CanvasTransform &transform)
{
    if (transform == m_transform)
        return;
    const QRectF before = boundingRect();
    prepareGeometryChange();
    m_transform = transform;
    const double s = transform.scale;
    m_reach = RedThread::reach(transform);
    // Item coordinates are view points: v ↦ (v − offset) / s on the canvas.
    setTransform(s > 0 ? QTransform(1 / s, 0, 0, 1 / s, -transform.offset.x() / s, -transform.offset.y() / s)
                       : QTransform());
    const QRectF area = before.united(boundingRect());
    if (!area.isEmpty())
        emit repaintNeeded(area);
}

QRectF RedThreadItem::boundingRect() const
{
    return m_finished ? QRectF() : m_reach;
}

QPainterPath RedThreadItem::shape() const
{
    // Nothing to hit: clicks reach what lies beneath.
    return {};
}

void RedThreadItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_finished)
        return;
    paintFrame(*painter, m_transform, m_frame, m_picture);
}

namespace {

// The bow at `opacity` times the painter's: a translucent stroke of a shape that crosses itself is slow in Qt (it
// must not blend twice where it crosses), so below full opacity the bow is stroked opaque into a
// small layer in device pixels and the layer drawn at that opacity, which is the same picture.
void paintBow(QPainter &painter, const QPainterPath &bow, const QPen &pen, qreal opacity)
{
    opacity *= painter.opacity();
    if (opacity >= 1) {
        painter.setPen(pen);
        painter.drawPath(bow);
        return;
    }
    const QTransform device = painter.deviceTransform();
    const double margin = pen.widthF() / 2 + 1;
    const QRect pixels =
        device.mapRect(bow.boundingRect().adjusted(-margin, -margin, margin, margin)).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (pixels.isEmpty())
        return;
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter onLayer(&layer);
        onLayer.setRenderHint(QPainter::Antialiasing);
        onLayer.setTransform(device * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
        onLayer.setPen(pen);
        onLayer.drawPath(bow);
    }
    painter.save();
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.setOpacity(opacity);
    painter.drawImage(pixels.topLeft(), layer);
    painter.restore();
}

} // namespace

void RedThreadItem::paintFrame(QPainter &painter, const CanvasTransform &transform, const RedThread::Frame &frame,
                               ThreadPicture &picture)
{
    // A pen of width 0 would be a cosmetic hairline: a scale of 0 shows nothing.
    if (!(transform.scale > 0) || frame.fade <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setOpacity(painter.opacity() * frame.fade);
    // The glow, then the line over it.
    if (frame.progress > 0)
        picture.paint(painter, transform, frame.progress);
    if (frame.bow > 0) {
        const QPointF k = RedThread::bowCentre(transform);
        const double scale = RedThread::bowEntranceScale + (1 - RedThread::bowEntranceScale) * frame.bow;
        painter.translate(k);
        painter.scale(scale, scale);
        painter.translate(-k);
        paintBow(painter, RedThread::bowPath(transform), RedThread::pen(transform),
                 std::clamp(frame.bow, 0.0, 1.0));
    }
    painter.restore();
}

void RedThreadItem::waitForTheTie(Date at)
{
    // Before the tie every frame is the same undrawn one: no need to wake for them.
    if (at < m_tiedAt)
        m_timeline->skipUntil(m_tiedAt);
}

void RedThreadItem::show(Date at)
{
    if (m_finished)
        return;
    waitForTheTie(at);
    const RedThread::Frame next = RedThread::frameAt(RedThread::elapsed(m_tiedAt.seconds, at.seconds), m_madeAt);
    const QRectF area = RedThread::changed(m_transform, m_frame, next);
    m_frame = next;
    if (area.isEmpty())
        return;
    update(area);
    emit repaintNeeded(area);
}

void RedThreadItem::finish()
{
    if (m_finished)
        return;
    const QRectF before = boundingRect();
    prepareGeometryChange();
    m_finished = true;
    m_frame = RedThread::frameAt(RedThread::endTime, RedThread::endTime);
    delete std::exchange(m_timeline, nullptr);
    m_end.reset();
    if (!before.isEmpty()) {
        update(before);
        emit repaintNeeded(before);
    }
    emit finished();
}

} // namespace plinket
