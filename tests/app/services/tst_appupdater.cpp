/*
 * Drives the updater with a fake driver and a virtual clock. The driver reports a build as ready,
 * the updater asks the quietness test, and it either installs at once or waits 60 seconds and asks
 * again. A newer build takes over both the pending install and its wait, while an abort changes
 * neither. The last two tests use the real Linux driver and its window, which only explains where
 * updates come from. Expected log lines are announced before the step that prints them, because Qt
 * Test fails a test whose announced message never comes.
 */
#include "app/services/update/AppUpdater.h"
#include "app/services/update/LinuxUpdateDriver.h"
#include "app/services/update/SystemUpdatesWindow.h"

#include "design/DesignFonts.h"
#include "design/Glass.h"
#include "fakes/FakeSleeper.h"
#include "fakes/app/FakeUpdateDriver.h"
#include "support/WrappedLines.h"
#include "widgets/support/GlassButton.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// An updater on a fake driver and a fake sleeper, with a quietness test the test sets.
struct Harness {
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>();
    // A plain pointer for watching and steering the driver. The updater owns it through the
    // unique_ptr below, so it is valid only as long as the updater lives. It has to be declared
    // first because the updater's initializer uses it.
    FakeUpdateDriver *driver = new FakeUpdateDriver;
    AppUpdater updater{std::unique_ptr<UpdateDriver>(driver), sleeper};
    // Read again each time the updater asks, so a change takes effect at the next try and not
    // before.
    bool quiet = false;
    int quietAsked = 0;

    void start()
    {
        // Captures this object, so a harness must stay where it was made while its updater lives.
        updater.start([this] {
            ++quietAsked;
            return quiet;
        });
    }
    // Virtual time passes and the woken retries run.
    void pass(double seconds)
    {
        // Advancing only makes the sleeps due. Settling the events afterwards lets the retries
        // run, so the caller sees their result.
        sleeper->advance(seconds);
        settleEvents();
    }
};

} // namespace

class TestAppUpdater : public QObject {
    Q_OBJECT
private slots:
    void startsOnceAndChecksInTheBackground()
    {
        Harness h;
        QVERIFY(!h.updater.hasController());
        // Asked before the start, the check must not reach the driver, and it is not saved up
        // either: the count after the start is 1, not 2.
        h.updater.checkForUpdates(); // not started: nothing to ask
        QCOMPARE(h.driver->personChecks, 0);
        h.start();
        h.updater.start([] { return true; }); // the second test is not kept
        QVERIFY(h.updater.hasController());
        QCOMPARE(h.driver->starts, 1);
        QCOMPARE(h.driver->backgroundChecks, 1);
        h.updater.checkForUpdates();
        QCOMPARE(h.driver->personChecks, 1);
        QTest::ignoreMessage(QtInfoMsg, "build 2.0 is ready to install");
        h.driver->ready(QStringLiteral("2.0"));
        // Shows which test was kept. The first was asked once and said busy, so nothing was
        // installed; the second would have said quiet and let the install through.
        QCOMPARE(h.quietAsked, 1);
        QVERIFY(h.driver->installed.isEmpty());
    }

    void failedStartStillCounts()
    {
        Harness h;
        // The driver fails on start, yet the updater counts as started. The second start() below
        // is therefore ignored and does not try the driver again, and no background check goes
        // out.
        h.driver->startFailure = QStringLiteral("no feed");
        QTest::ignoreMessage(QtCriticalMsg, "updater did not start: no feed");
        h.start();
        QVERIFY(h.updater.hasController());
        QCOMPARE(h.driver->backgroundChecks, 0);
        h.start();
        QCOMPARE(h.driver->starts, 1);
    }

    void busyRetriesEveryMinuteAndInstallsOnceQuiet()
    {
        Harness h;
        h.start();
        h.driver->ready(QStringLiteral("2.0"));
        QVERIFY(h.driver->installed.isEmpty());
        QVERIFY(h.updater.isWaitingToRetry());
        // The updater asks once right away and only then waits, so a busy answer leaves a single
        // request for 60 s.
        QCOMPARE(h.sleeper->requests(), QList<double>{60});
        // Still busy a minute later, and the minute after: one wait at a time, without limit.
        for (int minute = 2; minute <= 4; ++minute) {
            // The list of requests only grows: 2, 3 and 4 entries after the three passes. The
            // pending count stays at 1, so a retry never leaves a second wait running beside the
            // new one.
            h.pass(60);
            QCOMPARE(h.sleeper->requests().size(), minute);
            QCOMPARE(h.sleeper->pendingCount(), 1);
        }
        QVERIFY(h.driver->installed.isEmpty());
        // Quiet before the next try: nothing until it comes.
        h.quiet = true;
        // One second short of the fourth retry. Turning quiet does not wake the updater; it learns
        // of it only when the wait ends.
        h.pass(59);
        QVERIFY(h.driver->installed.isEmpty());
        QTest::ignoreMessage(QtInfoMsg, "installing and relaunching");
        h.pass(1);
        QCOMPARE(h.driver->installed, QStringList{QStringLiteral("2.0")});
        QVERIFY(!h.updater.hasPendingInstall());
        QVERIFY(!h.updater.isWaitingToRetry());
        QCOMPARE(h.sleeper->pendingCount(), 0);
        // Ten more minutes without another install show that a finished install leaves no retry
        // behind.
        h.pass(600);
        QCOMPARE(h.driver->installed.size(), 1);
    }

    void secondReadyReplacesThePendingInstall_data()
    {
        QTest::addColumn<bool>("quietBySecond");
        QTest::newRow("still busy: the wait starts again") << false;
        QTest::newRow("quiet by then: installs at once") << true;
    }
    void secondReadyReplacesThePendingInstall()
    {
        QFETCH(bool, quietBySecond);
        Harness h;
        h.start();
        h.driver->ready(QStringLiteral("2.0"));
        // The second build comes 40 s into the first wait of 60.
        h.pass(40);
        h.quiet = quietBySecond;
        h.driver->ready(QStringLiteral("2.1"));
        settleEvents(); // the cancelled wait ends
        if (quietBySecond) {
            QCOMPARE(h.driver->installed, QStringList{QStringLiteral("2.1")});
            // The wait for 2.0 must end as well. Left running, it would wake later with its build
            // already replaced.
            QCOMPARE(h.sleeper->pendingCount(), 0);
            return;
        }
        // Two full waits were asked for and one is left, so the first was cancelled and its
        // remaining 20 s were not carried over. The new one ends at 40 + 60 = 100 s.
        QCOMPARE(h.sleeper->requests(), (QList<double>{60, 60}));
        QCOMPARE(h.sleeper->pendingCount(), 1);
        // The first wait would have ended 20 s from here; the new one ends 60 s after the second.
        h.quiet = true;
        h.pass(20);
        QVERIFY(h.driver->installed.isEmpty());
        h.pass(40);
        QCOMPARE(h.driver->installed, QStringList{QStringLiteral("2.1")});
    }

    void abortedArmsNothing_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::newRow("nothing pending") << false;
        QTest::newRow("an update pending") << true;
    }
    void abortedArmsNothing()
    {
        QFETCH(bool, pending);
        Harness h;
        h.start();
        if (pending)
            h.driver->ready(QStringLiteral("2.0"));
        // Taken before the abort, so both rows can check that it adds no wait, whether or not one
        // was running.
        const QList<double> before = h.sleeper->requests();
        QTest::ignoreMessage(QtCriticalMsg, "update aborted: download failed");
        h.driver->abort(QStringLiteral("download failed"));
        QCOMPARE(h.sleeper->requests(), before);
        QCOMPARE(h.updater.hasPendingInstall(), pending);
        // A pending install keeps its own wait and installs when that ends.
        h.quiet = true;
        // One row expects the pending build to go in at its usual time. The other shows that an
        // abort with nothing pending does not lead to an install later.
        h.pass(60);
        QCOMPARE(h.driver->installed, pending ? QStringList{QStringLiteral("2.0")} : QStringList{});
    }

    void quietByDefaultBeforeStart()
    {
        Harness h;
        // No quietness test has been given yet, and without one the updater counts the app as
        // quiet. The build is installed at once and no wait begins.
        h.driver->ready(QStringLiteral("2.0"));
        QCOMPARE(h.driver->installed, QStringList{QStringLiteral("2.0")});
        QCOMPARE(h.sleeper->pendingCount(), 0);
    }

    void goneUpdaterLeavesItsWait()
    {
        auto sleeper = std::make_shared<FakeSleeper>();
        auto *driver = new FakeUpdateDriver;
        auto updater = std::make_unique<AppUpdater>(std::unique_ptr<UpdateDriver>(driver), sleeper);
        updater->start([] { return false; });
        driver->ready(QStringLiteral("2.0"));
        QCOMPARE(sleeper->pendingCount(), 1);
        // The updater goes while its wait is still running, and takes the driver with it, so the
        // plain pointer must not be used from here on.
        updater.reset();
        // The sleep comes due with no updater left. The woken code has to end without touching it
        // and without asking for another wait.
        sleeper->advance(60);
        settleEvents();
        QCOMPARE(sleeper->pendingCount(), 0);
    }

    void thisSystemsDriverNeverUpdates()
    {
        auto sleeper = std::make_shared<FakeSleeper>();
        auto *driver = new LinuxUpdateDriver;
        AppUpdater updater(std::unique_ptr<UpdateDriver>(driver), sleeper);
        QTest::ignoreMessage(QtInfoMsg, "this build does not update itself: updates come with the system's packages");
        updater.start([] { return true; });
        QVERIFY(updater.hasController());
        QVERIFY(!updater.hasPendingInstall());
        // The background check at the start only writes its log line. A window nobody asked for
        // must not appear.
        QVERIFY(!driver->window());
        // A check the person asks for opens the driver's one small window, in the app's voice.
        updater.checkForUpdates();
        QPointer<SystemUpdatesWindow> window = driver->window();
        QVERIFY(window && window->isVisible());
        // All the labels are collected so that the lower case rule covers every text in the
        // window, its title included.
        QStringList texts;
        for (QLabel *label : window->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(SystemUpdatesWindow::headline()));
        QVERIFY(SystemUpdatesWindow::headline().contains(QStringLiteral("system's packages")));
        for (const QString &text : texts + QStringList{window->windowTitle()})
            QCOMPARE(text, text.toLower());
        updater.checkForUpdates();
        // The second request has to reuse the open window. The pointer and the single entry among
        // the top-level widgets both confirm that no twin was made.
        QCOMPARE(driver->window(), window.data());
        QCOMPARE(QApplication::topLevelWidgets().count(window.data()), 1);
        window->close();
        // Closing also deletes the window, but through the event loop, so the check waits for the
        // pointer to clear. The driver then has to make a new window and not hold on to the old
        // one.
        QTRY_VERIFY(!window);
        updater.checkForUpdates();
        QVERIFY(driver->window());
    }

    // The window is the app's: its display face for the headline, its body face for the words, both
    // wrapped tidily, its glass for the ground and its primary capsule for "ok", which Return
    // presses too.
    void theWindowLooksLikeTheApp()
    {
        // No one owns this window: it deletes itself once closed, and the guarded pointer turns
        // null when that has happened.
        QPointer<SystemUpdatesWindow> window = new SystemUpdatesWindow;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        QLabel *head = nullptr;
        QLabel *body = nullptr;
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->text() == SystemUpdatesWindow::headline())
                head = label;
            else if (label->text() == SystemUpdatesWindow::explanation())
                body = label;
        }
        QVERIFY(head && body);
        // Only the families are compared, so the sizes passed here do not matter to the result.
        QCOMPARE(head->font().family(), DS::display(20).family());
        QCOMPARE(body->font().family(), DS::body(12.5).family());
        QCOMPARE(head->palette().color(QPalette::WindowText), DS::Glass::ink);
        QCOMPARE(body->palette().color(QPalette::WindowText), DS::Glass::inkMuted);
        auto *ok = window->findChild<GlassButton *>();
        QVERIFY(ok);
        QCOMPARE(ok->weight(), GlassButton::Weight::primary);
        QCOMPARE(ok->text(), QStringLiteral("ok"));
        // The whole text shows, every line of it, and no line ends on a lone word.
        for (QLabel *label : {head, body}) {
            // heightForWidth() gives the height the wrapped text needs at the label's present
            // width. A label lower than that would cut off lines.
            QVERIFY(label->height() >= label->heightForWidth(label->width()));
            const QString fault = wrapFault(wrappedLines(label));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // Cream glass with its light rim, not the system's flat ground.
        const QImage shown = window->grab().toImage();
        // Taken at the middle, four pixels above the bottom edge, to meet the ground and not the
        // texts or the button.
        const QColor ground = shown.pixelColor(shown.width() / 2, shown.height() - 4);
        // A range and not an exact colour. The first part asks for a light ground, the second for
        // a warm one: a neutral grey of 240 passes the first but fails the second, because 240 is
        // not above 246.
        QVERIFY2(ground.lightness() > 225 && ground.red() > ground.blue() + 6, qPrintable(ground.name()));
        QTest::keyClick(window.data(), Qt::Key_Return);
        QTRY_VERIFY(!window);
    }
};

// The tests make real widgets, which need a QApplication, so the variant without a GUI would not
// do here.
QTEST_MAIN(TestAppUpdater)
#include "tst_appupdater.moc"
