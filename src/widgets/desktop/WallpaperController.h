#pragma once

// Keeps one desktop window per named screen while enabled: follows screens added, removed and
// changed and the machine waking (each handled by a queued reconcile that does nothing once
// disabled or gone), and swaps the windows' roots on refresh(). Knows nothing of boards: the
// builder says what each screen's root is. Main thread.

#include "widgets/desktop/DesktopBoardWindow.h"
#include "widgets/desktop/ScreenList.h"
#include "core/sync/ObserverTokens.h"

#include <QObject>

#include <map>
#include <memory>

namespace plinket {

class DesktopWindowPlatform;
class ScreenSleepSource;
class SystemSleepSource;

class WallpaperController : public QObject {
    Q_OBJECT
public:
    // Makes no window and follows nothing until setEnabled(true). The sources are not owned and
    // must outlive the controller; `screenSleep` may be null (screens never asleep).
    WallpaperController(DesktopRootBuilder builder, ScreenList &screens, DesktopWindowPlatform &platform,
                        SystemSleepSource &systemSleep, ScreenSleepSource *screenSleep, QObject *parent = nullptr);
    ~WallpaperController() override;

    bool isEnabled() const { return m_enabled; }
    // Nothing when unchanged. On: follow, then reconcile. Off: stop following, then close every window.
    void setEnabled(bool enabled);
    // Hands every existing window its screen's root again; opens, closes and moves nothing, and
    // does not look at isEnabled().
    void refresh();
    // Brings the windows in line with the screens; nothing while disabled.
    void reconcile();

    // The window of a screen id, or null.
    DesktopBoardWindow *window(const QString &id) const;
    QStringList windowIds() const;

private:
    void installObservers();
    void queueReconcile();
    void teardownWindows();
    void setAsleep(bool asleep);

    DesktopRootBuilder m_builder;
    ScreenList &m_screens;
    DesktopWindowPlatform &m_platform;
    SystemSleepSource &m_systemSleep;
    ScreenSleepSource *m_screenSleep;
    std::map<QString, std::unique_ptr<DesktopBoardWindow>> m_windows;
    ObserverTokens m_observers;
    bool m_enabled = false;
};

} // namespace plinket
