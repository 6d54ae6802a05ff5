/*
 * Runs the screen sleep source against fake screen savers on a private bus, under the GNOME name,
 * the freedesktop name or both. The source picks one saver, reads its state with GetActive,
 * reports that it has settled, and then follows ActiveChanged. GNOME's saver wins when both are
 * there, and a saver that leaves the bus counts as awake. Each fake has a connection of its own,
 * so one can leave without the other.
 */
#include "platform/desktopsignals/ScreenSleepSource.h"
#include "platform/desktopsignals/screensaver/ScreenSaverSleep.h"

#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using plinket::test::PrivateBus;

namespace {

// Holds all but GetActive, which each subclass declares itself: a slot is exported under the D-Bus
// interface of the class that declares it.
class ScreenSaverBase : public QObject {
    Q_OBJECT
public:
    ScreenSaverBase(QDBusConnection bus, QString name) : m_bus(bus), m_name(name) { }
    // The path follows from the name: org.gnome.ScreenSaver becomes /org/gnome/ScreenSaver. The
    // copy is needed because replace() changes the string in place.
    QString path() const { return QLatin1Char('/') + QString(m_name).replace(QLatin1Char('.'), QLatin1Char('/')); }
    bool publish() { return m_bus.registerObject(path(), this, QDBusConnection::ExportAllSlots) && m_bus.registerService(m_name); }
    void setActive(bool active)
    {
        // Stored before the signal goes out, so a GetActive call made in response gets the same
        // state.
        m_active = active;
        QDBusMessage signal = QDBusMessage::createSignal(path(), m_name, QStringLiteral("ActiveChanged"));
        signal << active;
        m_bus.send(signal);
    }

protected:
    QDBusConnection m_bus;
    QString m_name;
    bool m_active = false;
};

class GnomeSaver : public ScreenSaverBase {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.ScreenSaver")
public:
    explicit GnomeSaver(QDBusConnection bus) : ScreenSaverBase(bus, QStringLiteral("org.gnome.ScreenSaver")) { }
public slots:
    bool GetActive() { return m_active; }
};

class FreedesktopSaver : public ScreenSaverBase {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit FreedesktopSaver(QDBusConnection bus) : ScreenSaverBase(bus, QStringLiteral("org.freedesktop.ScreenSaver")) { }
public slots:
    bool GetActive() { return m_active; }
};

} // namespace

class TestScreenSleepSource : public QObject {
    Q_OBJECT
private slots:
    void nullWithoutABus()
    {
        auto source = ScreenSleepSource::create(QDBusConnection(QStringLiteral("not-connected")));
        QVERIFY(!source->isAvailable());
        QVERIFY(!source->isAsleep());
    }

    void freedesktopWhenGnomeIsAbsent()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        auto saver = std::make_unique<FreedesktopSaver>(bus.connect(QStringLiteral("saver")));
        QVERIFY(saver->publish());
        // No source is listening yet, so the sleeping state can only be found through GetActive.
        saver->setActive(true);
        ScreenSaverSleep source(bus.connect(QStringLiteral("app")));
        QSignalSpy settled(&source, &ScreenSaverSleep::settled);
        QSignalSpy changed(&source, &ScreenSleepSource::asleepChanged);
        source.start();
        QVERIFY(settled.wait());
        QVERIFY(source.isAvailable());
        QVERIFY(source.isAsleep());
        saver->setActive(false);
        // The wait needs a new announcement; one that came while the source was settling does not
        // satisfy it.
        QVERIFY(changed.wait());
        QVERIFY(!source.isAsleep());
        saver->setActive(true);
        QVERIFY(changed.wait());
        // The saver leaving wakes the screens. Its connection closes with its last user.
        saver.reset();
        // The name must be the one the saver was connected under, and the saver must be gone
        // first, as it holds the connection too.
        bus.disconnect(QStringLiteral("saver"));
        QVERIFY(changed.wait());
        QVERIFY(!source.isAsleep());
        QTRY_VERIFY(!source.isAvailable());
    }

    void gnomeIsPreferredAndTheOtherIgnored()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        GnomeSaver gnome(bus.connect(QStringLiteral("gnome")));
        FreedesktopSaver other(bus.connect(QStringLiteral("other")));
        QVERIFY(gnome.publish());
        QVERIFY(other.publish());
        // The two savers disagree before the source starts, so its first answer shows which one it
        // read: awake means GNOME's.
        other.setActive(true);
        ScreenSaverSleep source(bus.connect(QStringLiteral("app")));
        QSignalSpy settled(&source, &ScreenSaverSleep::settled);
        QSignalSpy changed(&source, &ScreenSleepSource::asleepChanged);
        source.start();
        QVERIFY(settled.wait());
        QVERIFY(!source.isAsleep());
        // Neither of these may be announced. The single change counted below belongs to GNOME's
        // saver.
        other.setActive(false);
        other.setActive(true);
        gnome.setActive(true);
        QVERIFY(changed.wait());
        QCOMPARE(changed.count(), 1);
        QVERIFY(source.isAsleep());
    }
};

QTEST_GUILESS_MAIN(TestScreenSleepSource)
#include "tst_screensleepsource.moc"
