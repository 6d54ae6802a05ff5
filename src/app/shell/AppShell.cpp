#include "app/shell/AppShell.h"

#include "widgets/background/WindowBackdrop.h"
#include "widgets/cityview/CityViewStore.h"
#include "platform/desktopwindows/DesktopWindowPlatform.h"
#include "widgets/desktop/WallpaperController.h"
#include "widgets/support/AmbientMotionMonitor.h"
#include "widgets/support/BoardImageStore.h"
#include "app/model/AppModel.h"
#include "app/model/WallpaperWindows.h"
#include "platform/contacts/accountsservice/AccountsServiceCards.h"
#include "app/shell/AppController.h"
#include "app/model/BoardFeed.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/ClockChanges.h"
#include "app/shell/DesktopBoardRoot.h"
#include "platform/shortcut/GlobalShortcut.h"
#include "app/shell/ImageWiring.h"
#include "app/shell/MenuBarMenu.h"
#include "app/shell/MenuBarTray.h"
#include "app/services/SettingsReader.h"
#include "app/services/update/AppUpdater.h"
#include "app/services/update/LinuxUpdateDriver.h"
#include "platform/desktopsignals/ReduceMotionSource.h"
#include "platform/desktopsignals/ScreenSleepSource.h"
#include "platform/desktopsignals/SystemClockEvents.h"
#include "platform/desktopsignals/SystemSleepSource.h"

namespace plinket {

namespace {
QCoro::Task<std::optional<QString>> windowKeyOf(QPointer<AppModel> model)
{
    if (!model)
        co_return std::nullopt;
    co_return co_await model->windowKey();
}
} // namespace

AppShell::System::System() = default;
AppShell::System::~System() = default;
AppShell::System::System(System &&) noexcept = default;
AppShell::System &AppShell::System::operator=(System &&) noexcept = default;

AppShell::AppShell(AppModel &model, const QSettings &settings, System system)
    : m_model(model)
    , m_system(std::move(system))
    , m_reader(std::make_unique<QSettingsReader>(settings))
    , m_images(std::make_unique<BoardImageStore>())
    , m_cityViews(std::make_unique<CityViewStore>())
{
    // The own card is read from the system bus after launch; the faces follow when it is there.
    if (auto *cards = dynamic_cast<AccountsServiceCards *>(m_model.environment().contacts.get()))
        QObject::connect(cards, &AccountsServiceCards::ready, &m_model, &AppModel::refreshFaces);

    // Pictures: the model's media and artwork, and both people's faces, in one store.
    ImageWiring::connect(m_model, *m_images);
    m_cityViews->setKeyProvider([m = QPointer<AppModel>(&m_model)] { return windowKeyOf(m); });

    // Every board draws with these stores, the system's power monitor and its reduce-motion
    // setting of the moment.
    m_context.images = m_images.get();
    m_context.cityViews = m_cityViews.get();
    m_context.ambientMonitor = m_system.ambientMonitor.get();
    m_context.environment = [motion = m_system.reduceMotion.get()] {
        BoardEnvironment out;
        out.reduceMotion = motion->reduceMotion();
        return out;
    };
    // Every board stands in front of the painted window, still while the screens sleep.
    m_context.makeBackdrop = [sleep = m_system.screenSleep.get()]() -> std::unique_ptr<BoardBackdrop> {
        WindowBackdrop::Dependencies dependencies;
        dependencies.sleep = sleep;
        return std::make_unique<WindowBackdrop>(BoardEnvironment{}, dependencies);
    };

    // Every board, the window's and each desktop window's, follows the model through one feed.
    m_feed = std::make_unique<BoardFeed>(&m_model, m_context);
    m_wallpaper = std::make_unique<WallpaperController>(DesktopBoardRoot::builder(m_feed.get()),
                                                        *m_system.screens, *m_system.desktopPlatform,
                                                        *m_system.systemSleep, m_system.screenSleep.get());
    m_model.setWallpaper(std::make_shared<WallpaperWindows>(*m_wallpaper));

    // The one updater: the delegate starts it, the tray asks it for a check.
    m_updater = std::make_unique<AppUpdater>(m_system.updateDriver ? std::move(m_system.updateDriver)
                                                                   : std::make_unique<LinuxUpdateDriver>(),
                                             m_model.environment().sleeper);
    AppController::Parts parts;
    parts.model = &m_model;
    parts.shortcut = m_system.shortcut.get();
    parts.startUpdater = [u = m_updater.get()](std::function<bool()> isQuiet) { u->start(std::move(isQuiet)); };
    m_controller = std::make_unique<AppController>(std::move(parts));
    const BoardCommands::Quit quit = [c = m_controller.get()] { c->quit(); };
    m_window = std::make_unique<BoardWindow>(m_model, *m_feed, quit);
    m_window->setUpdater(m_updater.get());
    m_window->setPreparesComposer(true);
    m_controller->setWindow(m_window.get());

    MenuBarMenu::Hooks hooks;
    hooks.showBoardWindow = [c = m_controller.get()] { c->showWindow(); };
    hooks.quit = quit;
    hooks.updaterHasController = [u = m_updater.get()] { return u->hasController(); };
    hooks.checkForUpdates = [u = m_updater.get()] { u->checkForUpdates(); };
    m_menu = std::make_unique<MenuBarMenu>(m_model, *m_reader, std::move(hooks));
    m_tray = std::make_unique<MenuBarTray>(m_model, *m_menu, [c = m_controller.get()] { c->showWindow(); },
                                           m_system.trayBus);

    QObject::connect(m_system.reduceMotion.get(), &ReduceMotionSource::reduceMotionChanged, m_feed.get(),
                     &BoardFeed::environmentChanged);
    ClockChanges::follow(*m_system.clockEvents, m_window.get());
}

AppShell::~AppShell()
{
    // The desktop windows go before the model that their roots read.
    m_model.setWallpaper(nullptr);
}

} // namespace plinket
