/*
 * Carries cancellation and wake-ups between coroutines on one event loop, and builds a sleep from
 * both. Cancelling runs the callbacks held in the state that source and tokens share; notifying a
 * queue schedules its suspended coroutines. A sleep suspends on its own queue, which the timer or
 * the cancel callback notifies, then checks which happened.
 */
#include "core/sync/Sleeping.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cmath>
#include <ctime>

namespace plinket {

CancelToken::Subscription::Subscription(Subscription &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancelToken::Subscription &CancelToken::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void CancelToken::Subscription::reset()
{
    // Id 0 marks an empty or moved-from subscription, as real ids start at 1; an expired state
    // took its callbacks with it.
    if (auto state = m_state.lock(); state && m_id)
        state->callbacks.erase(m_id);
    m_state.reset();
    m_id = 0;
}

CancelToken::Subscription CancelToken::onCancel(std::function<void()> fn) const
{
    if (!m_state || m_state->cancelled)
        return {};
    const quint64 id = m_state->nextId++;
    m_state->callbacks.emplace(id, std::move(fn));
    return Subscription(m_state, id);
}

void CancelSource::cancel()
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    // The shared map is emptied before the calls, so a callback that resets a subscription cannot
    // disturb this loop.
    auto callbacks = std::exchange(m_state->callbacks, {});
    for (auto &[id, fn] : callbacks) {
        if (fn)
            fn();
    }
}

void WaitQueue::notifyAll()
{
    const auto waiters = std::exchange(m_waiters, {});
    // The timers hold only coroutine handles, so a waiter still resumes after the queue itself is
    // gone.
    for (auto waiter : waiters)
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
}

namespace {

// A one-shot timer on CLOCK_BOOTTIME; falls back to a precise QTimer (monotonic clock) when the
// kernel refuses the timer file.
class BootClockTimer {
public:
    BootClockTimer(double seconds, std::function<void()> onElapsed)
    {
        const double clamped = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e9) : 0;
        m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd >= 0) {
            itimerspec timer{};
            auto whole = static_cast<time_t>(clamped);
            // 2.5 s becomes 2 s and 500000000 ns.
            auto nanos = static_cast<long>((clamped - static_cast<double>(whole)) * 1e9);
            if (whole == 0 && nanos == 0)
                nanos = 1; // a zero value would disarm the timer
            timer.it_value.tv_sec = whole;
            timer.it_value.tv_nsec = nanos;
            if (::timerfd_settime(m_fd, 0, &timer, nullptr) == 0) {
                m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
                QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this, onElapsed] {
                    // The timer file is never read, so it stays readable and would fire the
                    // notifier repeatedly if left enabled.
                    m_notifier->setEnabled(false);
                    onElapsed();
                });
                return;
            }
            ::close(m_fd);
            m_fd = -1;
        }
        m_fallback.setSingleShot(true);
        m_fallback.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_fallback, &QTimer::timeout, onElapsed);
        m_fallback.start(static_cast<int>(std::min(clamped * 1000.0, double(std::numeric_limits<int>::max()))));
    }
    ~BootClockTimer()
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BootClockTimer(const BootClockTimer &) = delete;
    BootClockTimer &operator=(const BootClockTimer &) = delete;

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_fallback;
};

} // namespace

QCoro::Task<void> SystemSleeper::sleep(double seconds, CancelToken cancel)
{
    cancel.throwIfCancelled();
    // The queue and the flag come before the timer and the subscription, so they outlive the
    // callbacks that refer to them.
    WaitQueue wake;
    bool elapsed = false;
    BootClockTimer timer(seconds, [&] {
        elapsed = true;
        wake.notifyAll();
    });
    auto subscription = cancel.onCancel([&] { wake.notifyAll(); });
    while (!elapsed && !cancel.isCancelled())
        co_await wake.wait();
    // When the time runs out and a cancel arrives before the coroutine resumes, the sleep counts
    // as complete; watchSilence() therefore checks its token afterwards.
    if (!elapsed)
        throw CancellationError();
}

} // namespace plinket
