#pragma once

// Desktop-level windows on X11 (also under XWayland). Qt 6.4 ignores the desktop window type of
// its own, so prepare() sets on the native window, before it is mapped: _NET_WM_WINDOW_TYPE =
// _NET_WM_WINDOW_TYPE_DESKTOP, _NET_WM_STATE = skip taskbar, skip pager, sticky, _NET_WM_DESKTOP
// = all workspaces, and an input shape without rectangles so clicks reach what is below.
// reassert() moves the window onto its screen and lowers it: raised, a desktop-type window would
// go above the desktop's own one that draws the icons. Where that other window also paints the
// wallpaper (KDE Plasma, Xfce) the board stays hidden below it; that is logged once.

#include "platform/desktopwindows/DesktopWindowPlatform.h"

#include <QList>

#include <cstdint>

namespace plinket {

class X11DesktopPlatform final : public DesktopWindowPlatform {
public:
    // None unless the application runs on the xcb platform plugin.
    static std::unique_ptr<X11DesktopPlatform> create();

    bool isAvailable() const override { return true; }
    void prepare(QWidget *window) override;
    void reassert(QWidget *window, const QRect &geometry) override;

private:
    X11DesktopPlatform(void *connection, std::uint32_t root);
    std::uint32_t atom(const char *name);
    // Whether a client other than our windows has a desktop-type window.
    bool otherDesktopWindow(const QList<std::uint32_t> &ours);

    void *m_connection;
    std::uint32_t m_root;
    QList<std::uint32_t> m_ours;
    bool m_otherLogged = false;
};

} // namespace plinket
