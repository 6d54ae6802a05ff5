#pragma once

// Counts failed join-code claims in sliding windows, per client address and over all addresses,
// so that neither one address nor many rotating addresses can try the six digits at speed.

#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>

namespace plinket {

class RoomRateLimiter {
public:
    struct Limits {
        int perAddress = 10;
        std::int64_t perAddressWindowMs = 60'000;
        int total = 100;
        std::int64_t totalWindowMs = 3'600'000;
    };

    RoomRateLimiter() = default;
    explicit RoomRateLimiter(Limits limits) : m_limits(limits) {}

    // Whether a claim from this address at `now` must be refused.
    bool isLimited(const QString &address, std::int64_t now);
    // Records one failed claim.
    void recordFailure(const QString &address, std::int64_t now);

private:
    void expire(std::int64_t now);

    Limits m_limits;
    QHash<QString, std::deque<std::int64_t>> m_byAddress;
    std::deque<std::int64_t> m_all;
};

} // namespace plinket
