#include "RoomRateLimiter.h"

namespace plinket {

void RoomRateLimiter::expire(std::int64_t now)
{
    while (!m_all.empty() && m_all.front() <= now - m_limits.totalWindowMs)
        m_all.pop_front();
    for (auto it = m_byAddress.begin(); it != m_byAddress.end();) {
        auto &times = it.value();
        while (!times.empty() && times.front() <= now - m_limits.perAddressWindowMs)
            times.pop_front();
        it = times.empty() ? m_byAddress.erase(it) : std::next(it);
    }
}

bool RoomRateLimiter::isLimited(const QString &address, std::int64_t now)
{
    expire(now);
    if (std::ssize(m_all) >= m_limits.total)
        return true;
    const auto it = m_byAddress.constFind(address);
    return it != m_byAddress.constEnd() && std::ssize(it.value()) >= m_limits.perAddress;
}

void RoomRateLimiter::recordFailure(const QString &address, std::int64_t now)
{
    expire(now);
    m_all.push_back(now);
    m_byAddress[address].push_back(now);
}

} // namespace plinket
