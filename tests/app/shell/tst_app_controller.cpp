// The application's delegate: the launch steps in order and once, the updater's quiet predicate,
// where links go, the quick-note shortcut with the window open or closed, and the way out.

#include "app/shell/AppController.h"
#include "app/shell/LinkRouting.h"

#include "fakes/platform/FakeGlobalShortcut.h"
#include "fakes/app/ModelHarness.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

using namespace plinket;
using namespace plinket::test;

// Lets a Route travel through the QVariant-based test table, as the column that routing_data()
// fills and routing() fetches.
Q_DECLARE_METATYPE(LinkRouting::Route)

class TestAppController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void launchRunsItsStepsInOrderOnce()
    {
        ModelHarness h;
        AppModel &m = h.build();
        // Forgets what was recorded while the model was built, so a non-empty list from here on
        // marks the model's start.
        h.windows->reset();
        FakeGlobalShortcut shortcut;
        // Every step appends to this one list, so a single comparison at the end proves both the
        // order and that no step ran twice.
        QStringList log;
        // The model's start() is seen through the desktop windows it switches on.
        const auto modelStarted = [&] { return !h.windows->enabledCalls().isEmpty(); };
        shortcut.onAdd = [&](const GlobalShortcut::Definition &d) {
            log << QStringLiteral("shortcut %1 %2").arg(d.id, modelStarted() ? "after start" : "before start");
        };
        // Fires once per note link, so the two note links leave two entries in the order they were
        // opened.
        connect(&m, &AppModel::quickNoteTextChanged, this, [&] { log << "link " + m.quickNoteText().value_or("none"); });

        AppController::Parts parts;
        parts.model = &m;
        parts.shortcut = &shortcut;
        int updaterStarts = 0;
        // Stands in for the real updater: it records when it was called and checks that the
        // predicate it was given can be called.
        parts.startUpdater = [&](std::function<bool()> isQuiet) {
            ++updaterStarts;
            log << QStringLiteral("updater %1").arg(modelStarted() ? "after start" : "before start");
            QVERIFY(isQuiet);
        };
        AppController controller(std::move(parts));
        // The mailto link sits between two note links to show that it is passed over without
        // stopping the one behind it: the log holds only first and second, and the request count
        // ends at 2.
        controller.finishLaunching({QStringLiteral("plinket://note?text=first"), QStringLiteral("mailto:x@example.org"),
                                    QStringLiteral("plinket://note?text=second")});
        QCOMPARE(log, (QStringList{"updater before start", "shortcut quickNote after start", "link first", "link second"}));
        QCOMPARE(m.quickNoteRequest(), 2);

        // A second launch must change nothing, and that includes its links: the note text stays
        // "second" rather than becoming "again".
        controller.finishLaunching({QStringLiteral("plinket://note?text=again")});
        QCOMPARE(updaterStarts, 1);
        QCOMPARE(shortcut.added.size(), 1);
        QCOMPARE(m.quickNoteText(), std::optional<QString>(QStringLiteral("second")));
        QCOMPARE(h.windows->enabledCalls().size(), 1);
    }

    void theQuickNoteShortcutIsDeclared()
    {
        const GlobalShortcut::Definition &d = AppController::quickNoteShortcut();
        QCOMPARE(d.id, QStringLiteral("quickNote"));
        QCOMPARE(d.description, QStringLiteral("Quick Note"));
        // Both sides are parsed into key sequences, so the spelling of the shortcut, such as its
        // letter case, does not matter.
        QCOMPARE(QKeySequence(d.keys), QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    }

    void quietPredicate_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("draft");
        QTest::addColumn<bool>("quiet");
        // Quiet needs both conditions at once, not active and no draft, so of the four
        // combinations only the third row is true.
        QTest::newRow("frontmost with an empty draft") << true << false << false;
        QTest::newRow("frontmost with a draft") << true << true << false;
        QTest::newRow("in the background with an empty draft") << false << false << true;
        QTest::newRow("in the background with an unsent draft") << false << true << false;
    }
    void quietPredicate()
    {
        QFETCH(bool, active);
        QFETCH(bool, draft);
        QFETCH(bool, quiet);
        ModelHarness h;
        AppModel &m = h.build();
        // One staged background is enough to make the draft non-empty.
        if (draft)
            m.editor()->stageBackground(BackgroundID::sage);
        // Confirms the set-up before the predicate is judged; a draft that was never staged would
        // make the row meaningless.
        QCOMPARE(m.editor()->draftOps().empty(), !draft);
        std::function<bool()> predicate;
        AppController::Parts parts;
        parts.model = &m;
        parts.isApplicationActive = [&] { return active; };
        // Keeps the predicate instead of starting anything, so the test can ask it later, while
        // the controller still exists.
        parts.startUpdater = [&](std::function<bool()> isQuiet) { predicate = std::move(isQuiet); };
        AppController controller(std::move(parts));
        controller.finishLaunching({});
        QVERIFY(predicate);
        QCOMPARE(predicate(), quiet);
        // The predicate handed to the updater and the controller's own method have to agree.
        QCOMPARE(controller.isQuiet(), quiet);
    }

    void routing_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<LinkRouting::Route>("route");
        QTest::newRow("plinket join") << "plinket://join?token=pk1.c.a.s" << LinkRouting::Route::deepLink;
        // Without the two slashes "note" is parsed as the path and not as the host, and the link
        // must still count as one of the app's own.
        QTest::newRow("plinket note without host") << "plinket:note?text=x" << LinkRouting::Route::deepLink;
        QTest::newRow("https invite") << "https://plinket.example/for/x?i=abc" << LinkRouting::Route::webLink;
        // URL schemes are case-insensitive, so capitals must not change the route.
        QTest::newRow("http in capitals") << "HTTP://plinket.example/for/x?i=abc" << LinkRouting::Route::webLink;
        QTest::newRow("mailto") << "mailto:someone@example.org" << LinkRouting::Route::none;
        QTest::newRow("a file path") << "/home/someone/board.json" << LinkRouting::Route::none;
        // A bare test for the prefix "plinket" would accept this one; the scheme has to match as a
        // whole.
        QTest::newRow("a scheme that only starts like ours") << "plinketcity://city/index.html" << LinkRouting::Route::none;
        QTest::newRow("empty") << "" << LinkRouting::Route::none;
    }
    void routing()
    {
        QFETCH(QString, link);
        QFETCH(LinkRouting::Route, route);
        QCOMPARE(LinkRouting::route(link), route);
    }

    void aLinkIsNeverLogged()
    {
        ModelHarness h;
        AppModel &m = h.build();
        AppController::Parts parts;
        parts.model = &m;
        parts.startUpdater = [](auto) {};
        AppController controller(std::move(parts));
        QString said;
        // A message handler is a plain function pointer, so its lambda can't capture anything; it
        // reaches the local string through this static pointer, which has to be set before the
        // handler is installed.
        static QString *sink = nullptr;
        sink = &said;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { *sink += text + QLatin1Char('\n'); });
        controller.open({QStringLiteral("plinket://join?token=pk1.c0ffee.a.SECRET"), QStringLiteral("plinket://note?text=hidden")});
        // Put back before the checks, because a failing QVERIFY2 returns from the function at once
        // and would leave the handler installed.
        qInstallMessageHandler(previous);
        // Finding the count also proves that messages were captured, without which the absence
        // checks below would pass on an empty string.
        QVERIFY2(said.contains(QStringLiteral("2 link(s)")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("SECRET")) && !said.contains(QStringLiteral("hidden")), qPrintable(said));
    }

    void theShortcutWithTheWindowOpenOrClosed_data()
    {
        QTest::addColumn<bool>("windowOpen");
        QTest::newRow("window open") << true;
        QTest::newRow("window closed") << false;
    }
    void theShortcutWithTheWindowOpenOrClosed()
    {
        QFETCH(bool, windowOpen);
        ModelHarness h;
        AppModel &m = h.build();
        // Leaves a note text behind, so the shortcut's clearing of it can be seen below.
        m.handleDeepLink(QStringLiteral("plinket://note?text=left%20over"));
        QCOMPARE(m.quickNoteText(), std::optional<QString>(QStringLiteral("left over")));
        // Taken after the deep link, so the later comparisons count only what the shortcut adds.
        const int before = m.quickNoteRequest();

        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (!windowOpen)
            window.close();
        QCOMPARE(window.isVisible(), windowOpen);

        FakeGlobalShortcut shortcut;
        AppController::Parts parts;
        parts.model = &m;
        parts.shortcut = &shortcut;
        parts.window = &window;
        parts.startUpdater = [](auto) {};
        AppController controller(std::move(parts));
        controller.finishLaunching({});
        // An id other than the declared one must be ignored, so the request count stays where it
        // was.
        shortcut.release(QStringLiteral("somethingElse"));
        QCOMPARE(m.quickNoteRequest(), before);
        // In both rows the window ends up visible, the left-over text is gone and exactly one new
        // request is made.
        shortcut.release(QStringLiteral("quickNote"));
        QVERIFY(window.isVisible());
        QCOMPARE(m.quickNoteText(), std::nullopt);
        QCOMPARE(m.quickNoteRequest(), before + 1);
    }

    void closingTheWindowLeavesTheAppRunning()
    {
        // Switched on explicitly, so that finding it off after the controller is built shows that
        // the controller did it.
        QGuiApplication::setQuitOnLastWindowClosed(true);
        ModelHarness h;
        AppModel &m = h.build();
        QMainWindow window;
        AppController::Parts parts;
        parts.model = &m;
        parts.window = &window;
        AppController controller(std::move(parts));
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());

        // Closing the last window inside the running event loop ends nothing: the loop runs on
        // until the test ends it with its own code.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Queued, so the close happens only once exec() is running. If it ended the loop, exec()
        // would return 0; the 7 can only come from the timer 100 ms later.
        QTimer::singleShot(0, &window, &QWidget::close);
        QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 7);
        QVERIFY(!window.isVisible());
        // A later start's links bring it back.
        controller.openForwarded({});
        // The list is empty, so the window is shown for the later start itself and not because of
        // a link.
        QVERIFY(window.isVisible());
    }

    void quitShutsTheModelDownFirst()
    {
        ModelHarness h;
        AppModel &m = h.build();
        m.start();
        // Drops the calls made by start(), leaving only those of the shut-down to compare.
        h.windows->reset();
        AppController::Parts parts;
        parts.model = &m;
        AppController controller(std::move(parts));
        QStringList log;
        connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { log << "about to quit"; });
        // The model's shut-down switches the desktop windows off.
        QTimer::singleShot(0, &controller, [&] {
            // Called from inside the running loop. The entry after it is logged as soon as quit()
            // returns, so it precedes "about to quit" only if the model was shut down during the
            // call.
            controller.quit();
            log << (h.windows->enabledCalls() == QList<bool>{false} ? "shut down" : "not shut down");
        });
        QCoreApplication::exec();
        QCOMPARE(log, (QStringList{"shut down", "about to quit"}));
        // aboutToQuit shut it down a second time, harmlessly.
        QCOMPARE(h.windows->enabledCalls(), (QList<bool>{false, false}));
    }
};

// The tests need a full QApplication, since they create widgets and run its event loop themselves.
QTEST_MAIN(TestAppController)
#include "tst_app_controller.moc"
