#pragma once

// A D-Bus daemon of the test's own, so that nothing reaches the desktop's session bus.

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace plinket::test {

class PrivateBus {
public:
    // Starts `dbus-daemon --session` and waits for its address; isRunning() tells whether that worked.
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    // Why the daemon could not be started, for QSKIP.
    QString failure() const { return m_failure; }
    QString address() const { return m_address; }

    // A new connection to the daemon under the given name (each name is its own client with its
    // own unique bus name); disconnect() drops it, which the bus reports as a name leaving.
    QDBusConnection connect(const QString &name);
    void disconnect(const QString &name);

private:
    QProcess m_daemon;
    QString m_address;
    QString m_failure;
    QStringList m_names;
};

} // namespace plinket::test
