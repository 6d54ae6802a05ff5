#pragma once

// Where the app's own board window hides the desktop windows: every normal window stands over
// them, so a card's change under the board window's inside is seen by nobody until the window
// moves, shrinks, is minimised, hidden or sent to another desktop. Only where X tells all of that:
// under a compositing manager (which may draw the window see-through or elsewhere), or while X
// says the window itself is wholly covered (shaded into its title bar, among others), it hides
// nothing. Main thread.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace plinket {

class WindowSight;

class OwnWindowCover final : public QObject {
    Q_OBJECT
public:
    explicit OwnWindowCover(QObject *parent = nullptr);
    ~OwnWindowCover() override;

    // Follows `window` (a top-level widget; null: none).
    void watch(QWidget *window);
    // The inside of the window in global coordinates while X shows it; empty otherwise. Its
    // frame is left out: the window manager draws that and may round or shade it.
    QRect onScreen() const { return m_onScreen; }

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    std::unique_ptr<WindowSight> m_sight;
    // A compositing manager may start or stop with nothing said to the window: asked again now and then.
    QTimer m_compositorCheck;
    static constexpr int compositorCheckMilliseconds = 2000;
    QRect m_onScreen;
    bool m_updateQueued = false;
};

} // namespace plinket
