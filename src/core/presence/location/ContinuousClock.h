#pragma once

namespace plinket {

// Seconds on the boot-time clock: monotonic, and it keeps counting while the computer is
// suspended (the ordinary monotonic clock, which Qt's timers use, stops then).
double continuousSeconds();

} // namespace plinket
