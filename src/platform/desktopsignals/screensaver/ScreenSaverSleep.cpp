/*
 * Reports the screens asleep while the followed screen saver is active. Both proxies are connected
 * from construction, but start() lets the service choice settle on one of them, whose GetActive
 * answer gives the first state. Every answer and signal passes through setActive() with the index
 * of its sender, 0 for GNOME and 1 for freedesktop, matching services().
 */
#include "platform/desktopsignals/screensaver/ScreenSaverSleep.h"

#include "platform/dbus/DBusServiceChoice.h"

#include "screensaver_freedesktop.h"
#include "screensaver_gnome.h"

namespace plinket {

const QStringList &ScreenSaverSleep::services()
{
    static const QStringList names{QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver")};
    return names;
}

ScreenSaverSleep::ScreenSaverSleep(const QDBusConnection &bus, QObject *parent)
    : ScreenSleepSource(parent)
    , m_gnome(std::make_unique<GnomeScreenSaver>(services()[0], QStringLiteral("/org/gnome/ScreenSaver"), bus))
    , m_freedesktop(
          std::make_unique<FreedesktopScreenSaver>(services()[1], QStringLiteral("/org/freedesktop/ScreenSaver"), bus))
{
    connect(m_gnome.get(), &GnomeScreenSaver::ActiveChanged, this, [this](bool active) { setActive(0, active); });
    connect(m_freedesktop.get(), &FreedesktopScreenSaver::ActiveChanged, this,
            [this](bool active) { setActive(1, active); });
    m_choice = new DBusServiceChoice(
        bus, services(),
        [this](int i) -> QDBusPendingCall { return i == 0 ? m_gnome->GetActive() : m_freedesktop->GetActive(); }, this);
    connect(m_choice, &DBusServiceChoice::chosen, this, [this](int index, const QDBusPendingCall &call) {
        setActive(index, QDBusPendingReply<bool>(call).value());
        emit settled();
    });
    connect(m_choice, &DBusServiceChoice::none, this, [this] {
        // The index -1 stands for no screen saver. It gets past the check in setActive() only if
        // current() is already -1 when none is emitted.
        setActive(-1, false);
        emit settled();
    });
}

ScreenSaverSleep::~ScreenSaverSleep() = default;

void ScreenSaverSleep::start()
{
    m_choice->start();
}

bool ScreenSaverSleep::isAvailable() const
{
    return m_choice->current() >= 0;
}

// Takes a state only from the screen saver now followed: with current() at 0, an ActiveChanged
// from index 1 changes nothing. A repeated state emits nothing.
void ScreenSaverSleep::setActive(int from, bool active)
{
    if (from != m_choice->current())
        return; // a screen saver we do not follow
    if (active == m_asleep)
        return;
    m_asleep = active;
    emit asleepChanged(active);
}

} // namespace plinket
