#include "platform/notifications/NotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLoggingCategory>

#include <qcoro/qcorodbus.h>

namespace plinket {

namespace {
Q_LOGGING_CATEGORY(lcNotifications, "com.vellumworks.plinket.app")
} // namespace

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection bus, std::chrono::milliseconds timeout)
    : m_bus(std::move(bus))
    , m_timeout(timeout)
{
}

std::shared_ptr<NotificationCenter> DBusNotificationCenter::make(QDBusConnection bus)
{
    if (!bus.isConnected()) {
        qCInfo(lcNotifications) << "notifications: no session bus, none will be shown";
        return std::make_shared<NullNotificationCenter>();
    }
    qCInfo(lcNotifications) << "notifications: the desktop's notification server";
    return std::make_shared<DBusNotificationCenter>(std::move(bus));
}

QCoro::Task<bool> DBusNotificationCenter::serverAnswers()
{
    // A message, not a generated proxy: making a proxy of a well-known name asks the bus for the
    // name's owner and waits for the answer, and nothing here has asked before.
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                             QString::fromLatin1(service),
                                                             QStringLiteral("GetServerInformation"));
    QDBusPendingCall pending = m_bus.asyncCall(call, int(m_timeout.count()));
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace plinket
