/*
 * Keeps armed callbacks in a map under rising numbers, and advance() moves the time by the whole
 * step before running those that are due. Destroying a handle disarms its callback, so the clock
 * must outlive its handles.
 */
#pragma once

// A view clock for the item paint bench, moved by hand; its wake-ups run when it passes them.

#include "widgets/support/ViewClock.h"

#include <map>
#include <memory>
#include <utility>

namespace plinket::bench {

class ManualClock final : public ViewClock {
public:
    explicit ManualClock(Date now) : m_now(now) {}
    Date now() const override { return m_now; }
    std::unique_ptr<ClockWakeup> wakeAt(Date at, std::function<void()> wake) override
    {
        const int key = m_next++;
        m_pending.emplace(key, std::make_pair(at, std::move(wake)));
        struct Handle final : ClockWakeup {
            ManualClock *clock = nullptr;
            int key = 0;
            // Keys are not reused, so this does nothing if the callback has already run.
            ~Handle() override { clock->m_pending.erase(key); }
        };
        auto handle = std::make_unique<Handle>();
        handle->clock = this;
        handle->key = key;
        return handle;
    }
    void advance(double seconds)
    {
        m_now = m_now + seconds;
        // The scan restarts after each callback, which may add or erase entries. Due callbacks run
        // in arming order, not by date, and one that re-arms at or before m_now runs again in this
        // same call.
        for (bool ran = true; ran;) {
            ran = false;
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
                if (it->second.first <= m_now) {
                    auto wake = std::move(it->second.second);
                    m_pending.erase(it);
                    wake(); // may arm the next wake-up
                    ran = true;
                    break;
                }
        }
    }

private:
    Date m_now;
    int m_next = 0;
    std::map<int, std::pair<Date, std::function<void()>>> m_pending;
};

} // namespace plinket::bench
