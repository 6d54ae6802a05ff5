#include "app/shell/Backends.h"

#include "core/presence/location/HttpPlaceNamer.h"
#include "core/presence/location/QtPositionSource.h"
#include "core/presence/mpris/MprisPlayers.h"
#include "core/presence/mpris/MprisScriptRunner.h"
#include "core/sync/QtWebSocketTransport.h"
#include "core/system/ReduceMotionSource.h"
#include "core/system/ScreenSleepSource.h"
#include "core/system/SystemClockEvents.h"
#include "core/system/SystemSleepSource.h"
#include "widgets/desktop/DesktopWindowPlatform.h"
#include "widgets/desktop/ScreenList.h"
#include "app/services/AppPaths.h"
#include "app/services/KeychainStore.h"
#include "app/services/contacts/AccountsServiceCards.h"
#include "app/services/contacts/ContactCard.h"
#include "app/services/location/GeoClueAuthority.h"
#include "app/services/login/LoginItem.h"
#include "app/services/notifications/NotificationCenter.h"
#include "app/services/permissions/SettingsPanes.h"
#include "app/services/secretservice/SecretServiceStore.h"
#include "app/shell/AppShell.h"
#include "app/shell/GlobalShortcut.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>

#include <unistd.h>

namespace plinket {

AppModelEnvironment Backends::modelEnvironment(QSettings *settings, QNetworkAccessManager *network)
{
    AppModelEnvironment env;
    env.root = AppPaths::standardRoot();
    env.settings = settings;
    env.secrets = std::make_shared<SecretServiceStore>(KeychainStore::service);
    env.network = network;
    env.transport = std::make_shared<QtWebSocketTransport>();
    env.sleeper = std::make_shared<SystemSleeper>();
    env.contacts = std::make_shared<AccountsServiceCards>(QDBusConnection::systemBus(), ::getuid(), QDir::homePath());
    addDesktopServices(env);
    return env;
}

void Backends::addDesktopServices(AppModelEnvironment &env)
{
    Q_ASSERT(env.settings && env.network && env.sleeper);
    if (!env.musicScripts || !env.playerEvents) {
        auto players = std::make_shared<MprisPlayers>();
        env.musicScripts = std::make_shared<MprisScriptRunner>(players.get());
        env.playerEvents = players.get();
        env.keepAlive.push_back(std::move(players));
    }
    if (!env.contacts)
        env.contacts = std::make_shared<NullContactCards>();
    if (!env.locationAuthority)
        env.locationAuthority = [] { return GeoClueAuthority::make(QDBusConnection::systemBus()); };
    if (!env.locationPipeline) {
        env.locationPipeline = [network = env.network, settings = env.settings](std::function<void()> refused) {
            auto source = std::make_shared<QtPositionSource>(QtPositionSource::geoClue(QStringLiteral("plinket")),
                                                             std::move(refused));
            auto namer = std::make_shared<HttpPlaceNamer>(network, HttpPlaceNamer::baseFromSettings(*settings));
            return std::pair<std::shared_ptr<LocationSource>, std::shared_ptr<PlaceNaming>>(source, namer);
        };
    }
    if (!env.notifications)
        env.notifications = DBusNotificationCenter::make(QDBusConnection::sessionBus());
    if (!env.settingsPanes)
        env.settingsPanes = std::make_shared<DesktopSettingsPanes>();
    if (!env.loginItem)
        env.loginItem = std::make_shared<AutostartLoginItem>(QCoreApplication::applicationFilePath());
    if (!env.openUrl)
        env.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

AppShell::System AppShell::System::standard()
{
    System out;
    out.reduceMotion = ReduceMotionSource::create(QDBusConnection::sessionBus());
    out.clockEvents = SystemClockEvents::create();
    out.systemSleep = SystemSleepSource::create(QDBusConnection::systemBus());
    out.screenSleep = ScreenSleepSource::create(QDBusConnection::sessionBus());
    out.desktopPlatform = DesktopWindowPlatform::create();
    out.screens = std::make_unique<QtScreenList>();
    out.shortcut = GlobalShortcut::create(QDBusConnection::sessionBus());
    return out;
}

} // namespace plinket
