/*
 * Binds an item to one timeline of its environment's view clock and passes that timeline's ticks
 * to the subclass. The timeline is rebuilt only when the clock is another object; cadence and
 * clock changes work on the one in place.
 */
#include "widgets/items/TimedItem.h"

#include "widgets/support/LayerPicture.h"

namespace plinket {

TimedItem::TimedItem(const BoardEnvironment &environment, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_environment(environment)
{
    buildTimeline();
}

TimedItem::~TimedItem() = default;

// Carries the pause and the cadence over to the new timeline. In the constructor there is no old
// one and m_cadence is 0, so no periodic schedule is set before the subclass exists.
void TimedItem::buildTimeline()
{
    const bool paused = m_timeline && m_timeline->isPaused();
    m_timeline = std::make_unique<Timeline>(m_environment.viewClock());
    m_timeline->setPaused(paused);
    m_timeline->follow(this);
    connect(m_timeline.get(), &Timeline::ticked, this, [this](Date date) { tick(date); });
    if (m_cadence > 0)
        m_timeline->setPeriodic(m_timeline->clock().now(), m_cadence);
}

void TimedItem::setEnvironment(const BoardEnvironment &environment)
{
    if (environment == m_environment)
        return;
    const BoardEnvironment previous = m_environment;
    m_environment = environment;
    if (&previous.viewClock() != &m_environment.viewClock())
        buildTimeline();
    environmentChanged(previous);
}

void TimedItem::setCadence(double interval)
{
    if (interval == m_cadence)
        return;
    m_cadence = interval;
    m_timeline->setPeriodic(m_timeline->clock().now(), interval);
}

void TimedItem::noteClockChanged()
{
    ++m_clockGeneration;
    // The running period was anchored to a time read before the change, so it is set again from
    // the present.
    if (m_cadence > 0 && m_timeline->isRunning())
        m_timeline->setPeriodic(m_timeline->clock().now(), m_cadence);
    else
        clockSetWhileStill();
}

void TimedItem::requestRepaint(const QRectF &rect)
{
    ++m_repaints;
    // A part of the card changes inside its outline: only that part of the item's picture is
    // made again, and only that part of the window painted.
    if (rect.isEmpty())
        update(rect);
    else
        repaintPart(*this, rect);
}

} // namespace plinket
