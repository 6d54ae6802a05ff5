#include "shell/RunApplication.h"

#include "cityview/CityRenderer.h"
#include "cityview/CityViewStore.h"
#include "desktop/DesktopWindowPlatform.h"
#include "desktop/WallpaperController.h"
#include "items/BoardImageStore.h"
#include "model/AppModel.h"
#include "model/WallpaperWindows.h"
#include "services/AppPaths.h"
#include "services/contacts/AccountsServiceCards.h"
#include "services/launch/QuitOnSignals.h"
#include "shell/AppController.h"
#include "shell/BoardWindow.h"
#include "shell/ClockChanges.h"
#include "shell/DesktopBoardRoot.h"
#include "shell/GlobalShortcut.h"
#include "shell/ImageWiring.h"
#include "shell/MenuBarMenu.h"
#include "shell/MenuBarTray.h"
#include "shell/SettingsReader.h"
#include "shell/ShellLog.h"
#include "shell/SingleInstance.h"
#include "system/ReduceMotionSource.h"
#include "system/ScreenSleepSource.h"
#include "system/SystemClockEvents.h"
#include "system/SystemSleepSource.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStandardPaths>

namespace plinket {

namespace {

// What must be set before QApplication exists.
void prepareProcess()
{
    QCoreApplication::setOrganizationName(QStringLiteral("vellumworks"));
    QCoreApplication::setApplicationName(QStringLiteral("plinket"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLINKET_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("plinket"));
    // The city views' scheme and the shared GL contexts the web views need.
    CityRenderer::prepareWebEngine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The desktop windows sit at the X11 desktop level: on a Wayland session the app runs
    // through XWayland unless the person chose a platform.
    if (ShortcutChoice::isWaylandSession() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

QCoro::Task<std::optional<QString>> windowKeyOf(QPointer<AppModel> model)
{
    if (!model)
        co_return std::nullopt;
    co_return co_await model->windowKey();
}

// Everything the running program is made of, in the order it is built; torn down in reverse.
class AppShell {
public:
    AppShell()
        : reader(settings)
        , environment(AppModelEnvironment::standard(&settings, &network))
        , model(environment)
        , reduceMotion(ReduceMotionSource::create(QDBusConnection::sessionBus()))
        , clockEvents(SystemClockEvents::create())
        , systemSleep(SystemSleepSource::create(QDBusConnection::systemBus()))
        , screenSleep(ScreenSleepSource::create(QDBusConnection::sessionBus()))
        , desktopPlatform(DesktopWindowPlatform::create())
    {
        // The own card is read from the system bus after launch; the faces follow when it is there.
        if (auto *cards = dynamic_cast<AccountsServiceCards *>(environment.contacts.get()))
            QObject::connect(cards, &AccountsServiceCards::ready, &model, &AppModel::refreshFaces);

        // Pictures: the model's media and artwork, and both people's faces, in one store.
        ImageWiring::connect(model, images);
        cityViews.setKeyProvider([m = QPointer<AppModel>(&model)] { return windowKeyOf(m); });

        // Every board draws with these stores and the system's reduce-motion setting of the moment.
        context.images = &images;
        context.cityViews = &cityViews;
        context.environment = [motion = reduceMotion.get()] {
            BoardEnvironment out;
            out.reduceMotion = motion->reduceMotion();
            return out;
        };

        wallpaper = std::make_unique<WallpaperController>(DesktopBoardRoot::builder(QPointer<AppModel>(&model), context),
                                                          screens, *desktopPlatform, *systemSleep, screenSleep.get());
        model.setWallpaper(std::make_shared<WallpaperWindows>(*wallpaper));
        QObject::connect(reduceMotion.get(), &ReduceMotionSource::reduceMotionChanged, wallpaper.get(),
                         [this] { wallpaper->refresh(); });
        ClockChanges::follow(*clockEvents, &model);

        shortcut = GlobalShortcut::create(QDBusConnection::sessionBus());
        AppController::Parts parts;
        parts.model = &model;
        parts.shortcut = shortcut.get();
        controller = std::make_unique<AppController>(std::move(parts));
        const BoardCommands::Quit quit = [c = controller.get()] { c->quit(); };
        window = std::make_unique<BoardWindow>(model, context, quit);
        controller->setWindow(window.get());

        MenuBarMenu::Hooks hooks;
        hooks.showBoardWindow = [c = controller.get()] { c->showWindow(); };
        hooks.quit = quit;
        menu = std::make_unique<MenuBarMenu>(model, reader, std::move(hooks));
        tray = std::make_unique<MenuBarTray>(model, *menu, [c = controller.get()] { c->showWindow(); });
    }

    ~AppShell()
    {
        // The desktop windows go before the model that their roots read.
        model.setWallpaper(nullptr);
    }

    QSettings settings;
    QSettingsReader reader;
    QNetworkAccessManager network;
    AppModelEnvironment environment;
    AppModel model;
    BoardImageStore images;
    CityViewStore cityViews;
    std::unique_ptr<ReduceMotionSource> reduceMotion;
    std::unique_ptr<SystemClockEvents> clockEvents;
    std::unique_ptr<SystemSleepSource> systemSleep;
    std::unique_ptr<ScreenSleepSource> screenSleep;
    std::unique_ptr<DesktopWindowPlatform> desktopPlatform;
    QtScreenList screens;
    BoardSurfaceContext context;
    std::unique_ptr<WallpaperController> wallpaper;
    std::unique_ptr<GlobalShortcut> shortcut;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<BoardWindow> window;
    std::unique_ptr<MenuBarMenu> menu;
    std::unique_ptr<MenuBarTray> tray;
};

} // namespace

int runApplication(int argc, char **argv, const std::function<void(AppController &)> &started)
{
    prepareProcess();
    QApplication app(argc, argv);

    // One running program per person and data folder, decided before any window.
    const QStringList links = QCoreApplication::arguments().mid(1);
    SingleInstance instance(AppPaths::standardRoot(), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    if (!instance.becomePrimary()) {
        if (instance.forward(links)) {
            qCInfo(lcShell, "handed %lld link(s) to the running plinket", static_cast<long long>(links.size()));
            return 0;
        }
        qCCritical(lcShell) << "plinket is already running for this person but did not answer; not starting twice";
        return 1;
    }

    int code = 0;
    {
        AppShell shell;
        QObject::connect(&instance, &SingleInstance::linksReceived, shell.controller.get(), &AppController::openForwarded);
        // Logout and kill end the event loop like a quit, so the model's shut-down runs.
        QuitOnSignals quitOnSignals;

        shell.window->show();
        qCInfo(lcShell) << "the board window is up";
        shell.controller->finishLaunching(links);
        qCInfo(lcShell) << "ready for links";
        if (started)
            started(*shell.controller);
        code = QApplication::exec();
    }
    qCInfo(lcShell) << "plinket has shut down";
    return code;
}

} // namespace plinket
