// The platform services the model owns (location, permissions, the login item), and the launch
// and shut-down that start and stop them.

#include "app/model/AppModel.h"

#include "core/presence/MusicWatcher.h"
#include "core/presence/location/HttpPlaceNamer.h"
#include "core/presence/location/QtPositionSource.h"
#include "core/presence/mpris/MprisPlayers.h"
#include "app/services/location/GeoClueAuthority.h"
#include "app/services/location/LocationCoordinator.h"
#include "app/services/login/LoginItem.h"
#include "app/services/notifications/NotificationCenter.h"
#include "app/services/permissions/Permissions.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QSettings>
#include <QTimer>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace plinket {

namespace {

const QString offeredLoginKey = QStringLiteral("didOfferLaunchAtLogin");

enum class LoginOutcome { alreadyEnabled, registered, failed };

} // namespace

void AppModel::buildLocation()
{
    auto makeAuthority = m_env.locationAuthority;
    if (!makeAuthority)
        makeAuthority = [] { return GeoClueAuthority::make(QDBusConnection::systemBus()); };
    auto pipeline = m_env.locationPipeline;
    if (!pipeline) {
        pipeline = [network = m_env.network, settings = m_env.settings,
                    sleeper = m_env.sleeper](std::function<void()> refused) {
            auto source = std::make_shared<QtPositionSource>(QtPositionSource::geoClue(QStringLiteral("plinket")),
                                                             std::move(refused));
            auto namer = std::make_shared<HttpPlaceNamer>(network, HttpPlaceNamer::baseFromSettings(*settings));
            return std::pair<std::shared_ptr<LocationSource>, std::shared_ptr<PlaceNaming>>(source, namer);
        };
    }
    std::unique_ptr<LocationAuthority> authority = makeAuthority();
    QPointer<LocationAuthority> told(authority.get());
    m_location = std::make_unique<LocationCoordinator>(
        m_env.settings, std::move(authority),
        [pipeline, told] {
            // The system's refusal of a source is the authority's to remember.
            auto made = pipeline([told] {
                if (told)
                    told->reportAccessRefused();
            });
            return LocationCoordinator::Pipeline{made.first, made.second};
        },
        m_env.sleeper, m_env.now);
    if (!m_env.openUrl)
        m_env.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

void AppModel::buildPermissions(bool hasRunBefore)
{
    std::shared_ptr<NotificationCenter> center = m_env.notifications;
    if (!center)
        center = DBusNotificationCenter::make(QDBusConnection::sessionBus());
    std::shared_ptr<SettingsPanes> panes = m_env.settingsPanes;
    if (!panes)
        panes = std::make_shared<DesktopSettingsPanes>();
    PlayerEvents *players = m_env.playerEvents ? m_env.playerEvents : m_mprisPlayers.get();
    m_permissions = std::make_unique<Permissions>(m_env.settings, hasRunBefore, std::move(center), players,
                                                  std::move(panes));
    m_loginItem = m_env.loginItem;
    if (!m_loginItem)
        m_loginItem = std::make_shared<AutostartLoginItem>(QCoreApplication::applicationFilePath());
}

void AppModel::start()
{
    // 1. The desktop windows, as the switch says; later changes reach them through the switch.
    if (m_wallpaper)
        m_wallpaper->setEnabled(m_showsBoardOnDesktop);
    // 2.–4. Music, location and faces.
    if (m_permissions->sharesMusic())
        startMusic();
    m_location->restore();
    refreshFaces();
    // 5. The login item, on the first launch only.
    enableLaunchAtLoginOnce();
    // 6. The permission states, in a task nobody waits for.
    refreshPermissions(QPointer(this));
    // 7. Coming to the front reads them again.
    if (!m_activationObserved) {
        m_activationObserved = true;
        if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QObject::connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    applicationBecameActive();
            });
    }
    // 8. The session restore.
    restoreSession();
}

void AppModel::applicationBecameActive()
{
    refreshPermissions(QPointer(this));
    setContactsAccess(m_contacts->access());
    m_location->applicationBecameActive();
}

QCoro::Task<void> AppModel::refreshPermissions(QPointer<AppModel> model)
{
    if (!model)
        co_return;
    QPointer<Permissions> permissions(model->m_permissions.get());
    co_await permissions->refreshNotifications();
    if (model && permissions)
        permissions->refreshMusic();
}

void AppModel::enableLaunchAtLoginOnce()
{
    QSettings &settings = *m_env.settings;
    if (settings.value(offeredLoginKey, false).toBool())
        return;
    // Set first: a failure is not tried again on a later launch.
    settings.setValue(offeredLoginKey, true);
    // The entry is a file: read and written away from the GUI thread.
    [](std::shared_ptr<LoginItem> item) -> QCoro::Task<void> {
        // Named first (core/support/Coroutines.h).
        QFuture<std::pair<LoginOutcome, QString>> work = QtConcurrent::run([item] {
            if (item->isEnabled())
                return std::pair<LoginOutcome, QString>(LoginOutcome::alreadyEnabled, {});
            if (const std::optional<QString> failure = item->enable())
                return std::pair<LoginOutcome, QString>(LoginOutcome::failed, *failure);
            return std::pair<LoginOutcome, QString>(LoginOutcome::registered, {});
        });
        const std::pair<LoginOutcome, QString> done = co_await work;
        const LoginOutcome outcome = done.first;
        const QString reason = done.second;
        if (outcome == LoginOutcome::registered)
            qCInfo(lcAppModel) << "registered to open at login";
        else if (outcome == LoginOutcome::failed)
            qCWarning(lcAppModel, "could not register for login: %s", qPrintable(reason));
    }(m_loginItem);
}

void AppModel::shutdown()
{
    m_shutDown = true;
    m_messageTask.cancel();
    QObject::disconnect(m_musicConnection);
    m_musicTask.cancel();
    m_musicWatcher->shutdown();
    if (m_wallpaper)
        m_wallpaper->setEnabled(false);
    // Started, not awaited: the outbox stays on disk for the next launch.
    if (std::shared_ptr<SyncClient> client = m_syncClient)
        QTimer::singleShot(0, [client] { client->shutdown(); });
}

} // namespace plinket
