/*
 * Follows the active power profile from one of two daemons and reports whether it means low power.
 * One index ties everything together: entry i of known(), of services() and of m_proxies is the
 * same daemon, and the service choice reports that index too. start() triggers the first Get;
 * afterwards PropertiesChanged keeps the flag current, and both feed setProfile().
 */
#include "platform/desktopsignals/powerprofiles/PowerProfilesSource.h"

#include "platform/dbus/DBusServiceChoice.h"

#include "dbus_properties.h"

namespace plinket {

namespace {

struct Service {
    QString name, path, interface;
};

const std::array<Service, 2> &known()
{
    static const std::array<Service, 2> list{{
        {QStringLiteral("org.freedesktop.UPower.PowerProfiles"), QStringLiteral("/org/freedesktop/UPower/PowerProfiles"),
         QStringLiteral("org.freedesktop.UPower.PowerProfiles")},
        {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles"),
         QStringLiteral("net.hadess.PowerProfiles")},
    }};
    return list;
}

const QString activeProfile = QStringLiteral("ActiveProfile");

} // namespace

const QStringList &PowerProfilesSource::services()
{
    // The order must stay that of known(), because the indexes the choice hands back are used on
    // known() and m_proxies.
    static const QStringList names{known()[0].name, known()[1].name};
    return names;
}

PowerProfilesSource::PowerProfilesSource(const QDBusConnection &bus, QObject *parent)
    : LowPowerSource(parent)
{
    for (int i = 0; i < int(known().size()); ++i) {
        const Service &service = known()[i];
        auto proxy = std::make_unique<DBusProperties>(service.name, service.path, bus);
        connect(proxy.get(), &DBusProperties::PropertiesChanged, this,
                [this, i](const QString &interface, const QVariantMap &changed, const QStringList &) {
                    // Both proxies stay connected, so the daemon not followed can signal too. With
                    // current() at 0, a change from proxy 1 is dropped here, as is a change to
                    // another interface on the same object.
                    if (m_choice->current() != i || interface != known()[i].interface)
                        return;
                    // The map carries only properties that changed; without ActiveProfile in it
                    // the last known profile stands.
                    const auto found = changed.constFind(activeProfile);
                    if (found != changed.constEnd())
                        setProfile(found->toString());
                });
        m_proxies.push_back(std::move(proxy));
    }
    m_choice = new DBusServiceChoice(bus, services(),
                                     [this](int i) { return m_proxies[i]->Get(known()[i].interface, activeProfile); },
                                     this);
    connect(m_choice, &DBusServiceChoice::chosen, this, [this](int, const QDBusPendingCall &call) {
        const QDBusPendingReply<QDBusVariant> reply(call);
        setProfile(reply.value().variant().toString());
        emit settled();
    });
    connect(m_choice, &DBusServiceChoice::none, this, [this] {
        setProfile({});
        emit settled();
    });
}

PowerProfilesSource::~PowerProfilesSource() = default;

void PowerProfilesSource::start()
{
    m_choice->start();
}

bool PowerProfilesSource::isAvailable() const
{
    return m_choice->current() >= 0;
}

// Every profile but "power-saver", the empty string for no daemon included, is normal power. Going
// from "power-saver" to "balanced" emits false; going on to "performance" emits nothing.
void PowerProfilesSource::setProfile(const QString &profile)
{
    const bool low = profile == QLatin1String("power-saver");
    if (low == m_lowPower)
        return;
    m_lowPower = low;
    emit lowPowerChanged(low);
}

} // namespace plinket
