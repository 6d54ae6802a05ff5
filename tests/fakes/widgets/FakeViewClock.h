#pragma once

// A view clock on virtual time: now() moves only when a test advances it, and each wake-up that
// falls due runs, in time order, with now() set to its own moment while it runs.

#include "widgets/support/ViewClock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace plinket::test {

class FakeViewClock final : public ViewClock {
public:
    // 2023-11-14 22:13:20 UTC: a fixed moment away from the epoch.
    explicit FakeViewClock(Date start = Date(1'700'000'000));
    ~FakeViewClock() override;

    Date now() const override { return m_now; }
    std::unique_ptr<ClockWakeup> wakeAt(Date at, std::function<void()> wake) override;

    // Moves virtual time forward by `seconds`, running every wake-up due by then.
    void advance(double seconds);
    // Moves to `t`, running what falls due on the way; a moment in the past only sets the time.
    void setNow(Date t);

    int pendingCount() const { return int(m_pending->size()); }
    std::optional<Date> nextWakeup() const;
    // Wake-ups run since the clock was made.
    int firedCount() const { return m_fired; }

private:
    struct Pending {
        Date at;
        std::uint64_t order;
        std::function<void()> wake;
    };
    class Handle;

    Date m_now;
    std::uint64_t m_nextOrder = 0;
    int m_fired = 0;
    // Shared with the handles, which remove their entry when dropped (also after the clock is gone).
    std::shared_ptr<std::vector<Pending>> m_pending = std::make_shared<std::vector<Pending>>();
};

} // namespace plinket::test
