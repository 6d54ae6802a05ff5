/*
 * Checks the countdown chip: how the time left splits into fields and words, which look follows
 * from it, and how the view ticks, rolls its digits, bursts into hearts and stops waking. The
 * formatter, look() and layoutFor() work from the moment and the present alone and are called
 * directly. The view tests move a TimedViewStage's clock by hand and read currentLook() or count
 * repaints, bursts and waiting wake-ups. Drawings are compared with those of a chip newly built
 * for the same moment, so whatever a view keeps between paintings has to agree with a first
 * painting.
 */
#include "widgets/items/CountdownView.h"
#include "widgets/items/HeartSpray.h"
#include "widgets/support/Haptics.h"

#include "design/DesignPaper.h"
#include "design/DesignTokens.h"
#include "fakes/widgets/RecordingHaptics.h"
#include "fakes/widgets/TimedViewStage.h"
#include "design/ImageProbe.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

Q_DECLARE_METATYPE(plinket::CountdownParts)

using namespace plinket;
using namespace plinket::test;

namespace {

const Date t0(1'700'000'000);

// The moment's arrival is felt at once, as a generic tap.
const std::vector<RecordingHaptics::Event> oneGenericNow{{Haptics::Pattern::generic, Haptics::Time::now}};

// Compares the three colour channels and leaves alpha out.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestCountdownView : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init() and cleanup() around each test, and around each row of a table too. Every
    // run thus begins with an empty recorder, and the taps of one cannot be counted in the next.
    void init() { m_haptics.emplace(); }
    void cleanup() { m_haptics.reset(); }

    // Seconds are cut off, not rounded: 6.9 shows 6, and the total is 259200 + 14400 + 300 + 6 =
    // 273906. Arrival is judged on the uncut difference, so with 0.4 s left all the fields are
    // zero and the moment is still ahead.
    void parts_data()
    {
        QTest::addColumn<double>("ahead");
        QTest::addColumn<CountdownParts>("parts");
        QTest::newRow("days hours minutes seconds") << 3 * 86400.0 + 4 * 3600 + 5 * 60 + 6.9 << CountdownParts{3, 4, 5, 6, 273906, false};
        QTest::newRow("ten seconds") << 10.0 << CountdownParts{0, 0, 0, 10, 10, false};
        QTest::newRow("under a second is not arrived") << 0.4 << CountdownParts{0, 0, 0, 0, 0, false};
        QTest::newRow("the moment itself has arrived") << 0.0 << CountdownParts{0, 0, 0, 0, 0, true};
        QTest::newRow("past") << -3600.0 << CountdownParts{0, 0, 0, 0, 0, true};
        QTest::newRow("123 days") << 123 * 86400.0 << CountdownParts{123, 0, 0, 0, 123 * 86400, false};
        // Turning a double beyond this range into a 64-bit integer is undefined in C++, so the
        // count has to be held at the largest value first. 1e300 and infinity then give the same
        // fields, split from that count like any other.
        constexpr auto most = std::numeric_limits<std::int64_t>::max();
        const CountdownParts held{most / 86400, (most % 86400) / 3600, (most % 3600) / 60, most % 60, most, false};
        QTest::newRow("too far for 64-bit seconds is held") << 1e300 << held;
        QTest::newRow("infinitely far is held") << std::numeric_limits<double>::infinity() << held;
        // A comparison with NaN is false whichever way it is asked, so this case needs a settled
        // outcome: arrived, with all the fields zero.
        QTest::newRow("not a number has arrived") << std::numeric_limits<double>::quiet_NaN() << CountdownParts{0, 0, 0, 0, 0, true};
    }
    void parts()
    {
        QFETCH(double, ahead);
        QFETCH(CountdownParts, parts);
        QCOMPARE(CountdownFormatter::parts(t0 + ahead, t0), parts);
    }

    // Days are written without padding and stay even when they are zero, while the other fields
    // are padded to two digits. On arrival the words take the place of the whole row.
    void text_data()
    {
        QTest::addColumn<double>("ahead");
        QTest::addColumn<QString>("text");
        QTest::newRow("padded fields") << 3 * 86400.0 + 4 * 3600 + 5 * 60 + 6 << "3d 04h 05m 06s";
        QTest::newRow("zero days are written") << 10.0 << "0d 00h 00m 10s";
        QTest::newRow("three-digit days") << 123 * 86400.0 << "123d 00h 00m 00s";
        QTest::newRow("two-digit fields unpadded") << 11 * 86400.0 + 23 * 3600 + 59 * 60 + 59 << "11d 23h 59m 59s";
        QTest::newRow("arrived") << 0.0 << QString::fromUtf8("she's here \u2665");
    }
    void text()
    {
        QFETCH(double, ahead);
        QFETCH(QString, text);
        QCOMPARE(CountdownFormatter::text(t0 + ahead, t0), text);
    }

    // The two limits differ at their edge. Exactly 48 hours (172800 s) is not yet warm, while
    // exactly 10 seconds is already final. On arrival warm and final both end, but hot stays, so
    // the card keeps its colour although the chip is no longer swollen.
    void looks_data()
    {
        QTest::addColumn<double>("ahead");
        QTest::addColumn<bool>("hot");
        QTest::addColumn<bool>("warm");
        QTest::addColumn<bool>("final");
        QTest::addColumn<bool>("arrived");
        QTest::newRow("exactly 48 hours is cool") << 172800.0 << false << false << false << false;
        QTest::newRow("a second less is warm") << 172799.0 << true << true << false << false;
        QTest::newRow("11 s: warm, not final") << 11.0 << true << true << false << false;
        QTest::newRow("10 s: final stretch") << 10.0 << true << true << true << false;
        QTest::newRow("0.4 s: final, not arrived") << 0.4 << true << true << true << false;
        QTest::newRow("arrived: hot, neither warm nor final") << 0.0 << true << false << false << true;
    }
    void looks()
    {
        QFETCH(double, ahead);
        const auto look = CountdownView::look({t0 + ahead, QString()}, t0);
        QTEST(look.hot, "hot");
        QTEST(look.warm, "warm");
        QTEST(look.final, "final");
        QTEST(look.arrived, "arrived");

        // The chip shows the look: swollen only in the final stretch, hot card colours.
        TimedViewStage stage(t0);
        CountdownView view({t0 + ahead, QString()}, QUuid(), stage.environment());
        // No time has passed on the clock since the view was built, so it must open at the scale
        // its look asks for instead of growing into it.
        QCOMPARE(view.scaleValue().value(), look.final ? CountdownView::finalScale : 1.0);
        const QImage image = TimedViewStage::paintAlone(view);
        // A spot of bare card left of the column, clear of text.
        const QColor card = pixelAt(image, TimedViewStage::pixel(view, {8, 44}).x(), TimedViewStage::pixel(view, {8, 44}).y());
        // At y 44, half the chip's height of 88, the gloss is reckoned at half of its 0.3, which
        // puts 15% white over the fill.
        const QColor expected = DS::mixPerceptual(CountdownView::cardFill(look.hot), Qt::white, 0.3 * 0.5);
        QVERIFY2(near(card, expected, 6), qPrintable(card.name() + " vs " + expected.name()));
    }

    void hotCardIsCreamMixedTowardThreadSoft()
    {
        // Three quarters of the way from cream to threadSoft in OKLab.
        QVERIFY(near(CountdownView::cardFill(true), DS::hex(0xF8E7E7), 2));
        QCOMPARE(CountdownView::cardFill(false), Paper::cream);
        QCOMPARE(CountdownView::cardEdge(true), DS::withOpacity(DS::thread, 0.28));
        QCOMPARE(CountdownView::cardEdge(false), Paper::creamEdge);
    }

    void labelDefaultsOnlyWhenEmpty_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "until we meet again";
        QTest::newRow("spaces are kept") << "   " << "   ";
        QTest::newRow("own words") << "lisbon" << "lisbon";
    }
    void labelDefaultsOnlyWhenEmpty()
    {
        QFETCH(QString, given);
        QTEST(CountdownView::look({t0 + 100, given}, t0).label, "shown");
    }

    void digitBoxesHold18PerCharacterAlignedOnOneBaseline()
    {
        const auto look = CountdownView::look({t0 + 123 * 86400.0 + 5, QString()}, t0);
        const auto layout = CountdownView::layoutFor(look);
        // 123 days take three characters, 3 × 18 = 54. The loop below covers hours, minutes and
        // seconds, which have two characters and so 36.
        QCOMPARE(layout.digitBoxes[0].width(), 54.0);
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(layout.digitBoxes[i].width(), 36.0);
            // Fields 8 apart, units 1 after their digits.
            QVERIFY(std::abs(layout.unitBoxes[i - 1].right() + 8 - layout.digitBoxes[i].left()) < 1e-9);
            QVERIFY(std::abs(layout.digitBoxes[i].right() + 1 - layout.unitBoxes[i].left()) < 1e-9);
        }
        // The row is centred on the chip; the label sits above it, 3 apart.
        QVERIFY(std::abs(layout.readout.center().x() - 150) < 1e-9);
        // The label and the row of digits count as one column. The 1e-9 allows for rounding, as
        // the positions are sums of fractions.
        QVERIFY(std::abs(layout.label.bottom() + 3 - layout.readout.top()) < 1e-9);
        // The column is centred vertically.
        QVERIFY(std::abs((layout.label.top() + layout.readout.bottom()) / 2 - 44) < 1e-9);
    }

    // A burst needs the view itself to see the moment go from ahead to arrived, and it is given
    // once in the view's life. The tap comes with it: the recorded events stay at one when the
    // chip arrives a second time.
    void heartsBurstOnceWhenTheMomentPassesOnScreen()
    {
        TimedViewStage stage(t0);
        // After two seconds half a second is left and nothing may burst; the third tick finds the
        // moment passed.
        CountdownView view({t0 + 2.5, QString()}, QUuid(), stage.environment());
        stage.clock.advance(2);
        QCOMPARE(view.burstCount(), 0);
        stage.clock.advance(1);
        QVERIFY(view.currentLook().arrived);
        QCOMPARE(view.burstCount(), 1);
        QCOMPARE(view.spray().burstCount(), 1);
        QCOMPARE(m_haptics->events(), oneGenericNow);
        // Moved back into the future and arriving again: no second burst from this view.
        view.setCountdown({stage.clock.now() + 1.5, QString()});
        QVERIFY(!view.currentLook().arrived);
        stage.clock.advance(2);
        QVERIFY(view.currentLook().arrived);
        QCOMPARE(view.burstCount(), 1);
        QCOMPARE(m_haptics->events(), oneGenericNow);
    }

    // A chip built after its moment never saw it pass, and a hidden one misses it. Showing the
    // hidden one later brings its look up to date but must not make up for the burst or the tap.
    void noBurstWhenShownAlreadyArrivedOrWhileHidden()
    {
        TimedViewStage stage(t0);
        CountdownView arrived({t0 - 5, QString()}, QUuid(), stage.environment());
        stage.clock.advance(3);
        QCOMPARE(arrived.burstCount(), 0);

        CountdownView hidden({stage.clock.now() + 2, QString()}, QUuid(), stage.environment());
        hidden.hide();
        stage.clock.advance(5);
        hidden.show();
        // One more tick after show(), so that a late burst would have had its chance before the
        // count is read.
        stage.clock.advance(1);
        QVERIFY(hidden.currentLook().arrived);
        QCOMPARE(hidden.burstCount(), 0);
        QVERIFY(m_haptics->events().empty());
    }

    // A windowClock in the environment takes the place of the running clock. At t0 + 50 a moment
    // at t0 + 60 is ten seconds away, and it still is after the stage has moved on by 30.
    void windowClockPinsTheMoment()
    {
        TimedViewStage stage(t0);
        BoardEnvironment env = stage.environment();
        env.windowClock = t0 + 50;
        CountdownView view({t0 + 60, QString()}, QUuid(), env);
        QCOMPARE(view.currentLook().digits[3], QStringLiteral("10"));
        stage.clock.advance(30);
        QCOMPARE(view.currentLook().digits[3], QStringLiteral("10"));
    }

    // Seconds are counted from the moment of building, here 0.3 past a whole second, so after
    // sixty ticks the timeline stands at t0 + 60.3 and not at t0 + 60.
    void ticksEverySecondFromWhenBuiltAndOnlyWhileShown()
    {
        TimedViewStage stage(t0 + 0.3);
        CountdownView view({t0 + 10 * 86400.0, QString()}, QUuid(), stage.environment());
        view.resetRepaintRequests();
        stage.clock.advance(60);
        QCOMPARE(view.repaintRequests(), 60);
        QCOMPARE(view.timeline().date(), t0 + 60.3);
        view.hide();
        view.resetRepaintRequests();
        stage.clock.advance(60);
        QCOMPARE(view.repaintRequests(), 0);
        // Hiding must take back the waiting wake-up as well. Merely leaving out the repaint would
        // let the clock go on firing for a chip nobody sees.
        QCOMPARE(stage.clock.pendingCount(), 0);
    }

    // until is how long the clock runs before the chip must have arrived. A moment 2.5 s ahead
    // needs three ticks, as half a second is still left after the second.
    void anArrivedChipStopsTickingUntilItsMomentMoves_data()
    {
        QTest::addColumn<double>("ahead");
        QTest::addColumn<double>("until");
        QTest::newRow("arrived when made") << -5.0 << 0.0;
        QTest::newRow("arrives on screen") << 2.5 << 3.0;
    }
    void anArrivedChipStopsTickingUntilItsMomentMoves()
    {
        QFETCH(double, ahead);
        QFETCH(double, until);
        TimedViewStage stage(t0);
        CountdownView view({t0 + ahead, QString()}, QUuid(), stage.environment());
        stage.clock.advance(until);
        QVERIFY(view.currentLook().arrived);
        // Nothing left to count: no wake-up waits, and an hour passes without a repaint.
        QCOMPARE(stage.clock.pendingCount(), 0);
        view.resetRepaintRequests();
        stage.clock.advance(3600);
        QCOMPARE(view.repaintRequests(), 0);
        QVERIFY(view.currentLook().arrived);
        // Moved into the future again, it counts from the present, every second.
        view.setCountdown({stage.clock.now() + 90.5, QStringLiteral("again")});
        // 90.5 s left are cut to 90, which is one minute and thirty seconds. One tick later 89.5
        // are left and the seconds read 29.
        const std::array<QString, 4> ninety{QStringLiteral("0"), QStringLiteral("00"), QStringLiteral("01"),
                                            QStringLiteral("30")};
        QCOMPARE(view.currentLook().digits, ninety);
        stage.clock.advance(1);
        QCOMPARE(view.currentLook().digits[3], QStringLiteral("29"));
        // Exactly one wake-up waits: the chip is counting again, and the restart has not left a
        // second timer running beside the first.
        QCOMPARE(stage.clock.pendingCount(), 1);
    }

    // An arrived chip has no wake-up waiting, so it cannot notice by itself that its moment lies
    // ahead again. noteClockChanged() has to tell it, and must set it ticking again too, which the
    // last second checks.
    void aClockSetBackCountsAnArrivedMomentAgain()
    {
        TimedViewStage stage(t0);
        CountdownView view({t0 + 60, QString()}, QUuid(), stage.environment());
        stage.clock.advance(120);
        QVERIFY(view.currentLook().arrived);
        QCOMPARE(stage.clock.pendingCount(), 0);
        view.resetRepaintRequests();
        stage.clock.setNow(t0);
        view.noteClockChanged();
        QVERIFY(!view.currentLook().arrived);
        QCOMPARE(view.currentLook().digits[2], QStringLiteral("01"));
        QCOMPARE(view.currentLook().digits[3], QStringLiteral("00"));
        QVERIFY(view.repaintRequests() > 0);
        stage.clock.advance(1);
        QCOMPARE(view.currentLook().digits[3], QStringLiteral("59"));
    }

    // With 125.5 s beyond the days the seconds go from 05 to 04 and nothing else changes. With
    // 120.5 the row goes from 02m 00s to 01m 59s, so two fields change in one tick. With 9.5 the
    // chip is in its final stretch and drawn larger.
    void aTickRepaintsOnlyItsFieldsAndLooksLikeAFreshChip_data()
    {
        QTest::addColumn<double>("ahead");
        QTest::newRow("seconds") << 3 * 86400.0 + 125.5;
        QTest::newRow("a minute turns") << 3 * 86400.0 + 120.5;
        QTest::newRow("swollen") << 9.5;
    }
    void aTickRepaintsOnlyItsFieldsAndLooksLikeAFreshChip()
    {
        QFETCH(double, ahead);
        TimedViewStage stage(t0);
        BoardEnvironment env = stage.environment();
        env.reduceMotion = true; // no roll: the tick's end state
        CountdownView ticking({t0 + ahead, QString()}, QUuid(), env);
        // Painted before the tick so that the view can keep what it drew; a field left over from
        // this second would then show in the comparison.
        TimedViewStage::paintAlone(ticking);
        stage.clock.advance(1);
        const QImage patched = TimedViewStage::paintAlone(ticking);
        CountdownView fresh({t0 + ahead, QString()}, QUuid(), env);
        QCOMPARE(fresh.currentLook(), ticking.currentLook());
        QVERIFY(maxDifference(patched, TimedViewStage::paintAlone(fresh)) <= 2);
    }

    // rolling lists the fields whose digits change on the tick, counted from 0 for days to 3 for
    // seconds.
    void aRollRepaintsOnlyTheFramesThatDrawSomethingNew_data()
    {
        QTest::addColumn<double>("ahead");
        QTest::addColumn<QList<int>>("rolling");
        QTest::newRow("seconds") << 3 * 86400.0 + 125.5 << QList<int>{3};
        QTest::newRow("a minute turns") << 3 * 86400.0 + 120.5 << QList<int>{2, 3};
    }
    void aRollRepaintsOnlyTheFramesThatDrawSomethingNew()
    {
        QFETCH(double, ahead);
        QFETCH(QList<int>, rolling);
        TimedViewStage stage(t0);
        CountdownView view({t0 + ahead, QString()}, QUuid(), stage.environment());
        TimedViewStage::paintAlone(view);
        stage.clock.advance(1);
        for (int field : rolling)
            QVERIFY(view.rollProgress(field).isMoving());
        QImage shown = TimedViewStage::paintAlone(view);
        // The count of repaints the roll has asked for so far. A frame after which it has not
        // moved is one the view chose to skip.
        int asked = view.rollRepaints();
        // The first rolling field's duration sets the loop's end for all of them: frames come at
        // 16 ms, 32 ms and so on, and the last is cut to the duration itself, after which the loop
        // breaks off.
        const int duration = view.rollProgress(rolling.front()).animation().duration();
        int skipped = 0;
        int stoppedAt = -1;
        // The frames the animation timer would give, and its last.
        for (int ms = 16;; ms = std::min(ms + 16, duration)) {
            for (int field : rolling)
                view.rollProgress(field).animation().setCurrentTime(ms);
            if (stoppedAt < 0 && !view.rollProgress(rolling.front()).isMoving())
                stoppedAt = ms;
            // Painted at each step whether asked for or not; that is how a change of pixels
            // without a request comes to light.
            const QImage now = TimedViewStage::paintAlone(view);
            if (view.rollRepaints() == asked) {
                // A frame that asked for nothing must show what the screen already holds.
                QVERIFY2(now == shown, qPrintable(QStringLiteral("a frame at %1 ms changed pixels unasked").arg(ms)));
                ++skipped;
            }
            asked = view.rollRepaints();
            shown = now;
            if (ms == duration)
                break;
        }
        // The spring's overshoot past the end draws the end itself, and the roll stops there
        // rather than waking the animation timer until the spring settles.
        QVERIFY(skipped > 0);
        // stoppedAt is the first frame at which the roll no longer moves. It has to come within
        // two thirds of the duration, or the animation timer would be kept awake for movement that
        // cannot be seen.
        QVERIFY2(stoppedAt > 0 && stoppedAt < duration * 2 / 3, qPrintable(QString::number(stoppedAt)));
        for (int field : rolling)
            QVERIFY(!view.rollProgress(field).isMoving());
        CountdownView fresh({t0 + ahead, QString()}, QUuid(), stage.environment());
        QCOMPARE(fresh.currentLook(), view.currentLook());
        QVERIFY(maxDifference(shown, TimedViewStage::paintAlone(fresh)) <= 2);
    }

    // At a frame rate of its own the roll moves on the view's clock: a frame each 1/30 s from its
    // start, each showing the spring's value at that moment, and none in between; it stops at its
    // last step as on the animation timer. A new rate mid-roll ends the roll where it was going.
    void aRollAtAFrameRateSamplesTheSameSpring()
    {
        TimedViewStage stage(t0);
        BoardEnvironment env = stage.environment();
        // A rate above zero takes the roll off Qt's animation timer and puts it on the stage's
        // clock. Zero, set near the end of this test, means the display's own rate.
        env.cardFrameRate = 30;
        CountdownView view({t0 + 3 * 86400.0 + 125.5, QString()}, QUuid(), env);
        TimedViewStage::paintAlone(view);
        stage.clock.advance(1);
        AnimatedValue &roll = view.rollProgress(3);
        QVERIFY(roll.isMoving());
        QVERIFY(roll.animation().state() == QAbstractAnimation::Stopped); // not on the animation timer
        // The animation object stands still here, yet its curve and duration still define the
        // movement, so the expected values are taken from them.
        const QEasingCurve spring = roll.animation().easingCurve();
        const int duration = roll.animation().duration();
        const Date start = stage.clock.now();
        int asked = view.rollRepaints();
        int frames = 0;
        // One step is 1/240 s, so eight make one frame of 1/30 s. The steps in between must go on
        // showing the last frame's value. The limit of 240 steps ends the loop after one second
        // should the roll never stop.
        for (int step = 1; step <= 240 && roll.isMoving(); ++step) {
            stage.clock.advance(1.0 / 240);
            const double elapsed = stage.clock.now() - start;
            // The latest frame moment at or before now: step 9 is 1.125 frames in and counts as
            // frame 1. The 1e-9 keeps a step lying exactly on a frame from slipping to the one
            // before through rounding.
            const double frameAt = std::floor(elapsed * 30 + 1e-9) / 30;
            // The frame's time is rounded to whole milliseconds before the curve is asked, so
            // frame 2, at 66.67 ms, is taken at 67. The spring has to be sampled at the same
            // rounded time, or the values would miss each other by more than 1e-9.
            const double expected = spring.valueForProgress(std::min(1.0, std::round(frameAt * 1000) / duration));
            if (roll.isMoving())
                QVERIFY2(std::abs(roll.value() - expected) < 1e-9,
                         qPrintable(QStringLiteral("at %1 s: %2, the spring %3").arg(elapsed).arg(roll.value()).arg(expected)));
            if (view.rollRepaints() != asked) {
                ++frames;
                // Only on a frame's moment.
                QVERIFY2(std::abs(elapsed - frameAt) < 1.0 / 240 - 1e-9, qPrintable(QString::number(elapsed)));
            }
            asked = view.rollRepaints();
        }
        QVERIFY(!roll.isMoving());
        QCOMPARE(roll.value(), 1.0);
        QVERIFY(stage.clock.now() - start < duration / 1000.0 * 2 / 3);
        // At least three frames must have been drawn, and no more than one for each 1/30 s that
        // passed.
        QVERIFY2(frames >= 3 && frames <= int(std::ceil((stage.clock.now() - start) * 30)), qPrintable(QString::number(frames)));

        // Rolling again, then shown at the display's rate: it ends at once.
        stage.clock.setNow(t0 + 2.0);
        QVERIFY(roll.isMoving());
        env.cardFrameRate = 0;
        // The new rate arrives in the middle of a roll. The roll is not handed from one timer to
        // the other but jumps to its end value, as the two checks below require.
        view.setEnvironment(env);
        QVERIFY(!roll.isMoving());
        QCOMPARE(roll.value(), 1.0);
    }

    // The picture of a roll is kept by its step: a frame a hair short of the end, in the last step,
    // draws what the end draws, or the screen would keep that frame once the spring stops there.
    void aRollInItsLastStepDrawsItsEnd_data()
    {
        // Both values lie just short of 1, by about 0.00024 and 0.00048, and both still belong to
        // the last step.
        QTest::addColumn<double>("progress");
        QTest::newRow("a hair short") << 1 - 1.0 / 4096;
        QTest::newRow("at the edge of the last step") << 1 - 1.0 / 2100;
    }
    void aRollInItsLastStepDrawsItsEnd()
    {
        QFETCH(double, progress);
        // Each call builds a stage and a chip of its own, so no picture kept at one progress can
        // be reused when painting another.
        const auto rolledTo = [](double at) {
            TimedViewStage stage(t0);
            CountdownView view({t0 + 3 * 86400.0 + 125.5, QString()}, QUuid(), stage.environment());
            stage.clock.advance(1);
            // The animation is stopped before the value is set by hand, so that it cannot move the
            // roll on before the painting.
            view.rollProgress(3).animation().stop();
            view.rollProgress(3).setValue(at);
            return TimedViewStage::paintAlone(view);
        };
        const QImage end = rolledTo(1);
        // The tolerance is zero and no pixel may differ: the last step must draw the very picture
        // of the end, not one close to it.
        QCOMPARE(differingPixels(rolledTo(progress), end, 0), 0);
    }

    // Swollen at rest in the final stretch, the digits are set at their swollen size, as sharp as
    // a warm chip's: their edges as steep, not those of a picture of them scaled by 1.04.
    void finalDigitsAreAsSharpAsWarmOnes()
    {
        TimedViewStage stage(t0);
        BoardEnvironment env = stage.environment();
        // With reduced motion there is neither a roll nor a swelling under way, so both chips are
        // measured at rest.
        env.reduceMotion = true;
        // "1d 00h 00m 07s", warm; "0d 00h 00m 07s", final: the same hours, minutes and seconds.
        CountdownView warm({t0 + 86400 + 7.5, QString()}, QUuid(), env);
        CountdownView swollen({t0 + 7.5, QString()}, QUuid(), env);
        QVERIFY(swollen.currentLook().final && !swollen.scaleValue().isMoving());
        QCOMPARE(swollen.scaleValue().value(), CountdownView::finalScale);
        // Over the hours, minutes and seconds: the sum of the squared steps between neighbouring
        // pixels over the sum of the steps, which a blur lowers and a scale alone does not.
        const auto steepness = [](CountdownView &view, qreal scale) {
            const QImage image = TimedViewStage::paintAlone(view);
            const CountdownView::Layout l = CountdownView::layoutFor(view.currentLook());
            const QPointF centre(CountdownView::size.width() / 2, CountdownView::size.height() / 2);
            // layoutFor() gives places on the chip at its plain size. Scaling them about the
            // chip's centre finds where the swollen digits really lie, so both chips are measured
            // over the same fields.
            const auto swell = [&](QPointF p) { return centre + (p - centre) * scale; };
            // From the hours' digits to the seconds' unit. The days are left out because they
            // differ between the two chips, 1 and 0.
            const QRectF fields = l.digitBoxes[1] | l.unitBoxes[3];
            const QRect area(TimedViewStage::pixel(view, swell(fields.topLeft())),
                             TimedViewStage::pixel(view, swell(fields.bottomRight())));
            // An edge of 100 taken in one step gives 10000 / 100 = 100. Blurred into two steps of
            // 50 it gives 5000 / 100 = 50, although the steps add up to the same. A larger digit
            // has more edge, but that raises both sums alike.
            double squares = 0, steps = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x < area.right(); ++x) {
                    const double d = std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y)));
                    squares += d * d;
                    steps += d;
                }
            // An area without any step would divide by zero. It gives 0 instead.
            return steps > 0 ? squares / steps : 0.0;
        };
        const double sharp = steepness(warm, 1);
        const double final = steepness(swollen, CountdownView::finalScale);
        QVERIFY2(final >= 0.93 * sharp, qPrintable(QStringLiteral("%1 against %2").arg(final).arg(sharp)));
    }

    void drawsNothingOutsideItsBounds()
    {
        TimedViewStage stage(t0);
        // Two ways of reaching past the edge at once: the label is too long for the chip, and with
        // five seconds left the whole chip is drawn swollen.
        CountdownView view({t0 + 5, QStringLiteral("a label far too long to fit on the little chip at all")}, QUuid(), stage.environment());
        const QImage image = TimedViewStage::paintAlone(view);
        const QRect inked = inkBounds(image);
        const QRectF bounds(TimedViewStage::pixel(view, view.boundingRect().topLeft()),
                            TimedViewStage::pixel(view, view.boundingRect().bottomRight()));
        // Rules out a blank picture before the bounds are compared.
        QVERIFY(!inked.isEmpty());
        QVERIFY2(bounds.toAlignedRect().adjusted(-1, -1, 1, 1).contains(inked), "ink outside the bounds");
        // The swollen chip reaches past 300 × 88.
        QVERIFY(inked.width() > 300 * 2);
    }

private:
    // An optional, so that init() and cleanup() can create and destroy the recorder for each run,
    // while the test object itself lives through all of them.
    std::optional<RecordingHaptics> m_haptics;
};


QTEST_MAIN(TestCountdownView)
#include "tst_countdownview.moc"
