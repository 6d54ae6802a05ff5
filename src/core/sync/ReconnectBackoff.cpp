/*
 * Computes the wait before each reconnection attempt. nextDelay() is the one call here that moves
 * the counter; delay() and schedule() leave it alone. The defaults give 1, 2, 4, 8, 16, 32 and
 * then 60 seconds, since 64 exceeds the cap.
 */
#include "core/sync/ReconnectBackoff.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace plinket {

double ReconnectBackoff::delay(std::int64_t forAttempt) const
{
    if (forAttempt < 1)
        return std::min(initialDelay, maxDelay);
    const double d = initialDelay * std::pow(multiplier, static_cast<double>(forAttempt));
    // High attempts overflow pow to infinity, and NaN would pass the > test, so isfinite sends
    // both to maxDelay.
    if (!std::isfinite(d) || d > maxDelay)
        return maxDelay;
    return d;
}

double ReconnectBackoff::nextDelay()
{
    const double d = delay(attempt);
    ++attempt;
    return d;
}

std::vector<double> ReconnectBackoff::schedule(std::int64_t count) const
{
    std::vector<double> out;
    // A count of zero or less gives an empty list.
    for (std::int64_t n = 0; n < count; ++n)
        out.push_back(delay(n));
    return out;
}

size_t qHash(const ReconnectBackoff &b, size_t seed) noexcept
{
    return qHashMulti(seed, b.initialDelay, b.multiplier, b.maxDelay, b.attempt);
}

QDebug operator<<(QDebug d, const ReconnectBackoff &b)
{
    QDebugStateSaver saver(d);
    d.nospace() << "ReconnectBackoff(" << b.initialDelay << " × " << b.multiplier << " ≤ " << b.maxDelay
                << ", attempt " << b.attempt << ")";
    return d;
}

} // namespace plinket
