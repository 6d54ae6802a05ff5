#pragma once

// Everything the running program is made of around its model: the board's image store and city
// views, the desktop windows, the delegate with the global shortcut, the board window, the tray
// menu and its heart. Built in that order, torn down in reverse. The desktop's own signals come
// in as a System, so a test can hand in fakes. Main thread.

#include "app/model/BoardSurfaceContext.h"

#include <QDBusConnection>

#include <memory>

class QSettings;

namespace plinket {

class AmbientMotionMonitor;
class AppController;
class AppUpdater;
class AppModel;
class BoardFeed;
class BoardImageStore;
class BoardWindow;
class CityViewStore;
class DesktopWindowPlatform;
class GlobalShortcut;
class MenuBarMenu;
class MenuBarTray;
class QSettingsReader;
class ReduceMotionSource;
class ScreenList;
class ScreenSleepSource;
class SystemClockEvents;
class SystemSleepSource;
class UpdateDriver;
class WallpaperController;

class AppShell {
public:
    // The desktop's signals and services the shell runs on; all owned by the shell.
    struct System {
        System();
        ~System();
        System(System &&) noexcept;
        System &operator=(System &&) noexcept;

        std::unique_ptr<ReduceMotionSource> reduceMotion;
        // Every board's watch on the power state; it should start watching only when first read.
        std::unique_ptr<AmbientMotionMonitor> ambientMonitor;
        std::unique_ptr<SystemClockEvents> clockEvents;
        std::unique_ptr<SystemSleepSource> systemSleep;
        // May be null (screens never asleep).
        std::unique_ptr<ScreenSleepSource> screenSleep;
        std::unique_ptr<DesktopWindowPlatform> desktopPlatform;
        std::unique_ptr<ScreenList> screens;
        std::unique_ptr<GlobalShortcut> shortcut;
        // Null: this system's driver, where updates come with the packages.
        std::unique_ptr<UpdateDriver> updateDriver;
        // Where the tray looks for a StatusNotifier host.
        QDBusConnection trayBus = QDBusConnection::sessionBus();

        // This desktop's: the session and system buses, Qt's screens, the chosen shortcut backend
        // (made in the composition root, Backends.cpp).
        static System standard();
    };

    // The model and the settings must outlive the shell. Hands the model its desktop windows.
    AppShell(AppModel &model, const QSettings &settings, System system);
    ~AppShell();
    AppShell(const AppShell &) = delete;
    AppShell &operator=(const AppShell &) = delete;

    AppController &controller() const { return *m_controller; }
    AppUpdater &updater() const { return *m_updater; }
    BoardWindow &window() const { return *m_window; }
    WallpaperController &wallpaper() const { return *m_wallpaper; }
    MenuBarMenu &menu() const { return *m_menu; }
    MenuBarTray &tray() const { return *m_tray; }
    BoardImageStore &images() const { return *m_images; }
    // What every board of the program draws with.
    const BoardSurfaceContext &context() const { return m_context; }
    // What every board of the program draws from.
    BoardFeed &feed() const { return *m_feed; }

private:

    AppModel &m_model;
    System m_system;
    std::unique_ptr<QSettingsReader> m_reader;
    std::unique_ptr<BoardImageStore> m_images;
    std::unique_ptr<CityViewStore> m_cityViews;
    BoardSurfaceContext m_context;
    std::unique_ptr<BoardFeed> m_feed;
    std::unique_ptr<WallpaperController> m_wallpaper;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<AppController> m_controller;
    std::unique_ptr<BoardWindow> m_window;
    std::unique_ptr<MenuBarMenu> m_menu;
    std::unique_ptr<MenuBarTray> m_tray;
};

} // namespace plinket
