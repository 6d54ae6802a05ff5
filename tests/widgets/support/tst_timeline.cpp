/*
 * Drives a Timeline from a clock that moves only when the test advances it, and checks three
 * things: the entry dates it reports, the wake-up it leaves pending, and when it stands still. A
 * schedule is a start date and an interval; showing the timeline arms a wake-up, advancing the
 * clock fires the ones that fall due, and each tick carries the date of its entry while date()
 * keeps the last one drawn. Spies are often attached only after the timeline is shown, so they
 * count just what follows. The last test leaves the fake clock and runs the system one on the real
 * event loop.
 */
#include "widgets/support/Timeline.h"

#include "fakes/widgets/FakeViewClock.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsWidget>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cmath>

using namespace plinket;
using plinket::test::FakeViewClock;

namespace {

// Takes the first signal argument as the entry's date, in order of emission, so the length of the
// list is the number of ticks since the spy was made or last cleared.
QList<double> tickedSeconds(const QSignalSpy &spy)
{
    QList<double> seconds;
    for (const auto &args : spy)
        seconds << args.at(0).value<Date>().seconds;
    return seconds;
}

} // namespace


// Tests share no state: each builds its own clock and timeline. A local timeline is declared after
// its clock, so that it is destroyed first and never outlives the clock it refers to.
class TestTimeline : public QObject {
    Q_OBJECT
private slots:
    void ticksOnTheEntriesOfItsSchedule()
    {
        FakeViewClock clock(Date(1000.3));
        Timeline timeline(clock);
        timeline.setPeriodic(Date(100), 1.0);
        // Entries lie at 100 + n, and the latest one at 1000.3 is n = 900. The date is right even
        // before the timeline is shown.
        QCOMPARE(timeline.date(), Date(1000));
        QSignalSpy spy(&timeline, &Timeline::ticked);
        timeline.setShown(true);
        QVERIFY(timeline.isRunning());
        QCOMPARE(spy.size(), 0); // already on the entry of now

        // The clock ends at 1002.8, past two entries. Each one ticks with its own date, not with
        // the time the clock stopped at.
        clock.advance(2.5);
        QCOMPARE(tickedSeconds(spy), (QList<double>{1001, 1002}));
        QCOMPARE(timeline.date(), Date(1002));
        QCOMPARE(clock.nextWakeup(), std::optional<Date>(Date(1003)));
        // One wake-up is armed at a time, for the next entry only.
        QCOMPARE(clock.pendingCount(), 1);
    }

    // A view that knows its next entries change nothing sleeps through them: the next tick is the
    // first entry at or after the date asked for, and never one already drawn or already past.
    void skipsToTheEntryAsked_data()
    {
        QTest::addColumn<double>("until");
        QTest::addColumn<double>("wakesAt");
        QTest::newRow("between two entries") << 1004.5 << 1005.0;
        QTest::newRow("on an entry") << 1004.0 << 1004.0;
        QTest::newRow("the entry drawn") << 1000.0 << 1001.0;
        QTest::newRow("a date past") << 990.0 << 1001.0;
    }
    void skipsToTheEntryAsked()
    {
        QFETCH(double, until);
        QFETCH(double, wakesAt);
        FakeViewClock clock(Date(1000.3));
        Timeline timeline(clock);
        timeline.setPeriodic(Date(100), 1.0);
        timeline.setShown(true);
        QSignalSpy spy(&timeline, &Timeline::ticked);
        // Showing the timeline has already armed 1001, so the skip must replace that wake-up
        // rather than add a second one.
        timeline.skipUntil(Date(until));
        QCOMPARE(clock.nextWakeup(), std::optional<Date>(Date(wakesAt)));
        QCOMPARE(clock.pendingCount(), 1);
        // Stops half a second past the expected entry: for 1005 the step is 5.2 and the clock
        // reads 1005.5. The entries slept through must leave no tick, and the following one is not
        // yet due.
        clock.advance(wakesAt + 0.5 - 1000.3);
        QCOMPARE(tickedSeconds(spy), (QList<double>{wakesAt}));
        // Then on as usual.
        QCOMPARE(clock.nextWakeup(), std::optional<Date>(Date(wakesAt + 1)));
    }

    void skippingWhileStoppedArmsNothing()
    {
        FakeViewClock clock(Date(1000.3));
        Timeline timeline(clock);
        timeline.setPeriodic(Date(100), 1.0);
        timeline.setShown(true);
        timeline.setPaused(true);
        timeline.skipUntil(Date(1004));
        QCOMPARE(clock.pendingCount(), 0);
        timeline.setPaused(false);
        // The skip asked for during the pause is not kept: resuming arms the very next entry,
        // 1001, not 1004.
        QCOMPARE(clock.nextWakeup(), std::optional<Date>(Date(1001)));
    }

    // Near the present a date holds about 0.2 µs, so an entry computed two ways can differ by a
    // rounding; each entry must still tick once, on its own date, and the next wake-up lie after it.
    void ticksEachEntryOnceAtPresentDayDates_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("interval");
        // A thirtieth has no exact binary value, so start + n × interval is rounded, and the size
        // of the start decides how coarsely.
        QTest::newRow("present day, 30 a second") << 1'780'000'000.0 << 1.0 / 30;
        QTest::newRow("present day off a whole second, 30 a second") << 1'781'234'567.123 << 1.0 / 30;
        QTest::newRow("present day, 60 a second") << 1'780'000'000.0 << 1.0 / 60;
        QTest::newRow("present day, 24 a second") << 1'799'999'999.9 << 1.0 / 24;
    }
    void ticksEachEntryOnceAtPresentDayDates()
    {
        QFETCH(double, start);
        QFETCH(double, interval);
        // Half an entry in, so that every whole second holds a whole number of entries.
        FakeViewClock clock(Date(start + interval / 2));
        Timeline timeline(clock);
        timeline.setPeriodic(Date(start), interval);
        timeline.setShown(true);
        QSignalSpy spy(&timeline, &Timeline::ticked);
        // Rounded rather than truncated, as 1 / interval may land just below the whole number and
        // lose an entry.
        const int perSecond = int(std::lround(1 / interval));
        for (int second = 0; second < 3; ++second) {
            spy.clear();
            clock.advance(1.0);
            QCOMPARE(spy.size(), perSecond);
        }
        // The spy was cleared at the start of each second, so these are the ticks of the third
        // second only.
        const QList<double> seconds = tickedSeconds(spy);
        // An entry ticked twice through rounding would show a gap of a fraction of a microsecond,
        // against about 33 ms for a true step at 30 a second.
        for (int i = 1; i < seconds.size(); ++i)
            QVERIFY2(seconds[i] - seconds[i - 1] > interval / 2,
                     qPrintable(QStringLiteral("ticks %1 s apart").arg(seconds[i] - seconds[i - 1])));
        QCOMPARE(timeline.date(), Date(seconds.last()));
        QVERIFY(*clock.nextWakeup() > timeline.date());
        QCOMPARE(clock.pendingCount(), 1);
    }

    void anIntervalFinerThanADateStillMovesOn()
    {
        const Date start(1'780'000'000);
        FakeViewClock clock(start);
        Timeline timeline(clock);
        // Adding the interval to this date gives the same date back, so a next entry found by
        // plain addition would never lie ahead of the clock.
        timeline.setPeriodic(start, 1e-9); // a date here holds about 0.24 µs
        timeline.setShown(true);
        QSignalSpy spy(&timeline, &Timeline::ticked);
        // Two microseconds hold about eight distinct dates 0.24 µs apart; the test asks for at
        // least half of them.
        clock.advance(2e-6);
        const QList<double> seconds = tickedSeconds(spy);
        QVERIFY(seconds.size() >= 4);
        for (int i = 1; i < seconds.size(); ++i)
            QVERIFY(seconds[i] > seconds[i - 1]);
        QCOMPARE(clock.firedCount(), seconds.size()); // every wake-up draws a new date
        QVERIFY(*clock.nextWakeup() > timeline.date());
    }

    void entriesBeforeTheStartCountBackwards()
    {
        FakeViewClock clock(Date(10));
        Timeline timeline(clock);
        timeline.setPeriodic(Date(100), 60.0);
        // Entries run 100, 40, −20. (10 − 100) / 60 is −1.5, which must be floored to −2; cut
        // towards zero it would give 40, an entry still to come.
        QCOMPARE(timeline.date(), Date(-20));
    }

    void standsStillWhileHiddenOrPaused_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("paused");
        QTest::newRow("hidden") << false << false;
        QTest::newRow("paused") << true << true;
        QTest::newRow("hidden and paused") << false << true;
    }
    void standsStillWhileHiddenOrPaused()
    {
        QFETCH(bool, shown);
        QFETCH(bool, paused);
        FakeViewClock clock(Date(0));
        Timeline timeline(clock);
        timeline.setPeriodic(Date(0), 0.5);
        // Runs first, so that a wake-up is pending when the row's state stops the timeline.
        timeline.setShown(true);
        clock.advance(1.2);
        QCOMPARE(timeline.date(), Date(1.0));

        timeline.setShown(shown);
        timeline.setPaused(paused);
        QVERIFY(!timeline.isRunning());
        QSignalSpy spy(&timeline, &Timeline::ticked);
        clock.advance(10);
        QCOMPARE(spy.size(), 0);
        QCOMPARE(clock.pendingCount(), 0); // no wake-ups at all, not just silent ones
        QCOMPARE(timeline.date(), Date(1.0));
    }

    void resumingDrawsThePresentAtOnce()
    {
        FakeViewClock clock(Date(0));
        Timeline timeline(clock);
        timeline.setPeriodic(Date(0), 1.0);
        timeline.setShown(true);
        timeline.setPaused(true);
        clock.advance(7.4);
        QSignalSpy spy(&timeline, &Timeline::ticked);
        timeline.setPaused(false);
        // Entries 1 to 6 passed during the pause and are not made up for: one tick, for the latest
        // entry at 7.4.
        QCOMPARE(tickedSeconds(spy), QList<double>{7});
        clock.advance(1);
        QCOMPARE(tickedSeconds(spy), (QList<double>{7, 8}));
    }

    void aNewScheduleTakesEffectAtOnce()
    {
        FakeViewClock clock(Date(3600 * 5 + 30));
        Timeline timeline(clock);
        timeline.setShown(true);
        timeline.setPeriodic(Date(0), 1.0);
        QSignalSpy spy(&timeline, &Timeline::ticked);
        // The date drawn was 18030 and the latest hourly entry is 18000, so a change of schedule
        // may move the date backwards, and it ticks without waiting for a wake-up.
        timeline.setPeriodic(Date(0), 3600.0);
        QCOMPARE(tickedSeconds(spy), QList<double>{3600 * 5});
        QCOMPARE(clock.nextWakeup(), std::optional<Date>(Date(3600 * 6)));
        QCOMPARE(clock.pendingCount(), 1); // the old schedule's wake-up is gone

        timeline.setPeriodic(Date(0), 3600.0); // the same schedule: nothing happens
        QCOMPARE(spy.size(), 1);
    }

    void noScheduleNoTicks_data()
    {
        QTest::addColumn<double>("interval");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -1.0;
        QTest::newRow("infinite") << qInf();
        QTest::newRow("not a number") << qQNaN();
    }
    void noScheduleNoTicks()
    {
        QFETCH(double, interval);
        FakeViewClock clock(Date(50));
        Timeline timeline(clock);
        timeline.setPeriodic(Date(0), interval);
        timeline.setShown(true);
        QVERIFY(!timeline.isRunning());
        QCOMPARE(clock.pendingCount(), 0);
        // Without a usable interval there is no entry to stand on, and date() gives the clock's
        // own time.
        QCOMPARE(timeline.date(), Date(50));
    }

    void aTickMayDropItsTimeline()
    {
        FakeViewClock clock(Date(0));
        auto *timeline = new Timeline(clock);
        timeline->setPeriodic(Date(0), 1.0);
        timeline->setShown(true);
        // The timeline is deleted inside its own signal. Code that runs after the emit must not
        // touch the object, and no wake-up may stay behind to call into it.
        QObject::connect(timeline, &Timeline::ticked, timeline, [timeline] { delete timeline; });
        clock.advance(1.5);
        QCOMPARE(clock.pendingCount(), 0);
    }

    void followsAWidgetOnScreen()
    {
        FakeViewClock clock(Date(0));
        Timeline timeline(clock);
        timeline.setPeriodic(Date(0), 1.0);
        QWidget window;
        QWidget *view = new QWidget(&window);
        timeline.follow(view);
        QVERIFY(!timeline.isShown());
        window.show();
        QVERIFY(timeline.isShown());
        // The child is never hidden itself here: hiding the window is enough, since visibility on
        // screen depends on the ancestors. Further down the child is hidden while its window stays
        // up.
        window.hide();
        QVERIFY(!timeline.isShown());
        QCOMPARE(clock.pendingCount(), 0);
        window.show();
        view->hide();
        QVERIFY(!timeline.isShown());
    }

    void followsAnItemsVisibility()
    {
        FakeViewClock clock(Date(0));
        Timeline timeline(clock);
        timeline.setPeriodic(Date(0), 1.0);
        QGraphicsWidget parent;
        auto *item = new QGraphicsWidget(&parent);
        timeline.follow(item);
        // A graphics item counts as visible from construction, without any scene, so the timeline
        // is shown at once, unlike with the widget above.
        QVERIFY(timeline.isShown());
        parent.hide();
        QVERIFY(!timeline.isShown());
        parent.show();
        QVERIFY(timeline.isShown());
    }

    void systemClockWakesFromTheEventLoopAndCancels()
    {
        ViewClock &clock = ViewClock::system();
        int woken = 0;
        auto due = clock.wakeAt(clock.now() - 5, [&] { ++woken; });
        QCOMPARE(woken, 0); // never from inside wakeAt
        QTRY_COMPARE(woken, 1);

        int cancelled = 0;
        auto dropped = clock.wakeAt(clock.now() - 5, [&] { ++cancelled; });
        // The handle returned by wakeAt owns the wake-up, and resetting it before the event loop
        // runs withdraws the call.
        dropped.reset();
        // That something does not happen can't be waited for, so a later wake-up marks the point
        // by which the dropped one would have had its turn.
        auto marker = clock.wakeAt(clock.now(), [&] { ++woken; });
        QTRY_COMPARE(woken, 2);
        QCOMPARE(cancelled, 0);
    }
};

// Real widgets are shown above, which needs a QApplication, not just a core application.
QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
