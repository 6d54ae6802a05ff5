#pragma once

// Location authorisation from GeoClue 2 on the system bus: refused when the service is missing,
// when its manager's AvailableAccuracyLevel is 0 (location switched off), or after the position
// source was refused (GeoClue's agent said no for this application); allowed otherwise. Re-read
// on the manager's PropertiesChanged and on reread().
//
// Every call is asynchronous with a time-out: without an answer in time the status stays as it
// was (undecided before the first answer), the silence is logged once, and the next reread()
// asks again.

#include "platform/location/LocationAuthority.h"

#include <QDBusConnection>
#include <QVariantMap>

#include <chrono>
#include <memory>

class DBusProperties;

namespace plinket {

class GeoClueAuthority final : public LocationAuthority {
    Q_OBJECT
public:
    static constexpr char service[] = "org.freedesktop.GeoClue2";
    static constexpr char managerPath[] = "/org/freedesktop/GeoClue2/Manager";
    static constexpr char managerInterface[] = "org.freedesktop.GeoClue2.Manager";
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    // Asks the bus at once. Undecided until the first answer.
    explicit GeoClueAuthority(QDBusConnection bus, std::chrono::milliseconds timeout = defaultTimeout,
                              QObject *parent = nullptr);
    ~GeoClueAuthority() override;

    // The backend for this computer: GeoClue on the system bus, or the null backend when there
    // is no system bus; says which, once.
    static std::unique_ptr<LocationAuthority> make(QDBusConnection bus);

    LocationAuthorization status() const override;
    void reread() override;
    void reportAccessRefused() override;
    void forgetAccessRefusal() override;

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void setSystemStatus(LocationAuthorization value);

    // The manager's properties: read with Get, followed through PropertiesChanged.
    std::unique_ptr<DBusProperties> m_manager;
    LocationAuthorization m_system = LocationAuthorization::undecided;
    bool m_accessRefused = false;
    bool m_silenceLogged = false;
    quint64 m_generation = 0;
};

} // namespace plinket
