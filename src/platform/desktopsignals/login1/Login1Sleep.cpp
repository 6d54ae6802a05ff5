/*
 * Relays logind's sleep signal as goingToSleep() and woke(), and asks the bus separately whether
 * logind is there. The constructor sets up the relay and then starts the query; its answer fills
 * m_available before settled() goes out, so isAvailable() reads false until then. create() chooses
 * between this source and the null one.
 */
#include "platform/desktopsignals/login1/Login1Sleep.h"

#include "bus_daemon.h"
#include "login1_manager.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSystemSleep, "com.vellumworks.plinket.app")

namespace plinket {

QString Login1Sleep::service()
{
    return QStringLiteral("org.freedesktop.login1");
}

QString Login1Sleep::path()
{
    return QStringLiteral("/org/freedesktop/login1");
}

Login1Sleep::Login1Sleep(const QDBusConnection &bus, QObject *parent)
    : SystemSleepSource(parent), m_manager(std::make_unique<Login1Manager>(service(), path(), bus))
{
    connect(m_manager.get(), &Login1Manager::PrepareForSleep, this, [this](bool start) {
        if (start)
            emit goingToSleep();
        else
            emit woke();
    });
    BusDaemon daemon(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"), bus);
    auto *watcher = new QDBusPendingCallWatcher(daemon.NameHasOwner(service()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<bool> reply = *w;
        // An error counts as logind being absent. settled() follows in either case, so a listener
        // waiting for it also hears of a failed query.
        m_available = !reply.isError() && reply.value();
        w->deleteLater();
        emit settled();
    });
}

Login1Sleep::~Login1Sleep() = default;

std::unique_ptr<SystemSleepSource> SystemSleepSource::create(const QDBusConnection &systemBus)
{
    static bool logged = false;
    const bool connected = systemBus.isConnected();
    if (!logged) {
        logged = true;
        qCInfo(lcSystemSleep) << (connected ? "sleep and wake: logind on the system bus"
                                            : "sleep and wake: no system bus, wakes go unseen");
    }
    // Only the bus connection is tested here. With a bus but no logind the real source is still
    // returned, and its isAvailable() stays false.
    if (!connected)
        return std::make_unique<NullSystemSleepSource>();
    return std::make_unique<Login1Sleep>(systemBus);
}

} // namespace plinket
