/*
 * Checks that the model's on/off setting opens one desktop window per screen and closes them
 * again. Calls go in through the DesktopWindows interface, pass the adapter and reach a real
 * controller over two fake screens, where the results are read.
 */
#include "app/model/WallpaperWindows.h"

#include "fakes/platform/FakeDesktopSignals.h"
#include "fakes/widgets/FakeDesktopPlatform.h"

#include <QPointer>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// A root that shows the inputs it was last handed.
class Root : public QWidget {
public:
    QString inputs;
};

// The real controller over fake screens, reached only through the model's interface.
struct Desk {
    // The fakes come before the controller that refers to them, so they are destroyed after it.
    FakeScreenList screens;
    FakeDesktopPlatform platform;
    FakeSystemSleepSource systemSleep;
    int builds = 0;
    WallpaperController controller{[this](const ScreenInfo &screen) {
                                       ++builds;
                                       const QString inputs = screen.id;
                                       return DesktopRootRecipe{QStringLiteral("board"), [] { return new Root; },
                                                              [inputs](QWidget *root) { static_cast<Root *>(root)->inputs = inputs; }};
                                   },
                                   screens, platform, systemSleep, nullptr};
    WallpaperWindows adapter{controller};
    DesktopWindows &windows = adapter;

    // Filled after the controller is built, so the screens must be read when it is enabled.
    Desk() { screens.list = {{QStringLiteral("left"), QRect(0, 0, 640, 400)}, {QStringLiteral("right"), QRect(640, 0, 800, 500)}}; }
};

} // namespace

class TestWallpaperWindows : public QObject {
    Q_OBJECT
private slots:
    void theSettingOpensAndClosesOneWindowPerScreen()
    {
        Desk desk;
        desk.windows.setEnabled(true);
        QVERIFY(desk.controller.isEnabled());
        QCOMPARE(desk.controller.windowIds(), (QStringList{QStringLiteral("left"), QStringLiteral("right")}));
        // Becomes null when the window is destroyed, which proves deletion rather than mere
        // hiding.
        QPointer<DesktopBoardWindow> left = desk.controller.window(QStringLiteral("left"));
        desk.windows.setEnabled(true); // unchanged: nothing rebuilt
        // One build per screen, from the first call alone.
        QCOMPARE(desk.builds, 2);
        desk.windows.setEnabled(false);
        QVERIFY(!desk.controller.isEnabled());
        QVERIFY(desk.controller.windowIds().isEmpty());
        QVERIFY(!left);
    }
};

QTEST_MAIN(TestWallpaperWindows)
#include "tst_wallpaperwindows.moc"
