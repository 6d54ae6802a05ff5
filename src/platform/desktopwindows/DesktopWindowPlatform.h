#pragma once

// What the desktop's window system must be told so that a window stands at the desktop level:
// behind every other window and the desktop icons, on every workspace, out of the taskbar and
// the pager, and letting every click through. Main thread.

#include <QRect>

#include <memory>

class QWidget;

namespace plinket {

class DesktopWindowPlatform {
public:
    virtual ~DesktopWindowPlatform() = default;

    // False where the window system offers no desktop level; windows are then shown as plain
    // frameless windows (the null backend).
    virtual bool isAvailable() const = 0;
    // Called once, before the window's first show().
    virtual void prepare(QWidget *window) = 0;
    // Puts a shown window back on `geometry` and at the bottom of the stack.
    virtual void reassert(QWidget *window, const QRect &geometry) = 0;

    // The X11 backend on the xcb platform plugin, else the null backend; logged once.
    static std::unique_ptr<DesktopWindowPlatform> create();
};

// Says what it is: where no desktop level exists (offscreen, Wayland without XWayland), windows
// are only placed on their screens' geometry and lowered through Qt.
class NullDesktopWindowPlatform final : public DesktopWindowPlatform {
public:
    bool isAvailable() const override { return false; }
    void prepare(QWidget *) override { }
    void reassert(QWidget *window, const QRect &geometry) override;
};

} // namespace plinket
