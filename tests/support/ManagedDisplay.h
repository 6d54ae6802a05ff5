#pragma once

// A real X server with a window manager for the tests that need one (Xvfb and openbox, started
// before the application connects), and the test's own connection to read what the window manager
// and the clients set. Header-only: the tests that include it link xcb themselves.

#include "support/XvfbServer.h"

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace plinket::test {

struct XConnection {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    XConnection() = default;
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;
    ~XConnection() { xcb_disconnect(c); }

    xcb_atom_t atom(const char *name) const
    {
        auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t out = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return out;
    }
    QList<quint32> words(xcb_window_t window, const char *property) const
    {
        QList<quint32> out;
        auto *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        if (!reply)
            return out;
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            out << values[i];
        free(reply);
        return out;
    }
};

// Xvfb with openbox managing it; DISPLAY points at it while it runs.
class ManagedDisplay {
public:
    ManagedDisplay() = default;
    ManagedDisplay(const ManagedDisplay &) = delete;
    ManagedDisplay &operator=(const ManagedDisplay &) = delete;
    ~ManagedDisplay() { stop(); }

    // Empty once openbox names itself on the root window, else why not (for QSKIP).
    QString start(const QString &screen)
    {
        const QString openboxPath = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openboxPath.isEmpty())
            return QStringLiteral("openbox is not installed");
        if (QString failure = m_xvfb.start(screen); !failure.isEmpty())
            return failure;
        m_openbox = std::make_unique<QProcess>();
        m_openbox->start(openboxPath, {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"),
                                       QStringLiteral("/dev/null")});
        XConnection x;
        if (xcb_connection_has_error(x.c))
            return QStringLiteral("cannot connect to Xvfb");
        QElapsedTimer clock;
        clock.start();
        while (x.words(x.root, "_NET_SUPPORTING_WM_CHECK").isEmpty() && clock.elapsed() < 15000
               && m_openbox->state() != QProcess::NotRunning)
            QThread::msleep(50);
        if (x.words(x.root, "_NET_SUPPORTING_WM_CHECK").isEmpty())
            return QStringLiteral("openbox did not start");
        return {};
    }

    void stop()
    {
        if (m_openbox) {
            m_openbox->terminate();
            if (!m_openbox->waitForFinished(3000))
                m_openbox->kill();
            m_openbox->waitForFinished(1000);
            m_openbox.reset();
        }
        m_xvfb.stop();
    }

private:
    XvfbServer m_xvfb;
    std::unique_ptr<QProcess> m_openbox;
};

} // namespace plinket::test
