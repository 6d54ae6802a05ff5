/*
 * Keeps sleeping coroutines in a list ordered by a virtual clock. sleep() adds an entry and
 * suspends; the advance methods take out due entries one at a time, set the clock to each deadline
 * and let the woken code run before the next.
 */
#include "fakes/FakeSleeper.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace plinket::test {

void settleEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QCoro::Task<void> FakeSleeper::sleep(double seconds, CancelToken cancel)
{
    m_requests.append(seconds);
    cancel.throwIfCancelled();
    // A negative or non-finite length is due now, yet still waits for the clock to be advanced.
    const double length = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    const quint64 order = m_nextOrder++;
    WaitQueue wake;
    bool elapsed = false;
    m_pending.push_back({m_now + length, order, [&] {
                             elapsed = true;
                             wake.notifyAll();
                         }});
    auto subscription = cancel.onCancel([&] { wake.notifyAll(); });
    while (!elapsed && !cancel.isCancelled())
        co_await wake.wait();
    // After a cancel this drops the closure that refers to this call's locals.
    std::erase_if(m_pending, [order](const Pending &p) { return p.order == order; });
    if (!elapsed)
        throw CancellationError();
}

double FakeSleeper::nextDeadline() const
{
    double best = -1;
    for (const auto &p : m_pending) {
        if (best < 0 || p.deadline < best)
            best = p.deadline;
    }
    return best;
}

bool FakeSleeper::wakeNextDueBy(double time)
{
    auto due = m_pending.end();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        // Ties go to the earlier sleep: deadlines 5, 3, 3 with time 4 pick the first 3.
        if (it->deadline <= time && (due == m_pending.end() || it->deadline < due->deadline
                                     || (it->deadline == due->deadline && it->order < due->order)))
            due = it;
    }
    if (due == m_pending.end())
        return false;
    m_now = std::max(m_now, due->deadline);
    // Taken out before the call, because woken code may sleep again and change m_pending.
    auto wake = std::move(due->wake);
    m_pending.erase(due);
    wake();
    settleEvents();
    return true;
}

void FakeSleeper::advance(double seconds)
{
    const double target = m_now + seconds;
    while (wakeNextDueBy(target)) {
    }
    m_now = target;
    settleEvents();
}

bool FakeSleeper::advanceToNextDeadline()
{
    const double next = nextDeadline();
    if (next < 0)
        return false;
    wakeNextDueBy(next);
    return true;
}

} // namespace plinket::test
