#pragma once

// The strip above the board: the widget tray, or the pen case while a tool is in hand. The one
// shown gives the place its size. Main thread.

#include <QWidget>

namespace plinket {

class TrayPlace : public QWidget {
    Q_OBJECT
public:
    // Takes both over as its children.
    TrayPlace(QWidget *tray, QWidget *penCase, QWidget *parent = nullptr);

    void showPenCase(bool shown);
    bool showsPenCase() const { return m_penShown; }
    QWidget *tray() const { return m_tray; }
    QWidget *penCase() const { return m_penCase; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *current() const { return m_penShown ? m_penCase : m_tray; }

    QWidget *m_tray;
    QWidget *m_penCase;
    bool m_penShown = false;
};

} // namespace plinket
