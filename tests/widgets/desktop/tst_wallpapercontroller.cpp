/*
 * Runs WallpaperController against fake screens, a fake desktop platform and fake sleep sources,
 * and checks which windows exist, how often the recipe builder runs and which platform calls are
 * recorded. Tests turn the controller on, change a screen, sleep state or builder input, then look
 * at the windows and counters. Screen changes are handled through the event loop, so those tests
 * wait with QTRY macros or pump events before judging. Enabling, disabling and refresh() are
 * checked straight after the call.
 */
#include "widgets/desktop/WallpaperController.h"

#include "fakes/platform/FakeDesktopSignals.h"
#include "fakes/widgets/FakeDesktopPlatform.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace plinket;
using namespace plinket::test;

namespace {

// A root that remembers the inputs it was last handed and counts its paints.
class Root : public QWidget {
public:
    QString inputs;
    // Counts paint events actually delivered, so a test can reset it to zero and measure one
    // stretch of time.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// The controller with fake screens, platform and sleep sources; the builder hands each root the
// screen's id and a generation the test turns.
struct Desk {
    // The fakes come before the controller because members are built in declaration order and
    // destroyed in reverse: the controller is handed references to them and must go first.
    FakeScreenList screens;
    FakeDesktopPlatform platform;
    FakeSystemSleepSource systemSleep;
    FakeScreenSleepSource screenSleep;
    // Read only when the builder runs, so a new value reaches a root at the next build, not at
    // once.
    int generation = 0;
    int builds = 0;
    // Changing this between builds makes refresh() replace the roots instead of handing new inputs
    // to the old ones.
    QString kind = QStringLiteral("board");
    // The builder captures this, so a Desk must stay where it was constructed. The inputs are
    // worked out at build time and copied into the second lambda: screen "left" at generation 1
    // gives "left/1". The cast there holds because this recipe's factory makes nothing but Root.
    WallpaperController controller{[this](const ScreenInfo &screen) {
                                       ++builds;
                                       const QString inputs = screen.id + QLatin1Char('/') + QString::number(generation);
                                       return DesktopRootRecipe{kind, [] { return new Root; },
                                                              [inputs](QWidget *root) { static_cast<Root *>(root)->inputs = inputs; }};
                                   },
                                   screens, platform, systemSleep, &screenSleep};

    Desk()
    {
        // Runs after the controller is constructed, so the controller starts with these screens
        // not yet listed. That is harmless because it makes no windows until it is enabled.
        screens.list = {{QStringLiteral("left"), QRect(0, 0, 640, 400)}, {QStringLiteral("right"), QRect(640, 0, 800, 500)}};
    }
    // Null when the screen has no window. The cast relies on the windows having been built by this
    // struct's recipe.
    Root *root(const QString &id) const
    {
        auto *window = controller.window(id);
        return window ? static_cast<Root *>(window->root()) : nullptr;
    }
};

// Order matters: the tests compare it with windowIds() as a list, not as a set.
const QStringList both{QStringLiteral("left"), QStringLiteral("right")};

} // namespace

class TestWallpaperController : public QObject {
    Q_OBJECT
private slots:
    void nothingUntilEnabled()
    {
        Desk desk;
        desk.screens.add(QStringLiteral("third"), QRect(0, 500, 300, 200));
        desk.systemSleep.sleepAndWake();
        desk.controller.refresh();
        // Lets any queued reconcile run first; otherwise the checks below could pass merely
        // because the work was still waiting.
        QCoreApplication::processEvents();
        QVERIFY(desk.controller.windowIds().isEmpty());
        QCOMPARE(desk.builds, 0);
        QVERIFY(desk.platform.calls.isEmpty());
    }

    void oneWindowPerScreenCoveringIt()
    {
        Desk desk;
        desk.controller.setEnabled(true);
        QCOMPARE(desk.controller.windowIds(), both);
        for (const ScreenInfo &screen : desk.screens.list) {
            auto *window = desk.controller.window(screen.id);
            QVERIFY(window->isVisible());
            QCOMPARE(window->geometry(), screen.geometry);
            QVERIFY(window->windowFlags() & Qt::WindowTransparentForInput);
            QVERIFY(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
            QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
            QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::black));
            QCOMPARE(desk.root(screen.id)->inputs, screen.id + QStringLiteral("/0"));
        }
        // Prepared while still hidden, then placed.
        QCOMPARE(desk.platform.calls,
                 (QStringList{QStringLiteral("prepare visible=0"), QStringLiteral("reassert 0,0 640x400"),
                              QStringLiteral("prepare visible=0"), QStringLiteral("reassert 640,0 800x500")}));
    }

    // The desktop's paints come a minute or two apart: the shared pool's threads that help them
    // stay instead of being made anew each time.
    void enablingKeepsThePoolsThreads()
    {
        // The global pool is shared by the whole process, and an earlier test that enabled a
        // controller has already changed it. Setting a known value first shows that constructing a
        // controller leaves it alone and enabling alters it.
        QThreadPool::globalInstance()->setExpiryTimeout(30'000);
        Desk desk;
        QCOMPARE(QThreadPool::globalInstance()->expiryTimeout(), 30'000);
        desk.controller.setEnabled(true);
        // A negative expiry timeout tells QThreadPool never to retire idle threads.
        QCOMPARE(QThreadPool::globalInstance()->expiryTimeout(), -1);
    }

    void enablingTwiceReconcilesOnce()
    {
        Desk desk;
        desk.controller.setEnabled(true);
        desk.controller.setEnabled(true);
        QCOMPARE(desk.builds, 2);
        // Two windows, each with one prepare and one reassert; a second reconcile would add to
        // this.
        QCOMPARE(desk.platform.calls.size(), 4);
    }

    void disableThenEnableMakesNewWindowsAndFollowsAgain()
    {
        Desk desk;
        desk.controller.setEnabled(true);
        QPointer<DesktopBoardWindow> first = desk.controller.window(QStringLiteral("left"));
        desk.controller.setEnabled(false);
        QVERIFY(desk.controller.windowIds().isEmpty());
        // No events are processed after disabling, so the window has to be gone by the time
        // setEnabled(false) returns.
        QVERIFY(!first); // closed and deleted
        desk.controller.setEnabled(true);
        QCOMPARE(desk.controller.windowIds(), both);
        // Two builds from each enabling, since nothing is kept from the first round.
        QCOMPARE(desk.builds, 4);
        desk.screens.add(QStringLiteral("third"), QRect(0, 500, 300, 200));
        QTRY_COMPARE(desk.controller.windowIds().size(), 3);
    }

    void unpluggingClosesExactlyThatWindow()
    {
        Desk desk;
        desk.controller.setEnabled(true);
        QPointer<DesktopBoardWindow> left = desk.controller.window(QStringLiteral("left"));
        QPointer<QWidget> rightRoot = desk.controller.window(QStringLiteral("right"))->root();
        desk.screens.remove(QStringLiteral("left"));
        QVERIFY(left); // the handler only queues
        QTRY_VERIFY(!left);
        QCOMPARE(desk.controller.windowIds(), QStringList{QStringLiteral("right")});
        QVERIFY(rightRoot); // the other root survives the reconcile
        // Taken after the removal has been reconciled, so the single extra build below belongs to
        // the returning screen and the surviving one is not rebuilt.
        const int builds = desk.builds;
        desk.screens.add(QStringLiteral("left"), QRect(0, 0, 640, 400));
        QTRY_VERIFY(desk.controller.window(QStringLiteral("left")));
        QCOMPARE(desk.builds, builds + 1);
    }

    void changesAndWakesReassertWithoutRebuilding_data()
    {
        QTest::addColumn<bool>("wake");
        QTest::newRow("screen moved") << false;
        QTest::newRow("machine woke") << true;
    }
    void changesAndWakesReassertWithoutRebuilding()
    {
        QFETCH(bool, wake);
        Desk desk;
        desk.controller.setEnabled(true);
        QPointer<QWidget> root = desk.controller.window(QStringLiteral("right"))->root();
        // Drops the four calls made while enabling, so that only those caused by the change are
        // counted.
        desk.platform.calls.clear();
        if (wake) {
            // Moves the widget without touching the screen list, which is why the expected place
            // is still 640,0.
            desk.controller.window(QStringLiteral("right"))->move(5, 5); // knocked off its place meanwhile
            desk.systemSleep.sleepAndWake();
        } else {
            desk.screens.move(QStringLiteral("right"), QRect(640, 100, 1024, 768));
        }
        QTRY_COMPARE(desk.platform.calls.size(), 2);
        const QRect expected = wake ? QRect(640, 0, 800, 500) : QRect(640, 100, 1024, 768);
        QCOMPARE(desk.controller.window(QStringLiteral("right"))->geometry(), expected);
        QCOMPARE(desk.controller.window(QStringLiteral("right"))->root(), root.data());
        QCOMPARE(desk.builds, 2);
    }

    void queuedReconcileAfterDisableDoesNothing()
    {
        Desk desk;
        desk.controller.setEnabled(true);
        desk.screens.add(QStringLiteral("third"), QRect(0, 500, 300, 200));
        // Disabled before the event loop has run, so the reconcile queued by the added screen
        // finds the controller off. The builds stay at two and the third screen gets none.
        desk.controller.setEnabled(false);
        QCoreApplication::processEvents();
        QVERIFY(desk.controller.windowIds().isEmpty());
        QCOMPARE(desk.builds, 2);
    }

    void queuedReconcileAfterTheControllerIsGone()
    {
        FakeScreenList screens;
        FakeDesktopPlatform platform;
        FakeSystemSleepSource sleep;
        screens.list = {{QStringLiteral("left"), QRect(0, 0, 100, 100)}};
        // Held by pointer so that it can be destroyed mid-test while the fakes live on. The null
        // last argument means no screen sleep source.
        auto controller = std::make_unique<WallpaperController>(
            [](const ScreenInfo &) { return DesktopRootRecipe{QStringLiteral("x"), [] { return new QWidget; }, [](QWidget *) {}}; },
            screens, platform, sleep, nullptr);
        controller->setEnabled(true);
        screens.add(QStringLiteral("more"), QRect(100, 0, 100, 100));
        controller.reset();
        // Clears the calls from enabling and from teardown, so anything recorded afterwards must
        // come from the reconcile still queued at destruction.
        platform.calls.clear();
        QCoreApplication::processEvents();
        QVERIFY(platform.calls.isEmpty());
    }

    void screenWithoutANameGetsNoWindow()
    {
        Desk desk;
        desk.screens.list << ScreenInfo{QString(), QRect(0, 500, 300, 200)};
        desk.controller.setEnabled(true);
        desk.controller.refresh();
        QCOMPARE(desk.controller.windowIds(), both);
        // Two named screens built on enabling and again on refresh; building for the nameless one
        // too would give six.
        QCOMPARE(desk.builds, 4);
    }

    void refreshKeepsTheSameRootObject()
    {
        Desk desk;
        desk.controller.setEnabled(true);
        QWidget *before = desk.controller.window(QStringLiteral("left"))->root();
        desk.platform.calls.clear();
        desk.generation = 1;
        desk.controller.refresh();
        QCOMPARE(desk.controller.window(QStringLiteral("left"))->root(), before);
        QCOMPARE(desk.root(QStringLiteral("left"))->inputs, QStringLiteral("left/1"));
        QCOMPARE(desk.root(QStringLiteral("right"))->inputs, QStringLiteral("right/1"));
        QVERIFY(desk.platform.calls.isEmpty()); // nothing placed or ordered
        // A root of another kind replaces the old one.
        QPointer<QWidget> old = before;
        desk.kind = QStringLiteral("other");
        desk.controller.refresh();
        // Checked without processing events, so the old root must be destroyed within refresh()
        // and not left to deleteLater().
        QVERIFY(!old);
        QCOMPARE(desk.controller.window(QStringLiteral("left"))->rootKind(), QStringLiteral("other"));
    }

    void refreshWhileDisabledChangesNothing()
    {
        Desk desk;
        desk.controller.setEnabled(true);
        desk.controller.setEnabled(false);
        const int builds = desk.builds;
        desk.controller.refresh();
        QCOMPARE(desk.builds, builds);
        QVERIFY(desk.controller.windowIds().isEmpty());
    }

    void screensAsleepPaintNothingAndWakeOnce()
    {
        Desk desk;
        desk.controller.setEnabled(true);
        Root *root = desk.root(QStringLiteral("left"));
        // The first paint has to arrive before the screens sleep, or the zero checked later would
        // prove nothing.
        QTRY_VERIFY(root->paints > 0);
        desk.screenSleep.set(true);
        root->paints = 0;
        root->update();
        root->repaint(); // even a forced paint is dropped while updates are off
        QCoreApplication::processEvents();
        QCOMPARE(root->paints, 0);
        // A window made while asleep starts asleep.
        desk.screens.add(QStringLiteral("third"), QRect(0, 500, 300, 200));
        QTRY_VERIFY(desk.controller.window(QStringLiteral("third")));
        // This window did not exist when the sleep signal came, so the controller has to apply the
        // current state as it creates the window.
        QVERIFY(desk.controller.window(QStringLiteral("third"))->isAsleep());
        desk.screenSleep.set(false);
        QTRY_COMPARE(root->paints, 1);
        QVERIFY(!desk.controller.window(QStringLiteral("third"))->isAsleep());
    }

    void displayIdIsTheScreenName()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        // An empty screen name yields no id, the same case that leaves a screen without a window
        // above. Either branch is accepted because the name depends on the platform plugin in use.
        QCOMPARE(Display::id(screen), screen->name().isEmpty() ? std::nullopt : std::optional<QString>(screen->name()));
        QCOMPARE(Display::id(nullptr), std::nullopt);
    }
};

QTEST_MAIN(TestWallpaperController)
#include "tst_wallpapercontroller.moc"
