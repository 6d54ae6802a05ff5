#include "widgets/support/ViewClock.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace plinket {

namespace {

class TimerWakeup final : public ClockWakeup {
public:
    TimerWakeup(Date at, std::function<void()> wake) : m_at(at), m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, [this, wake = std::move(wake)] {
            // A long wait is cut into timer-sized pieces, and a wall clock set back makes the
            // moment later than the timer thought: wait again while a whole second remains.
            if (m_at - Date::now() > 1.0)
                arm();
            else
                wake();
        });
        arm();
    }

    // The owner may drop its wake-up from inside the call: the timer, still emitting, goes later.
    ~TimerWakeup() override
    {
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->deleteLater();
    }

private:
    void arm()
    {
        // Rounded up, so the wake never comes before its moment.
        const double ms = std::ceil(std::max(0.0, m_at - Date::now()) * 1000.0);
        m_timer->start(int(std::min(ms, double(std::numeric_limits<int>::max() / 2))));
    }

    Date m_at;
    QTimer *m_timer;
};

class SystemViewClock final : public ViewClock {
public:
    Date now() const override { return Date::now(); }
    std::unique_ptr<ClockWakeup> wakeAt(Date at, std::function<void()> wake) override
    {
        return std::make_unique<TimerWakeup>(at, std::move(wake));
    }
};

} // namespace

ViewClock &ViewClock::system()
{
    static SystemViewClock clock;
    return clock;
}

} // namespace plinket
