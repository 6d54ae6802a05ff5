/*
 * Builds the Linux backend and hands it out only if it can watch something; otherwise it is
 * destroyed and a null one takes its place.
 */
#include "platform/desktopsignals/SystemClockEvents.h"

#include "platform/desktopsignals/linux/LinuxClockEvents.h"

#include <QLoggingCategory>

namespace plinket {

Q_LOGGING_CATEGORY(lcClockEvents, "com.vellumworks.plinket.app")

std::unique_ptr<SystemClockEvents> SystemClockEvents::create()
{
    auto backend = std::make_unique<LinuxClockEvents>(LinuxClockEvents::Options{});
    // A static's initializer runs once, so later calls log nothing.
    static const bool logged = [&] {
        qCInfo(lcClockEvents, "clock events: %s", backend->isAvailable() ? "timerfd and /etc watch" : "none");
        return true;
    }();
    Q_UNUSED(logged);
    if (backend->isAvailable())
        return backend;
    return std::make_unique<NullClockEvents>();
}

} // namespace plinket
