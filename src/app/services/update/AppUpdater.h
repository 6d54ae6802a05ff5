#pragma once

// Installs an update that is ready only when installing disturbs nobody: the program is not the
// active one and the editor holds no unsent draft (the quietness test the program hands to
// start()). While busy it asks again every 60 s, for as long as it takes. The program owns the
// one instance; the framework itself sits behind an UpdateDriver. Main thread.

#include "app/services/update/UpdateDriver.h"
#include "core/presence/TaskSlot.h"

#include <QLoggingCategory>
#include <QObject>

#include <functional>
#include <memory>

namespace plinket {

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

class Sleeping;

class AppUpdater final : public QObject, private UpdateDriver::Delegate {
    Q_OBJECT
public:
    static constexpr double retrySeconds = 60;

    // The driver is made but not started; the sleeper times the retries.
    AppUpdater(std::unique_ptr<UpdateDriver> driver, std::shared_ptr<Sleeping> sleeper, QObject *parent = nullptr);
    ~AppUpdater() override;

    // Starts the updater once, keeping `isQuiet`, and asks for a check in the background. A failed
    // start is logged and still counts: later calls do nothing.
    void start(std::function<bool()> isQuiet);
    // Whether start() has run (the tray offers a check only then).
    bool hasController() const { return m_started; }
    // A check the person asked for, shown by the driver; nothing before start().
    void checkForUpdates();

    bool hasPendingInstall() const { return bool(m_pendingInstall); }
    bool isWaitingToRetry() const { return m_retry.isActive(); }

private:
    void updateReady(const QString &version, std::function<void()> installNow) override;
    void updateAborted(const QString &error) override;
    // Installs the pending update now if quiet, else tries again in 60 s.
    void installWhenQuiet();
    static QCoro::Task<void> retryLater(QPointer<AppUpdater> self, std::shared_ptr<Sleeping> sleeper,
                                       CancelToken cancel);

    std::unique_ptr<UpdateDriver> m_driver;
    std::shared_ptr<Sleeping> m_sleeper;
    bool m_started = false;
    std::function<bool()> m_isQuiet = [] { return true; };
    std::function<void()> m_pendingInstall;
    TaskSlot m_retry;
};

} // namespace plinket
