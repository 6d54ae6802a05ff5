#pragma once

// A sleeper on virtual time: nothing waits for real. Tests move the clock with advance() or
// advanceToNextDeadline(); each sleep that falls due wakes, and the coroutines it wakes run before
// the clock moves on.

#include "core/sync/Sleeping.h"

#include <QList>

#include <functional>
#include <vector>

namespace plinket::test {

// Lets queued resumptions and posted events run, several rounds deep.
void settleEvents(int rounds = 50);

class FakeSleeper final : public Sleeping {
public:
    QCoro::Task<void> sleep(double seconds, CancelToken cancel = {}) override;

    // Virtual seconds since the sleeper was made.
    double now() const { return m_now; }
    // Every sleep length asked for, in the order the sleeps began.
    const QList<double> &requests() const { return m_requests; }
    // Sleeps still waiting.
    int pendingCount() const { return int(m_pending.size()); }
    // The earliest deadline of a waiting sleep, or a negative number when none waits.
    double nextDeadline() const;

    // Moves virtual time forward by `seconds`, waking due sleeps in deadline order.
    void advance(double seconds);
    // Jumps to the earliest deadline and wakes what is due there; false when nothing waits.
    bool advanceToNextDeadline();

private:
    struct Pending {
        double deadline;
        quint64 order;
        std::function<void()> wake;
    };
    bool wakeNextDueBy(double time);

    double m_now = 0;
    quint64 m_nextOrder = 0;
    QList<double> m_requests;
    std::vector<Pending> m_pending;
};

} // namespace plinket::test
