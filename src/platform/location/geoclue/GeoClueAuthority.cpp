/*
 * Combines two facts into one status: the system's last answer, and a refusal met by the position
 * source, which outranks it. A caller's reread() or a property change on the manager sends an
 * asynchronous Get, and its reply ends in setSystemStatus(). The status can be read at any time
 * without waiting for the bus.
 */
#include "platform/location/geoclue/GeoClueAuthority.h"

#include "dbus_properties.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

namespace plinket {

namespace {
Q_LOGGING_CATEGORY(lcGeoClue, "com.vellumworks.plinket.app")
} // namespace

GeoClueAuthority::GeoClueAuthority(QDBusConnection bus, std::chrono::milliseconds timeout, QObject *parent)
    : LocationAuthority(parent)
    , m_manager(std::make_unique<DBusProperties>(QString::fromLatin1(service), QString::fromLatin1(managerPath), bus))
{
    // Set before the first reread(), so that the constructor's own question is bound by the
    // time-out too.
    m_manager->setTimeout(int(timeout.count()));
    connect(m_manager.get(), &DBusProperties::PropertiesChanged, this, &GeoClueAuthority::onPropertiesChanged);
    reread();
}

GeoClueAuthority::~GeoClueAuthority() = default;

std::unique_ptr<LocationAuthority> GeoClueAuthority::make(QDBusConnection bus)
{
    if (!bus.isConnected()) {
        qCInfo(lcGeoClue) << "location: no system bus, location stays off";
        return std::make_unique<NullLocationAuthority>();
    }
    qCInfo(lcGeoClue) << "location: GeoClue on the system bus";
    return std::make_unique<GeoClueAuthority>(std::move(bus));
}

LocationAuthorization GeoClueAuthority::status() const
{
    return m_accessRefused ? LocationAuthorization::refused : m_system;
}

void GeoClueAuthority::reread()
{
    // The reply handler keeps its own copy of the number. If question 2 goes out while 1 is
    // pending, the reply to 1 finds m_generation at 2 and is dropped, even when it is an error.
    const quint64 generation = ++m_generation;
    auto *watcher = new QDBusPendingCallWatcher(
        m_manager->Get(QString::fromLatin1(managerInterface), QStringLiteral("AvailableAccuracyLevel")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // An older question answered late says nothing about now.
        if (generation != m_generation)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) {
            const QDBusError::ErrorType type = reply.error().type();
            // These three mean silence, so m_system keeps its value; any other error counts as an
            // answer and gives refused.
            if (type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut) {
                if (!m_silenceLogged) {
                    m_silenceLogged = true;
                    qCInfo(lcGeoClue) << "location: GeoClue did not answer in time";
                }
                return;
            }
            // No such service, or it will not tell: location cannot be had.
            setSystemStatus(LocationAuthorization::refused);
            return;
        }
        const QVariant level = reply.value().variant();
        bool ok = false;
        // A value that does not convert to a number leaves ok false and counts as refused, just as
        // level 0 does; 1 and above give allowed.
        const uint value = level.toUInt(&ok);
        setSystemStatus(ok && value > 0 ? LocationAuthorization::allowed : LocationAuthorization::refused);
    });
}

void GeoClueAuthority::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                           const QStringList &invalidated)
{
    Q_UNUSED(changed);
    Q_UNUSED(invalidated);
    // The signal is only a prompt. The value is fetched with a new Get, so it makes no difference
    // whether the signal carried it or merely invalidated it.
    if (interface == QLatin1String(managerInterface))
        reread();
}

void GeoClueAuthority::reportAccessRefused()
{
    if (m_accessRefused)
        return;
    // Where the system had already refused, the flag is set but the reported status does not move,
    // so nothing is emitted.
    const LocationAuthorization before = status();
    m_accessRefused = true;
    if (status() != before)
        Q_EMIT changed();
}

void GeoClueAuthority::forgetAccessRefusal()
{
    // Replies go on updating m_system during a refusal, so the latest answer shows through at
    // once, without asking the bus.
    m_accessRefused = false;
}

void GeoClueAuthority::setSystemStatus(LocationAuthorization value)
{
    // Compares what status() reports, not m_system: under a standing refusal, a move to allowed is
    // stored without a signal.
    const LocationAuthorization before = status();
    m_system = value;
    if (status() != before)
        Q_EMIT changed();
}

} // namespace plinket
