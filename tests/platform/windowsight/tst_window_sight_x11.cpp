// What X says of a window of the program, on a real X server with openbox: wholly obscured while
// the window manager rolls it up into its title bar.

#include "platform/windowsight/WindowSight.h"

#include "support/ManagedDisplay.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

using namespace plinket;
using namespace plinket::test;

namespace {

QString skipReason;
ManagedDisplay display;

// Asks openbox, as a pager would, to add or remove one of the window's states.
void setState(const XConnection &x, xcb_window_t window, const char *state, bool on)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x.atom("_NET_WM_STATE");
    message.data.data32[0] = on ? 1 : 0;
    message.data.data32[1] = x.atom(state);
    message.data.data32[3] = 2; // from a pager: obeyed as asked
    xcb_send_event(x.c, 0, x.root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(x.c);
}

} // namespace

class TestWindowSightX11 : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!skipReason.isEmpty())
            QSKIP(qPrintable(skipReason));
    }

    void shadedIsObscured()
    {
        QWidget window;
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const std::unique_ptr<WindowSight> sight = WindowSight::watch(&window);
        QVERIFY(!sight->isObscured());
        XConnection x;
        setState(x, xcb_window_t(window.winId()), "_NET_WM_STATE_SHADED", true);
        QTRY_VERIFY(sight->isObscured());
        setState(x, xcb_window_t(window.winId()), "_NET_WM_STATE_SHADED", false);
        QTRY_VERIFY(!sight->isObscured());
    }
};

int main(int argc, char **argv)
{
    skipReason = display.start(QStringLiteral("800x600x24"));
    const bool started = skipReason.isEmpty();
    int result = 0;
    {
        qputenv("QT_QPA_PLATFORM", started ? "xcb" : "offscreen");
        QApplication app(argc, argv);
        TestWindowSightX11 test;
        result = QTest::qExec(&test, argc, argv);
    }
    display.stop();
    return result;
}

#include "tst_window_sight_x11.moc"
