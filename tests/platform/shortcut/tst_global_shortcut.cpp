// Which global-shortcut backend a session gets, and the portal backend against a portal of the
// test's own on a private bus: the session and the binding it asks for, a release that fires,
// a press alone that does not, and a portal that refuses.

#include "platform/shortcut/GlobalShortcut.h"
#include "platform/shortcut/portal/PortalGlobalShortcut.h"

#include "support/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

// A macro because QSKIP returns from the function it is written in; inside a helper it would leave
// only the helper, and the test would go on without a bus.
#define START_PORTAL()                                                                                                  \
    if (const QString why = startPortal(); !why.isEmpty())                                                              \
    QSKIP(qPrintable(why))

using namespace plinket;
using namespace plinket::test;

// Lets the enum be stored in a QVariant, which the test data columns need. It has to stand outside
// any namespace.
Q_DECLARE_METATYPE(ShortcutChoice::Backend)

namespace {

// A map argument may arrive still marshalled, as a QDBusArgument, or already converted; both are
// read here. A missing argument gives an empty map.
QVariantMap mapOf(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// The portal's GlobalShortcuts as the backend uses it: CreateSession and BindShortcuts answer with
// a Request path and then that Request's Response.
class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(QDBusConnection bus) : m_bus(bus) { }

    // The code sent in the Response to CreateSession: zero accepts, anything else refuses.
    uint sessionAnswer = 0;
    // Set by CreateSession. BindShortcuts must name this same path, and emitShortcut() uses it by
    // default.
    QString session;
    // The unique bus name of the caller, which shows that the backend used the connection it was
    // given.
    QString createdBy;
    QList<QPair<QString, QVariantMap>> bound;

    QString introspect(const QString &) const override { return {}; }

    // Returning false tells Qt that the call was not handled, and Qt then answers the caller with
    // an error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != PortalGlobalShortcut::interface)
            return false;
        // Builds the sender part of portal paths: the leading colon goes and dots become
        // underscores, so :1.42 turns into 1_42.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QList<QVariant> args = message.arguments();
        QVariantMap options;
        QVariantMap results;
        uint answer = 0;
        if (message.member() == QLatin1String("CreateSession")) {
            options = mapOf(args.value(0));
            createdBy = message.service();
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            results.insert(QStringLiteral("session_handle"), session);
            answer = sessionAnswer;
        } else if (message.member() == QLatin1String("BindShortcuts")) {
            // Shortcuts are bound only to the session made before; for any other path the call
            // counts as not handled.
            if (args.value(0).value<QDBusObjectPath>().path() != session)
                return false;
            // The list is an array of structures, each an id followed by its property map. The
            // argument is read as a stream, so the order of these reads must match that layout.
            const QDBusArgument list = args.value(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                bound << qMakePair(id, properties);
            }
            list.endArray();
            // The options are the fourth argument here, not the first as in CreateSession.
            options = mapOf(args.value(3));
        } else {
            return false;
        }
        // Made from the caller's name and its own token, so a caller can work the path out and
        // listen on it before it makes the call.
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // The reply goes out before the Response, on the same connection, so the caller receives
        // them in that order.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        // The code comes first, then the results. A refused session still carries its handle in
        // the results, so the backend has to go by the code.
        response << answer << results;
        connection.send(response);
        return true;
    }

    // Sends one of the portal's shortcut signals. An empty sessionPath means the current session;
    // a test passes another path to play a foreign one.
    void emitShortcut(const QString &member, const QString &id, const QString &sessionPath = {})
    {
        QDBusMessage signal = QDBusMessage::createSignal(PortalGlobalShortcut::path, PortalGlobalShortcut::interface, member);
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath.isEmpty() ? session : sessionPath)) << id
               << qulonglong(1234) << QVariantMap();
        m_bus.send(signal);
    }

private:
    QDBusConnection m_bus;
};

} // namespace

class TestGlobalShortcut : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;
    // Declared after m_bus and so destroyed before it, the same order that cleanup() keeps.
    std::unique_ptr<FakePortal> m_portal;

    // Asks for the same name each time; the check of createdBy relies on getting the connection
    // that the backend was built with.
    QDBusConnection app() { return m_bus->connect(QStringLiteral("app")); }

    // A private bus with the fake portal on it; empty, or why there is none.
    QString startPortal()
    {
        m_bus = std::make_unique<PrivateBus>();
        if (!m_bus->isRunning())
            return m_bus->failure();
        QDBusConnection portalBus = m_bus->connect(QStringLiteral("portal"));
        m_portal = std::make_unique<FakePortal>(portalBus);
        // The object is registered before the name is claimed, so whoever sees the service on the
        // bus also finds the object behind it.
        if (!portalBus.registerVirtualObject(PortalGlobalShortcut::path, m_portal.get()) ||
            !portalBus.registerService(PortalGlobalShortcut::service))
            return QStringLiteral("the fake portal could not be registered");
        return {};
    }

private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("portal");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<ShortcutChoice::Backend>("backend");
        // The rows give this order: a Wayland session with the portal's shortcuts takes the
        // portal, whatever the platform; otherwise the xcb platform takes X11; what remains gets
        // none. Wayland without the portal on the wayland platform thus ends with none.
        QTest::newRow("wayland with the portal's shortcuts") << true << true << "xcb" << ShortcutChoice::Backend::portal;
        QTest::newRow("wayland with the portal, native wayland platform") << true << true << "wayland" << ShortcutChoice::Backend::portal;
        QTest::newRow("wayland without them, through xwayland") << true << false << "xcb" << ShortcutChoice::Backend::x11;
        QTest::newRow("x11 session") << false << false << "xcb" << ShortcutChoice::Backend::x11;
        QTest::newRow("x11 session ignores a portal") << false << true << "xcb" << ShortcutChoice::Backend::x11;
        QTest::newRow("wayland platform without the portal") << true << false << "wayland" << ShortcutChoice::Backend::none;
        QTest::newRow("offscreen") << false << false << "offscreen" << ShortcutChoice::Backend::none;
    }
    void choice()
    {
        QFETCH(bool, wayland);
        QFETCH(bool, portal);
        QFETCH(QString, platform);
        QFETCH(ShortcutChoice::Backend, backend);
        // Two bools side by side can be swapped without a compiler error. The row of the X11
        // session that ignores a portal would catch it.
        QCOMPARE(ShortcutChoice::choose({wayland, portal, platform}), backend);
    }

    void trigger_data()
    {
        QTest::addColumn<QKeyCombination>("keys");
        QTest::addColumn<QString>("trigger");
        // Modifiers are upper case and joined with plus signs, and the key comes last in lower
        // case: N gives n and F5 gives f5. Qt's Meta modifier is written LOGO.
        QTest::newRow("the quick note") << QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_N) << "CTRL+ALT+n";
        QTest::newRow("shift and logo") << QKeyCombination(Qt::ShiftModifier | Qt::MetaModifier, Qt::Key_F5) << "SHIFT+LOGO+f5";
    }
    void trigger()
    {
        QFETCH(QKeyCombination, keys);
        QFETCH(QString, trigger);
        QCOMPARE(PortalGlobalShortcut::trigger(keys), trigger);
    }

    void cleanup()
    {
        // The portal holds a connection to the bus, so it goes first.
        m_portal.reset();
        m_bus.reset();
    }

    void thePortalFiresOnTheRelease()
    {
        START_PORTAL();
        PortalGlobalShortcut shortcut(app());
        // Both spies exist before add(), so no signal can slip past them.
        QSignalSpy bound(&shortcut, &PortalGlobalShortcut::bound);
        QSignalSpy released(&shortcut, &GlobalShortcut::released);
        shortcut.add({QStringLiteral("quickNote"), QStringLiteral("Quick Note"),
                      QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_N)});
        // Session and binding take several messages over the bus. Nothing below may be read before
        // this signal, as the portal's fields are filled along the way.
        QVERIFY(bound.wait(5000));
        QCOMPARE(bound.at(0).at(0).toBool(), true);
        QCOMPARE(shortcut.sessionHandle(), m_portal->session);
        QCOMPARE(m_portal->createdBy, app().baseService());
        QCOMPARE(m_portal->bound.size(), 1);
        QCOMPARE(m_portal->bound[0].first, QStringLiteral("quickNote"));
        QCOMPARE(m_portal->bound[0].second.value("description").toString(), QStringLiteral("Quick Note"));
        QCOMPARE(m_portal->bound[0].second.value("preferred_trigger").toString(), QStringLiteral("CTRL+ALT+n"));

        // The press alone does nothing; another session's release and an unknown id neither.
        m_portal->emitShortcut(QStringLiteral("Activated"), QStringLiteral("quickNote"));
        m_portal->emitShortcut(QStringLiteral("Deactivated"), QStringLiteral("quickNote"),
                               QStringLiteral("/org/freedesktop/portal/desktop/session/other/x"));
        m_portal->emitShortcut(QStringLiteral("Deactivated"), QStringLiteral("unknown"));
        // The only signal that has the right member, session and id. It is sent last, so a wrong
        // reaction to one of the others would show up as an extra release.
        m_portal->emitShortcut(QStringLiteral("Deactivated"), QStringLiteral("quickNote"));
        QVERIFY(released.wait(5000));
        QTest::qWait(50); // anything sent before the last signal has arrived by now
        QCOMPARE(released.size(), 1);
        QCOMPARE(released.at(0).at(0).toString(), QStringLiteral("quickNote"));
    }

    void aRefusedSessionLeavesNoShortcut()
    {
        START_PORTAL();
        // Set before add(), which starts the request for a session.
        m_portal->sessionAnswer = 2;
        PortalGlobalShortcut shortcut(app());
        // Announced before the call that logs it; QtTest also fails the test if the warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, "no global shortcut: the portal made no shortcut session (answer 2)");
        shortcut.add({QStringLiteral("quickNote"), QStringLiteral("Quick Note"),
                      QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_N)});
        // Polled, because the refusal arrives later as a signal.
        QTRY_VERIFY(!shortcut.isAvailable());
        // After a refusal the backend must not go on to bind anything.
        QVERIFY(m_portal->bound.isEmpty());
    }

    void noPortalAtAll()
    {
        START_PORTAL();
        // The name given in startPortal(), to get the connection that owns the service: only the
        // owner can release it. The test then runs on a working bus that has no portal.
        QDBusConnection bus = m_bus->connect(QStringLiteral("portal"));
        QVERIFY(bus.unregisterService(PortalGlobalShortcut::service));
        PortalGlobalShortcut shortcut(app());
        // Only the start of the message is fixed; what follows it is left open.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^no global shortcut: CreateSession failed"));
        shortcut.add({QStringLiteral("quickNote"), QStringLiteral("Quick Note"),
                      QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_N)});
        QTRY_VERIFY(!shortcut.isAvailable());
    }
};

QTEST_GUILESS_MAIN(TestGlobalShortcut)
#include "tst_global_shortcut.moc"
