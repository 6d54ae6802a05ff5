#pragma once

// The desktop's signals and services for an AppShell under test: fake reduce motion, power, clock, sleep,
// one screen "A" of 800 × 500, a fake window platform and shortcut, and no bus for the tray.

#include "app/shell/AppShell.h"

#include "fakes/platform/FakeClockEvents.h"
#include "fakes/platform/FakeDesktopSignals.h"
#include "fakes/platform/FakeGlobalShortcut.h"
#include "fakes/widgets/FakeAmbientMotionMonitor.h"
#include "fakes/widgets/FakeDesktopPlatform.h"

namespace plinket::test {

// The fakes a system was made with, owned by the shell it is handed to.
struct ShellFakes {
    FakeReduceMotionSource *reduceMotion = nullptr;
    FakeAmbientMotionMonitor *ambientMonitor = nullptr;
    FakeScreenList *screens = nullptr;
    FakeGlobalShortcut *shortcut = nullptr;
    FakeScreenSleepSource *screenSleep = nullptr;
};

inline AppShell::System fakeShellSystem(ShellFakes &fakes)
{
    AppShell::System system;
    auto reduceMotion = std::make_unique<FakeReduceMotionSource>();
    fakes.reduceMotion = reduceMotion.get();
    system.reduceMotion = std::move(reduceMotion);
    auto ambientMonitor = std::make_unique<FakeAmbientMotionMonitor>();
    fakes.ambientMonitor = ambientMonitor.get();
    system.ambientMonitor = std::move(ambientMonitor);
    system.clockEvents = std::make_unique<FakeClockEvents>();
    system.systemSleep = std::make_unique<FakeSystemSleepSource>();
    auto screenSleep = std::make_unique<FakeScreenSleepSource>();
    fakes.screenSleep = screenSleep.get();
    system.screenSleep = std::move(screenSleep);
    system.desktopPlatform = std::make_unique<FakeDesktopPlatform>();
    auto screens = std::make_unique<FakeScreenList>();
    screens->list << ScreenInfo{QStringLiteral("A"), QRect(0, 0, 800, 500)};
    fakes.screens = screens.get();
    system.screens = std::move(screens);
    auto shortcut = std::make_unique<FakeGlobalShortcut>();
    fakes.shortcut = shortcut.get();
    system.shortcut = std::move(shortcut);
    // No bus: the tray finds no host and the program goes on without a heart.
    system.trayBus = QDBusConnection(QStringLiteral("plinket-test-no-bus"));
    return system;
}

} // namespace plinket::test
