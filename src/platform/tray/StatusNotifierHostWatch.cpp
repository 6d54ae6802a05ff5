#include "platform/tray/StatusNotifierHostWatch.h"

#include "dbus_properties.h"
#include "status_notifier_watcher.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace plinket {

StatusNotifierHostWatch::StatusNotifierHostWatch(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
{
    m_services = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_services, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierHostWatch::ask);
    m_watcher = std::make_unique<StatusNotifierWatcher>(watcherService, watcherPath, bus);
    connect(m_watcher.get(), &StatusNotifierWatcher::StatusNotifierHostRegistered, this, &StatusNotifierHostWatch::setHost);
    m_properties = std::make_unique<DBusProperties>(watcherService, watcherPath, bus);
    ask();
}

StatusNotifierHostWatch::~StatusNotifierHostWatch() = default;

void StatusNotifierHostWatch::ask()
{
    if (m_hasHost)
        return;
    auto *pending = new QDBusPendingCallWatcher(
        m_properties->Get(watcherService, QStringLiteral("IsStatusNotifierHostRegistered")), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError() && reply.value().variant().toBool()) {
            setHost();
            return;
        }
        if (!std::exchange(m_answered, true) && !m_hasHost)
            Q_EMIT noHostYet();
    });
}

void StatusNotifierHostWatch::setHost()
{
    if (std::exchange(m_hasHost, true))
        return;
    m_answered = true;
    Q_EMIT hostAvailable();
}

} // namespace plinket
