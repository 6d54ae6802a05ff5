/*
 * Keeps sliding windows of event times per address, and for failed claims also a ring of sixty
 * one-minute counters over all addresses. Callers pass in the time, and old entries are dropped as
 * part of the next call, so no timer is needed. isLimited() only reads the counts; the caller
 * reports a failure through recordFailure().
 */
#include "RoomRateLimiter.h"

#include <numeric>

namespace plinket {

namespace {

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;

void dropBefore(std::deque<std::int64_t> &times, std::int64_t from)
{
    // Times are appended in order, so the oldest is in front. One exactly a window old is out:
    // with `from` 1000, 1000 goes and 1001 stays.
    while (!times.empty() && times.front() <= from)
        times.pop_front();
}

// Drops the addresses whose times have all left the window; at most once a minute, so that a
// flood of addresses costs no more than a walk a minute.
void sweepAddresses(QHash<QString, std::deque<std::int64_t>> &byAddress, std::int64_t &lastSweep, std::int64_t now,
                    std::int64_t windowMs)
{
    // A clock set back makes now smaller than lastSweep; the sweep then runs and takes the new
    // time as its start.
    if (now - lastSweep < kMinuteMs && now >= lastSweep)
        return;
    lastSweep = now;
    for (auto it = byAddress.begin(); it != byAddress.end();) {
        dropBefore(it.value(), now - windowMs);
        it = it.value().empty() ? byAddress.erase(it) : std::next(it);
    }
}

} // namespace

QString addressKey(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Clears the lower 64 bits, so 1:2:3:4:5:6:7:8 counts as 1:2:3:4::/64.
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

void RoomRateLimiter::expire(std::deque<std::int64_t> &times, std::int64_t now) const
{
    dropBefore(times, now - kHourMs);
}

void RoomRateLimiter::sweep(std::int64_t now)
{
    sweepAddresses(m_byAddress, m_lastSweep, now, kHourMs);
    // Move the minute ring on to now, emptying the minutes passed.
    const std::int64_t minute = now / kMinuteMs;
    if (minute > m_minute) {
        // Capped at one full turn. From minute 100 to 103, slots 41, 42 and 43 are emptied.
        const std::int64_t passed = std::min<std::int64_t>(minute - m_minute, std::ssize(m_perMinute));
        for (std::int64_t i = 1; i <= passed; ++i)
            m_perMinute[std::size_t((m_minute + i) % std::ssize(m_perMinute))] = 0;
        m_minute = minute;
    }
}

int RoomRateLimiter::failuresThisHour(std::int64_t now)
{
    sweep(now);
    return std::accumulate(m_perMinute.begin(), m_perMinute.end(), 0);
}

bool RoomRateLimiter::isAlarmed(std::int64_t now)
{
    return failuresThisHour(now) >= m_limits.alarm;
}

bool RoomRateLimiter::isLimited(const QString &address, std::int64_t now)
{
    // Asked before the lookup, because its sweep may erase entries and would leave an iterator
    // found earlier invalid.
    const bool alarmed = isAlarmed(now);
    const auto it = m_byAddress.find(address);
    if (it == m_byAddress.end())
        return false;
    expire(*it, now);
    const auto lastMinute = std::count_if(it->begin(), it->end(), [&](std::int64_t t) { return t > now - kMinuteMs; });
    if (lastMinute >= m_limits.perMinute)
        return true;
    return alarmed && std::ssize(*it) >= m_limits.underAttack;
}

void RoomRateLimiter::recordFailure(const QString &address, std::int64_t now)
{
    sweep(now);
    // The sweep above has moved m_minute on to now, so this is the current minute's slot.
    ++m_perMinute[std::size_t(m_minute % std::ssize(m_perMinute))];
    auto &times = m_byAddress[address];
    expire(times, now);
    times.push_back(now);
}

bool AddressQuota::take(const QString &address, std::int64_t now)
{
    sweepAddresses(m_times, m_lastSweep, now, m_windowMs);
    auto &times = m_times[address];
    dropBefore(times, now - m_windowMs);
    // Refused events are not recorded, so trying again does not lengthen the wait.
    if (std::ssize(times) >= m_limit)
        return false;
    times.push_back(now);
    return true;
}

} // namespace plinket
