#include "platform/windowsight/WindowSight.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace plinket {

namespace {

// The X11 backend: asks the server for the window's visibility changes beside whatever events Qt
// selected, and reads them as they pass Qt's own handling.
class X11WindowSight final : public WindowSight, public QAbstractNativeEventFilter {
public:
    X11WindowSight(QWidget *window, xcb_connection_t *connection) : WindowSight(window), m_connection(connection)
    {
        window->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
        select();
    }
    ~X11WindowSight() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || !m_id)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) != XCB_VISIBILITY_NOTIFY)
            return false;
        const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
        if (visibility->window == m_id)
            setObscured(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::WinIdChange)
            select();
        // Out of the server's sight altogether: not obscured, and told anew once mapped.
        if (watched == m_window && event->type() == QEvent::Hide)
            setObscured(false);
        return WindowSight::eventFilter(watched, event);
    }

private:
    void select()
    {
        m_id = m_window ? xcb_window_t(m_window->winId()) : XCB_WINDOW_NONE;
        if (!m_id)
            return;
        auto *attributes = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_id),
                                                           nullptr);
        if (!attributes)
            return;
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
        free(attributes);
        xcb_change_window_attributes(m_connection, m_id, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_id = XCB_WINDOW_NONE;
};

// Elsewhere: never obscured.
class NullWindowSight final : public WindowSight {
public:
    explicit NullWindowSight(QWidget *window) : WindowSight(window) {}
};

} // namespace

WindowSight::WindowSight(QWidget *window) : m_window(window) {}

WindowSight::~WindowSight() = default;

std::unique_ptr<WindowSight> WindowSight::watch(QWidget *window)
{
#if QT_CONFIG(xcb)
    if (window && QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection())
            return std::make_unique<X11WindowSight>(window, x11->connection());
    }
#endif
    return std::make_unique<NullWindowSight>(window);
}

void WindowSight::setObscured(bool obscured)
{
    if (obscured == m_obscured)
        return;
    m_obscured = obscured;
    emit obscuredChanged(obscured);
}

} // namespace plinket
