#pragma once

// Screens asleep while the screen saver is active: "org.gnome.ScreenSaver" when it answers, else
// "org.freedesktop.ScreenSaver". GetActive once, then ActiveChanged. No screen saver, or the one
// followed leaving the bus, means the screens are awake.

#include "platform/desktopsignals/ScreenSleepSource.h"

#include <memory>

class GnomeScreenSaver;
class FreedesktopScreenSaver;

namespace plinket {

class DBusServiceChoice;

class ScreenSaverSleep final : public ScreenSleepSource {
    Q_OBJECT
public:
    // Asks nothing until start(); every call is asynchronous.
    explicit ScreenSaverSleep(const QDBusConnection &bus, QObject *parent = nullptr);
    ~ScreenSaverSleep() override;

    void start();

    bool isAvailable() const override;
    bool isAsleep() const override { return m_asleep; }

    static const QStringList &services();

Q_SIGNALS:
    // The first answer (or its absence) is in.
    void settled();

private:
    void setActive(int from, bool active);

    std::unique_ptr<GnomeScreenSaver> m_gnome;
    std::unique_ptr<FreedesktopScreenSaver> m_freedesktop;
    DBusServiceChoice *m_choice;
    bool m_asleep = false;
};

} // namespace plinket
