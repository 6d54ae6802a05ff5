/*
 * Runs timed callbacks on virtual time. wakeAt() queues a callback in a list shared with the
 * handle it returns, and dropping the handle cancels it. setNow() repeatedly takes out the
 * earliest due entry and calls it.
 */
#include "FakeViewClock.h"

#include <QtGlobal>

#include <algorithm>

namespace plinket::test {

class FakeViewClock::Handle final : public ClockWakeup {
public:
    Handle(std::weak_ptr<std::vector<Pending>> pending, std::uint64_t order)
        : m_pending(std::move(pending)), m_order(order)
    {
    }
    ~Handle() override
    {
        // Once the wake-up has run, no entry has this number and nothing is erased.
        if (auto pending = m_pending.lock())
            std::erase_if(*pending, [this](const Pending &p) { return p.order == m_order; });
    }

private:
    std::weak_ptr<std::vector<Pending>> m_pending;
    std::uint64_t m_order;
};

FakeViewClock::FakeViewClock(Date start) : m_now(start) {}

FakeViewClock::~FakeViewClock() = default;

std::unique_ptr<ClockWakeup> FakeViewClock::wakeAt(Date at, std::function<void()> wake)
{
    const std::uint64_t order = m_nextOrder++;
    m_pending->push_back({at, order, std::move(wake)});
    return std::make_unique<Handle>(m_pending, order);
}

std::optional<Date> FakeViewClock::nextWakeup() const
{
    if (m_pending->empty())
        return std::nullopt;
    return std::min_element(m_pending->begin(), m_pending->end(),
                            [](const Pending &a, const Pending &b) { return a.at < b.at; })
        ->at;
}

void FakeViewClock::advance(double seconds)
{
    setNow(m_now + seconds);
}

void FakeViewClock::setNow(Date t)
{
    // A bound on the wake-ups of one move, so that a view that keeps asking for "now" cannot hang
    // a test.
    constexpr int limit = 1'000'000;
    for (int round = 0; round < limit; ++round) {
        auto due = std::min_element(m_pending->begin(), m_pending->end(), [](const Pending &a, const Pending &b) {
            return a.at < b.at || (a.at == b.at && a.order < b.order);
        });
        if (due == m_pending->end() || due->at > t)
            break;
        // An overdue wake-up never turns time back: at 100, one set for 90 runs at 100.
        m_now = std::max(m_now, due->at);
        // Moved out and erased before the call, because the callback may add or cancel wake-ups,
        // which would invalidate the iterator.
        std::function<void()> wake = std::move(due->wake);
        m_pending->erase(due);
        ++m_fired;
        wake();
    }
    m_now = t;
}

} // namespace plinket::test
