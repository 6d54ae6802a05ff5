#include "platform/shortcut/portal/PortalGlobalShortcut.h"

#include "platform/PlatformLog.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QKeySequence>
#include <QRandomGenerator>

namespace {

// One entry of BindShortcuts' list: the id and its properties, a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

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

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace plinket {

namespace {
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// A portal that does not answer within this is taken as absent.
constexpr int callTimeoutMs = 10000;

QString token()
{
    return QStringLiteral("plinket%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}
} // namespace

PortalGlobalShortcut::PortalGlobalShortcut(const QDBusConnection &bus, QObject *parent)
    : GlobalShortcut(parent)
    , m_bus(bus)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // The message itself is taken, so that a portal's own extra options cannot break the match.
    m_bus.connect(service, path, interface, QStringLiteral("Deactivated"), this, SLOT(onDeactivated(QDBusMessage)));
}

PortalGlobalShortcut::~PortalGlobalShortcut()
{
    m_bus.disconnect(service, path, interface, QStringLiteral("Deactivated"), this, SLOT(onDeactivated(QDBusMessage)));
}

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
    m_definitions << shortcut;
    m_unbound << shortcut;
    if (m_failed)
        return;
    if (m_session.isEmpty())
        createSession();
    else
        bindPending();
}

QString PortalGlobalShortcut::request(const QString &method, QList<QVariant> arguments, int optionsIndex, const char *slot)
{
    // The Request object's path is known before the call, so its Response is listened for first
    // and cannot be missed.
    const QString handleToken = token();
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, handleToken);
    m_bus.connect(service, requestPath, requestInterface, QStringLiteral("Response"), this, slot);

    QVariantMap options = arguments[optionsIndex].toMap();
    options.insert(QStringLiteral("handle_token"), handleToken);
    arguments[optionsIndex] = options;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method, requestPath, slot] {
        watcher->deleteLater();
        if (watcher->isError()) {
            m_bus.disconnect(service, requestPath, requestInterface, QStringLiteral("Response"), this, slot);
            fail(QStringLiteral("%1 failed: %2").arg(method, watcher->error().message()));
        }
    });
    return requestPath;
}

void PortalGlobalShortcut::forget(QString &requestPath, const char *slot)
{
    m_bus.disconnect(service, requestPath, requestInterface, QStringLiteral("Response"), this, slot);
    requestPath.clear();
}

void PortalGlobalShortcut::createSession()
{
    if (m_creating)
        return;
    m_creating = true;
    QVariantMap options{{QStringLiteral("session_handle_token"), token()}};
    m_sessionRequest = request(QStringLiteral("CreateSession"), {options}, 0, SLOT(onSessionResponse(uint, QVariantMap)));
}

void PortalGlobalShortcut::onSessionResponse(uint response, const QVariantMap &results)
{
    forget(m_sessionRequest, SLOT(onSessionResponse(uint, QVariantMap)));
    m_creating = false;
    if (response != 0) {
        fail(QStringLiteral("the portal made no shortcut session (answer %1)").arg(response));
        return;
    }
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    m_session = handle.canConvert<QDBusObjectPath>() && handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
        ? handle.value<QDBusObjectPath>().path()
        : handle.toString();
    if (m_session.isEmpty()) {
        fail(QStringLiteral("the portal's shortcut session has no handle"));
        return;
    }
    bindPending();
}

void PortalGlobalShortcut::bindPending()
{
    if (m_binding || m_unbound.isEmpty())
        return;
    m_binding = true;
    QList<PortalShortcut> list;
    for (const Definition &definition : std::as_const(m_unbound)) {
        list << PortalShortcut{definition.id,
                               {{QStringLiteral("description"), definition.description},
                                {QStringLiteral("preferred_trigger"), trigger(definition.keys)}}};
    }
    m_unbound.clear();
    m_bindRequest = request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(list), QString(), QVariantMap()}, 3,
            SLOT(onBindResponse(uint, QVariantMap)));
}

void PortalGlobalShortcut::onBindResponse(uint response, const QVariantMap &)
{
    forget(m_bindRequest, SLOT(onBindResponse(uint, QVariantMap)));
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
    if (arguments.size() < 2 || m_session.isEmpty())
        return;
    if (arguments[0].value<QDBusObjectPath>().path() != m_session)
        return;
    const QString id = arguments[1].toString();
    for (const Definition &definition : std::as_const(m_definitions)) {
        if (definition.id == id) {
            Q_EMIT released(id);
            return;
        }
    }
}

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
