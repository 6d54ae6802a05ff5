#pragma once

// Counts failed join-code claims per client address, so that guessing the six digits stays slow:
// each address may fail a few times a minute, and once the failures of all addresses pass an
// alarm level in an hour (many addresses guessing together), each address may fail only a few
// times an hour. Nobody is refused for what other addresses did: a person with a real code always
// has a first try.
//
// Also here: how the room names a client address for its limits, and a plain count of events
// per address in a sliding window.

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>

namespace plinket {

// The key under which limits count an address: an IPv4 address (also when mapped into IPv6) as
// itself, an IPv6 address by its /64 network, which one subscriber usually holds whole.
QString addressKey(const QHostAddress &address);

class RoomRateLimiter {
public:
    struct Limits {
        int perMinute = 10;     // failures of one address in a minute
        int alarm = 100;        // failures of all addresses in an hour that tighten the limit
        int underAttack = 3;    // failures of one address in an hour while the alarm holds
    };

    RoomRateLimiter() = default;
    explicit RoomRateLimiter(Limits limits) : m_limits(limits) {}

    // Whether a claim from this address (an addressKey) at `now` must be refused.
    bool isLimited(const QString &address, std::int64_t now);
    // Records one failed claim.
    void recordFailure(const QString &address, std::int64_t now);
    // Whether the failures of the last hour pass the alarm level.
    bool isAlarmed(std::int64_t now);

private:
    void expire(std::deque<std::int64_t> &times, std::int64_t now) const;
    void sweep(std::int64_t now);
    int failuresThisHour(std::int64_t now);

    Limits m_limits;
    QHash<QString, std::deque<std::int64_t>> m_byAddress; // failure times of the last hour
    std::array<int, 60> m_perMinute{};                     // failures of all addresses, by minute
    std::int64_t m_minute = 0;                             // the minute m_perMinute ends with
    std::int64_t m_lastSweep = 0;
};

// How often each address did something in a sliding window; refuses beyond `limit`.
class AddressQuota {
public:
    AddressQuota(int limit, std::int64_t windowMs) : m_limit(limit), m_windowMs(windowMs) {}

    // Counts one event and says true, or says false when the address has had its `limit`.
    bool take(const QString &address, std::int64_t now);

private:
    int m_limit;
    std::int64_t m_windowMs;
    QHash<QString, std::deque<std::int64_t>> m_times;
    std::int64_t m_lastSweep = 0;
};

} // namespace plinket
