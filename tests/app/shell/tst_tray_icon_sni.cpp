// The tray heart on a real X server (Xvfb) and a private session bus with a StatusNotifier
// watcher of the test's own: no icon while no watcher with a host is on the bus, and the item
// registered (its menu starting with the status line) once one comes. Both servers start here
// before the application, since Qt reads the display and the session bus once.

#include "app/shell/MenuBarMenu.h"
#include "app/shell/MenuBarTray.h"

#include "fakes/app/FakeSettingsReader.h"
#include "fakes/app/ShellModel.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>

using namespace plinket;
using namespace plinket::test;

namespace {

QString skipReason;
XvfbServer xvfb;
QProcess *bus = nullptr;
QString busAddress;

// Reads one line a process prints, for up to ten seconds.
QByteArray firstLine(QProcess &process)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains('\n') && clock.elapsed() < 10000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
    }
    return out.contains('\n') ? out.left(out.indexOf('\n')).trimmed() : QByteArray();
}

bool startServers()
{
    const QString busPath = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (busPath.isEmpty()) {
        skipReason = QStringLiteral("dbus-daemon is not installed");
        return false;
    }
    skipReason = xvfb.start(QStringLiteral("640x480x24"));
    if (!skipReason.isEmpty())
        return false;
    bus = new QProcess;
    bus->start(busPath, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    busAddress = QString::fromUtf8(firstLine(*bus));
    if (busAddress.isEmpty()) {
        skipReason = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The plain desktop theme, whatever session the tests run in.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    return true;
}

void stopServers()
{
    if (bus) {
        bus->terminate();
        if (!bus->waitForFinished(5000))
            bus->kill();
        bus->waitForFinished(5000);
        delete bus;
    }
    xvfb.stop();
}

} // namespace

// A panel's StatusNotifierWatcher. It runs on a thread of its own: Qt asks it whether a host is
// there with a blocking call from the GUI thread.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    explicit FakeWatcher(bool host) : m_host(host) { }

    bool isHostRegistered() const
    {
        QMutexLocker lock(&m_mutex);
        return m_host;
    }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }
    // From the test's thread: the panel's host comes up.
    void hostComesUp()
    {
        QMetaObject::invokeMethod(this, [this] {
            {
                QMutexLocker lock(&m_mutex);
                m_host = true;
            }
            Q_EMIT StatusNotifierHostRegistered();
        });
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_items << service;
        }
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) { }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex m_mutex;
    bool m_host = false;
    QStringList m_items;
};

namespace {

// A watcher served on its own connection and thread; gone from the bus when destroyed.
struct Panel {
    QThread thread;
    FakeWatcher *watcher;
    QString name;

    Panel(const QString &connectionName, bool host) : watcher(new FakeWatcher(host)), name(connectionName)
    {
        watcher->moveToThread(&thread);
        thread.start();
        // Registered from the watcher's own thread, where QtDBus parents its helpers to it.
        QMetaObject::invokeMethod(
            watcher,
            [this] {
                QDBusConnection connection = QDBusConnection::connectToBus(busAddress, name);
                connection.registerObject(StatusNotifierHostWatch::watcherPath, watcher,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                              | QDBusConnection::ExportAllProperties);
                connection.registerService(StatusNotifierHostWatch::watcherService);
            },
            Qt::BlockingQueuedConnection);
    }
    ~Panel()
    {
        QMetaObject::invokeMethod(
            watcher, [this] { QDBusConnection::disconnectFromBus(name); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        // Its thread has ended: nothing else can reach it now.
        delete watcher;
    }
};

// One dbusmenu entry: its properties and its children.
struct MenuEntry {
    QVariantMap properties;
    QList<MenuEntry> children;
};

MenuEntry readEntry(const QDBusArgument &argument)
{
    MenuEntry entry;
    int id = 0;
    argument.beginStructure();
    argument >> id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children << readEntry(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

// The item's whole menu, asked for the way a panel asks, without blocking this thread.
std::optional<MenuEntry> layout(const QString &service)
{
    QDBusConnection panel = QDBusConnection::connectToBus(busAddress, QStringLiteral("layout reader"));
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                                      QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    get << 0 << -1 << QStringList();
    QDBusPendingCallWatcher call(panel.asyncCall(get));
    QSignalSpy done(&call, &QDBusPendingCallWatcher::finished);
    if (!call.isFinished() && !done.wait(10000))
        return std::nullopt;
    const QDBusMessage reply = call.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return std::nullopt;
    return readEntry(reply.arguments().at(1).value<QDBusArgument>());
}

} // namespace

class TestTrayIconSni : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aWatcherWithoutAHostWaitsForItsSignal();
    void noWatcherNoIcon();
    void aLateWatcherGetsTheItem();
    void theHeartBouncesWhenThePartnerComesOnline();
    void cleanupTestCase();

private:
    std::unique_ptr<ShellModel> m_shell;
    FakeSettingsReader m_settings;
    std::unique_ptr<MenuBarMenu> m_menu;
    std::unique_ptr<MenuBarTray> m_tray;
    std::unique_ptr<Panel> m_panel;
    int m_shown = 0;
};

void TestTrayIconSni::initTestCase()
{
    if (!skipReason.isEmpty())
        QSKIP(qPrintable(skipReason));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_shell = std::make_unique<ShellModel>();
    m_menu = std::make_unique<MenuBarMenu>(*m_shell->m, m_settings, MenuBarMenu::Hooks{});
}

void TestTrayIconSni::aWatcherWithoutAHostWaitsForItsSignal()
{
    // Only the watch: no tray icon is made yet, so Qt has not asked the bus either.
    Panel panel(QStringLiteral("panel without host"), false);
    StatusNotifierHostWatch watch(QDBusConnection::sessionBus());
    QSignalSpy noHost(&watch, &StatusNotifierHostWatch::noHostYet);
    QSignalSpy host(&watch, &StatusNotifierHostWatch::hostAvailable);
    QVERIFY(noHost.wait(10000));
    QVERIFY(!watch.hasHost());
    panel.watcher->hostComesUp();
    QVERIFY(host.wait(10000));
    QVERIFY(watch.hasHost());
    QCOMPARE(noHost.count(), 1);
}

void TestTrayIconSni::noWatcherNoIcon()
{
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(StatusNotifierHostWatch::watcherService));
    m_tray = std::make_unique<MenuBarTray>(*m_shell->m, *m_menu, [this] { ++m_shown; });
    QSignalSpy noHost(m_tray->hostWatch(), &StatusNotifierHostWatch::noHostYet);
    QTest::ignoreMessage(QtInfoMsg, "no tray host on the session bus; the heart shows once a panel offers one");
    QVERIFY(noHost.wait(10000));
    QCOMPARE(m_tray->trayIcon(), nullptr);
    QVERIFY(qApp->findChildren<QSystemTrayIcon *>().isEmpty());
    QVERIFY(m_tray->findChildren<QSystemTrayIcon *>().isEmpty());
    // The menu and the model go on without it.
    m_shell->pair();
    QCOMPARE(m_menu->action(MenuBarMenu::Item::status)->text(), QStringLiteral("your person is away"));
}

void TestTrayIconSni::aLateWatcherGetsTheItem()
{
    QVERIFY(m_tray);
    QSignalSpy created(m_tray.get(), &MenuBarTray::iconCreated);
    m_panel = std::make_unique<Panel>(QStringLiteral("panel"), true);
    QVERIFY(created.wait(10000));
    QVERIFY(m_tray->trayIcon());
    QVERIFY(m_tray->trayIcon()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->watcher->items().size(), 1, 10000);
    const QString item = m_panel->watcher->items().first();

    const std::optional<MenuEntry> menu = layout(item);
    QVERIFY(menu);
    QVERIFY(menu->children.size() > 3);
    const MenuEntry &status = menu->children[0];
    QCOMPARE(status.properties.value("label").toString(), QStringLiteral("your person is away"));
    QCOMPARE(status.properties.value("enabled", true).toBool(), false);
    QCOMPARE(menu->children[1].properties.value("type").toString(), QStringLiteral("separator"));
    QCOMPARE(menu->children[2].properties.value("label").toString(), QStringLiteral("Open Board"));

    // A host's plain activation shows the board window.
    Q_EMIT m_tray->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(m_shown, 1);
    Q_EMIT m_tray->trayIcon()->activated(QSystemTrayIcon::Context);
    QCOMPARE(m_shown, 1);
}

void TestTrayIconSni::theHeartBouncesWhenThePartnerComesOnline()
{
    QVERIFY(m_tray && m_tray->trayIcon());
    m_shell->welcome({}, {PartnerID::a});
    QCOMPARE(m_tray->heart(), MenuBarLabel::Heart::leftHalf);
    QTRY_VERIFY(!m_tray->isBouncing());
    m_shell->roster({PartnerID::a, PartnerID::b});
    QCOMPARE(m_tray->heart(), MenuBarLabel::Heart::filled);
    QVERIFY(m_tray->isBouncing());
    QTRY_VERIFY_WITH_TIMEOUT(!m_tray->isBouncing(), 5000);
    QCOMPARE(m_tray->bounceScale(), 1.0);
    // Nothing else moves it.
    m_shell->roster({PartnerID::a, PartnerID::b});
    QVERIFY(!m_tray->isBouncing());
}

void TestTrayIconSni::cleanupTestCase()
{
    m_tray.reset();
    m_menu.reset();
    m_shell.reset();
    m_panel.reset();
}

int main(int argc, char *argv[])
{
    if (!startServers())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        TestTrayIconSni test;
        result = QTest::qExec(&test, argc, argv);
    }
    stopServers();
    return result;
}

#include "tst_tray_icon_sni.moc"
