#include "app/editor/WindowChrome.h"

#include <QEvent>

namespace plinket {

WindowChrome::WindowChrome(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
    // The parent given here came before this object could hear of it.
    apply();
}

void WindowChrome::setTitle(const QString &title)
{
    m_title = title;
    apply();
}

bool WindowChrome::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        apply();
    return QWidget::event(event);
}

void WindowChrome::apply()
{
    QWidget *host = window();
    if (host == this)
        return;
    // Writing the same title again would still announce a change; keep each pass quiet.
    if (host->windowTitle() != m_title)
        host->setWindowTitle(m_title);
}

} // namespace plinket
