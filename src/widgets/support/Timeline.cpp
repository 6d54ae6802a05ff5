#include "widgets/support/Timeline.h"

#include "widgets/support/ViewClock.h"

#include <QEvent>
#include <QGraphicsObject>
#include <QWidget>

#include <algorithm>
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
        moveTo(indexAtOrBefore(m_clock.now()));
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

Date Timeline::entry(double index) const
{
    return m_start + index * m_interval;
}

double Timeline::indexAtOrBefore(Date t) const
{
    // The quotient can miss by a rounding either way; settle it against the entries' own dates.
    double k = std::floor((t - m_start) / m_interval);
    if (entry(k) > t)
        --k;
    else if (entry(k + 1) <= t)
        ++k;
    return k;
}

void Timeline::restart()
{
    m_wakeup.reset();
    if (!isRunning())
        return;
    // Coming back to the screen or out of a pause draws the present at once.
    moveTo(indexAtOrBefore(m_clock.now()));
    arm(m_index);
}

void Timeline::arm(double after)
{
    // The first entry later than both the last one drawn and the clock's time, so that a wake
    // that comes a little early never repeats an entry and a late one skips the missed ones.
    // Counting entries rather than adding dates keeps each entry on one date: near the present a
    // date holds only about 0.2 µs, and a sum can land a rounding past the entry just drawn.
    double next = std::max(after, indexAtOrBefore(m_clock.now())) + 1;
    const Date last = entry(after);
    if (entry(next) <= last) {
        // An interval finer than a date's resolution: skip the entries that share the last date.
        const double resolution = std::nextafter(last.seconds, INFINITY) - last.seconds;
        next += std::ceil(resolution / m_interval);
        while (entry(next) <= last)
            ++next;
    }
    m_wakeup = m_clock.wakeAt(entry(next), [this, next] { wake(next); });
}

void Timeline::skipUntil(Date date)
{
    if (!isRunning())
        return;
    double atDate = indexAtOrBefore(date);
    if (entry(atDate) < date)
        ++atDate;
    // The first entry at or after `date`, unless the clock or the last entry drawn is later.
    arm(std::max(atDate - 1, m_index));
}

void Timeline::wake(double index)
{
    m_wakeup.reset();
    if (!isRunning())
        return;
    // A view may drop its timeline from the tick it draws.
    const QPointer<Timeline> alive(this);
    moveTo(index);
    if (alive && isRunning() && !m_wakeup)
        arm(index);
}

void Timeline::moveTo(double index)
{
    m_index = index;
    const Date date = entry(index);
    if (date == m_date)
        return;
    m_date = date;
    emit ticked(date);
}

} // namespace plinket
