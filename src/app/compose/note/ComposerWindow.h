#pragma once

// The native window the composer's page lives in: a frameless tool window of the board window that
// stands over one rectangle of a widget of it (the note overlay's open note) and follows it as the
// board window moves, is resized, minimised, hidden or shown again.
//
// A web view draws through OpenGL, and a window that comes to hold one is made anew by Qt as an
// OpenGL window: a new native window, placed anew by the window manager, that paints every frame
// through OpenGL from then on, long after the page has gone. In a window of its own the page leaves
// the board window as it is, and its OpenGL goes with this window.
//
// The window manager may refuse to make it active (a restore not through yet, focus-stealing
// prevention): it asks again a few times, once per time the board window takes the keyboard, and
// once more when its own window is mapped or exposed; a keystroke asks nothing.
//
// Beneath the page it paints what the widget shows there, over it what the widget draws over the
// page (both in the widget's coordinates); its corners are cut round, so the board window shows
// there. It takes the keyboard when it first shows, and again whenever the anchor's window has it
// (a click on the controls around the page, a return from another program or from the taskbar,
// a restore): while it is wanted, typing goes to the page. Coming back into sight alone takes the
// keyboard from no other program. Main thread.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace plinket {

class ComposerWindow : public QWidget {
    Q_OBJECT
public:
    // Painters in the anchor's coordinates.
    using Paint = std::function<void(QPainter &)>;

    // A child of `anchor` (so it goes with it), which must be in a window.
    ComposerWindow(QWidget *anchor, Paint under, Paint over);
    ~ComposerWindow() override;

    // Where it stands, in the anchor's coordinates, and the radius its corners are cut round by.
    void setArea(const QRect &area, qreal radius);
    QRect area() const { return m_area; }
    // Shown while the anchor is: the page's window comes and goes with it.
    void setWanted(bool wanted);
    bool isWanted() const { return m_wanted; }
    // What lies over the page changed.
    void updateOver();
    // Becomes the active window, so that the keys go to the page, unless it is not shown or a
    // menu has the keyboard; asks again a few times while the board window keeps the keys.
    void takeKeys();
    static constexpr std::chrono::milliseconds askAgainAfter{150};
    static constexpr int maxAsks = 8;
    // The widget the page goes in: it fills the window.
    QWidget *stage() const { return m_stage; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Over;
    void follow();
    void cutCorners();
    // Becomes the active window, and asks again while the board window keeps the keys.
    void activate();
    void retryKeys();
    bool boardWindowHasKeys() const;

    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_window; // the anchor's window, watched
    QPointer<QWidget> m_menu;   // a menu open over it, until it closes
    Paint m_under;
    QWidget *m_stage;
    Over *m_over;
    QRect m_area;
    qreal m_radius = 0;
    bool m_wanted = false;
    bool m_shownOnce = false;
    bool m_watchesOwnWindow = false;
    QTimer m_retry; // asks again for the keys the window manager did not give
    int m_tries = 0;
};

} // namespace plinket
