#pragma once

// The growing wait between reconnection attempts: initialDelay × multiplierⁿ, never above maxDelay.

#include <QDebug>

#include <cstdint>
#include <vector>

namespace plinket {

struct ReconnectBackoff {
    double initialDelay = 1; // seconds
    double multiplier = 2;
    double maxDelay = 60; // seconds
    std::int64_t attempt = 0; // attempts counted since the last reset

    ReconnectBackoff() = default;
    ReconnectBackoff(double initialDelay, double multiplier, double maxDelay)
        : initialDelay(initialDelay)
        , multiplier(multiplier)
        , maxDelay(maxDelay)
    {
    }

    // Seconds to wait before attempt n: below 1 the smaller of initialDelay and maxDelay;
    // otherwise initialDelay × multiplierⁿ, or maxDelay when that is larger or not finite.
    double delay(std::int64_t forAttempt) const;
    // delay(attempt), then counts the attempt.
    double nextDelay();
    void reset() { attempt = 0; }
    // The delays of attempts 0 … count − 1; does not change `attempt`.
    std::vector<double> schedule(std::int64_t count) const;

    bool operator==(const ReconnectBackoff &) const = default;
};

size_t qHash(const ReconnectBackoff &backoff, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const ReconnectBackoff &backoff);

} // namespace plinket
