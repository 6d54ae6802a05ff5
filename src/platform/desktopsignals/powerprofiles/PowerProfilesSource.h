#pragma once

// The power profile daemon's active profile: low power while it is "power-saver". Newer daemons
// own "org.freedesktop.UPower.PowerProfiles", older ones (Debian 12's) "net.hadess.PowerProfiles";
// the newer is preferred when both answer. No daemon, or the daemon leaving the bus, is normal power.

#include "platform/desktopsignals/LowPowerSource.h"

#include <memory>

class DBusProperties;

namespace plinket {

class DBusServiceChoice;

class PowerProfilesSource final : public LowPowerSource {
    Q_OBJECT
public:
    // Asks nothing until start(); every call is asynchronous.
    explicit PowerProfilesSource(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PowerProfilesSource() override;

    void start();

    bool isAvailable() const override;
    bool isLowPower() const override { return m_lowPower; }

    static const QStringList &services();

Q_SIGNALS:
    // The first answer (or its absence) is in: isAvailable() is meaningful from now on.
    void settled();

private:
    void setProfile(const QString &profile);

    std::vector<std::unique_ptr<DBusProperties>> m_proxies; // one per service
    DBusServiceChoice *m_choice;
    bool m_lowPower = false;
};

} // namespace plinket
