#pragma once

// The cancellation of one long-running task held in a field: starting the next cancels the one
// before, and the holder's teardown cancels whatever runs.

#include "core/sync/Sleeping.h"

#include <memory>
#include <optional>

namespace plinket {

class TaskSlot {
public:
    // Cancels the task before (if any) and gives the token for the next one.
    CancelToken restart()
    {
        cancel();
        m_source.emplace();
        return m_source->token();
    }
    void cancel()
    {
        if (m_source) {
            m_source->cancel();
            m_source.reset();
        }
    }
    bool isActive() const { return m_source.has_value(); }

private:
    std::optional<CancelSource> m_source;
};

// Sleeps, and tells whether the whole time passed: false when the sleep was cancelled or failed.
// The sleeper is held for the length of the wait.
inline QCoro::Task<bool> sleptFully(std::shared_ptr<Sleeping> sleeper, double seconds, CancelToken cancel)
{
    try {
        co_await sleeper->sleep(seconds, cancel);
    } catch (...) {
        co_return false;
    }
    co_return !cancel.isCancelled();
}

} // namespace plinket
