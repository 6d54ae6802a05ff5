/*
 * Runs the low-power source against a fake power profile daemon on a private bus, under either of
 * two service names. The source first reads the ActiveProfile property and reports that it has
 * settled, then follows PropertiesChanged signals and the daemon's coming and going, which the
 * tests observe through signal spies. Only the power-saver profile counts as low power. The fake
 * must be published before the source can find it, and source and fake use separate connections,
 * so everything between them passes through the bus and needs a running event loop.
 */
#include "platform/desktopsignals/LowPowerSource.h"
#include "platform/desktopsignals/powerprofiles/PowerProfilesSource.h"

#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using plinket::test::PrivateBus;

namespace {

// The daemon's profile on the bus: answers Get through the exported property and announces
// changes with PropertiesChanged, as the real daemon does.
class ProfilesService : public QObject {
    Q_OBJECT
public:
    // The interface given here goes into the change signal and must equal the D-Bus interface in
    // the subclass's class info, under which the property is exported. Otherwise reads and signals
    // would speak of different interfaces.
    ProfilesService(QDBusConnection bus, QString service, QString path, QString interface)
        : m_bus(bus), m_service(service), m_path(path), m_interface(interface)
    {
    }
    // The object comes first, so whoever sees the name appear can read the property at once. If
    // the object can't be registered, the name is not claimed.
    bool publish() { return m_bus.registerObject(m_path, this, QDBusConnection::ExportAllProperties) && m_bus.registerService(m_service); }
    QString profile() const { return m_profile; }
    void setProfile(const QString &profile)
    {
        m_profile = profile;
        // Exporting a property doesn't make Qt send PropertiesChanged, so the signal is built by
        // hand: interface, changed values, and an empty list of invalidated names.
        QDBusMessage signal = QDBusMessage::createSignal(m_path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << m_interface << QVariantMap{{QStringLiteral("ActiveProfile"), profile}} << QStringList{};
        m_bus.send(signal);
    }

private:
    QDBusConnection m_bus;
    QString m_service, m_path, m_interface;
    QString m_profile = QStringLiteral("balanced");
};

class HadessProfiles : public ProfilesService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ profile)
public:
    explicit HadessProfiles(QDBusConnection bus)
        : ProfilesService(bus, QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles"),
                          QStringLiteral("net.hadess.PowerProfiles"))
    {
    }
};

class UPowerProfiles : public ProfilesService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ profile)
public:
    explicit UPowerProfiles(QDBusConnection bus)
        : ProfilesService(bus, QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
                          QStringLiteral("/org/freedesktop/UPower/PowerProfiles"),
                          QStringLiteral("org.freedesktop.UPower.PowerProfiles"))
    {
    }
};

// Null when the service could not be published. The connection name is the one a test later passes
// to disconnect() to take the daemon off the bus.
std::unique_ptr<ProfilesService> makeService(PrivateBus &bus, bool newer, const QString &connection)
{
    std::unique_ptr<ProfilesService> service;
    if (newer)
        service = std::make_unique<UPowerProfiles>(bus.connect(connection));
    else
        service = std::make_unique<HadessProfiles>(bus.connect(connection));
    if (!service->publish())
        return nullptr;
    return service;
}

} // namespace

class TestLowPowerSource : public QObject {
    Q_OBJECT
private slots:
    void nullWithoutABus()
    {
        // An unknown connection name gives a connection that is not open. The factory still
        // returns an object, one that reports normal power.
        auto source = LowPowerSource::create(QDBusConnection(QStringLiteral("not-connected")));
        QVERIFY(!source->isAvailable());
        QVERIFY(!source->isLowPower());
    }

    void followsTheDaemon_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::newRow("net.hadess (Debian 12)") << false;
        QTest::newRow("org.freedesktop.UPower") << true;
    }
    void followsTheDaemon()
    {
        QFETCH(bool, newer);
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        auto service = makeService(bus, newer, QStringLiteral("daemon"));
        QVERIFY(service);
        // Sent before the source exists, so nobody hears this signal: the source must learn the
        // profile by reading the property.
        service->setProfile(QStringLiteral("power-saver"));

        PowerProfilesSource source(bus.connect(QStringLiteral("app")));
        // The spies are attached before start() so that nothing it sets off is missed.
        QSignalSpy settled(&source, &PowerProfilesSource::settled);
        QSignalSpy changed(&source, &LowPowerSource::lowPowerChanged);
        source.start();
        QVERIFY(settled.wait());
        QVERIFY(source.isAvailable());
        QVERIFY(source.isLowPower());
        // The first read already counts as a change, from the initial normal power to low power.
        QCOMPARE(changed.count(), 1);

        service->setProfile(QStringLiteral("performance"));
        QVERIFY(changed.wait());
        QVERIFY(!source.isLowPower());
        // The same state again announces nothing.
        service->setProfile(QStringLiteral("balanced"));
        // The count reaches 3 here: power-saver at the start, performance, and this one. Going
        // from performance to balanced stays at normal power and adds none.
        service->setProfile(QStringLiteral("power-saver"));
        QVERIFY(changed.wait());
        QCOMPARE(changed.count(), 3);

        // The daemon leaving means normal power. Its connection closes with its last user.
        service.reset();
        bus.disconnect(QStringLiteral("daemon"));
        QVERIFY(changed.wait());
        QVERIFY(!source.isLowPower());
        QTRY_VERIFY(!source.isAvailable());
    }

    void noDaemonIsNormalPowerUntilOneAppears()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        PowerProfilesSource source(bus.connect(QStringLiteral("app")));
        QSignalSpy settled(&source, &PowerProfilesSource::settled);
        source.start();
        QVERIFY(settled.wait());
        QVERIFY(!source.isAvailable());
        QVERIFY(!source.isLowPower());

        QSignalSpy changed(&source, &LowPowerSource::lowPowerChanged);
        auto service = makeService(bus, false, QStringLiteral("daemon"));
        QVERIFY(service);
        // The fake answers reads from this thread's event loop, which next runs inside the wait
        // below. By then the profile is power-saver, so the source gets there whether it hears the
        // signal or reads the property.
        service->setProfile(QStringLiteral("power-saver"));
        QVERIFY(changed.wait());
        QVERIFY(source.isAvailable());
        QVERIFY(source.isLowPower());
    }
};

QTEST_GUILESS_MAIN(TestLowPowerSource)
#include "tst_lowpowersource.moc"
