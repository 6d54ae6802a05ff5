/*
 * Checks that ambient motion is allowed when the setting is on, reduce motion is off and power is
 * normal, and that the power state is not consulted when one of the first two already says no. A
 * value set on the fake source passes through the monitor to the gate, which announces only a
 * changed answer. Each test builds its own source, monitor and gate, and takes the fake's raw
 * pointer before ownership moves to the monitor, so it can change the power state afterwards.
 */
#include "widgets/support/AmbientMotionMonitor.h"
#include "widgets/support/BoardEnvironment.h"

#include "fakes/platform/FakeDesktopSignals.h"

#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using plinket::test::FakeLowPowerSource;

class TestAmbientMotion : public QObject {
    Q_OBJECT
private slots:
    // The program's monitor makes its source at the first read; a gate closed by its environment
    // never reads it, so a board with motion off never watches the power state.
    void aClosedGateStartsNoWatch()
    {
        int made = 0;
        FakeLowPowerSource *fake = nullptr;
        // The maker starts its source in low power, so the first read must report low power even
        // though no change is ever signalled. The count in made shows whether and how often the
        // monitor asked for a source.
        PowerSourceMonitor monitor(PowerSourceMonitor::SourceMaker([&] {
            ++made;
            auto source = std::make_unique<FakeLowPowerSource>();
            source->set(true);
            fake = source.get();
            return source;
        }));
        QVERIFY(!monitor.isWatching());
        // In both calls one argument alone decides the answer. The monitor is passed in but must
        // stay unread, which the zero count further down confirms.
        QVERIFY(!isAmbientAllowed(false, false, monitor));
        QVERIFY(!isAmbientAllowed(true, true, monitor));
        BoardEnvironment env;
        env.ambientMonitor = &monitor;
        env.ambientEnabled = false;
        QVERIFY(!env.ambientAllowed());
        AmbientGate gate;
        gate.setEnvironment(env);
        QVERIFY(!gate.isOpen());
        env.ambientEnabled = true;
        env.reduceMotion = true;
        gate.setEnvironment(env);
        QVERIFY(!gate.isOpen());
        QCOMPARE(made, 0);
        QVERIFY(!monitor.isWatching());

        // Allowed by both: now the power state is read, the source made once and followed.
        QSignalSpy opened(&gate, &AmbientGate::openChanged);
        // Lifting reduce motion leaves the power state to decide. It is low, so the gate goes from
        // closed to closed and the spy must stay at 0.
        env.reduceMotion = false;
        gate.setEnvironment(env);
        QVERIFY(monitor.isWatching());
        QCOMPARE(made, 1);
        QVERIFY(monitor.isLowPower());
        QVERIFY(!gate.isOpen());
        QCOMPARE(opened.count(), 0);
        // The pointer is null until the maker has run, so this line relies on the read that
        // setEnvironment caused.
        fake->set(false);
        QVERIFY(gate.isOpen());
        QCOMPARE(opened.count(), 1);
        QVERIFY(!monitor.isLowPower());
        QCOMPARE(made, 1);
    }

    void monitorFollowsItsSourceAndEmitsOnlyChanges()
    {
        auto source = std::make_unique<FakeLowPowerSource>();
        FakeLowPowerSource *fake = source.get();
        // Set before the monitor exists, so the monitor has to pick up the starting value itself
        // and not wait for a signal.
        fake->set(true);
        PowerSourceMonitor monitor(std::move(source));
        QVERIFY(monitor.isLowPower());
        QSignalSpy changed(&monitor, &AmbientMotionMonitor::lowPowerChanged);
        fake->set(false);
        fake->set(false);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!monitor.isLowPower());
        // A source that announces a value it already had does not reach the views.
        emit fake->lowPowerChanged(false);
        QCOMPARE(changed.count(), 1);
    }

    void gateInputs_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("lowPower");
        QTest::addColumn<bool>("open");
        // Each closed row differs from the open one in a single input, so a failing row names the
        // input that was ignored.
        QTest::newRow("all clear") << true << false << false << true;
        QTest::newRow("setting off") << false << false << false << false;
        QTest::newRow("reduce motion") << true << true << false << false;
        QTest::newRow("low power") << true << false << true << false;
    }
    void gateInputs()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, lowPower);
        QFETCH(bool, open);
        auto source = std::make_unique<FakeLowPowerSource>();
        source->set(lowPower);
        PowerSourceMonitor monitor(std::move(source));
        BoardEnvironment env;
        env.ambientMonitor = &monitor;
        env.ambientEnabled = enabled;
        env.reduceMotion = reduceMotion;
        AmbientGate gate;
        gate.setEnvironment(env);
        QCOMPARE(gate.isOpen(), open);
        QCOMPARE(isAmbientAllowed(enabled, reduceMotion, monitor), open);
    }

    // Low power switched on while motion runs closes the gate, and off opens it again; a gate
    // closed by the setting ignores the power state.
    void gateTellsWhenThePowerStateChangesTheAnswer()
    {
        auto source = std::make_unique<FakeLowPowerSource>();
        FakeLowPowerSource *fake = source.get();
        PowerSourceMonitor monitor(std::move(source));
        BoardEnvironment env;
        env.ambientMonitor = &monitor;
        AmbientGate gate;
        // The fake was left at normal power and the environment at its defaults, so the gate is
        // already open when the spy attaches.
        gate.setEnvironment(env);
        QSignalSpy opened(&gate, &AmbientGate::openChanged);
        fake->set(true);
        fake->set(false);
        QCOMPARE(opened.count(), 2);
        QCOMPARE(opened.at(0).at(0).toBool(), false);
        QCOMPARE(opened.at(1).at(0).toBool(), true);

        env.ambientEnabled = false;
        gate.setEnvironment(env);
        // Closing by the setting is the third change, after low power closed the gate and normal
        // power opened it.
        QCOMPARE(opened.count(), 3);
        fake->set(true);
        fake->set(false);
        QCOMPARE(opened.count(), 3);
    }
};

QTEST_MAIN(TestAmbientMotion)
#include "tst_ambientmotion.moc"
