// The factories of the desktop's signals: each picks its D-Bus backend when the bus is there and
// logs, once per process, what it follows once the first answer is in.

#include "platform/desktopsignals/LowPowerSource.h"
#include "platform/desktopsignals/ReduceMotionSource.h"
#include "platform/desktopsignals/ScreenSleepSource.h"
#include "platform/desktopsignals/portal/PortalReduceMotion.h"
#include "platform/desktopsignals/powerprofiles/PowerProfilesSource.h"
#include "platform/desktopsignals/screensaver/ScreenSaverSleep.h"

#include <QLoggingCategory>

namespace plinket {

Q_LOGGING_CATEGORY(lcDesktopSignals, "com.vellumworks.plinket.app")

namespace {

// `Backend` has start(), isAvailable() and settled(); `Null` is the stand-in without a bus.
template <typename Interface, typename Backend, typename Null>
std::unique_ptr<Interface> choose(const QDBusConnection &bus, const char *what, const char *service, bool &logged)
{
    if (!bus.isConnected()) {
        if (!std::exchange(logged, true))
            qCInfo(lcDesktopSignals, "%s: no bus, none", what);
        return std::make_unique<Null>();
    }
    auto backend = std::make_unique<Backend>(bus);
    Backend *raw = backend.get();
    QObject::connect(raw, &Backend::settled, raw, [raw, what, service, &logged] {
        if (!std::exchange(logged, true))
            qCInfo(lcDesktopSignals, "%s: %s", what, raw->isAvailable() ? service : "none answers");
    });
    raw->start();
    return backend;
}

} // namespace

std::unique_ptr<LowPowerSource> LowPowerSource::create(const QDBusConnection &systemBus)
{
    static bool logged = false;
    return choose<LowPowerSource, PowerProfilesSource, NullLowPowerSource>(systemBus, "low power", "power profiles",
                                                                          logged);
}

std::unique_ptr<ReduceMotionSource> ReduceMotionSource::create(const QDBusConnection &sessionBus)
{
    static bool logged = false;
    return choose<ReduceMotionSource, PortalReduceMotion, NullReduceMotionSource>(sessionBus, "reduce motion",
                                                                                 "settings portal", logged);
}

std::unique_ptr<ScreenSleepSource> ScreenSleepSource::create(const QDBusConnection &sessionBus)
{
    static bool logged = false;
    return choose<ScreenSleepSource, ScreenSaverSleep, NullScreenSleepSource>(sessionBus, "screen sleep",
                                                                             "screen saver", logged);
}

} // namespace plinket
