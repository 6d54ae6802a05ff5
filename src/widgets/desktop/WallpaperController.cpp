/*
 * Keeps a map from screen id to window in step with the screens. setEnabled(true) connects the
 * signals and reconciles at once; later screen changes and wake-ups pass through queueReconcile().
 * reconcile() opens, reasserts and closes windows but asks the builder only for new ones, while
 * refresh() hands new inputs to the windows that exist. Sleep reaches existing windows through
 * setAsleep() and new ones through reconcile().
 */
#include "widgets/desktop/WallpaperController.h"

#include "platform/desktopwindows/DesktopWindowPlatform.h"
#include "platform/desktopsignals/ScreenSleepSource.h"
#include "platform/desktopsignals/SystemSleepSource.h"

#include <QPointer>
#include <QSet>
#include <QThreadPool>

namespace plinket {

WallpaperController::WallpaperController(DesktopRootBuilder builder, ScreenList &screens, DesktopWindowPlatform &platform,
                                         SystemSleepSource &systemSleep, ScreenSleepSource *screenSleep, QObject *parent)
    : QObject(parent)
    , m_builder(std::move(builder))
    , m_screens(screens)
    , m_platform(platform)
    , m_systemSleep(systemSleep)
    , m_screenSleep(screenSleep)
{
    // Stays connected while disabled, unlike the observers below; setAsleep() then finds no
    // windows to loop over.
    if (m_screenSleep)
        connect(m_screenSleep, &ScreenSleepSource::asleepChanged, this, &WallpaperController::setAsleep);
}

WallpaperController::~WallpaperController()
{
    m_observers.removeAll();
}

void WallpaperController::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        // The desktop paints a little every minute or two, and the painter hands its large copies
        // to the shared pool: its threads then wait for them instead of being made again each time.
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
        installObservers();
        reconcile();
    } else {
        m_observers.removeAll();
        teardownWindows();
    }
}

void WallpaperController::installObservers()
{
    m_observers.add(connect(&m_screens, &ScreenList::screenAdded, this, &WallpaperController::queueReconcile));
    m_observers.add(connect(&m_screens, &ScreenList::screenRemoved, this, &WallpaperController::queueReconcile));
    m_observers.add(connect(&m_screens, &ScreenList::screenChanged, this, &WallpaperController::queueReconcile));
    m_observers.add(connect(&m_systemSleep, &SystemSleepSource::woke, this, &WallpaperController::queueReconcile));
}

// Queued, so windows open and close after the emitting signal has returned. Two signals in a row
// give two runs; the second finds the windows in place and only reasserts them.
void WallpaperController::queueReconcile()
{
    QPointer<WallpaperController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->reconcile();
        },
        Qt::QueuedConnection);
}

void WallpaperController::reconcile()
{
    if (!m_enabled)
        return;
    // Two passes: with windows for A and B and screens B and C, the first reasserts B and opens C,
    // the second closes A because it was not seen.
    QSet<QString> seen;
    const bool asleep = m_screenSleep && m_screenSleep->isAsleep();
    for (const ScreenInfo &screen : m_screens.screens()) {
        if (screen.id.isEmpty())
            continue;
        seen.insert(screen.id);
        auto found = m_windows.find(screen.id);
        if (found != m_windows.end()) {
            found->second->reassert(screen);
            continue;
        }
        auto window = std::make_unique<DesktopBoardWindow>(screen, m_builder(screen), m_platform);
        // A new window starts awake, and asleepChanged tells only of changes, so the present state
        // is handed over here.
        window->setAsleep(asleep);
        m_windows.emplace(screen.id, std::move(window));
    }
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (seen.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->hide();
        it->second->close();
        it = m_windows.erase(it);
    }
}

void WallpaperController::teardownWindows()
{
    for (auto &[id, window] : m_windows) {
        window->hide();
        window->close();
    }
    m_windows.clear();
}

void WallpaperController::refresh()
{
    for (const ScreenInfo &screen : m_screens.screens()) {
        if (screen.id.isEmpty())
            continue;
        auto found = m_windows.find(screen.id);
        if (found != m_windows.end())
            found->second->setRoot(m_builder(screen));
    }
}

void WallpaperController::setAsleep(bool asleep)
{
    for (auto &[id, window] : m_windows)
        window->setAsleep(asleep);
}

// The controller owns the window: the pointer is good until reconcile() drops its screen or the
// controller is disabled.
DesktopBoardWindow *WallpaperController::window(const QString &id) const
{
    auto found = m_windows.find(id);
    return found == m_windows.end() ? nullptr : found->second.get();
}

QStringList WallpaperController::windowIds() const
{
    QStringList out;
    // The map sorts by id, so this need not be the desktop's screen order.
    for (const auto &[id, window] : m_windows)
        out << id;
    return out;
}

} // namespace plinket
