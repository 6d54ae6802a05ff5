/*
 * Probes the services one at a time from the front of the list and settles on the first that
 * replies without error. start() begins a round, a failed probe passes on to the next index, and
 * owner changes on the bus begin further rounds. m_generation names the latest round, so late
 * replies to an earlier one are dropped.
 */
#include "platform/dbus/DBusServiceChoice.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

namespace plinket {

DBusServiceChoice::DBusServiceChoice(const QDBusConnection &bus, const QStringList &services,
                                     std::function<QDBusPendingCall(int)> probe, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_services(services)
    , m_probe(std::move(probe))
    , m_watcher(new QDBusServiceWatcher(this))
{
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchedServices(m_services);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &service, const QString &, const QString &newOwner) {
                const int index = int(m_services.indexOf(service));
                if (newOwner.isEmpty()) {
                    if (index != m_current)
                        return;
                    // Cleared before the signal, so a listener reading current() gets -1. The new
                    // round stays silent if nothing answers, as m_reported was set when the
                    // service was chosen.
                    m_current = -1;
                    emit none();
                    start(); // another service of the list may still answer
                } else if (m_current < 0 || index < m_current) {
                    // With index 2 followed, an arrival at 0 starts a round and one at 3 is
                    // ignored.
                    start();
                }
            });
}

void DBusServiceChoice::start()
{
    probeFrom(0, ++m_generation);
}

void DBusServiceChoice::probeFrom(int index, int generation)
{
    if (index >= m_services.size()) {
        // Nothing answered. Reported only when this changes what is followed, so a service that
        // leaves and is not replaced gives one none().
        if (m_current >= 0) {
            m_current = -1;
            emit none();
        } else if (!m_reported) {
            m_reported = true;
            emit none();
        }
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(m_probe(index), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, index, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // a newer probing runs
        if (watcher->isError()) {
            probeFrom(index + 1, generation);
            return;
        }
        m_current = index;
        m_reported = true;
        emit chosen(index, *watcher);
    });
}

} // namespace plinket
