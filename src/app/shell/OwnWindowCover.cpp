/*
 * Keeps one rectangle, the place of a watched window's inside on the screen, and signals when it
 * changes. Window events, the cover watcher's signal and a timer all lead to update(), which works
 * the answer out afresh from the window's present state instead of from what the event said. The
 * same pass moves the event filter to a new native window and runs the timer only while the window
 * is shown.
 */
#include "app/shell/OwnWindowCover.h"

#include "platform/windowsight/WindowSight.h"

#include <QEvent>
#include <QWindow>

namespace plinket {

OwnWindowCover::OwnWindowCover(QObject *parent) : QObject(parent)
{
    m_compositorCheck.setInterval(compositorCheckMilliseconds);
    connect(&m_compositorCheck, &QTimer::timeout, this, &OwnWindowCover::update);
}

OwnWindowCover::~OwnWindowCover() = default;

void OwnWindowCover::watch(QWidget *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_window = window;
    // Cleared so that update() takes the new window's handle for a change and puts the filter on
    // it.
    m_handle = nullptr;
    m_sight.reset();
    if (m_window)
        m_window->installEventFilter(this);
    update();
}

bool OwnWindowCover::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::WinIdChange:
    case QEvent::Expose: // mapped or unmapped: another desktop, or the window manager's hiding
    case QEvent::Destroy:
        // After the event, once for a burst of them: the window's place and state are then its new ones.
        if (!m_updateQueued) {
            m_updateQueued = true;
            QMetaObject::invokeMethod(this, &OwnWindowCover::update, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void OwnWindowCover::update()
{
    m_updateQueued = false;
    QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
    // The native window may come after the widget or be replaced, so the filter follows it: Expose
    // is sent to the QWindow, not to the widget.
    if (handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (m_handle)
            m_handle->installEventFilter(this);
    }
    const bool shown = m_window && m_window->isVisible();
    // Made once the window is shown, as its native window is then.
    if (!m_sight && shown) {
        m_sight = WindowSight::watch(m_window);
        connect(m_sight.get(), &WindowSight::coveredChanged, this, &OwnWindowCover::update);
    }
    // True only when showing has changed, so a burst of events does not restart the running
    // interval.
    if (shown != m_compositorCheck.isActive()) {
        if (shown)
            m_compositorCheck.start();
        else
            m_compositorCheck.stop();
    }
    // Stays empty unless every condition below holds: a window at opacity 0.99, for one, hides
    // nothing.
    QRect next;
    if (shown && m_handle && !m_window->isMinimized() && m_handle->isExposed()
        && m_window->windowOpacity() >= 1 && !m_window->testAttribute(Qt::WA_TranslucentBackground) && m_sight
        && !m_sight->isCovered() && !m_sight->isComposited())
        next = QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
    if (next == m_onScreen)
        return;
    m_onScreen = next;
    emit changed();
}

} // namespace plinket
