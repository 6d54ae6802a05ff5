#pragma once

// Picks, without blocking, the first of a list of D-Bus services that answers a first read, and
// follows it: when it leaves the bus the choice is dropped (and made again), and when a service
// earlier in the list appears it is tried again. The desktop backends build on it.

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QStringList>

#include <functional>

class QDBusServiceWatcher;

namespace plinket {

class DBusServiceChoice : public QObject {
    Q_OBJECT
public:
    // `probe(i)` starts the asynchronous first read of services[i]; a reply without error chooses it.
    DBusServiceChoice(const QDBusConnection &bus, const QStringList &services,
                      std::function<QDBusPendingCall(int)> probe, QObject *parent = nullptr);

    // Starts the probing; the outcome comes as chosen() or none().
    void start();

    // Index of the followed service, or -1.
    int current() const { return m_current; }

Q_SIGNALS:
    // The service at `index` answered with `reply` and is followed from now on.
    void chosen(int index, const QDBusPendingCall &reply);
    // No service answered, or the followed one left the bus.
    void none();

private:
    void probeFrom(int index, int generation);

    QDBusConnection m_bus;
    QStringList m_services;
    std::function<QDBusPendingCall(int)> m_probe;
    QDBusServiceWatcher *m_watcher;
    int m_current = -1;
    int m_generation = 0;
    bool m_reported = false; // chosen() or none() was emitted once
};

} // namespace plinket
