// Racing an operation against the clock on virtual time.

#include "fakes/FakeSleeper.h"
#include "app/model/WithTimeout.h"

#include <QTest>

#include <stdexcept>

using namespace plinket;
using namespace plinket::test;

namespace {

// How a race ended, and when on the virtual clock.
struct Outcome {
    bool ended = false;
    std::optional<int> value;
    QString error;
    // Stays at -1 until the race ends, so it cannot be mistaken for an end at virtual time 0.
    double at = -1;
};

// Starts the race and returns at once. The caller moves the clock and reads the shared outcome,
// which the coroutine fills in when withTimeout is done.
std::shared_ptr<Outcome> race(std::shared_ptr<FakeSleeper> sleeper, std::function<QCoro::Task<int>(CancelToken)> operation)
{
    auto outcome = std::make_shared<Outcome>();
    // The lambda captures nothing and takes all it needs as parameters. These are copied into the
    // coroutine's frame, while captures would be gone with the temporary lambda at the end of this
    // statement.
    [](std::shared_ptr<FakeSleeper> sleeper, std::function<QCoro::Task<int>(CancelToken)> operation,
       std::shared_ptr<Outcome> outcome) -> QCoro::Task<void> {
        try {
            outcome->value = co_await withTimeout<int>(sleeper, 5, std::move(operation));
        } catch (const CancellationError &) {
            outcome->error = QStringLiteral("cancelled");
        } catch (const std::exception &e) {
            outcome->error = QString::fromUtf8(e.what());
        }
        // Reached after a value and after either kind of error, so a test can tell a finished race
        // from one that still waits.
        outcome->ended = true;
        outcome->at = sleeper->now();
    }(sleeper, std::move(operation), outcome);
    return outcome;
}

// Runs virtual time forward a second at a time.
void runFor(FakeSleeper &sleeper, double seconds)
{
    // Whole seconds only, since the cast drops a fraction. Events settle before each step so that
    // woken coroutines record their time and start new sleeps before the clock moves on: a sleep
    // of 1 s ends at 1.0 even in a run of 10.
    for (int i = 0; i < int(seconds); ++i) {
        settleEvents();
        sleeper.advance(1);
    }
    // Lets what the last step woke run to its end before the caller looks at the outcome.
    settleEvents();
}

} // namespace

class TestWithTimeout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valueBeforeTheTimeOut()
    {
        auto sleeper = std::make_shared<FakeSleeper>();
        auto outcome = race(sleeper, [sleeper](CancelToken cancel) -> QCoro::Task<int> {
            co_await sleeper->sleep(1, cancel);
            co_return 42;
        });
        runFor(*sleeper, 10);
        QVERIFY(outcome->ended);
        QCOMPARE(outcome->value, std::optional<int>(42));
        // The end is recorded at 1 s, not at the 5 s limit: the value ends the race without
        // waiting for the timer.
        QCOMPARE(outcome->at, 1.0);
        // The timer was stopped: nothing is left waiting.
        QCOMPARE(sleeper->pendingCount(), 0);
    }

    void aSlowOperationIsCancelledAtTheTimeOut()
    {
        auto sleeper = std::make_shared<FakeSleeper>();
        auto sawCancel = std::make_shared<bool>(false);
        auto outcome = race(sleeper, [sleeper, sawCancel](CancelToken cancel) -> QCoro::Task<int> {
            try {
                co_await sleeper->sleep(60, cancel);
            } catch (const CancellationError &) {
                *sawCancel = true;
                // Passed on so that the operation ends as cancelled. Swallowing it here would let
                // the coroutine go on and return 1.
                throw;
            }
            co_return 1;
        });
        // Four seconds stay under the limit of 5, so nothing may have ended. The two that follow
        // cross it, and the recorded time must be 5.0 even though the clock goes on to 6.
        runFor(*sleeper, 4);
        QVERIFY(!outcome->ended);
        runFor(*sleeper, 2);
        QVERIFY(outcome->ended);
        QCOMPARE(outcome->error, QStringLiteral("cancelled"));
        QCOMPARE(outcome->at, 5.0);
        QVERIFY(*sawCancel);
    }

    void anErrorComesAtOnce()
    {
        auto sleeper = std::make_shared<FakeSleeper>();
        auto outcome = race(sleeper, [](CancelToken) -> QCoro::Task<int> {
            throw std::runtime_error("refused");
            // Not reached, but its presence makes the lambda a coroutine. The error is therefore
            // kept in the task and comes out at the co_await, not from the call itself.
            co_return 0;
        });
        // No time passes, only events, so the error has to get through without help from the
        // timer.
        settleEvents();
        QVERIFY(outcome->ended);
        QCOMPARE(outcome->error, QStringLiteral("refused"));
        QCOMPARE(outcome->at, 0.0);
    }

    void anOperationDeafToCancellationKeepsTheCallWaiting()
    {
        auto sleeper = std::make_shared<FakeSleeper>();
        auto outcome = race(sleeper, [sleeper](CancelToken) -> QCoro::Task<int> {
            co_await sleeper->sleep(8); // ignores the token it was given
            co_return 7;
        });
        // At 6 s the limit of 5 is past but the operation sleeps until 8, so the call must still
        // be waiting. Three more seconds take the clock to 9, and the end is recorded at 8.0.
        runFor(*sleeper, 6);
        QVERIFY2(!outcome->ended, "returned before the operation had stopped");
        runFor(*sleeper, 3);
        QVERIFY(outcome->ended);
        // The time-out decided, even though the operation went on to return a value.
        QCOMPARE(outcome->error, QStringLiteral("cancelled"));
        QCOMPARE(outcome->at, 8.0);
    }
};

QTEST_GUILESS_MAIN(TestWithTimeout)
#include "tst_withtimeout.moc"
