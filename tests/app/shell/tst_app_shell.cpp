// The program put together around a model, on fake desktop signals: launching opens the desktop
// board on every screen and the board window shows the board once paired; the desktop's power
// state and a change of its reduce-motion setting reach the views of both boards; the window's Quit shuts the
// model down (the desktop windows close).

#include "app/shell/AppShell.h"

#include "widgets/background/WindowBackdrop.h"
#include "widgets/board/BoardView.h"
#include "widgets/desktop/WallpaperController.h"
#include "widgets/items/TimedItem.h"
#include "app/shell/AppController.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/DesktopBoardRoot.h"
#include "app/shell/MenuBarMenu.h"

#include "fakes/app/FakeShellSystem.h"
#include "fakes/app/FakeUpdateDriver.h"
#include "fakes/platform/FakeClockEvents.h"
#include "fakes/platform/FakeDesktopSignals.h"
#include "fakes/platform/FakeGlobalShortcut.h"
#include "fakes/app/ModelHarness.h"
#include "support/BoardSamples.h"

#include <QAction>
#include <QGraphicsScene>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Whether every time-showing view on the board draws with reduced motion as given; false when
// the board shows none.
bool timedViewsReduceMotion(const BoardView *board, bool reduce)
{
    int seen = 0;
    for (QGraphicsItem *item : board->scene()->items()) {
        if (auto *timed = qobject_cast<TimedItem *>(item->toGraphicsObject())) {
            ++seen;
            if (timed->environment().reduceMotion != reduce)
                return false;
        }
    }
    return seen > 0;
}

} // namespace

class TestAppShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void thePartsComeTogether()
    {
        ModelHarness h;
        AppModel &m = h.build(false);
        ShellFakes fakes;
        AppShell shell(m, *h.settings, fakeShellSystem(fakes));
        QVERIFY(m.wallpaper());
        QCOMPARE(shell.window().objectName(), QStringLiteral("board"));

        shell.controller().finishLaunching({});
        QCOMPARE(fakes.shortcut->added.size(), 1);
        QCOMPARE(shell.wallpaper().windowIds(), QStringList{QStringLiteral("A")});
        QCOMPARE(shell.wallpaper().window(QStringLiteral("A"))->rootKind(), DesktopBoardRoot::kind);

        // Paired, with a countdown on the board: both boards show it.
        h.restoreWith(testToken(QStringLiteral("c1"), PartnerID::a));
        m.apply({Op::upsert(sampleItem(CountdownPayload{Date(1900000000), QStringLiteral("trip")}))}, PartnerID::a);
        h.settle();
        BoardView *editor = shell.window().boardView();
        QVERIFY(editor);
        auto *root = qobject_cast<DesktopBoardRoot *>(shell.wallpaper().window(QStringLiteral("A"))->root());
        QVERIFY(root && root->boardView());
        QVERIFY(timedViewsReduceMotion(editor, false));
        QVERIFY(timedViewsReduceMotion(root->boardView(), false));

        // Both boards stand in front of the painted window; the shown one holds still while the
        // screens sleep.
        QVERIFY(qobject_cast<WindowBackdrop *>(&root->boardView()->backdrop()));
        auto *window = qobject_cast<WindowBackdrop *>(&editor->backdrop());
        QVERIFY(window);
        shell.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell.window()));
        QTRY_VERIFY(window->motionAllowed());
        fakes.screenSleep->set(true);
        QVERIFY(!window->motionAllowed());
        fakes.screenSleep->set(false);
        QVERIFY(window->motionAllowed());
        // The shell's one power monitor reaches every board.
        QCOMPARE(shell.context().environmentFor(false).ambientMonitor, static_cast<AmbientMotionMonitor *>(fakes.ambientMonitor));
        fakes.ambientMonitor->setLowPower(true);
        QVERIFY(!window->motionAllowed());
        fakes.ambientMonitor->setLowPower(false);
        QVERIFY(window->motionAllowed());
        shell.window().hide();

        // The desktop asks for less motion: both boards' views hear it with the turn.
        fakes.reduceMotion->set(true);
        QVERIFY(shell.context().environmentFor(true).reduceMotion);
        QTRY_VERIFY(timedViewsReduceMotion(editor, true));
        QVERIFY(timedViewsReduceMotion(root->boardView(), true));

        // The main menu's Quit shuts the model down: the desktop windows close.
        shell.window().commands()->quitAction()->trigger();
        QVERIFY(shell.wallpaper().windowIds().isEmpty());
        QVERIFY(!shell.wallpaper().isEnabled());
    }

    void theUpdaterStartsWithTheLaunch()
    {
        ModelHarness h;
        AppModel &m = h.build(false);
        ShellFakes fakes;
        AppShell::System system = fakeShellSystem(fakes);
        auto *driver = new FakeUpdateDriver;
        system.updateDriver.reset(driver);
        AppShell shell(m, *h.settings, std::move(system));
        QAction *check = shell.menu().action(MenuBarMenu::Item::checkForUpdates);
        QVERIFY(!check->isVisible());
        QCOMPARE(driver->starts, 0);

        shell.controller().finishLaunching({});
        QCOMPARE(driver->starts, 1);
        QCOMPARE(driver->backgroundChecks, 1);
        shell.menu().refresh();
        QVERIFY(check->isVisible());
        check->trigger();
        QCOMPARE(driver->personChecks, 1);
        // The updater asks the delegate's quietness test before it installs.
        driver->ready(QStringLiteral("2.0"));
        QCOMPARE(driver->installed.size(), shell.controller().isQuiet() ? 1 : 0);
    }
};

QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
