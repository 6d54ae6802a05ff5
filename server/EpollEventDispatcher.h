#pragma once

// An event dispatcher for Linux that waits with epoll, so that a wakeup costs what is ready rather
// than everything that is watched. Qt's own dispatcher hands every socket notifier of the thread to
// poll() on every wakeup; a room thread holding a thousand connections spent most of its time
// there. Behaves like Qt's own otherwise: level-triggered (a notifier that does not read stays
// ready), each notifier and timer activated at most once per pass, posted events sent first,
// timers of every kind placed as Qt places them.
//
// Only for the thread it was made for (QThread::setEventDispatcher before the thread starts);
// wakeUp() and interrupt() may be called from any thread.

#include <QAbstractEventDispatcher>

#ifdef Q_OS_LINUX

#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

class QSocketNotifier;
class QThread;

namespace plinket {

class EpollEventDispatcher final : public QAbstractEventDispatcher {
public:
    explicit EpollEventDispatcher(QObject *parent = nullptr);
    ~EpollEventDispatcher() override;

    // False if the kernel refused an epoll or eventfd descriptor; such a dispatcher must not be used.
    bool isValid() const { return m_epoll >= 0 && m_wake >= 0; }
    // Gives `thread`, not yet started, a dispatcher of this kind; false (Qt's own stays) when the
    // kernel refuses one.
    static bool installOn(QThread &thread);

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;

    using QAbstractEventDispatcher::registerTimer;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

private:
    using Nanoseconds = std::int64_t;

    struct Watched {
        QSocketNotifier *notifiers[3] = {nullptr, nullptr, nullptr}; // by QSocketNotifier::Type
        bool pending[3] = {false, false, false};
        std::uint32_t events = 0; // as given to epoll
        bool alwaysReady = false; // a descriptor epoll does not take (a regular file): ready, as poll says
    };
    struct Timer {
        QObject *object = nullptr;
        qint64 interval = 0; // whole seconds for a very coarse timer, as Qt keeps it
        Qt::TimerType requested = Qt::CoarseTimer;
        Qt::TimerType type = Qt::CoarseTimer; // as placed: a short coarse timer is precise, a long one very coarse
        Nanoseconds timeout = 0;
        std::multimap<Nanoseconds, int>::iterator queued;
        std::uint64_t serial = 0; // tells a reused id from the timer that had it before
        bool firing = false;
    };

    static Nanoseconds now();
    void watch(int fd, Watched &watched);
    void setPending(Watched &watched, int type);
    void markPending(int fd, std::uint32_t revents);
    int activateSocketNotifiers();
    int activateTimers();
    static void place(Timer &timer, Nanoseconds current, bool first);
    void forget(std::unordered_map<int, Timer>::iterator timer);
    int waitMilliseconds() const;
    void drainWake();

    int m_epoll = -1;
    int m_wake = -1; // eventfd
    std::atomic<int> m_wakeUps{0};
    std::atomic<bool> m_interrupt{false};

    std::unordered_map<int, Watched> m_watched;
    std::vector<int> m_alwaysReady;
    std::vector<QSocketNotifier *> m_pending; // a notifier unregistered meanwhile is null
    std::size_t m_pendingNext = 0;

    std::unordered_map<int, Timer> m_timers;
    std::multimap<Nanoseconds, int> m_queue; // timer ids by timeout
    std::unordered_map<QObject *, std::vector<int>> m_timersOf;
    std::uint64_t m_serial = 0;
};

} // namespace plinket

#endif
