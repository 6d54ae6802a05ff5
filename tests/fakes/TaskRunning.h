#pragma once

// Runs a coroutine to its end from a plain test function: the event loop spins until the task has
// finished, then its value is returned or its exception rethrown. A task that does not finish in
// time throws std::runtime_error (and is left to finish on its own).

#include "core/sync/PlinketCoreError.h"
#include "core/sync/Sleeping.h"
#include "core/sync/WebSocketTransport.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace plinket::test {

namespace detail {
template <typename T>
struct TaskOutcome {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template <typename T>
QCoro::Task<void> driveTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace(true);
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}
} // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    auto driver = detail::driveTask<T>(std::move(task), outcome);
    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done)
        throw std::runtime_error("the task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Runs the task and returns the exception it ended with (nullptr when it returned normally).
template <typename T>
std::exception_ptr taskError(QCoro::Task<T> task, int timeoutMs = 10000)
{
    try {
        runTask(std::move(task), timeoutMs);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A short name for an error, for comparing in tables: "none", "unauthorized", "transportClosed",
// "badServerResponse 500", "invalidToken", "notConnected", "network <code>", "cancelled", or
// "other: <what>".
inline QString describeError(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("none");
    try {
        std::rethrow_exception(error);
    } catch (const PlinketCoreError &e) {
        switch (e.kind()) {
        case PlinketCoreError::Kind::unauthorized: return QStringLiteral("unauthorized");
        case PlinketCoreError::Kind::transportClosed: return QStringLiteral("transportClosed");
        case PlinketCoreError::Kind::badServerResponse: return QStringLiteral("badServerResponse %1").arg(e.status());
        case PlinketCoreError::Kind::invalidToken: return QStringLiteral("invalidToken");
        case PlinketCoreError::Kind::notConnected: return QStringLiteral("notConnected");
        default: return QStringLiteral("other: ") + e.message();
        }
    } catch (const NetworkError &e) {
        return QStringLiteral("network %1").arg(e.code());
    } catch (const CancellationError &) {
        return QStringLiteral("cancelled");
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("other");
}

} // namespace plinket::test
