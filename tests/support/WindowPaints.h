#pragma once

// Counts the paint events that reach the widgets of one window, from the whole application.

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace plinket::test {

class WindowPaints final : public QObject {
public:
    explicit WindowPaints(const QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~WindowPaints() override { qApp->removeEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window)
            ++paints;
        return false;
    }

private:
    const QWidget *m_window;
};

} // namespace plinket::test
