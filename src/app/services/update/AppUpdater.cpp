/*
 * Holds an update the driver reports as ready until the quietness test passes, then runs its
 * install callback. Each failed test arms one timed retry that leads back to installWhenQuiet(),
 * so the cycle lasts until the install runs or the updater is destroyed.
 */
#include "app/services/update/AppUpdater.h"

#include "core/sync/Sleeping.h"

#include <QPointer>

namespace plinket {

Q_LOGGING_CATEGORY(lcUpdate, "com.vellumworks.plinket.update")

AppUpdater::AppUpdater(std::unique_ptr<UpdateDriver> driver, std::shared_ptr<Sleeping> sleeper, QObject *parent)
    : QObject(parent)
    , m_driver(std::move(driver))
    , m_sleeper(std::move(sleeper))
{
    Q_ASSERT(m_driver && m_sleeper);
    m_driver->setDelegate(this);
}

AppUpdater::~AppUpdater()
{
    m_retry.cancel();
    // The driver is destroyed after this body, so it must drop its pointer to this object first.
    m_driver->setDelegate(nullptr);
}

void AppUpdater::start(std::function<bool()> isQuiet)
{
    if (m_started)
        return;
    m_started = true;
    if (isQuiet)
        m_isQuiet = std::move(isQuiet);
    if (const std::optional<QString> failure = m_driver->start()) {
        qCCritical(lcUpdate, "updater did not start: %s", qUtf8Printable(*failure));
        return;
    }
    m_driver->checkInBackground();
}

void AppUpdater::checkForUpdates()
{
    if (m_started)
        m_driver->checkForUpdates();
}

void AppUpdater::updateReady(const QString &version, std::function<void()> installNow)
{
    qCInfo(lcUpdate, "build %s is ready to install", qUtf8Printable(version));
    m_pendingInstall = std::move(installNow);
    installWhenQuiet();
}

void AppUpdater::updateAborted(const QString &error)
{
    // A ready update stays pending; nothing is armed for it here.
    qCCritical(lcUpdate, "update aborted: %s", qUtf8Printable(error));
}

void AppUpdater::installWhenQuiet()
{
    // Ends an earlier wait, so a second ready update never leaves two retries running.
    m_retry.cancel();
    if (!m_pendingInstall)
        return;
    if (m_isQuiet()) {
        qCInfo(lcUpdate, "installing and relaunching");
        // Emptied before the call, so a nested installWhenQuiet() finds nothing to install twice.
        const std::function<void()> install = std::exchange(m_pendingInstall, {});
        install();
        return;
    }
    retryLater(QPointer<AppUpdater>(this), m_sleeper, m_retry.restart());
}

// Static, with its own sleeper and a guarded pointer, so the wait can outlast the updater.
QCoro::Task<void> AppUpdater::retryLater(QPointer<AppUpdater> self, std::shared_ptr<Sleeping> sleeper,
                                         CancelToken cancel)
{
    const bool waited = co_await sleptFully(std::move(sleeper), retrySeconds, cancel);
    if (waited && self)
        self->installWhenQuiet();
}

} // namespace plinket
