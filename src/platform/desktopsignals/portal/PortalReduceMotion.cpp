/*
 * Turns the portal's animation setting into a reduce-motion flag. start() sets the service choice
 * going, which reads the setting once through the proxy; later changes come in by SettingChanged.
 * Both paths, and the case of no answer, end in setAnimations(), which strips the variant wrapping
 * and emits only on a real change.
 */
#include "platform/desktopsignals/portal/PortalReduceMotion.h"

#include "platform/dbus/DBusServiceChoice.h"

#include "portal_settings.h"

#include <QDBusArgument>

namespace plinket {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
} // namespace

PortalReduceMotion::PortalReduceMotion(const QDBusConnection &bus, QObject *parent)
    : ReduceMotionSource(parent)
    , m_proxy(std::make_unique<PortalSettings>(portalService, portalPath, bus))
{
    connect(m_proxy.get(), &PortalSettings::SettingChanged, this,
            [this](const QString &ns, const QString &key, const QDBusVariant &value) {
                if (ns == interfaceNamespace && key == animationsKey)
                    setAnimations(value.variant());
            });
    // The list holds a single service, so the index passed to this callback and to the chosen
    // handler tells nothing and is ignored.
    m_choice = new DBusServiceChoice(bus, QStringList{portalService},
                                     [this](int) { return m_proxy->Read(interfaceNamespace, animationsKey); }, this);
    connect(m_choice, &DBusServiceChoice::chosen, this, [this](int, const QDBusPendingCall &call) {
        const QDBusPendingReply<QDBusVariant> reply(call);
        setAnimations(reply.value().variant());
        emit settled();
    });
    // A portal without the key answers Read with an error, which counts as no answer.
    connect(m_choice, &DBusServiceChoice::none, this, [this] {
        // An invalid QVariant is not a bool, so this puts the flag back to false, and emits only
        // if it was true.
        setAnimations({});
        emit settled();
    });
}

PortalReduceMotion::~PortalReduceMotion() = default;

void PortalReduceMotion::start()
{
    m_choice->start();
}

bool PortalReduceMotion::isAvailable() const
{
    return m_choice->current() >= 0;
}

// Each pass peels one layer, either a QDBusVariant or a still undecoded QDBusArgument that holds a
// variant. A false wrapped twice takes two passes and leaves the loop on the third. After eight
// passes whatever is left is returned, and setAnimations() takes anything but a bool as motion
// allowed.
QVariant PortalReduceMotion::unwrapped(QVariant value)
{
    // Bounded: a hostile service could nest without end.
    for (int depth = 0; depth < 8; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.userType() == qMetaTypeId<QDBusArgument>()
                 && value.value<QDBusArgument>().currentType() == QDBusArgument::VariantType)
            value = qdbus_cast<QDBusVariant>(value.value<QDBusArgument>()).variant();
        else
            break;
    }
    return value;
}

void PortalReduceMotion::setAnimations(const QVariant &enabled)
{
    const QVariant value = unwrapped(enabled);
    // Only an explicit false turns motion down; a missing or odd value leaves it on.
    const bool reduce = value.userType() == QMetaType::Bool && !value.toBool();
    if (reduce == m_reduce)
        return;
    // Stored before the signal, so a slot that calls reduceMotion() sees the new value.
    m_reduce = reduce;
    emit reduceMotionChanged(reduce);
}

} // namespace plinket
