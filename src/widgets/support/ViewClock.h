#pragma once

// The clock of the views that show time: what time it is, and a wake-up at a chosen moment. The
// system clock reads the wall clock and wakes through a QTimer; tests use a fake that moves only
// when told.

#include "core/board/Wire.h" // Date

#include <functional>
#include <memory>

namespace plinket {

// A pending wake-up; destroying it cancels the call if it has not run yet.
class ClockWakeup {
public:
    virtual ~ClockWakeup() = default;
};

// Main thread only.
class ViewClock {
public:
    virtual ~ViewClock() = default;

    virtual Date now() const = 0;

    // Calls `wake` once, from the event loop, at or soon after `at` (on the next turn of the loop
    // when `at` has passed). Never calls it from inside wakeAt. Keep the handle: the call is
    // cancelled when it is destroyed.
    [[nodiscard]] virtual std::unique_ptr<ClockWakeup> wakeAt(Date at, std::function<void()> wake) = 0;

    // Wall time and QTimer; the clock every view uses unless its environment names another.
    static ViewClock &system();
};

} // namespace plinket
