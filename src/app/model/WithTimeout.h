#pragma once

// Races an operation against a sleeper: the operation's value or error when it ends first, a
// CancellationError when the time runs out first. The call returns only when both sides have
// ended: after a time-out the operation is cancelled through the token it was given, and the call
// waits until it has stopped (an operation deaf to cancellation keeps it waiting).
//
// Runs on the calling thread's event loop; the operation is started at once.

#include "core/sync/Sleeping.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace plinket {

namespace detail {
template <typename T>
struct TimeoutRace {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool decided = false;
    int running = 2;
    CancelSource operation;
    CancelSource timer;
    WaitQueue ended;

    // The first side to end decides and stops the other.
    void decide(std::optional<Value> v, std::exception_ptr e, CancelSource &other)
    {
        if (decided)
            return;
        decided = true;
        value = std::move(v);
        error = e;
        other.cancel();
    }
    void sideEnded()
    {
        --running;
        ended.notifyAll();
    }
};
} // namespace detail

template <typename T>
QCoro::Task<T> withTimeout(std::shared_ptr<Sleeping> sleeper, double seconds,
                           std::function<QCoro::Task<T>(CancelToken)> operation)
{
    using Race = detail::TimeoutRace<T>;
    auto race = std::make_shared<Race>();

    [](std::shared_ptr<Race> race, std::function<QCoro::Task<T>(CancelToken)> operation) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation(race->operation.token());
                race->decide(true, nullptr, race->timer);
            } else {
                T v = co_await operation(race->operation.token());
                race->decide(std::move(v), nullptr, race->timer);
            }
        } catch (...) {
            race->decide(std::nullopt, std::current_exception(), race->timer);
        }
        race->sideEnded();
    }(race, std::move(operation));

    [](std::shared_ptr<Race> race, std::shared_ptr<Sleeping> sleeper, double seconds) -> QCoro::Task<void> {
        try {
            co_await sleeper->sleep(seconds, race->timer.token());
            race->decide(std::nullopt, std::make_exception_ptr(CancellationError()), race->operation);
        } catch (...) {
            race->decide(std::nullopt, std::current_exception(), race->operation);
        }
        race->sideEnded();
    }(race, std::move(sleeper), seconds);

    while (race->running > 0)
        co_await race->ended.wait();
    if (race->error)
        std::rethrow_exception(race->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*race->value);
}

} // namespace plinket
