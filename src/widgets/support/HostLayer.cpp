/*
 * Keeps a child widget matched to its host by filtering the host's events: a resize is copied to
 * the layer, and a newly added child widget makes it raise itself again.
 */
#include "widgets/support/HostLayer.h"

#include <QChildEvent>
#include <QEvent>

namespace plinket {

HostLayer::HostLayer(QWidget *host) : QWidget(host), m_host(host)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);
    raise();
}

bool HostLayer::movesWidget(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        return true;
    default:
        return false;
    }
}

bool HostLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_host)
        return false;
    if (event->type() == QEvent::Resize) {
        // The host already has its new size when this event arrives.
        setGeometry(m_host->rect());
    } else if (event->type() == QEvent::ChildAdded) {
        // Above whatever the host takes in later.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child != this && child->isWidgetType())
            raise();
    }
    // Never consumes the event, so the host still handles it.
    return false;
}

} // namespace plinket
