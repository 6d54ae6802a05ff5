/*
 * Checks the wait before a reconnect, which is the initial delay times the factor to the power of
 * the attempt, limited by a cap. delay() and schedule() compute it without touching the counter,
 * while nextDelay() reads the counter and then moves it on until reset() returns it to zero.
 */
#include "core/sync/ReconnectBackoff.h"

#include <QTest>

#include <limits>

using namespace plinket;

// Lets a QTest data column hold the type.
Q_DECLARE_METATYPE(ReconnectBackoff)

class TestReconnectBackoff : public QObject {
    Q_OBJECT
private slots:
    void delayForAttempt_data()
    {
        QTest::addColumn<ReconnectBackoff>("backoff");
        QTest::addColumn<qint64>("attempt");
        QTest::addColumn<double>("delay");
        const ReconnectBackoff standard(1, 2, 60);
        QTest::newRow("first attempt is the initial delay") << standard << qint64(0) << 1.0;
        QTest::newRow("negative attempt counts as the first") << standard << qint64(-3) << 1.0;
        QTest::newRow("doubles per attempt") << standard << qint64(3) << 8.0;
        QTest::newRow("32 stays below the cap") << standard << qint64(5) << 32.0;
        // Two to the sixth is 64, the first value above the cap of 60.
        QTest::newRow("64 is capped at 60") << standard << qint64(6) << 60.0;
        QTest::newRow("initial above the cap is capped") << ReconnectBackoff(5, 2, 3) << qint64(0) << 3.0;
        // 1e300 to the fifth power is beyond the range of a double and becomes infinity.
        QTest::newRow("overflow to infinity gives the cap") << ReconnectBackoff(1, 1e300, 60) << qint64(5) << 60.0;
        // Comparisons with NaN are false, so a careless minimum could let it through as a delay.
        QTest::newRow("not a number gives the cap")
            << ReconnectBackoff(1, std::numeric_limits<double>::quiet_NaN(), 60) << qint64(2) << 60.0;
        QTest::newRow("huge attempt gives the cap") << standard << std::numeric_limits<qint64>::max() << 60.0;
    }
    void delayForAttempt()
    {
        QFETCH(ReconnectBackoff, backoff);
        QFETCH(qint64, attempt);
        QFETCH(double, delay);
        QCOMPARE(backoff.delay(attempt), delay);
    }

    void nextDelayCountsAttemptsAndResetStartsOver()
    {
        ReconnectBackoff backoff(1, 2, 60);
        QCOMPARE(backoff.nextDelay(), 1.0);
        QCOMPARE(backoff.nextDelay(), 2.0);
        QCOMPARE(backoff.nextDelay(), 4.0);
        // Three calls used attempts 0, 1 and 2, so the counter now names the next one.
        QCOMPARE(backoff.attempt, qint64(3));
        backoff.reset();
        QCOMPARE(backoff.attempt, qint64(0));
        QCOMPARE(backoff.nextDelay(), 1.0);
    }

    void successiveFailuresWaitUpToTheCap()
    {
        ReconnectBackoff backoff(1, 2, 60);
        std::vector<double> waits;
        for (int i = 0; i < 9; ++i)
            waits.push_back(backoff.nextDelay());
        QCOMPARE(waits, (std::vector<double>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    }

    void scheduleListsDelaysWithoutCounting()
    {
        ReconnectBackoff backoff(1, 2, 60);
        backoff.attempt = 2;
        QVERIFY(backoff.schedule(0).empty());
        QVERIFY(backoff.schedule(-1).empty());
        // The list starts at attempt 0 although the counter is at 2; starting there would give 4,
        // 8, 16, 32.
        QCOMPARE(backoff.schedule(4), (std::vector<double>{1, 2, 4, 8}));
        QCOMPARE(backoff.attempt, qint64(2));
    }

    void equalityCoversTheAttempt()
    {
        ReconnectBackoff a(1, 2, 60);
        ReconnectBackoff b(1, 2, 60);
        QCOMPARE(a, b);
        // Equal values must hash alike. Unequal ones may collide, so no hash is compared after b
        // has moved on.
        QCOMPARE(qHash(a), qHash(b));
        b.nextDelay();
        QVERIFY(a != b);
    }
};

QTEST_GUILESS_MAIN(TestReconnectBackoff)
#include "tst_reconnectbackoff.moc"
