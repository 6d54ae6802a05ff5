#include "app/shell/RunApplication.h"

#include "core/system/FreedMemory.h"

#include "widgets/cityview/CityRenderer.h"
#include "app/model/AppModel.h"
#include "app/services/AppPaths.h"
#include "app/services/launch/QuitOnSignals.h"
#include "app/shell/AppController.h"
#include "app/shell/AppShell.h"
#include "app/shell/Backends.h"
#include "app/shell/BoardWindow.h"
#include "platform/shortcut/GlobalShortcut.h"
#include "widgets/background/GpuComposer.h"
#include "app/shell/ShellLog.h"
#include "app/shell/SingleInstance.h"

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

} // namespace

int runApplication(int argc, char **argv, const std::function<void(AppController &)> &started)
{
    prepareProcess();
    returnFreedBlocksToTheSystem();
    QApplication app(argc, argv);
    // The same light look on every desktop; the board window sets its light colours itself.
    QApplication::setStyle(QStringLiteral("Fusion"));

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

    // Where the window's composites run (the GPU when it makes them as the CPU does), chosen once.
    GpuComposer::start();
    int code = 0;
    {
        QSettings settings;
        QNetworkAccessManager network;
        // Every backend is chosen and made here, in the composition root.
        AppModel model(Backends::modelEnvironment(&settings, &network));
        AppShell shell(model, settings, AppShell::System::standard());
        QObject::connect(&instance, &SingleInstance::linksReceived, &shell.controller(), &AppController::openForwarded);
        // Logout and kill end the program as its Quit command does.
        QuitOnSignals quitOnSignals([&shell] { shell.controller().quit(); });

        shell.window().show();
        qCInfo(lcShell) << "the board window is up";
        shell.controller().finishLaunching(links);
        qCInfo(lcShell) << "ready for links";
        if (started)
            started(shell.controller());
        code = QApplication::exec();
    }
    GpuComposer::stop();
    qCInfo(lcShell) << "plinket has shut down";
    return code;
}

} // namespace plinket
