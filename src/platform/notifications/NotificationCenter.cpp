/*
 * Posts desktop notifications over D-Bus and tells whether a notification server answers. The
 * first post asks the server for its capabilities and queues the notification. Posts made before
 * the answer join the queue, and the answer's handler sends them in order; later posts go straight
 * out. The capability state lives in a shared struct, which the handler reaches through a weak
 * pointer, so it can outlast the center. Whether the body is escaped depends on that one answer.
 */
#include "platform/notifications/NotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorodbus.h>

namespace plinket {

namespace {
Q_LOGGING_CATEGORY(lcNotifications, "com.vellumworks.plinket.app")
} // namespace

// What the server said it can do, shared with the answer's handler so that a center gone meanwhile
// is no trouble.
struct DBusNotificationCenter::Capabilities {
    // Moves only forward, from unasked to asking to known, so GetCapabilities is called at most
    // once per center.
    enum class State { unasked, asking, known };
    State state = State::unasked;
    bool markup = false;
    // Filled only until the state is known; emptied in posting order by the answer's handler.
    std::vector<Notification> waiting;
};

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection bus, std::chrono::milliseconds timeout)
    : m_bus(std::move(bus))
    , m_timeout(timeout)
    , m_capabilities(std::make_shared<Capabilities>())
{
}

std::shared_ptr<NotificationCenter> DBusNotificationCenter::make(QDBusConnection bus)
{
    // The choice is made once, here: a bus that connects later does not turn the null backend into
    // a real one.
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
    // The timeout bounds the wait: a server that stays silent ends in an error message, which
    // resumes the coroutine like any reply.
    QDBusPendingCall pending = m_bus.asyncCall(call, int(m_timeout.count()));
    const QDBusMessage reply = co_await pending;
    // Only the kind of message counts, not its contents; an error reply or a timeout gives false
    // instead of an exception.
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

// Escapes in a single pass over the original characters, so an ampersand that the escaping itself
// adds is never escaped again: "a & b" becomes "a &amp; b", not "a &amp;amp; b".
QString DBusNotificationCenter::bodyFor(const QString &body, bool markup)
{
    if (!markup)
        return body;
    QString escaped;
    escaped.reserve(body.size());
    for (const QChar c : body) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// Sends at once when the capabilities are known; otherwise queues a copy, and only the first
// caller goes on to ask the server.
void DBusNotificationCenter::post(const Notification &notification)
{
    Capabilities &caps = *m_capabilities;
    if (caps.state == Capabilities::State::known) {
        send(notification, caps.markup);
        return;
    }
    caps.waiting.push_back(notification);
    if (caps.state == Capabilities::State::asking)
        return;
    // Set before the call goes out, so that further posts only queue.
    caps.state = Capabilities::State::asking;
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                             QString::fromLatin1(service),
                                                             QStringLiteral("GetCapabilities"));
    // The watcher has no parent, because it must be able to finish after the center is gone; it
    // deletes itself in the handler.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(m_timeout.count())));
    // A strong pointer here would keep the queue alive without its center. With a weak one,
    // notifications still waiting are dropped when the center is destroyed.
    std::weak_ptr<Capabilities> weak = m_capabilities;
    // The lambda captures a copy of the bus and not "this", which is why it sends through the
    // static sendOn().
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [weak, bus = m_bus](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         const std::shared_ptr<Capabilities> caps = weak.lock();
                         if (!caps)
                             return;
                         const QDBusPendingReply<QStringList> reply = *w;
                         // No answer: the body goes as it is, the way a plain-text server shows it.
                         caps->markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
                         // An error ends in this state too, with markup false, so a server that
                         // failed to answer is not asked again.
                         caps->state = Capabilities::State::known;
                         const std::vector<Notification> waiting = std::exchange(caps->waiting, {});
                         for (const Notification &n : waiting)
                             DBusNotificationCenter::sendOn(bus, n, caps->markup);
                     });
}

void DBusNotificationCenter::send(const Notification &notification, bool markup)
{
    sendOn(m_bus, notification, markup);
}

// Builds and sends one Notify call. Only the body is escaped for markup; the title goes out as it
// is.
void DBusNotificationCenter::sendOn(QDBusConnection bus, const Notification &notification, bool markup)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("plinket"));
    if (notification.imagePath)
        hints.insert(QStringLiteral("image-path"),
                     QString::fromLatin1(QUrl::fromLocalFile(*notification.imagePath).toEncoded(QUrl::FullyEncoded)));
    // The argument order and the casts below fix the D-Bus signature: a plain 0 would travel as a
    // signed integer, where Notify takes an unsigned one.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(service), QStringLiteral("Notify"));
    // replaces_id 0: every notification stands on its own; expire_timeout -1: the server's default.
    call << QStringLiteral("Plinket") << uint(0) << QStringLiteral("plinket") << notification.title
         << bodyFor(notification.body, markup) << QStringList() << hints << int(-1);
    // Queues the message without waiting for a reply, so a failed Notify goes unnoticed here.
    bus.send(call);
}

} // namespace plinket
