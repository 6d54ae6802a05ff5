#include "EpollEventDispatcher.h"

#ifdef Q_OS_LINUX

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimerEvent>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>

namespace plinket {

namespace {

constexpr std::int64_t kMillisecond = 1'000'000;
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr int kEventsPerWait = 512;

const char *typeName(int type)
{
    static const char *const names[] = {"Read", "Write", "Exception"};
    return type >= 0 && type < 3 ? names[type] : "unknown";
}

std::uint32_t epollEvents(QSocketNotifier *const *notifiers)
{
    return (notifiers[QSocketNotifier::Read] ? std::uint32_t(EPOLLIN) : 0u)
        | (notifiers[QSocketNotifier::Write] ? std::uint32_t(EPOLLOUT) : 0u)
        | (notifiers[QSocketNotifier::Exception] ? std::uint32_t(EPOLLPRI) : 0u);
}

// A coarse timer may fire up to 5 % early or late; within that, it is moved to the roundest
// instant it can reach, so that timers of a thread tend to wake it together.
std::int64_t coarsened(std::int64_t expected, qint64 intervalMs)
{
    const std::int64_t slack = intervalMs / 20;
    const std::int64_t ms = expected / kMillisecond;
    for (const std::int64_t step : {1000, 500, 250, 100, 50, 25, 2}) {
        const std::int64_t nearest = (ms + step / 2) / step * step;
        if (std::llabs(nearest - ms) <= slack)
            return nearest * kMillisecond;
    }
    return expected;
}

} // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject *parent)
    : QAbstractEventDispatcher(parent)
    , m_epoll(epoll_create1(EPOLL_CLOEXEC))
    , m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_epoll < 0 || m_wake < 0) {
        qErrnoWarning("EpollEventDispatcher: cannot make its descriptors");
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_wake;
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event) != 0) {
        qErrnoWarning("EpollEventDispatcher: cannot watch its wake descriptor");
        ::close(m_wake);
        m_wake = -1;
    }
}

bool EpollEventDispatcher::installOn(QThread &thread)
{
    auto dispatcher = std::make_unique<EpollEventDispatcher>();
    if (!dispatcher->isValid())
        return false;
    thread.setEventDispatcher(dispatcher.release());
    return true;
}

EpollEventDispatcher::~EpollEventDispatcher()
{
    if (m_wake >= 0)
        ::close(m_wake);
    if (m_epoll >= 0)
        ::close(m_epoll);
}

EpollEventDispatcher::Nanoseconds EpollEventDispatcher::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    m_interrupt.store(false, std::memory_order_relaxed);
    emit awake();
    QCoreApplication::sendPostedEvents();

    const bool includeTimers = !(flags & QEventLoop::X11ExcludeTimers);
    const bool includeNotifiers = !(flags & QEventLoop::ExcludeSocketNotifiers);
    // An event posted from here on writes the wake descriptor, so blocking cannot miss it.
    const bool canWait = (flags & QEventLoop::WaitForMoreEvents) && !m_interrupt.load(std::memory_order_relaxed);
    if (canWait)
        emit aboutToBlock();
    if (m_interrupt.load(std::memory_order_relaxed))
        return false;

    int timeout = 0;
    if (canWait && !(includeNotifiers && !m_alwaysReady.empty()))
        timeout = includeTimers ? waitMilliseconds() : -1;

    if (includeNotifiers) {
        epoll_event events[kEventsPerWait];
        const int ready = epoll_wait(m_epoll, events, kEventsPerWait, timeout);
        if (ready < 0 && errno != EINTR)
            qErrnoWarning("EpollEventDispatcher: epoll_wait");
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.fd == m_wake)
                drainWake();
            else
                markPending(events[i].data.fd, events[i].events);
        }
        for (const int fd : m_alwaysReady) {
            Watched &watched = m_watched[fd];
            setPending(watched, QSocketNotifier::Read);
            setPending(watched, QSocketNotifier::Write);
        }
    } else {
        pollfd wake{m_wake, POLLIN, 0};
        const int ready = ::poll(&wake, 1, timeout);
        if (ready < 0 && errno != EINTR)
            qErrnoWarning("EpollEventDispatcher: poll");
        if (ready > 0)
            drainWake();
    }

    int activated = includeNotifiers ? activateSocketNotifiers() : 0;
    if (includeTimers)
        activated += activateTimers();
    return activated > 0;
}

void EpollEventDispatcher::drainWake()
{
    // Cleared after the read, never before: a wakeUp() between a clear and the read would find the
    // flag clear, write, have its write read away and leave the flag set with nothing to read, and
    // no later wakeUp() would write again. One between the read and the clear writes nothing, but
    // its event was posted before it and sendPostedEvents() sends it before the next wait.
    eventfd_t count = 0;
    eventfd_read(m_wake, &count);
    m_wakeUps.store(0, std::memory_order_release);
}

int EpollEventDispatcher::waitMilliseconds() const
{
    if (m_queue.empty())
        return -1;
    const Nanoseconds left = m_queue.begin()->first - now();
    if (left <= 0)
        return 0;
    // Rounded up: waking early would only spin until the timer is due.
    return int(std::min<Nanoseconds>((left + kMillisecond - 1) / kMillisecond, INT_MAX));
}

void EpollEventDispatcher::wakeUp()
{
    if (m_wakeUps.exchange(1, std::memory_order_acq_rel) == 0)
        eventfd_write(m_wake, 1);
}

void EpollEventDispatcher::interrupt()
{
    m_interrupt.store(true, std::memory_order_relaxed);
    wakeUp();
}

// --- socket notifiers ---

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const int type = notifier->type();
    if (fd < 0 || type < 0 || type > 2)
        return;
    Watched &watched = m_watched[fd];
    if (watched.notifiers[type] && watched.notifiers[type] != notifier)
        qWarning("QSocketNotifier: Multiple socket notifiers for same socket %d and type %s", fd, typeName(type));
    watched.notifiers[type] = notifier;
    watch(fd, watched);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const int type = notifier->type();
    const auto found = m_watched.find(fd);
    if (found == m_watched.end() || type < 0 || type > 2 || found->second.notifiers[type] != notifier)
        return;
    Watched &watched = found->second;
    watched.notifiers[type] = nullptr;
    if (watched.pending[type]) {
        // Deleted or disabled before its turn in this pass (perhaps by another notifier's handler).
        watched.pending[type] = false;
        const auto at = std::find(m_pending.begin() + qsizetype(m_pendingNext), m_pending.end(), notifier);
        if (at != m_pending.end())
            *at = nullptr;
    }
    if (epollEvents(watched.notifiers) != 0) {
        watch(fd, watched);
        return;
    }
    // The descriptor may be closed already; then the kernel has dropped it from the set itself.
    if (watched.alwaysReady)
        m_alwaysReady.erase(std::remove(m_alwaysReady.begin(), m_alwaysReady.end(), fd), m_alwaysReady.end());
    else if (watched.events != 0)
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_watched.erase(found);
}

void EpollEventDispatcher::watch(int fd, Watched &watched)
{
    const std::uint32_t wanted = epollEvents(watched.notifiers);
    if (watched.alwaysReady || wanted == watched.events)
        return;
    epoll_event event{};
    event.events = wanted;
    event.data.fd = fd;
    // A descriptor closed without being unregistered leaves the set silently, and its number may
    // come back for another file: fall back between adding and modifying.
    int result = epoll_ctl(m_epoll, watched.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event);
    if (result != 0 && errno == EEXIST)
        result = epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event);
    else if (result != 0 && errno == ENOENT)
        result = epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    if (result == 0) {
        watched.events = wanted;
    } else if (errno == EPERM) {
        watched.alwaysReady = true;
        m_alwaysReady.push_back(fd);
    } else {
        qErrnoWarning("EpollEventDispatcher: cannot watch socket %d", fd);
    }
}

void EpollEventDispatcher::setPending(Watched &watched, int type)
{
    QSocketNotifier *notifier = watched.notifiers[type];
    if (!notifier || watched.pending[type])
        return;
    watched.pending[type] = true;
    m_pending.push_back(notifier);
}

void EpollEventDispatcher::markPending(int fd, std::uint32_t revents)
{
    const auto found = m_watched.find(fd);
    if (found == m_watched.end())
        return;
    // As poll() reports them to Qt's own dispatcher: a hang-up or an error wakes every kind.
    static constexpr std::uint32_t kWakes[3] = {EPOLLIN | EPOLLHUP | EPOLLERR, EPOLLOUT | EPOLLHUP | EPOLLERR,
                                                EPOLLPRI | EPOLLHUP | EPOLLERR};
    for (int type = 0; type < 3; ++type) {
        if (revents & kWakes[type])
            setPending(found->second, type);
    }
}

int EpollEventDispatcher::activateSocketNotifiers()
{
    // The queue is shared with event loops nested in a handler: they carry on where this one is.
    int activated = 0;
    QEvent event(QEvent::SockAct);
    while (m_pendingNext < m_pending.size()) {
        QSocketNotifier *notifier = m_pending[m_pendingNext++];
        if (!notifier)
            continue;
        const auto found = m_watched.find(int(notifier->socket()));
        if (found != m_watched.end())
            found->second.pending[notifier->type()] = false;
        QCoreApplication::sendEvent(notifier, &event);
        ++activated;
    }
    m_pending.clear();
    m_pendingNext = 0;
    return activated;
}

// --- timers ---

void EpollEventDispatcher::place(Timer &timer, Nanoseconds current, bool first)
{
    if (timer.type == Qt::VeryCoarseTimer) {
        // Whole seconds, as Qt keeps them; the first wakeup on a second's boundary.
        if (first) {
            timer.timeout = (current / kSecond + timer.interval) * kSecond;
            if (current % kSecond > kSecond / 2)
                timer.timeout += kSecond;
        } else {
            timer.timeout += timer.interval * kSecond;
            if (timer.timeout <= current / kSecond * kSecond)
                timer.timeout = (current / kSecond + timer.interval) * kSecond;
        }
        return;
    }
    const Nanoseconds interval = timer.interval * kMillisecond;
    if (first) {
        timer.timeout = current + interval;
    } else {
        timer.timeout += interval;
        if (timer.timeout < current)
            timer.timeout = current + interval;
    }
    if (timer.type == Qt::CoarseTimer) {
        timer.timeout = coarsened(timer.timeout, timer.interval);
        if (timer.timeout < current)
            timer.timeout += interval;
    }
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object)
{
    if (timerId < 1 || interval < 0 || !object)
        return;
    if (m_timers.count(timerId))
        unregisterTimer(timerId);
    Timer timer;
    timer.object = object;
    timer.interval = interval;
    timer.requested = timerType;
    timer.type = timerType;
    if (timerType == Qt::CoarseTimer && interval >= 20'000)
        timer.type = Qt::VeryCoarseTimer;
    else if (timerType == Qt::CoarseTimer && interval <= 20)
        timer.type = Qt::PreciseTimer; // nothing to gain by moving so short a timer
    if (timer.type == Qt::VeryCoarseTimer)
        timer.interval = (interval + 500) / 1000;
    timer.serial = ++m_serial;
    place(timer, now(), true);
    Timer &stored = m_timers.emplace(timerId, timer).first->second;
    stored.queued = m_queue.emplace(stored.timeout, timerId);
    m_timersOf[object].push_back(timerId);
}

void EpollEventDispatcher::forget(std::unordered_map<int, Timer>::iterator timer)
{
    m_queue.erase(timer->second.queued);
    const auto of = m_timersOf.find(timer->second.object);
    if (of != m_timersOf.end()) {
        auto &ids = of->second;
        ids.erase(std::remove(ids.begin(), ids.end(), timer->first), ids.end());
        if (ids.empty())
            m_timersOf.erase(of);
    }
    m_timers.erase(timer);
}

bool EpollEventDispatcher::unregisterTimer(int timerId)
{
    const auto found = m_timers.find(timerId);
    if (found == m_timers.end())
        return false;
    forget(found);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject *object)
{
    const auto of = m_timersOf.find(object);
    if (of == m_timersOf.end())
        return false;
    const std::vector<int> ids = of->second;
    for (const int id : ids)
        unregisterTimer(id);
    return true;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject *object) const
{
    QList<TimerInfo> timers;
    const auto of = m_timersOf.find(object);
    if (of == m_timersOf.end())
        return timers;
    for (const int id : of->second) {
        const Timer &timer = m_timers.at(id);
        const qint64 interval = timer.type == Qt::VeryCoarseTimer ? timer.interval * 1000 : timer.interval;
        timers.append(TimerInfo(id, int(std::min<qint64>(interval, INT_MAX)), timer.requested));
    }
    return timers;
}

int EpollEventDispatcher::remainingTime(int timerId)
{
    const auto found = m_timers.find(timerId);
    if (found == m_timers.end())
        return -1;
    const Nanoseconds left = found->second.timeout - now();
    return left <= 0 ? 0 : int(std::min<Nanoseconds>(left / kMillisecond, INT_MAX));
}

int EpollEventDispatcher::activateTimers()
{
    if (m_queue.empty())
        return 0;
    const Nanoseconds current = now();
    // Those due now, each at most once in this pass however short its interval; in the order
    // they fall due.
    std::vector<std::pair<int, std::uint64_t>> due;
    for (auto it = m_queue.begin(); it != m_queue.end() && it->first <= current; ++it)
        due.emplace_back(it->second, m_timers.at(it->second).serial);
    int activated = 0;
    for (const auto &[id, serial] : due) {
        auto found = m_timers.find(id);
        if (found == m_timers.end() || found->second.serial != serial)
            continue; // killed by an earlier timer's handler (its id perhaps reused since)
        Timer &timer = found->second;
        m_queue.erase(timer.queued);
        place(timer, current, false);
        timer.queued = m_queue.emplace(timer.timeout, id);
        if (timer.interval > 0)
            ++activated;
        if (timer.firing)
            continue; // its handler runs an event loop: not again inside it
        timer.firing = true;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(timer.object, &event);
        found = m_timers.find(id);
        if (found != m_timers.end() && found->second.serial == serial)
            found->second.firing = false;
    }
    return activated;
}

} // namespace plinket

#endif
