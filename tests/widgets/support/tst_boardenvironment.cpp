/*
 * Checks what a board environment holds by default and how its motion answer reaches an
 * AmbientGate. The environment carries a pointer to the monitor, so a later power change shows in
 * an environment built earlier. The gate is given an environment, follows that environment's
 * monitor, and emits openChanged when its answer flips, whether the power state or a new
 * environment caused it. The spies attach after the first setEnvironment, so the opening state is
 * not counted.
 */
#include "widgets/support/BoardEnvironment.h"

#include "fakes/widgets/FakeAmbientMotionMonitor.h"
#include "fakes/widgets/ViewBackends.h"

#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using plinket::test::FakeAmbientMotionMonitor;
using plinket::test::ViewBackends;

namespace {

// Keeps only the monitor's address, so the monitor must outlive the environment and whatever is
// given it. Everything else stays at its default, which leaves the power state as the one input
// that can close the gate.
BoardEnvironment on(AmbientMotionMonitor &monitor)
{
    BoardEnvironment env;
    env.ambientMonitor = &monitor;
    return env;
}

} // namespace

class TestBoardEnvironment : public QObject {
    Q_OBJECT
private slots:
    // A default environment names no monitor and no stores: the views go without, and with no
    // monitor the power state counts as normal, so motion is allowed.
    void defaults()
    {
        const BoardEnvironment env;
        QVERIFY(env.ambientEnabled);
        QVERIFY(!env.reduceMotion);
        QCOMPARE(env.scale, 1.0);
        QVERIFY(!env.ambientMonitor);
        QVERIFY(!env.boardImages);
        QVERIFY(!env.cityViews);
        QCOMPARE(&env.viewClock(), &ViewClock::system());
        QVERIFY(env.ambientAllowed());
        // The free check accepts a null monitor as well. The two calls below show that null does
        // not override a setting that is off or reduce motion that is on.
        QVERIFY(isAmbientAllowed(true, false, nullptr));
        QVERIFY(!isAmbientAllowed(false, false, nullptr));
        QVERIFY(!isAmbientAllowed(true, true, nullptr));
    }

    // What a test hands its views in place of the program's composition root.
    void backendsForATest()
    {
        ViewBackends backends;
        // The pointers lead into backends itself, so backends must live as long as the environment
        // is used.
        const BoardEnvironment env = backends.environment();
        QCOMPARE(env.ambientMonitor, static_cast<AmbientMotionMonitor *>(&backends.monitor));
        QCOMPARE(env.boardImages, &backends.images);
        QCOMPARE(env.cityViews, &backends.cityViews);
        QVERIFY(env.ambientAllowed());
        backends.monitor.setLowPower(true);
        // The environment is const and was built before the change, yet its answer flips, because
        // it asks the monitor on each call and keeps no copy of the state.
        QVERIFY(!env.ambientAllowed());
        QVERIFY(!backends.cityViews.hasKeyProvider());
    }

    void gateInputs_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("lowPower");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("all clear") << true << false << false << true;
        QTest::newRow("ambient off") << false << false << false << false;
        QTest::newRow("reduce motion") << true << true << false << false;
        QTest::newRow("low power") << true << false << true << false;
        // The last two rows close more than one input at once, so inputs that cancelled each other
        // out would be caught.
        QTest::newRow("reduce motion and low power") << true << true << true << false;
        QTest::newRow("everything closed") << false << true << true << false;
    }
    void gateInputs()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, lowPower);
        QFETCH(bool, allowed);
        FakeAmbientMotionMonitor monitor;
        monitor.setLowPower(lowPower);
        // The free check and the environment's own method get the same inputs and must agree in
        // each row.
        QCOMPARE(isAmbientAllowed(enabled, reduceMotion, monitor), allowed);
        BoardEnvironment env = on(monitor);
        env.ambientEnabled = enabled;
        env.reduceMotion = reduceMotion;
        QCOMPARE(env.ambientAllowed(), allowed);
    }

    void gateFollowsThePowerMonitor()
    {
        FakeAmbientMotionMonitor monitor;
        AmbientGate gate;
        gate.setEnvironment(on(monitor));
        QSignalSpy spy(&gate, &AmbientGate::openChanged);
        QVERIFY(gate.isOpen());

        monitor.setLowPower(true);
        QVERIFY(!gate.isOpen());
        monitor.setLowPower(false);
        QVERIFY(gate.isOpen());
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QCOMPARE(spy.at(1).at(0).toBool(), true);
    }

    void gateFollowsTheEnvironment()
    {
        FakeAmbientMotionMonitor monitor;
        AmbientGate gate;
        BoardEnvironment env = on(monitor);
        gate.setEnvironment(env);
        QSignalSpy spy(&gate, &AmbientGate::openChanged);

        env.reduceMotion = true;
        // Changing the local env does nothing to the gate until it is handed over again.
        gate.setEnvironment(env);
        QVERIFY(!gate.isOpen());
        // Another closed environment is no change.
        env.ambientEnabled = false;
        gate.setEnvironment(env);
        QCOMPARE(spy.size(), 1);
    }

    void gateLeavesAReplacedMonitor()
    {
        FakeAmbientMotionMonitor first, second;
        AmbientGate gate;
        gate.setEnvironment(on(first));
        // Taking a new environment must also end the link to the first monitor, or two monitors
        // would drive one gate.
        gate.setEnvironment(on(second));
        QSignalSpy spy(&gate, &AmbientGate::openChanged);

        // The second monitor still reports normal power, so the gate may close here only if it
        // still listens to the first.
        first.setLowPower(true);
        QVERIFY(gate.isOpen());
        QCOMPARE(spy.size(), 0);
        second.setLowPower(true);
        QVERIFY(!gate.isOpen());
        QCOMPARE(spy.size(), 1);
    }
};

QTEST_MAIN(TestBoardEnvironment)
#include "tst_boardenvironment.moc"
