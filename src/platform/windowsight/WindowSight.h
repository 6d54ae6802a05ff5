#pragma once

// Whether a window of the program is wholly covered by other windows, as the window system tells:
// X11 says so of a window no compositing manager draws (one draws every window off screen, so a
// window under it never counts as covered, as on any other platform). A window not yet shown, or
// minimised, is not covered. Main thread.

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

    bool isCovered() const { return m_covered; }
    // Whether a compositing manager draws the screen now (asked of the server each time): it may
    // draw windows see-through, shrunk or elsewhere, and X then says nothing of what is covered.
    virtual bool isComposited() const { return false; }

signals:
    void coveredChanged(bool covered);

protected:
    explicit WindowSight(QWidget *window);
    void setCovered(bool covered);
    QPointer<QWidget> m_window;

private:
    bool m_covered = false;
};

} // namespace plinket
