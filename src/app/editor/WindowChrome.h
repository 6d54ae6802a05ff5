#pragma once

// Gives the window it sits in its title. An invisible, empty widget placed in a window's content:
// whenever it enters a window (its parent changes, or it is shown) and whenever its title is set,
// it writes the title onto that window. The window manager's own title bar stays on every window
// (no frameless or translucent windows: without a compositor those show black), so the title is
// all that is left to apply. Give it a parent but no layout: a layout would still put its spacing
// around an empty widget.

#include <QWidget>

namespace plinket {

class WindowChrome : public QWidget {
    Q_OBJECT
public:
    explicit WindowChrome(const QString &title = QString(), QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    // Applies at once to the window it is in, if any; an empty title makes the window's empty.
    void setTitle(const QString &title);

protected:
    bool event(QEvent *event) override;

private:
    // Without a window of its own to sit in, nothing; a window it left keeps its title.
    void apply();

    QString m_title;
};

} // namespace plinket
