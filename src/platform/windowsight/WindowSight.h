#pragma once

// Whether a window of the program is wholly obscured by other windows, as the window system tells:
// X11 says so of a window no compositing manager draws (one draws every window off screen, so a
// window under it never counts as obscured, as on any other platform). A window not yet shown, or
// minimised, is not obscured. Main thread.

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace plinket {

class WindowSight : public QObject {
    Q_OBJECT
public:
    ~WindowSight() override;

    // Follows the top-level `window` (its native window is made now, and followed when made anew).
    static std::unique_ptr<WindowSight> watch(QWidget *window);

    bool isObscured() const { return m_obscured; }

signals:
    void obscuredChanged(bool obscured);

protected:
    explicit WindowSight(QWidget *window);
    void setObscured(bool obscured);
    QPointer<QWidget> m_window;

private:
    bool m_obscured = false;
};

} // namespace plinket
