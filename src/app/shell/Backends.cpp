/*
 * Builds the concrete desktop services that the model and the shell run on. The model's side
 * starts from fixed choices for storage, network and time, then passes through a filling step that
 * touches just the slots still empty, so a caller can set its own services first and have the rest
 * completed. The shell's side is a System value whose parts are each given the session or system
 * bus where they need one. Some slots hold factories rather than objects, so their work waits
 * until they are called.
 */
#include "app/shell/Backends.h"

#include "core/presence/location/HttpPlaceNamer.h"
#include "platform/location/qtpositioning/QtPositionSource.h"
#include "platform/music/mpris/MprisPlayers.h"
#include "platform/music/mpris/MprisScriptRunner.h"
#include "core/sync/QtWebSocketTransport.h"
#include "platform/desktopsignals/LowPowerSource.h"
#include "platform/desktopsignals/ReduceMotionSource.h"
#include "platform/desktopsignals/ScreenSleepSource.h"
#include "platform/desktopsignals/SystemClockEvents.h"
#include "platform/desktopsignals/SystemSleepSource.h"
#include "platform/desktopwindows/DesktopWindowPlatform.h"
#include "widgets/desktop/ScreenList.h"
#include "app/services/AppPaths.h"
#include "app/services/KeychainStore.h"
#include "app/services/sound/SoundPlayer.h"
#include "platform/contacts/accountsservice/AccountsServiceCards.h"
#include "platform/contacts/ContactCard.h"
#include "platform/location/geoclue/GeoClueAuthority.h"
#include "platform/login/LoginItem.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/SettingsPanes.h"
#include "platform/keyring/secretservice/SecretServiceStore.h"
#include "app/shell/AppShell.h"
#include "widgets/support/AmbientMotionMonitor.h"
#include "platform/shortcut/GlobalShortcut.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>

#include <unistd.h>

namespace plinket {

AppModelEnvironment Backends::modelEnvironment(QSettings *settings, QNetworkAccessManager *network)
{
    AppModelEnvironment env;
    // Set before the secrets, whose service name is worked out from this folder.
    env.root = AppPaths::standardRoot();
    env.settings = settings;
    // Each data folder keeps its token apart: two people on one computer each have their own.
    env.secrets = std::make_shared<SecretServiceStore>(KeychainStore::serviceFor(env.root, AppPaths::defaultRoot()));
    env.network = network;
    env.transport = std::make_shared<QtWebSocketTransport>();
    env.sleeper = std::make_shared<SystemSleeper>();
    env.contacts = std::make_shared<AccountsServiceCards>(QDBusConnection::systemBus(), ::getuid(), QDir::homePath());
    // Comes last: it requires the settings, network and sleeper set above, and it keeps the
    // contacts already chosen.
    addDesktopServices(env);
    return env;
}

void Backends::addDesktopServices(AppModelEnvironment &env)
{
    Q_ASSERT(env.settings && env.network && env.sleeper);
    // The two belong together, since both must speak of the same players. If either is empty both
    // are replaced, so a caller that sets just one of them loses it.
    if (!env.musicScripts || !env.playerEvents) {
        auto players = std::make_shared<MprisPlayers>();
        env.musicScripts = std::make_shared<MprisScriptRunner>(players.get());
        env.playerEvents = players.get();
        // The pointers taken above share no ownership; this entry keeps the players alive. The
        // move has to follow both get() calls, as it leaves the local pointer null.
        env.keepAlive.push_back(std::move(players));
    }
    if (!env.contacts)
        env.contacts = std::make_shared<NullContactCards>();
    if (!env.locationAuthority)
        env.locationAuthority = [] { return GeoClueAuthority::make(QDBusConnection::systemBus()); };
    if (!env.locationPipeline) {
        // Each call makes a fresh source and namer, and reads the namer's base from the settings
        // at that moment. The network and settings are captured as plain pointers, so both must
        // outlive every use of this function.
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
    // Needs the QCoreApplication to exist already, as the program's path comes from it.
    if (!env.loginItem)
        env.loginItem = std::make_shared<AutostartLoginItem>(QCoreApplication::applicationFilePath());
    if (!env.sounds)
        env.sounds = SoundPlayer::make();
    if (!env.openUrl)
        env.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

AppShell::System AppShell::System::standard()
{
    // The update driver stays null here, which makes AppShell create a LinuxUpdateDriver, and the
    // tray keeps the session bus from its initializer.
    System out;
    out.reduceMotion = ReduceMotionSource::create(QDBusConnection::sessionBus());
    // The power profile is watched from the first board that lets motion run, not from start.
    out.ambientMonitor = std::make_unique<PowerSourceMonitor>(
        PowerSourceMonitor::SourceMaker([] { return LowPowerSource::create(QDBusConnection::systemBus()); }));
    out.clockEvents = SystemClockEvents::create();
    out.systemSleep = SystemSleepSource::create(QDBusConnection::systemBus());
    out.screenSleep = ScreenSleepSource::create(QDBusConnection::sessionBus());
    out.desktopPlatform = DesktopWindowPlatform::create();
    out.screens = std::make_unique<QtScreenList>();
    out.shortcut = GlobalShortcut::create(QDBusConnection::sessionBus());
    return out;
}

} // namespace plinket
