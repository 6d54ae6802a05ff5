#include "widgets/background/BackgroundView.h"

#include "design/DesignMotion.h"

#include <QPainter>

namespace plinket {

BackgroundView::BackgroundView(BackgroundID background, double seed, const BoardEnvironment &environment,
                               QWidget *parent)
    : QWidget(parent), m_background(background), m_seed(seed), m_timeline(environment.viewClock())
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_gate.setEnvironment(environment);
    m_timeline.setPeriodic(Date(0), DS::Motion::ambientInterval);
    m_timeline.setPaused(!m_gate.isOpen());
    m_timeline.follow(this);
    connect(&m_gate, &AmbientGate::openChanged, this, [this](bool open) { m_timeline.setPaused(!open); });
    connect(&m_timeline, &Timeline::ticked, this, &BackgroundView::onTick);
    connect(&m_crossfade, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&m_crossfade.animation(), &QAbstractAnimation::finished, this, [this] {
        m_leaving.reset();
        m_leavingCache = {};
        update();
    });
}

void BackgroundView::setBackground(BackgroundID background)
{
    if (background == m_background)
        return;
    m_leaving = m_background;
    m_leavingCache = std::move(m_cache);
    m_cache = {};
    m_background = background;
    m_crossfade.setValue(0);
    m_crossfade.animateTo(1, DS::Motion::backgroundCrossfade);
    update();
}

void BackgroundView::setSeed(double seed)
{
    if (seed == m_seed)
        return;
    m_seed = seed;
    update();
}

void BackgroundView::setEnvironment(const BoardEnvironment &environment)
{
    m_gate.setEnvironment(environment);
}

void BackgroundView::onTick()
{
    // A tick whose picture would look the same draws nothing.
    const BackgroundPicture::Key now = BackgroundPicture::key(
        m_background, m_seed, QRectF(rect()), devicePixelRatioF(), BackgroundPicture::breath(m_timeline.date()));
    if (now == m_shown)
        return;
    m_shown = now;
    ++m_tickRepaints;
    update();
}

void BackgroundView::render(QPainter &painter, const QRectF &area)
{
    const double s = BackgroundPicture::breath(m_timeline.date());
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal fade = std::clamp<qreal>(m_crossfade.value(), 0, 1);
    painter.save();
    if (m_leaving && fade < 1) {
        const auto leavingKey = BackgroundPicture::key(*m_leaving, m_seed, area, dpr, s);
        painter.setOpacity(1 - fade);
        painter.drawImage(area.topLeft(), m_leavingCache.picture(leavingKey, area, dpr, s));
    }
    m_shown = BackgroundPicture::key(m_background, m_seed, area, dpr, s);
    painter.setOpacity(m_leaving ? fade : 1.0);
    painter.drawImage(area.topLeft(), m_cache.picture(m_shown, area, dpr, s));
    painter.restore();
}

void BackgroundView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    render(painter, QRectF(rect()));
}

} // namespace plinket
