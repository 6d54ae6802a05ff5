/*
 * Registers shortcuts with the desktop portal and reports when one is let go. The first add()
 * creates a session; once its handle arrives, the collected definitions are bound in one call, and
 * later ones follow in further calls, one at a time. Each portal method answers twice: the D-Bus
 * reply, watched only for errors, and a Response signal on a request object, which carries the
 * result. The first failure reported through fail() stops add() from calling the portal again.
 */
#include "platform/shortcut/portal/PortalGlobalShortcut.h"

#include "platform/PlatformLog.h"

#include "portal_global_shortcuts.h"
#include "portal_request.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QKeySequence>
#include <QRandomGenerator>

namespace plinket {

// Writes id and properties as one D-Bus structure; the reading operator must keep the same order
// of fields.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {
// A portal that does not answer within this is taken as absent.
constexpr int callTimeoutMs = 10000;

// Gives "plinket" and eight hexadecimal digits, padded with zeros: the number 255 becomes
// "plinket000000ff". The result holds only letters and digits, so it can be part of an object
// path.
QString token()
{
    return QStringLiteral("plinket%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}
} // namespace

PortalGlobalShortcut::PortalGlobalShortcut(const QDBusConnection &bus, QObject *parent)
    : GlobalShortcut(parent)
    , m_bus(bus)
    , m_portal(std::make_unique<PortalGlobalShortcuts>(service, path, bus))
{
    // Qt can only marshal the list for BindShortcuts once both types are registered, so this comes
    // before any call.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
    m_portal->setTimeout(callTimeoutMs);
    // The message itself is taken, so that a portal's own extra options cannot break the match.
    m_bus.connect(service, path, interface, QStringLiteral("Deactivated"), this, SLOT(onDeactivated(QDBusMessage)));
}

PortalGlobalShortcut::~PortalGlobalShortcut()
{
    m_bus.disconnect(service, path, interface, QStringLiteral("Deactivated"), this, SLOT(onDeactivated(QDBusMessage)));
}

// Modifiers come first in a fixed order, then the key in lower case: Ctrl+Shift+N gives
// "CTRL+SHIFT+n".
QString PortalGlobalShortcut::trigger(QKeyCombination keys)
{
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << QKeySequence(keys.key()).toString(QKeySequence::PortableText).toLower();
    return parts.join(QLatin1Char('+'));
}

void PortalGlobalShortcut::add(const Definition &shortcut)
{
    // Kept for good, to recognise ids in onDeactivated(); m_unbound holds only what has not yet
    // been sent to the portal.
    m_definitions << shortcut;
    m_unbound << shortcut;
    if (m_failed)
        return;
    if (m_session.isEmpty())
        createSession();
    else
        bindPending();
}

// Adds the handle token to the options, so it must run before the portal call that takes them. The
// caller owns the returned request and must keep it until the Response arrives.
std::unique_ptr<PortalRequest> PortalGlobalShortcut::expectResponse(QVariantMap &options, ResponseSlot slot)
{
    // The Request object's path is known before the call, so its Response is listened for first
    // and cannot be missed.
    const QString handleToken = token();
    // The portal derives the path from the caller's unique bus name: ":1.42" loses its colon and
    // becomes "1_42".
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, handleToken);
    auto request = std::make_unique<PortalRequest>(service, requestPath, m_bus);
    connect(request.get(), &PortalRequest::Response, this, slot);
    options.insert(QStringLiteral("handle_token"), handleToken);
    return request;
}

// Handles only a failed call; a successful reply needs nothing, since the result comes by
// Response. The request must already be stored in the member, because its pointer is read here at
// once.
void PortalGlobalShortcut::watch(const QString &method, const QDBusPendingCall &call, PendingRequest pending)
{
    PortalRequest *request = (this->*pending).get();
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method, pending, request] {
        watcher->deleteLater();
        if (watcher->isError()) {
            // The Response may have come first, and the member may by now hold a newer request;
            // only the one belonging to this call is dropped. The old pointer is compared, never
            // followed.
            if ((this->*pending).get() == request)
                forget(this->*pending);
            fail(QStringLiteral("%1 failed: %2").arg(method, watcher->error().message()));
        }
    });
}

// Empties the member at once, so a new request can be stored, but delays the deletion: destroying
// the object inside its own signal would break the emission.
void PortalGlobalShortcut::forget(std::unique_ptr<PortalRequest> &request)
{
    // Its Response may be what is being answered: it goes once that is over.
    if (PortalRequest *answered = request.release()) {
        answered->disconnect(this);
        answered->deleteLater();
    }
}

void PortalGlobalShortcut::createSession()
{
    // Several add() calls may arrive before the session exists; they share one session, and their
    // definitions gather in m_unbound.
    if (m_creating)
        return;
    m_creating = true;
    QVariantMap options{{QStringLiteral("session_handle_token"), token()}};
    m_sessionRequest = expectResponse(options, &PortalGlobalShortcut::onSessionResponse);
    watch(QStringLiteral("CreateSession"), m_portal->CreateSession(options), &PortalGlobalShortcut::m_sessionRequest);
}

void PortalGlobalShortcut::onSessionResponse(uint response, const QVariantMap &results)
{
    // Forgotten on refusal as well as on success, since a request gives one Response.
    forget(m_sessionRequest);
    m_creating = false;
    if (response != 0) {
        fail(QStringLiteral("the portal made no shortcut session (answer %1)").arg(response));
        return;
    }
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // The handle is accepted as an object path or as plain text; the type is compared exactly so
    // that each form is read its own way.
    m_session = handle.canConvert<QDBusObjectPath>() && handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
        ? handle.value<QDBusObjectPath>().path()
        : handle.toString();
    if (m_session.isEmpty()) {
        fail(QStringLiteral("the portal's shortcut session has no handle"));
        return;
    }
    bindPending();
}

// Sends everything unbound in one call. While a call is under way it does nothing, and
// onBindResponse() calls it again for what was added meanwhile.
void PortalGlobalShortcut::bindPending()
{
    if (m_binding || m_unbound.isEmpty())
        return;
    m_binding = true;
    PortalShortcutList list;
    for (const Definition &definition : std::as_const(m_unbound)) {
        list << PortalShortcut{definition.id,
                               {{QStringLiteral("description"), definition.description},
                                {QStringLiteral("preferred_trigger"), trigger(definition.keys)}}};
    }
    // Cleared before the answer, so definitions added from now on form the next batch and none is
    // sent twice.
    m_unbound.clear();
    QVariantMap options;
    m_bindRequest = expectResponse(options, &PortalGlobalShortcut::onBindResponse);
    watch(QStringLiteral("BindShortcuts"), m_portal->BindShortcuts(QDBusObjectPath(m_session), list, QString(), options),
          &PortalGlobalShortcut::m_bindRequest);
}

void PortalGlobalShortcut::onBindResponse(uint response, const QVariantMap &)
{
    forget(m_bindRequest);
    // Reset before bindPending() below, which would otherwise return at once.
    m_binding = false;
    if (response != 0)
        qCWarning(lcPlatform, "the portal did not bind the shortcuts (answer %u)", response);
    else
        qCInfo(lcPlatform) << "the portal bound the shortcuts";
    Q_EMIT bound(response == 0);
    bindPending();
}

void PortalGlobalShortcut::onDeactivated(const QDBusMessage &message)
{
    // (o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QList<QVariant> arguments = message.arguments();
    // An empty session must not reach the comparison: an argument that is no object path converts
    // to an empty path and would match it.
    if (arguments.size() < 2 || m_session.isEmpty())
        return;
    if (arguments[0].value<QDBusObjectPath>().path() != m_session)
        return;
    const QString id = arguments[1].toString();
    // Ids never added here are ignored, and the return after the first match gives one signal even
    // if an id was added twice.
    for (const Definition &definition : std::as_const(m_definitions)) {
        if (definition.id == id) {
            Q_EMIT released(id);
            return;
        }
    }
}

// Clears both progress flags on each failure but logs only the first.
void PortalGlobalShortcut::fail(const QString &why)
{
    m_creating = false;
    m_binding = false;
    if (m_failed)
        return;
    m_failed = true;
    qCWarning(lcPlatform, "no global shortcut: %s", qUtf8Printable(why));
}

} // namespace plinket
