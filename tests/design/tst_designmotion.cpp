/*
 * Checks the springs and timing curves behind the app's animations, both as plain functions of
 * time and as the QEasingCurve that Qt's animation classes consume. A spring has no natural end,
 * so its settle time serves as the duration, and easing progress p stands for the moment p times
 * that duration. The tests compare the two forms point by point. Springs get a custom easing
 * function while slots last and a spline afterwards, so the slots are state shared by the tests in
 * this process.
 */
#include "design/DesignMotion.h"

#include <QTest>
#include <QVariantAnimation>

using namespace plinket;
using DS::Animation;
using DS::Spring;

// The macro has to stand at global scope, hence outside the namespaces and with full type names.
// It lets the data tables carry these types in columns.
Q_DECLARE_METATYPE(plinket::DS::Animation)
Q_DECLARE_METATYPE(plinket::DS::Spring)

namespace {

// The highest point of a spring and when it comes, sampled every 0.1 ms.
std::pair<double, double> peakOf(const Spring &spring)
{
    // Starting from 0 means a curve that never rises above 0 reports a peak of 0 at time 0. Peaks
    // later than 1.5 s are not seen.
    double best = 0, at = 0;
    for (double t = 0; t < 1.5; t += 0.0001) {
        const double v = spring.value(t);
        // The strict comparison keeps the earliest of equal maxima, so the time returned is that
        // of the first peak.
        if (v > best) {
            best = v;
            at = t;
        }
    }
    return {best, at};
}

// Shared rows for the tests that must hold for each of these spring animations; a new spring token
// is covered by both once it is added here.
void addSpringTokens()
{
    QTest::addColumn<Animation>("animation");
    QTest::newRow("arrival") << DS::Motion::arrival;
    QTest::newRow("tick") << DS::Motion::tick;
    QTest::newRow("springBack") << DS::Motion::springBack;
    QTest::newRow("zoom") << DS::Motion::zoom;
    QTest::newRow("chromePop") << DS::Motion::chromePop;
    QTest::newRow("refusal") << DS::Motion::refusal;
    QTest::newRow("lift") << DS::Motion::lift;
    QTest::newRow("fly") << DS::Motion::fly;
    QTest::newRow("goHome") << DS::Motion::goHome;
}

} // namespace

class TestDesignMotion : public QObject {
    Q_OBJECT
private slots:
    void springPeaks_data()
    {
        QTest::addColumn<Spring>("spring");
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("peakTime");
        // A peak of 1.046 means the spring runs 4.6 % past its target before coming back. The time
        // is in seconds and is checked to 1 ms, ten sampling steps.
        QTest::newRow("arrival") << DS::Motion::arrival.spring << 1.046 << 0.315;
        QTest::newRow("refusal") << DS::Motion::refusal.spring << 1.309 << 0.1334;
    }
    void springPeaks()
    {
        QFETCH(Spring, spring);
        QFETCH(double, peak);
        QFETCH(double, peakTime);
        const auto [value, at] = peakOf(spring);
        QVERIFY2(qAbs(value - peak) < 0.001, qPrintable(QString::number(value)));
        QVERIFY2(qAbs(at - peakTime) < 0.001, qPrintable(QString::number(at)));
    }

    void springStartsAtRestAndSettles_data() { addSpringTokens(); }
    void springStartsAtRestAndSettles()
    {
        QFETCH(Animation, animation);
        const Spring spring = animation.spring;
        QCOMPARE(spring.value(0), 0.0);
        const double settle = spring.settleTime();
        QVERIFY(settle > 0.1 && settle < 3);
        // From the settle time on the spring stays within 0.1 %; just before it, it was outside.
        for (double t = settle; t < settle + 2; t += 0.001)
            QVERIFY2(qAbs(spring.value(t) - 1) <= 0.001, qPrintable(QString::number(t)));
        // Guards against a settle time that is too long: at least one sample in the last 10 ms
        // before it must still be more than 0.1 % off. The check above alone would accept any
        // later moment.
        bool outsideBefore = false;
        for (double t = settle - 0.01; t < settle; t += 0.0005)
            outsideBefore |= qAbs(spring.value(t) - 1) > 0.001;
        QVERIFY(outsideBefore);
        QCOMPARE(animation.durationMs(), int(std::lround(settle * 1000)));
    }

    void springEasingFollowsTheSpring_data() { addSpringTokens(); }
    void springEasingFollowsTheSpring()
    {
        QFETCH(Animation, animation);
        const QEasingCurve curve = animation.easingCurve();
        QCOMPARE(curve.type(), QEasingCurve::Custom);
        const double settle = animation.duration();
        for (double p = 0; p < 1; p += 0.05)
            QVERIFY(qAbs(curve.valueForProgress(p) - animation.spring.value(p * settle)) < 1e-9);
        // At the settle time the spring may still be 0.001 off, so the curve has to end on 1 by
        // itself; otherwise an animation would stop just short of its end value.
        QCOMPARE(curve.valueForProgress(1), 1.0);
    }

    void easingOfAnotherSpringFollowsIt()
    {
        const Spring spring{0.6, 0.5};
        const QEasingCurve curve = spring.easingCurve();
        QCOMPARE(curve.type(), QEasingCurve::Custom);
        // One slot per spring.
        QVERIFY((Spring(spring).easingCurve().customType() == curve.customType()));
        // A custom easing is a bare function pointer with no room for parameters, so each spring
        // needs a function of its own. Even 0.61 against 0.6 must give a different pointer.
        QVERIFY((Spring{0.61, 0.5}.easingCurve().customType() != curve.customType()));
        const double settle = spring.settleTime();
        for (double p = 0.01; p < 1; p += 0.01)
            QVERIFY2(qAbs(curve.valueForProgress(p) - spring.value(p * settle)) < 1e-9, qPrintable(QString::number(p)));
        double highest = 0;
        for (double p = 0; p < 1; p += 0.01)
            highest = std::max(highest, curve.valueForProgress(p));
        QVERIFY(highest > 1.1); // it overshoots like the spring
    }

    // Qt 6.4 writes past a spline's memory beyond ten segments: once the slots are gone, springs get
    // a spline that Qt holds, still ending at 1 and near the spring.
    void manySpringsStayWithinWhatQtHolds()
    {
        bool spline = false;
        // The first parameter runs from 0.3 to 0.696, giving 100 distinct springs. Each curve is
        // gone at the end of its pass, yet the slots are expected to run out, so a slot outlasts
        // the curve that took it.
        for (int i = 0; i < 100; ++i) {
            const Spring spring{0.3 + i * 0.004, 0.7};
            const QEasingCurve curve = spring.easingCurve();
            if (curve.type() == QEasingCurve::BezierSpline) {
                spline = true;
                // Qt lists three points per segment, two controls and an end point, so ten
                // segments would be 30 points.
                QVERIFY(curve.toCubicSpline().size() <= 3 * Spring::maxSplineSegments);
            } else {
                QCOMPARE(curve.type(), QEasingCurve::Custom);
            }
            QCOMPARE(curve.valueForProgress(1), 1.0);
            const double settle = spring.settleTime();
            // The limit is 0.05 here instead of 1e-9, because a spline with few segments only
            // approximates the spring.
            for (double p = 0.05; p < 1; p += 0.05)
                QVERIFY2(qAbs(curve.valueForProgress(p) - spring.value(p * settle)) < 0.05, qPrintable(QString::number(p)));
        }
        QVERIFY(spline);
    }

    void overdampedSpringNeverOvershoots()
    {
        // With a second parameter of 1 or more the spring creeps up to its target without crossing
        // it.
        for (const Spring spring : {Spring{0.4, 1.0}, Spring{0.4, 1.6}}) {
            double previous = 0;
            for (double t = 0.01; t < 2; t += 0.01) {
                const double v = spring.value(t);
                // The 1e-12 lets rounding make a value dip slightly once the curve is almost flat;
                // the upper limit of 1 has no such slack.
                QVERIFY(v >= previous - 1e-12 && v <= 1);
                previous = v;
            }
            QVERIFY(qAbs(spring.value(spring.settleTime()) - 1) <= 0.001);
        }
    }

    void timingCurves_data()
    {
        QTest::addColumn<Animation>("animation");
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("duration");
        // Reference values of the cubic Béziers (0.42,0,1,1), (0,0,0.58,1), (0.42,0,0.58,1).
        QTest::newRow("ease-in") << DS::Motion::noteFall << 0.5 << 0.3153568 << 0.85;
        // Ease-out is ease-in turned round, so the two halfway values add up to 1: 0.3153568 +
        // 0.6846432.
        QTest::newRow("ease-out") << DS::Motion::hover << 0.5 << 0.6846432 << 0.15;
        QTest::newRow("ease-in-out middle") << DS::Motion::artworkCrossfade << 0.5 << 0.5 << 0.5;
        QTest::newRow("ease-in-out quarter") << DS::Motion::backgroundCrossfade << 0.25 << 0.1291619 << 1.2;
    }
    void timingCurves()
    {
        QFETCH(Animation, animation);
        QFETCH(double, progress);
        QFETCH(double, expected);
        QFETCH(double, duration);
        QCOMPARE(animation.kind, Animation::Kind::timing);
        QCOMPARE(animation.duration(), duration);
        QVERIFY(qAbs(animation.curve.value(progress) - expected) < 1e-6);
        // Qt evaluates its own curve less precisely, so it gets 1e-3 where the design code's curve
        // must hit 1e-6.
        QVERIFY(qAbs(animation.easingCurve().valueForProgress(progress) - expected) < 1e-3);
        // Here the argument is seconds, not progress: half of the 0.85 s fall is 0.425 s.
        QVERIFY(qAbs(animation.value(progress * duration) - expected) < 1e-6);
        QCOMPARE(animation.value(duration), 1.0);
    }

    void easeInIsNotQuadratic()
    {
        // Qt's InQuad would give 0.25 at half time.
        QVERIFY(qAbs(DS::Motion::noteFall.easingCurve().valueForProgress(0.5) - 0.25) > 0.05);
    }

    void noteFallDurationMatchesTheCurve()
    {
        // The constant and the animation state the same length separately, so they could drift
        // apart.
        QCOMPARE(DS::Motion::noteFallDuration, DS::Motion::noteFall.duration());
        QCOMPARE(DS::Motion::noteFall.durationMs(), 850);
    }

    void applyConfiguresAnAnimation()
    {
        QVariantAnimation animation;
        animation.setStartValue(0.0);
        animation.setEndValue(100.0);
        DS::Motion::arrival.apply(animation);
        QCOMPARE(animation.duration(), DS::Motion::arrival.durationMs());
        // Part way the value overshoots as the spring does.
        const double settle = DS::Motion::arrival.duration();
        // 0.315 s is the arrival peak from springPeaks, turned into milliseconds of this
        // animation. At 1.046 times the range of 100 the value is about 104.6, hence the limit of
        // 104 below.
        animation.setCurrentTime(int(0.315 / settle * animation.duration()));
        QVERIFY(animation.currentValue().toDouble() > 104);
        animation.setCurrentTime(animation.duration());
        QCOMPARE(animation.currentValue().toDouble(), 100.0);
    }
};

QTEST_MAIN(TestDesignMotion)
#include "tst_designmotion.moc"
