// The real `plinket` on a real X server with a window manager (Xvfb and openbox, started here) and
// a session bus of its own: one SIGTERM ends it through the same shut-down as Quit, whatever the
// board window's state and whether the board is on the desktop.

#include "support/PrivateBus.h"
#include "support/ManagedDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

using namespace plinket::test;

namespace {

QString skipReason;
ManagedDisplay display;

// The test's own connection to the X server: finds the program's windows and acts on them as a
// person would through the window manager.
struct X : XConnection {
    // The managed windows of process `pid`, of a type other than desktop.
    QList<xcb_window_t> normalWindowsOf(qint64 pid) const
    {
        QList<xcb_window_t> out;
        const quint32 desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        for (const quint32 w : words(root, "_NET_CLIENT_LIST"))
            if (words(w, "_NET_WM_PID").value(0) == quint32(pid) && !words(w, "_NET_WM_WINDOW_TYPE").contains(desktop))
                out << w;
        return out;
    }
    bool isMapped(xcb_window_t window) const
    {
        auto *reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool out = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return out;
    }
    void send(xcb_window_t to, xcb_window_t about, xcb_atom_t type, std::initializer_list<quint32> data, quint32 mask)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = about;
        event.type = type;
        int i = 0;
        for (const quint32 d : data)
            event.data.data32[i++] = d;
        xcb_send_event(c, 0, to, mask, reinterpret_cast<const char *>(&event));
        xcb_flush(c);
    }
    // The close button of the title bar: the window manager asks the window to close.
    void close(xcb_window_t window)
    {
        send(root, window, atom("_NET_CLOSE_WINDOW"), {XCB_CURRENT_TIME, 2},
             XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    }
    // The minimise button: the window manager iconifies it.
    void minimise(xcb_window_t window)
    {
        send(root, window, atom("WM_CHANGE_STATE"), {3 /* IconicState */},
             XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    }
};

} // namespace

class TestQuitOnSignal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!skipReason.isEmpty())
            QSKIP(qPrintable(skipReason));
    }

    void oneSigtermEndsTheProgram_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("onDesktop");
        for (const bool onDesktop : {true, false}) {
            for (const char *window : {"shown", "minimised", "closed"}) {
                const QByteArray name = QByteArray(window) + (onDesktop ? ", board on the desktop" : ", no desktop board");
                QTest::newRow(name.constData()) << QString::fromLatin1(window) << onDesktop;
            }
        }
    }
    void oneSigtermEndsTheProgram()
    {
        QFETCH(QString, window);
        QFETCH(bool, onDesktop);
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/plinket");
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program + QStringLiteral(" is not built")));
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("config/vellumworks")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("runtime")));
        QFile::setPermissions(home.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        {
            QSettings settings(home.filePath("config/vellumworks/plinket.conf"), QSettings::IniFormat);
            settings.setValue("showsBoardOnDesktop", onDesktop);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
        env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home.filePath("no-system-bus"));
        env.remove("XDG_CURRENT_DESKTOP");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_LOGGING_RULES", "com.vellumworks.plinket.*=true");
        // Tasks still waiting when the program ends are left to the process's end; this test is
        // about the exit, not about them.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");

        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {});
        QVERIFY(process.waitForStarted(10000));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += process.readAll()).contains("ready for links") || process.state() == QProcess::NotRunning, 60000);
        QVERIFY2(said.contains("ready for links"), said.constData());

        X x;
        QList<xcb_window_t> boardWindows;
        QTRY_VERIFY_WITH_TIMEOUT(!(boardWindows = x.normalWindowsOf(process.processId())).isEmpty(), 20000);
        const xcb_window_t board = boardWindows.first();
        QTRY_VERIFY_WITH_TIMEOUT(x.isMapped(board), 10000);
        if (onDesktop) {
            // The desktop window is up and managed too.
            const quint32 desktop = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
            const auto desktopWindowUp = [&] {
                const QList<quint32> clients = x.words(x.root, "_NET_CLIENT_LIST");
                return std::any_of(clients.cbegin(), clients.cend(),
                                   [&](quint32 w) { return x.words(w, "_NET_WM_WINDOW_TYPE").contains(desktop); });
            };
            QTRY_VERIFY_WITH_TIMEOUT(desktopWindowUp(), 20000);
        }
        if (window == QLatin1String("minimised")) {
            x.minimise(board);
            QTRY_VERIFY_WITH_TIMEOUT(!x.isMapped(board), 10000);
        } else if (window == QLatin1String("closed")) {
            x.close(board);
            QTRY_VERIFY_WITH_TIMEOUT(!x.isMapped(board), 10000);
        }
        // Let the program take in the change before the signal comes.
        QTest::qWait(300);
        said += process.readAll();

        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(5000);
        said += process.readAll();
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
        }
        QVERIFY2(ended, qPrintable(QStringLiteral("still running 5 s after one SIGTERM:\n") + QString::fromUtf8(said.right(3000))));
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, said.right(3000).constData());
        QVERIFY2(process.exitCode() == 0, said.right(3000).constData());
        QVERIFY2(said.contains("quitting on signal 15"), said.right(3000).constData());
        QVERIFY2(said.contains("plinket has shut down"), said.right(3000).constData());
    }
};

int main(int argc, char **argv)
{
    skipReason = display.start(QStringLiteral("1280x900x24"));
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        TestQuitOnSignal test;
        result = QTest::qExec(&test, argc, argv);
    }
    display.stop();
    return result;
}

#include "tst_quit_on_signal.moc"
