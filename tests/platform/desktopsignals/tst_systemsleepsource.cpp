/*
 * Checks how sleep and wake reach the program, with a login manager faked on a private bus. The
 * fake takes logind's name and object path on one connection, the source under test listens on
 * another, and the fake's signals must come out as goingToSleep and woke. Two more cases cover a
 * bus without that name and a connection that was never opened; in both the source has to report
 * itself unavailable.
 */
#include "platform/desktopsignals/SystemSleepSource.h"
#include "platform/desktopsignals/login1/Login1Sleep.h"

#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using plinket::test::PrivateBus;

namespace {

// A login manager that only sends what the machine does.
class FakeLogin1 : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogin1(QDBusConnection bus) : m_bus(bus) { }
    bool publish()
    {
        // The object goes up before the name, so a client that sees the name can already reach the
        // object.
        return m_bus.registerObject(Login1Sleep::path(), this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(Login1Sleep::service());
    }
    void prepareForSleep(bool start, const QString &path = Login1Sleep::path())
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        m_bus.send(signal);
    }

private:
    QDBusConnection m_bus;
};

} // namespace

class TestSystemSleepSource : public QObject {
    Q_OBJECT
private slots:
    void nullWithoutABus()
    {
        auto source = SystemSleepSource::create(QDBusConnection(QStringLiteral("not-connected")));
        QVERIFY(!source->isAvailable());
        QVERIFY(qobject_cast<NullSystemSleepSource *>(source.get()));
    }

    void sleepThenWake()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        FakeLogin1 manager(bus.connect(QStringLiteral("login1")));
        QVERIFY(manager.publish());
        Login1Sleep source(bus.connect(QStringLiteral("app")));
        QSignalSpy settled(&source, &Login1Sleep::settled);
        // The spy is made after the constructor and still has to catch settled, so the signal must
        // come through the event loop. Availability is read only after it.
        QVERIFY(settled.wait());
        QVERIFY(source.isAvailable());

        QStringList log;
        connect(&source, &SystemSleepSource::goingToSleep, this, [&] { log << QStringLiteral("sleep"); });
        connect(&source, &SystemSleepSource::woke, this, [&] { log << QStringLiteral("wake"); });
        QSignalSpy woke(&source, &SystemSleepSource::woke);
        // A signal of the same name from another object is not logind's.
        manager.prepareForSleep(false, QStringLiteral("/elsewhere"));
        // Had the wake from /elsewhere been taken, the log would start with "wake". All three
        // signals leave on one connection, so they arrive in this order, and waiting for woke also
        // covers the sleep before it.
        manager.prepareForSleep(true);
        manager.prepareForSleep(false);
        QVERIFY(woke.wait());
        QCOMPARE(log, (QStringList{QStringLiteral("sleep"), QStringLiteral("wake")}));
    }

    void unavailableWithoutLogind()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        Login1Sleep source(bus.connect(QStringLiteral("app")));
        QSignalSpy settled(&source, &Login1Sleep::settled);
        QVERIFY(settled.wait());
        QVERIFY(!source.isAvailable());
    }
};

QTEST_GUILESS_MAIN(TestSystemSleepSource)
#include "tst_systemsleepsource.moc"
