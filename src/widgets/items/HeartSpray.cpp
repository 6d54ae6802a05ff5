/*
 * Throws bursts of hearts that fly, fall and fade, any number at once. spray adds a burst with its
 * own clock; the clock's ticks only ask for repaints, and paint works out each heart afresh from
 * the clock's time, so no positions are stored. When a clock ends, finish removes its burst, and
 * the bounds, which grow with each spray, are cleared once none is left.
 */
#include "widgets/items/HeartSpray.h"

#include "design/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace plinket {

namespace {

constexpr double gravity = 320; // points per second², downward
constexpr qreal heartSize = 13;

struct Launch {
    double angle;  // degrees from straight up, clockwise
    double speed;  // points per second
    double scale;  // of heartSize
    double spin;   // degrees per second
};

// A fan of hearts, mostly upward, of mixed sizes and speeds.
constexpr std::array<Launch, HeartSpray::heartsPerBurst> launches{{
    {-62, 150, 0.75, -40}, {-44, 190, 0.95, 25}, {-27, 165, 0.7, -20}, {-10, 215, 1.0, 15},
    {6, 180, 0.8, -30},    {22, 205, 0.9, 35},   {38, 160, 0.65, -15}, {55, 185, 0.85, 30},
    {-2, 135, 0.6, 10},
}};

QPainterPath heartPath()
{
    // A heart one unit wide, centred on the origin, point down.
    QPainterPath path;
    path.moveTo(0, 0.42);
    path.cubicTo(-0.18, 0.28, -0.5, 0.08, -0.5, -0.16);
    path.cubicTo(-0.5, -0.34, -0.36, -0.45, -0.22, -0.45);
    path.cubicTo(-0.11, -0.45, -0.04, -0.39, 0, -0.31);
    path.cubicTo(0.04, -0.39, 0.11, -0.45, 0.22, -0.45);
    path.cubicTo(0.36, -0.45, 0.5, -0.34, 0.5, -0.16);
    path.cubicTo(0.5, 0.08, 0.18, 0.28, 0, 0.42);
    path.closeSubpath();
    return path;
}

} // namespace

std::vector<HeartSpray::Particle> HeartSpray::particles(QPointF origin, double t)
{
    std::vector<Particle> hearts;
    // The end is excluded, so a burst at exactly its lifetime has no hearts.
    if (t < 0 || t >= lifetime)
        return hearts;
    const double progress = t / lifetime;
    // Full until 60 % of the way, then fading out; popping in over the first 0.08 s.
    const double fade = progress < 0.6 ? 1.0 : 1.0 - (progress - 0.6) / 0.4;
    // Size grows evenly, to half at 0.04 s. On the fade above, 80 % of the way gives 1 − 0.2 / 0.4
    // = 0.5.
    const double pop = std::min(1.0, t / 0.08);
    for (const Launch &l : launches) {
        const double a = qDegreesToRadians(l.angle);
        // Angles count from straight up and y grows downwards, hence sine for x and minus cosine
        // for y. For −10° at 215, t = 0.5 gives about 19 left and 106 − 40 = 66 up.
        const QPointF velocity(std::sin(a) * l.speed, -std::cos(a) * l.speed);
        const QPointF at = origin + velocity * t + QPointF(0, 0.5 * gravity * t * t);
        hearts.push_back({at, heartSize * l.scale * pop, fade, l.spin * t});
    }
    return hearts;
}

void HeartSpray::paintHeart(QPainter &painter, const Particle &particle)
{
    static const QPainterPath heart = heartPath();
    if (particle.opacity <= 0 || particle.size <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * particle.opacity);
    painter.translate(particle.centre);
    painter.rotate(particle.rotation);
    painter.scale(particle.size, particle.size);
    painter.fillPath(heart, DS::thread);
    painter.restore();
}

QRectF HeartSpray::reach(QPointF origin)
{
    // The fastest heart rises speed² / 2g; sideways it travels at most speed × lifetime.
    const double up = 215.0 * 215.0 / (2 * gravity) + heartSize;
    const double side = 215.0 * lifetime + heartSize;
    const double down = 0.5 * gravity * lifetime * lifetime + heartSize;
    return QRectF(origin.x() - side, origin.y() - up, 2 * side, up + down);
}

HeartSpray::HeartSpray(QGraphicsItem *parent) : QGraphicsObject(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

HeartSpray::~HeartSpray() = default;

void HeartSpray::spray(QPointF origin)
{
    prepareGeometryChange();
    auto burst = std::make_unique<Burst>();
    burst->origin = origin;
    // The burst owns its clock, so erasing the burst deletes the animation too.
    burst->clock = std::make_unique<QVariantAnimation>();
    QVariantAnimation *clock = burst->clock.get();
    clock->setStartValue(0.0);
    clock->setEndValue(lifetime);
    clock->setDuration(int(lifetime * 1000));
    connect(clock, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(clock, &QVariantAnimation::finished, this, [this, clock] { finish(clock); });
    m_bounds |= reach(origin);
    m_bursts.push_back(std::move(burst));
    clock->start();
}

void HeartSpray::finish(QVariantAnimation *clock)
{
    // Dropped on the next turn of the loop, not inside the animation's own signal.
    QMetaObject::invokeMethod(
        this,
        [this, clock] {
            // The pointer is only compared, never followed. With this as its context, the queued
            // call is dropped if the spray is destroyed first.
            std::erase_if(m_bursts, [clock](const std::unique_ptr<Burst> &b) { return b->clock.get() == clock; });
            if (m_bursts.empty()) {
                prepareGeometryChange();
                m_bounds = QRectF();
            }
            update();
        },
        Qt::QueuedConnection);
}

QRectF HeartSpray::boundingRect() const
{
    return m_bounds;
}

QPainterPath HeartSpray::shape() const
{
    return {};
}

void HeartSpray::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    for (const auto &burst : m_bursts) {
        // A finished burst stays in the list until the queued removal runs, and is passed over
        // until then.
        if (burst->clock->state() != QAbstractAnimation::Running && burst->clock->currentTime() >= burst->clock->duration())
            continue;
        for (const Particle &heart : particles(burst->origin, burst->clock->currentTime() / 1000.0))
            paintHeart(*painter, heart);
    }
}

} // namespace plinket
