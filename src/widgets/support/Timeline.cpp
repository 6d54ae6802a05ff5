#include "support/Timeline.h"

#include "support/ViewClock.h"

#include <QEvent>
#include <QGraphicsObject>
#include <QWidget>

#include <cmath>

namespace plinket {

Timeline::Timeline(ViewClock &clock, QObject *parent) : QObject(parent), m_clock(clock), m_date(clock.now()) {}

Timeline::~Timeline() = default;

void Timeline::setPeriodic(Date start, double interval)
{
    if (!(std::isfinite(interval) && interval > 0))
        interval = 0;
    if (start == m_start && interval == m_interval)
        return;
    m_start = start;
    m_interval = interval;
    if (m_interval > 0)
        moveTo(entryAtOrBefore(m_clock.now()));
    restart();
}

void Timeline::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    restart();
}

void Timeline::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    restart();
}

void Timeline::follow(QWidget *view)
{
    view->installEventFilter(this);
    setShown(view->isVisible());
}

void Timeline::follow(QGraphicsObject *item)
{
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    connect(item, &QGraphicsObject::visibleChanged, this, [this] {
        if (m_item)
            setShown(m_item->isVisible());
    });
    setShown(item->isVisible());
}

bool Timeline::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        setShown(true);
    else if (event->type() == QEvent::Hide)
        setShown(false);
    return QObject::eventFilter(watched, event);
}

bool Timeline::isRunning() const
{
    return m_shown && !m_paused && m_interval > 0;
}

Date Timeline::entryAtOrBefore(Date t) const
{
    const double k = std::floor((t - m_start) / m_interval);
    return m_start + k * m_interval;
}

void Timeline::restart()
{
    m_wakeup.reset();
    if (!isRunning())
        return;
    // Coming back to the screen or out of a pause draws the present at once.
    moveTo(entryAtOrBefore(m_clock.now()));
    arm(m_date);
}

void Timeline::arm(Date after)
{
    // The first entry later than both the last one drawn and the clock's time, so that a wake
    // that comes a little early never repeats an entry and a late one skips the missed ones.
    Date next = entryAtOrBefore(std::max(after, m_clock.now())) + m_interval;
    if (next <= after)
        next = after + m_interval;
    m_wakeup = m_clock.wakeAt(next, [this, next] { wake(next); });
}

void Timeline::wake(Date entry)
{
    m_wakeup.reset();
    if (!isRunning())
        return;
    // A view may drop its timeline from the tick it draws.
    const QPointer<Timeline> alive(this);
    moveTo(entry);
    if (alive && isRunning() && !m_wakeup)
        arm(entry);
}

void Timeline::moveTo(Date entry)
{
    if (entry == m_date)
        return;
    m_date = entry;
    emit ticked(entry);
}

} // namespace plinket
