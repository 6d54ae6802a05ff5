// Location authorisation from GeoClue's manager, on a bus of the test's own standing in for the
// system bus.

#include "platform/location/geoclue/GeoClueAuthority.h"

#include "support/PrivateBus.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using plinket::test::PrivateBus;

// Lets the enum travel in a QVariant, which the LocationAuthorization column of the test data
// needs.
Q_DECLARE_METATYPE(plinket::LocationAuthorization)

namespace {

// The manager as far as the authority reads it: one property and its change signal.
class FakeGeoClueManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.GeoClue2.Manager")
    Q_PROPERTY(uint AvailableAccuracyLevel READ level)

public:
    explicit FakeGeoClueManager(QDBusConnection bus, uint level)
        : m_bus(std::move(bus)), m_level(level)
    {
        // The object is registered before the name, so whoever sees the service appear can already
        // read its property.
        m_bus.registerObject(QString::fromLatin1(GeoClueAuthority::managerPath), this,
                             QDBusConnection::ExportAllProperties);
        m_bus.registerService(QString::fromLatin1(GeoClueAuthority::service));
    }
    uint level() const { return m_level; }
    void setLevel(uint level)
    {
        // The level is stored before the signal goes out, so a client that answers the signal by
        // reading the property gets the new value.
        m_level = level;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(GeoClueAuthority::managerPath),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // PropertiesChanged carries the interface name, the changed values and the names of
        // properties that changed without a value. The last list is empty because the new level is
        // sent along. It stays a uint, the type the property itself has.
        signal << QString::fromLatin1(GeoClueAuthority::managerInterface)
               << QVariantMap{{QStringLiteral("AvailableAccuracyLevel"), QVariant::fromValue(level)}} << QStringList();
        m_bus.send(signal);
    }

private:
    QDBusConnection m_bus;
    uint m_level;
};

// A service that takes every question and never answers it, like a GeoClue waiting on an agent
// that is not there.
class SilentManager : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit SilentManager(QDBusConnection bus) : m_bus(std::move(bus))
    {
        m_bus.registerVirtualObject(QString::fromLatin1(GeoClueAuthority::managerPath), this);
        m_bus.registerService(QString::fromLatin1(GeoClueAuthority::service));
    }
    QString introspect(const QString &) const override { return {}; }
    // Returning true tells Qt the message has been dealt with, so no error reply is sent. With
    // false the caller would get an error at once and the time-out would never be reached.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // Only property reads count, so other calls to the object do not disturb the numbers the
        // test compares.
        if (message.member() == QLatin1String("Get"))
            ++asked;
        return true;
    }

    int asked = 0;

private:
    QDBusConnection m_bus;
};

} // namespace

class TestGeoClueAuthority : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;
    int m_count = 0;

    // Qt knows bus connections by name across the whole process, so each gets a number of its own:
    // the first two in a run may be geoclue1 and app2. The count is not reset between tests.
    QDBusConnection connection(const QString &role) { return m_bus->connect(role + QString::number(++m_count)); }

private slots:
    void init()
    {
        m_bus = std::make_unique<PrivateBus>();
        if (!m_bus->isRunning())
            QSKIP(qPrintable(m_bus->failure()));
    }
    // Runs after the test function has returned, so the fakes and the authority in its locals are
    // gone before their bus is.
    void cleanup() { m_bus.reset(); }

    void theManagersLevelDecides_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<LocationAuthorization>("status");
        QTest::newRow("switched off") << 0 << LocationAuthorization::refused;
        QTest::newRow("country") << 1 << LocationAuthorization::allowed;
        QTest::newRow("exact") << 8 << LocationAuthorization::allowed;
        // The value -1 is no level: it makes the test start no manager at all, so nobody owns the
        // service name.
        QTest::newRow("no service") << -1 << LocationAuthorization::refused;
    }

    void theManagersLevelDecides()
    {
        QFETCH(int, level);
        std::unique_ptr<FakeGeoClueManager> manager;
        if (level >= 0)
            manager = std::make_unique<FakeGeoClueManager>(connection(QStringLiteral("geoclue")), uint(level));
        GeoClueAuthority authority(connection(QStringLiteral("app")));
        // Right after construction no reply can have been handled, as the event loop has not run.
        // The status must be undecided here, even in the rows that end as refused.
        QCOMPARE(toString(authority.status()), toString(LocationAuthorization::undecided));
        QSignalSpy changed(&authority, &LocationAuthority::changed);
        QVERIFY(changed.wait(5000));
        QFETCH(LocationAuthorization, status);
        QCOMPARE(toString(authority.status()), toString(status));
    }

    void followsTheManagersChanges()
    {
        FakeGeoClueManager manager(connection(QStringLiteral("geoclue")), 8);
        GeoClueAuthority authority(connection(QStringLiteral("app")));
        QSignalSpy changed(&authority, &LocationAuthority::changed);
        QVERIFY(changed.wait(5000));
        QCOMPARE(toString(authority.status()), toString(LocationAuthorization::allowed));
        // Each step crosses the line between allowed and refused: 8 is allowed, 0 refused, 4
        // allowed again. A step such as 8 to 4 would leave the status as it was and give the wait
        // nothing sure to see.
        manager.setLevel(0);
        QVERIFY(changed.wait(5000));
        QCOMPARE(toString(authority.status()), toString(LocationAuthorization::refused));
        manager.setLevel(4);
        QVERIFY(changed.wait(5000));
        QCOMPARE(toString(authority.status()), toString(LocationAuthorization::allowed));
    }

    void anAccessRefusalHoldsUntilForgotten()
    {
        FakeGeoClueManager manager(connection(QStringLiteral("geoclue")), 8);
        GeoClueAuthority authority(connection(QStringLiteral("app")));
        QSignalSpy changed(&authority, &LocationAuthority::changed);
        QVERIFY(changed.wait(5000));
        authority.reportAccessRefused();
        // The first signal was the manager's answer. The second must have come from inside
        // reportAccessRefused, because no event loop runs between the call and this line.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(toString(authority.status()), toString(LocationAuthorization::refused));
        // Asking GeoClue again does not undo what its agent said.
        authority.reread();
        QTest::qWait(0);
        QTRY_VERIFY(authority.status() == LocationAuthorization::refused);
        authority.forgetAccessRefusal();
        // Allowed comes back without a new answer from the bus, so the manager's level of 8 has to
        // be kept apart from the refusal that covered it.
        QCOMPARE(toString(authority.status()), toString(LocationAuthorization::allowed));
    }

    void noAnswerInTimeStaysUndecidedAndAsksAgainLater()
    {
        SilentManager silent(connection(QStringLiteral("geoclue")));
        // Has to be set before the message is logged. QTest also fails the test if the message
        // never comes, so this checks that the time-out is reported.
        QTest::ignoreMessage(QtInfoMsg, "location: GeoClue did not answer in time");
        // A patience of 100 ms against the 400 ms waits below: each wait outlasts the time-out, so
        // a signal sent when time runs out would be caught.
        GeoClueAuthority authority(connection(QStringLiteral("app")), std::chrono::milliseconds(100));
        QSignalSpy changed(&authority, &LocationAuthority::changed);
        QTRY_COMPARE_WITH_TIMEOUT(silent.asked, 1, 5000);
        // The time-out passes with no answer: still undecided, nothing signalled.
        QVERIFY(!changed.wait(400));
        QCOMPARE(toString(authority.status()), toString(LocationAuthorization::undecided));
        authority.reread();
        // The count going from 1 to 2 shows that the unanswered first question does not block a
        // later one.
        QTRY_COMPARE_WITH_TIMEOUT(silent.asked, 2, 5000);
        QVERIFY(!changed.wait(400));
        QCOMPARE(toString(authority.status()), toString(LocationAuthorization::undecided));
    }
};

QTEST_GUILESS_MAIN(TestGeoClueAuthority)
#include "tst_geoclueauthority.moc"
