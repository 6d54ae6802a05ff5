// The desktop windows on a real X server with a real window manager: Xvfb and openbox, started
// here before the application connects, read back through a connection of the test's own.

#include "platform/desktopwindows/DesktopWindowPlatform.h"
#include "widgets/desktop/WallpaperController.h"

#include "fakes/platform/FakeDesktopSignals.h"
#include "fakes/widgets/FakeDesktopPlatform.h"
#include "support/ManagedDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace plinket;
using namespace plinket::test;

namespace {

QString skipReason;
ManagedDisplay display;

// Reads what the window manager and clients set, through a connection of its own.
struct X : XConnection {
    QByteArray text(xcb_window_t window, xcb_atom_t property) const
    {
        auto *reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        if (!reply)
            return {};
        const QByteArray out(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        free(reply);
        return out;
    }
    int inputRectangles(xcb_window_t window) const
    {
        auto *reply = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_INPUT), nullptr);
        const int out = reply ? int(reply->rectangles_len) : -1;
        free(reply);
        return out;
    }
    QRect geometry(xcb_window_t window) const
    {
        auto *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        auto *t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
        QRect out = g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
        free(g);
        free(t);
        return out;
    }
    // Raises `window` as a pager would (_NET_RESTACK_WINDOW from a pager is obeyed at once).
    void raise(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("_NET_RESTACK_WINDOW");
        event.data.data32[0] = 2; // from a pager
        event.data.data32[1] = XCB_NONE;
        event.data.data32[2] = XCB_STACK_MODE_ABOVE;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(c);
    }
    // A desktop-type window of another client, mapped over the whole screen.
    xcb_window_t mapDesktopWindow()
    {
        const xcb_window_t w = xcb_generate_id(c);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, screen->width_in_pixels, screen->height_in_pixels, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
        xcb_map_window(c, w);
        xcb_flush(c);
        return w;
    }
};

} // namespace

class TestDesktopWindowX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!skipReason.isEmpty())
            QSKIP(qPrintable(skipReason));
    }

    void desktopWindowBehindTheIconsAndClickThrough()
    {
        auto platform = DesktopWindowPlatform::create();
        QVERIFY(platform->isAvailable());
        FakeScreenList screens;
        FakeSystemSleepSource sleep;
        screens.list = {{QStringLiteral("only"), QRect(0, 0, 800, 600)}};
        WallpaperController controller(
            [](const ScreenInfo &) { return DesktopRootRecipe{QStringLiteral("plain"), [] { return new QWidget; }, [](QWidget *) {}}; },
            screens, *platform, sleep, nullptr);
        controller.setEnabled(true);
        auto *window = controller.window(QStringLiteral("only"));
        QVERIFY(window);
        const auto ours = xcb_window_t(window->winId());

        X x;
        const quint32 desktopType = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        QTRY_VERIFY(x.words(ours, "WM_STATE").size() > 0); // managed
        QCOMPARE(x.words(ours, "_NET_WM_WINDOW_TYPE"), QList<quint32>{desktopType});
        const QList<quint32> states = x.words(ours, "_NET_WM_STATE");
        QVERIFY(states.contains(x.atom("_NET_WM_STATE_SKIP_TASKBAR")));
        QVERIFY(states.contains(x.atom("_NET_WM_STATE_SKIP_PAGER")));
        QCOMPARE(x.words(ours, "_NET_WM_DESKTOP"), QList<quint32>{0xFFFFFFFFu});
        QCOMPARE(x.inputRectangles(ours), 0);
        // Named in both the old and the new property.
        QCOMPARE(x.text(ours, XCB_ATOM_WM_NAME), QByteArray("plinket"));
        QCOMPARE(x.text(ours, x.atom("_NET_WM_NAME")), QByteArray("plinket"));
        QTRY_COMPARE(x.geometry(ours), QRect(0, 0, 800, 600));

        // The desktop's own window (the one with the icons) comes up later; ours goes below it at
        // the next screen change and at every wake.
        const xcb_window_t icons = x.mapDesktopWindow();
        auto stacking = [&] { return x.words(x.root, "_NET_CLIENT_LIST_STACKING"); };
        QTRY_VERIFY(stacking().contains(icons));
        x.raise(ours); // a raise alone puts ours above the icons
        QTRY_VERIFY(stacking().indexOf(ours) > stacking().indexOf(icons));

        screens.move(QStringLiteral("only"), QRect(0, 0, 800, 600));
        QTRY_VERIFY(stacking().indexOf(ours) < stacking().indexOf(icons));

        x.raise(ours);
        QTRY_VERIFY(stacking().indexOf(ours) > stacking().indexOf(icons));
        sleep.sleepAndWake();
        QTRY_VERIFY(stacking().indexOf(ours) < stacking().indexOf(icons));
        QTRY_COMPARE(x.geometry(ours), QRect(0, 0, 800, 600));
    }
};

int main(int argc, char **argv)
{
    skipReason = display.start(QStringLiteral("800x600x24"));
    const bool started = skipReason.isEmpty();
    int result = 0;
    {
        if (started)
            qputenv("QT_QPA_PLATFORM", "xcb");
        else
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("plinket"));
        TestDesktopWindowX11 test;
        result = QTest::qExec(&test, argc, argv);
    }
    display.stop();
    return result;
}

#include "tst_desktopwindow_x11.moc"
