#include "platform/tray/StatusNotifierHostWatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace plinket {

StatusNotifierHostWatch::StatusNotifierHostWatch(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    m_services = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_services, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierHostWatch::ask);
    m_bus.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                  SLOT(onHostRegistered()));
    ask();
}

StatusNotifierHostWatch::~StatusNotifierHostWatch()
{
    m_bus.disconnect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                     SLOT(onHostRegistered()));
}

void StatusNotifierHostWatch::onHostRegistered()
{
    setHost();
}

void StatusNotifierHostWatch::ask()
{
    if (m_hasHost)
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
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
