/*
 * Picks the window backend for the desktop in use and holds the fallback's placing of windows.
 * create() tries X11 first and takes the null backend when that yields nothing, so callers get a
 * usable object either way.
 */
#include "platform/desktopwindows/DesktopWindowPlatform.h"

#include "platform/desktopwindows/x11/X11DesktopPlatform.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWidget>

Q_LOGGING_CATEGORY(lcDesktopPlatform, "com.vellumworks.plinket.window")

namespace plinket {

void NullDesktopWindowPlatform::reassert(QWidget *window, const QRect &geometry)
{
    window->setGeometry(geometry);
    window->lower();
}

std::unique_ptr<DesktopWindowPlatform> DesktopWindowPlatform::create()
{
    static bool logged = false;
    // The backend is probed on every call; only the log line is limited to the first.
    auto x11 = X11DesktopPlatform::create();
    if (!logged) {
        logged = true;
        if (x11)
            qCInfo(lcDesktopPlatform) << "window: desktop windows through X11";
        else
            qCInfo(lcDesktopPlatform) << "window: no desktop windows on the" << QGuiApplication::platformName()
                                      << "platform; the board shows in plain windows";
    }
    if (x11)
        return x11;
    return std::make_unique<NullDesktopWindowPlatform>();
}

} // namespace plinket
