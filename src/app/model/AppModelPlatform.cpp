// The platform services the model owns (location, permissions, the login item), and the launch
// and shut-down that start and stop them.

#include "app/model/AppModel.h"

#include "core/presence/MusicWatcher.h"
#include "app/services/location/LocationCoordinator.h"
#include "platform/login/LoginItem.h"
#include "core/presence/location/HttpPlaceNamer.h"
#include "platform/location/qtpositioning/QtPositionSource.h"
#include "platform/music/mpris/MprisPlayers.h"
#include "platform/location/geoclue/GeoClueAuthority.h"
#include "platform/notifications/NotificationCenter.h"
#include "app/services/permissions/Permissions.h"

#include <QCoreApplication>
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
    auto pipeline = m_env.locationPipeline;
    std::unique_ptr<LocationAuthority> authority = m_env.locationAuthority();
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
}

void AppModel::buildPermissions(bool hasRunBefore)
{
    m_permissions = std::make_unique<Permissions>(m_env.settings, hasRunBefore, m_env.notifications,
                                                  m_env.playerEvents, m_env.settingsPanes);
    m_loginItem = m_env.loginItem;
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

QCoro::Task<void> AppModel::requestContactsAccess()
{
    QPointer<AppModel> self(this);
    const std::shared_ptr<ContactCard> contacts = m_contacts;
    const ContactsAccess answer = co_await contacts->requestAccess();
    if (!self)
        co_return;
    setContactsAccess(answer);
    refreshFaces();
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
    m_session->stopListening();
    QObject::disconnect(m_musicConnection);
    m_musicTask.cancel();
    m_musicWatcher->shutdown();
    if (m_wallpaper)
        m_wallpaper->setEnabled(false);
    m_session->shutDownLater();
}

} // namespace plinket
