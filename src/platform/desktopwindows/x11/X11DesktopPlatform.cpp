/*
 * Puts windows at the desktop level by writing window manager properties straight to the X server
 * over Qt's own connection. create() yields an object only when that connection and a root window
 * exist. prepare() marks a window and records its id in m_ours; reassert() places and lowers it,
 * and uses those ids to tell another program's desktop window from ours.
 */
#include "platform/desktopwindows/x11/X11DesktopPlatform.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcX11Desktop, "com.vellumworks.plinket.window")

namespace plinket {

namespace {
xcb_connection_t *xcb(void *c)
{
    return static_cast<xcb_connection_t *>(c);
}
} // namespace

std::unique_ptr<X11DesktopPlatform> X11DesktopPlatform::create()
{
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // The first screen's root window is used; rem is 0 when the setup lists no screen.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.rem)
        return nullptr;
    return std::unique_ptr<X11DesktopPlatform>(new X11DesktopPlatform(connection, it.data->root));
#else
    return nullptr;
#endif
}

X11DesktopPlatform::X11DesktopPlatform(void *connection, std::uint32_t root) : m_connection(connection), m_root(root) { }

// Asks the server for the number behind a name, creating the atom if it does not exist yet. Each
// call waits for a reply. Without one the result is XCB_ATOM_NONE; otherwise the reply belongs to
// the caller and must be freed.
std::uint32_t X11DesktopPlatform::atom(const char *name)
{
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(xcb(m_connection), 0, std::uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(xcb(m_connection), cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const std::uint32_t out = reply->atom;
    free(reply);
    return out;
}

void X11DesktopPlatform::prepare(QWidget *window)
{
    // Untitled, a window gets the program's name in _NET_WM_NAME only, and an empty WM_NAME for the
    // window managers and tools that still read the older one; titled, Qt sets both.
    if (window->windowTitle().isEmpty())
        window->setWindowTitle(QGuiApplication::applicationDisplayName());
    // winId() creates the native window if there is none yet, which gives the properties below
    // something to be set on before the first show.
    const auto id = std::uint32_t(window->winId());
    m_ours << id;
    xcb_connection_t *c = xcb(m_connection);
    const std::uint32_t type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    const std::uint32_t states[] = {atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER"),
                                    atom("_NET_WM_STATE_STICKY")};
    // Writing the states directly works because the window is not mapped yet: the window manager
    // reads them when it maps the window. On a mapped window, changes have to be asked for by a
    // client message to the root.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 3, states);
    const std::uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    // Only the input shape is emptied; the bounding shape is left alone, so the window stays
    // visible while clicks pass through.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0, nullptr);
    xcb_flush(c);
}

void X11DesktopPlatform::reassert(QWidget *window, const QRect &geometry)
{
    window->setGeometry(geometry);
    window->lower();
    // The flag is tested first, so the scan and its round trips stop once another desktop window
    // has been found.
    if (!m_otherLogged && otherDesktopWindow(m_ours)) {
        m_otherLogged = true;
        qCInfo(lcX11Desktop) << "window: another desktop window is on screen; where it paints the wallpaper too, "
                                "the board stays hidden below it";
    }
}

bool X11DesktopPlatform::otherDesktopWindow(const QList<std::uint32_t> &ours)
{
    xcb_connection_t *c = xcb(m_connection);
    const std::uint32_t typeAtom = atom("_NET_WM_WINDOW_TYPE");
    const std::uint32_t desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    auto *list = xcb_get_property_reply(
        c, xcb_get_property(c, 0, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (!list)
        return false;
    const auto *clients = static_cast<const std::uint32_t *>(xcb_get_property_value(list));
    // The length is in bytes and each id takes four, so 12 bytes are three windows. Without the
    // property it is 0 and the loop does not run.
    const int count = xcb_get_property_value_length(list) / 4;
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        if (ours.contains(clients[i]))
            continue;
        // A client may close between the list and this query; with no reply it is skipped.
        auto *type = xcb_get_property_reply(c, xcb_get_property(c, 0, clients[i], typeAtom, XCB_ATOM_ATOM, 0, 16), nullptr);
        if (!type)
            continue;
        const auto *types = static_cast<const std::uint32_t *>(xcb_get_property_value(type));
        for (int t = 0; t < xcb_get_property_value_length(type) / 4; ++t)
            found = found || types[t] == desktop;
        free(type);
    }
    // clients points into this reply, so it can be freed only after the loop.
    free(list);
    return found;
}

} // namespace plinket
