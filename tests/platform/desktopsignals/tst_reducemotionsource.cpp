/*
 * Runs the reduce-motion source against a fake settings portal on a private bus. The source asks
 * the portal once for the enable-animations key, reports that it has settled whatever the outcome,
 * then follows SettingChanged and the portal leaving the bus. Its answer is the reverse of the
 * setting: animations off means reduced motion, and no portal or no key means full motion. The
 * fake is set up and published before the source starts, because the first read takes whatever the
 * fake holds when it answers.
 */
#include "platform/desktopsignals/ReduceMotionSource.h"
#include "platform/desktopsignals/portal/PortalReduceMotion.h"

#include "support/PrivateBus.h"

#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using plinket::test::PrivateBus;

namespace {

// The settings portal: Read answers the animations key (wrapped twice, as portal 1.16 does, when
// asked) or fails as a portal without the key does; SettingChanged is sent by hand.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(QDBusConnection bus) : m_bus(bus) { }
    bool publish()
    {
        // The name is claimed last, once Read can be answered under it.
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                    QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // Empty stands for a portal that lacks the key, which makes Read fail.
    std::optional<bool> animations = true;
    bool doubleWrapped = true;

    // Only sends the signal: the stored setting stays as it was, so a later Read would still
    // answer with the old value. The value is wrapped once here, whatever doubleWrapped says.
    void change(const QString &ns, const QString &key, bool value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << ns << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

public slots:
    QDBusVariant Read(const QString &ns, const QString &key)
    {
        if (ns != QLatin1String("org.gnome.desktop.interface") || key != QLatin1String("enable-animations")
            || !animations) {
            // Sending an error marks the call as answered, so the empty value returned below never
            // goes out as a second reply.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        // The return type is one variant layer already; this puts another inside it, so the caller
        // has to open two before it finds the bool.
        if (doubleWrapped)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(*animations)));
        return QDBusVariant(*animations);
    }

private:
    QDBusConnection m_bus;
};

} // namespace

class TestReduceMotionSource : public QObject {
    Q_OBJECT
private slots:
    void nullWithoutABus()
    {
        auto source = ReduceMotionSource::create(QDBusConnection(QStringLiteral("not-connected")));
        QVERIFY(!source->isAvailable());
        QVERIFY(!source->reduceMotion());
    }

    void firstRead_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<bool>("hasKey");
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("doubleWrapped");
        QTest::addColumn<bool>("reduce");
        QTest::newRow("animations off, wrapped twice") << true << true << false << true << true;
        QTest::newRow("animations off, wrapped once") << true << true << false << false << true;
        QTest::newRow("animations on") << true << true << true << true << false;
        // The animations column is false here but is not used, since hasKey is false: the missing
        // key alone must give full motion.
        QTest::newRow("no key") << true << false << false << true << false;
        QTest::newRow("no portal") << false << false << false << true << false;
    }
    void firstRead()
    {
        QFETCH(bool, portal);
        QFETCH(bool, hasKey);
        QFETCH(bool, animations);
        QFETCH(bool, doubleWrapped);
        QFETCH(bool, reduce);
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        FakePortal fake(bus.connect(QStringLiteral("portal")));
        fake.animations = hasKey ? std::optional(animations) : std::nullopt;
        fake.doubleWrapped = doubleWrapped;
        // In the "no portal" row the fake exists but owns no name, so the source finds nobody to
        // ask.
        if (portal)
            QVERIFY(fake.publish());
        PortalReduceMotion source(bus.connect(QStringLiteral("app")));
        QSignalSpy settled(&source, &PortalReduceMotion::settled);
        source.start();
        // Settling has to come in each row, also when the read fails or there is no portal;
        // otherwise this wait would time out.
        QVERIFY(settled.wait());
        QCOMPARE(source.reduceMotion(), reduce);
        // A portal on the bus is not enough: without the key, the source counts as unavailable.
        QCOMPARE(source.isAvailable(), portal && hasKey);
    }

    void followsSettingChangedAndThePortalLeaving()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        auto fake = std::make_unique<FakePortal>(bus.connect(QStringLiteral("portal")));
        QVERIFY(fake->publish());
        PortalReduceMotion source(bus.connect(QStringLiteral("app")));
        QSignalSpy settled(&source, &PortalReduceMotion::settled);
        QSignalSpy changed(&source, &ReduceMotionSource::reduceMotionChanged);
        source.start();
        QVERIFY(settled.wait());
        QVERIFY(!source.reduceMotion());

        // The same key and value go out twice, first under a foreign namespace and then under the
        // one the source follows. Together they may cause one announcement only.
        fake->change(QStringLiteral("org.gnome.desktop.sound"), QStringLiteral("enable-animations"), false);
        fake->change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
        QVERIFY(changed.wait());
        QCOMPARE(changed.count(), 1);
        QVERIFY(source.reduceMotion());

        fake.reset(); // its connection closes with its last user
        bus.disconnect(QStringLiteral("portal"));
        // The last setting heard was animations off, yet it does not outlive the portal: once the
        // name is gone the source announces full motion again.
        QVERIFY(changed.wait());
        QVERIFY(!source.reduceMotion());
    }

    void unwrapsNestedVariants()
    {
        // Two layers around false, as in the portal's nested reply. The bare bool in the second
        // check has no layer to remove and must come back unchanged.
        const QVariant twice = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false))));
        QCOMPARE(PortalReduceMotion::unwrapped(twice), QVariant(false));
        QCOMPARE(PortalReduceMotion::unwrapped(QVariant(true)), QVariant(true));
    }
};

QTEST_GUILESS_MAIN(TestReduceMotionSource)
#include "tst_reducemotionsource.moc"
