/*
 * Reads the boot-time clock as fractional seconds, using CLOCK_MONOTONIC if that read fails.
 */
#include "core/presence/location/ContinuousClock.h"

#include <ctime>

namespace plinket {

double continuousSeconds()
{
    timespec ts{};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace plinket
