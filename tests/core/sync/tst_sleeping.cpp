/*
 * Checks the waiting tools: cancel tokens, the wait queue, the real sleeper and the fake one. The
 * two coroutines below turn a resumed or cancelled wait into a log entry, so a test can start
 * several waits, trigger them and compare the order of the entries. Real sleeps are checked with
 * generous time bounds, and FakeSleeper with exact virtual times.
 */
#include "fakes/FakeSleeper.h"
#include "fakes/TaskRunning.h"
#include "core/sync/Sleeping.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::test;

namespace {
// The condition is checked again after each wake-up, so a notification without a change only leads
// to another wait. Queue, log and condition are references and must outlive the task.
QCoro::Task<void> waitAndRecord(WaitQueue &queue, QStringList &log, QString name, const bool &condition)
{
    while (!condition)
        co_await queue.wait();
    log.append(name);
}

// Catches the cancellation alone; another exception stays in the task. The token and name are
// copies, as they are needed after the suspension.
QCoro::Task<void> sleepAndRecord(Sleeping &sleeper, double seconds, CancelToken token, QStringList &log, QString name)
{
    try {
        co_await sleeper.sleep(seconds, token);
        log.append(name + " woke");
    } catch (const CancellationError &) {
        log.append(name + " cancelled");
    }
}
} // namespace

class TestSleeping : public QObject {
    Q_OBJECT
private slots:
    void cancellationCallsEachCallbackOnce()
    {
        CancelSource source;
        CancelToken token = source.token();
        int calls = 0;
        // The weights 1, 100 and 10 make the sum show which callback ran: 1 means the kept one ran
        // once, although cancel() is called twice. The returned handle is the subscription, and
        // resetting it unsubscribes.
        auto kept = token.onCancel([&] { ++calls; });
        auto dropped = token.onCancel([&] { calls += 100; });
        dropped.reset();
        QVERIFY(!token.isCancelled());
        source.cancel();
        source.cancel();
        QVERIFY(token.isCancelled());
        QCOMPARE(calls, 1);
        // Too late to subscribe: nothing is called.
        auto late = token.onCancel([&] { calls += 10; });
        QCOMPARE(calls, 1);
        QVERIFY_THROWS_EXCEPTION(CancellationError, token.throwIfCancelled());
    }

    void defaultTokenIsNeverCancelled()
    {
        CancelToken token;
        QVERIFY(!token.isCancelled());
        token.throwIfCancelled();
    }

    void waitersResumeInOrderFromTheEventLoop()
    {
        WaitQueue queue;
        QStringList log;
        bool ready = false;
        auto first = waitAndRecord(queue, log, "first", ready);
        auto second = waitAndRecord(queue, log, "second", ready);
        // Set before notifyAll(), or the resumed waiters would find the condition false and wait
        // again.
        ready = true;
        queue.notifyAll();
        QVERIFY(log.isEmpty()); // never inside notifyAll()
        QTRY_COMPARE(log, QStringList({"first", "second"}));
    }

    void systemSleeperWaitsTheTime()
    {
        SystemSleeper sleeper;
        QElapsedTimer clock;
        clock.start();
        runTask(sleeper.sleep(0.05));
        // Five milliseconds of slack, as a timer may fire slightly early.
        QVERIFY2(clock.elapsed() >= 45, qPrintable(QString::number(clock.elapsed())));
    }

    void systemSleeperTreatsOddLengthsAsZero_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -5.0;
        QTest::newRow("not a number") << std::nan("");
    }
    void systemSleeperTreatsOddLengthsAsZero()
    {
        QFETCH(double, seconds);
        SystemSleeper sleeper;
        QElapsedTimer clock;
        clock.start();
        runTask(sleeper.sleep(seconds));
        QVERIFY(clock.elapsed() < 1000);
    }

    void systemSleeperStopsAtOnceWhenCancelled()
    {
        SystemSleeper sleeper;
        CancelSource source;
        QStringList log;
        QElapsedTimer clock;
        clock.start();
        auto task = sleepAndRecord(sleeper, 60, source.token(), log, "sleep");
        // Fires while the sleep of 60 s is under way, so the cancellation must interrupt a running
        // wait.
        QTimer::singleShot(20, [&] { source.cancel(); });
        QTRY_COMPARE(log, QStringList({"sleep cancelled"}));
        QVERIFY(clock.elapsed() < 5000);
    }

    void sleepOnCancelledTokenThrowsWithoutWaiting()
    {
        SystemSleeper sleeper;
        CancelSource source;
        source.cancel();
        QVERIFY_THROWS_EXCEPTION(CancellationError, runTask(sleeper.sleep(60, source.token()), 1000));
    }

    void fakeSleeperWakesInDeadlineOrderOnVirtualTime()
    {
        FakeSleeper sleeper;
        CancelSource source;
        QStringList log;
        auto a = sleepAndRecord(sleeper, 30, {}, log, "a");
        auto b = sleepAndRecord(sleeper, 10, {}, log, "b");
        auto c = sleepAndRecord(sleeper, 20, source.token(), log, "c");
        // Requests are listed in call order, not by deadline.
        QCOMPARE(sleeper.requests(), QList<double>({30, 10, 20}));
        QCOMPARE(sleeper.nextDeadline(), 10.0);
        // Passes the deadline at 10 but not those at 20 and 30.
        sleeper.advance(15);
        QCOMPARE(log, QStringList({"b woke"}));
        source.cancel();
        settleEvents();
        QCOMPARE(log, QStringList({"b woke", "c cancelled"}));
        // With c cancelled, the deadline at 20 is gone and time jumps from 15 straight to 30.
        // After that no sleep is left, so the last call returns false.
        QVERIFY(sleeper.advanceToNextDeadline());
        QCOMPARE(sleeper.now(), 30.0);
        QCOMPARE(log, QStringList({"b woke", "c cancelled", "a woke"}));
        QVERIFY(!sleeper.advanceToNextDeadline());
    }
};

QTEST_GUILESS_MAIN(TestSleeping)
#include "tst_sleeping.moc"
