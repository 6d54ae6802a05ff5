#pragma once

// Waiting, and stopping a wait: the cancellation signal every long-running coroutine watches,
// a queue on which coroutines wait for a change, and the sleeping seam with its system clock.
//
// All of these belong to one thread: create, wait, notify and cancel on the thread whose event
// loop resumes the waiting coroutines (in this application the main thread).

#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace plinket {

// Thrown by a wait that was cancelled before it completed.
class CancellationError : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

namespace detail {
struct CancelState {
    bool cancelled = false;
    quint64 nextId = 1;
    std::map<quint64, std::function<void()>> callbacks;
};
} // namespace detail

// The observing side of a cancellation. Copies observe the same cancellation; a default token can
// never be cancelled.
class CancelToken {
public:
    // Keeps a callback registered while it lives.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<detail::CancelState> state, quint64 id) : m_state(std::move(state)), m_id(id) {}
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription() { reset(); }
        void reset();

    private:
        std::weak_ptr<detail::CancelState> m_state;
        quint64 m_id = 0;
    };

    CancelToken() = default;

    bool isCancelled() const { return m_state && m_state->cancelled; }
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw CancellationError();
    }
    // Calls fn from inside CancelSource::cancel() while the subscription lives. When the token is
    // already cancelled fn is not called: check isCancelled() after subscribing.
    [[nodiscard]] Subscription onCancel(std::function<void()> fn) const;

private:
    friend class CancelSource;
    explicit CancelToken(std::shared_ptr<detail::CancelState> state) : m_state(std::move(state)) {}
    std::shared_ptr<detail::CancelState> m_state;
};

// The controlling side: cancel() marks every token made from it and calls their callbacks once.
class CancelSource {
public:
    CancelSource() : m_state(std::make_shared<detail::CancelState>()) {}
    CancelToken token() const { return CancelToken(m_state); }
    bool isCancelled() const { return m_state->cancelled; }
    void cancel();

private:
    std::shared_ptr<detail::CancelState> m_state;
};

// Coroutines wait here until notifyAll(). They resume from the event loop of their thread in the
// order in which they began to wait, never from inside notifyAll(), so whoever notifies is never
// re-entered. A waiter must check its condition again after it resumes; destroying the queue
// wakes every waiter.
class WaitQueue {
public:
    struct Awaiter {
        WaitQueue *queue;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { queue->m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    WaitQueue() = default;
    WaitQueue(const WaitQueue &) = delete;
    WaitQueue &operator=(const WaitQueue &) = delete;
    ~WaitQueue() { notifyAll(); }

    Awaiter wait() { return Awaiter{this}; }
    void notifyAll();
    bool hasWaiters() const { return !m_waiters.empty(); }

private:
    std::vector<std::coroutine_handle<>> m_waiters;
};

// Waits a number of seconds.
class Sleeping {
public:
    virtual ~Sleeping() = default;
    // Returns after `seconds` (non-finite or negative counts as 0). Throws CancellationError at
    // once when `cancel` fires first or had already fired.
    virtual QCoro::Task<void> sleep(double seconds, CancelToken cancel = {}) = 0;
};

// Sleeps on the boot-time clock, which keeps counting while the computer is suspended, so a wait
// that spans a suspend ends when its time has passed in the world, not later.
class SystemSleeper final : public Sleeping {
public:
    QCoro::Task<void> sleep(double seconds, CancelToken cancel = {}) override;
};

} // namespace plinket
