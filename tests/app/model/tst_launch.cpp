// Launch and shut-down: what start() brings up and in which order, the login item offered once,
// the activation refresh, a shut-down that may run twice, and the program quitting on SIGTERM.

#include "fakes/platform/FakeContactCards.h"
#include "fakes/app/ModelHarness.h"
#include "core/presence/MusicWatcher.h"
#include "app/services/location/LocationCoordinator.h"
#include "app/services/permissions/Permissions.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace plinket;
using namespace plinket::test;

namespace {
// Builds the application model over the fakes of a ModelHarness, drives it through start(),
// applicationBecameActive() and shutdown(), and compares what the fakes recorded. Starting state
// goes into the harness before start(); where the window calls are compared as a whole list, the
// record is reset just before the step under test. A second build() on one harness plays a later
// launch with the same settings and login item. The last test leaves the fakes aside: it runs the
// built program as a child process and judges it by its output and exit.
const QString couple = QStringLiteral("c0ffee");
} // namespace

class TestLaunch : public QObject {
    Q_OBJECT

private slots:
    void startBringsEverythingUpInOrder()
    {
        ModelHarness h;
        h.settings->setValue("sharesMusic", true);
        h.settings->setValue("locationIsOpen", true);
        auto contacts = std::make_shared<FakeContactCards>();
        h.contacts = contacts;
        h.secrets->items.insert(QStringLiteral("joinToken"), testToken(couple, PartnerID::a).toUtf8());
        contacts->me = ContactCard::Card{QStringLiteral("me"), QStringLiteral("Ada"), std::nullopt};
        AppModel &m = h.build();
        h.windows->reset();
        bool facesSet = false;
        // Set before start(), so that the flag can tell whether the faces were handed over by the
        // time of the first question.
        m.setFaceSetter([&](const std::optional<QImage> &, PartnerID) { facesSet = true; });

        // The first permission question is step 6: everything before it is done, the restore is not.
        QStringList log;
        // The callback holds its own share of this flag. A later question finds it false and
        // returns before touching the log.
        auto first = std::make_shared<bool>(true);
        // Takes a picture of the model from inside start(). A stage is logged only if its effect
        // is already there, so a late one shows up as a missing word in the comparison. The words
        // follow the order of these checks, not the order in which the earlier stages ran among
        // themselves.
        h.notifications->onAsked = [&, first] {
            if (!*first)
                return;
            *first = false;
            if (h.windows->enabledCalls() == QList<bool>{true})
                log << "windows";
            if (h.players.listeners() > 0)
                log << "music";
            if (m.location()->watcher())
                log << "location";
            if (facesSet)
                log << "faces";
            if (h.settings->value("didOfferLaunchAtLogin").toBool())
                log << "login item";
            if (!m.token())
                log << "restore not yet";
        };
        m.start();
        // Coming last in the log, this shows that the question was asked before start() returned.
        log << "returned";
        QCOMPARE(log, (QStringList{"windows", "music", "location", "faces", "login item", "restore not yet", "returned"}));
        h.advance(1);
        QTRY_VERIFY(m.token());
        // Polled, because the registration may still be under way when start() has returned.
        QTRY_COMPARE(h.loginItem->enables.load(), 1);
        QCOMPARE(toString(m.permissions()->notifications()), toString(PermissionState::on));
    }

    void musicOffAndTheBoardOffTheDesktop()
    {
        ModelHarness h;
        h.settings->setValue("sharesMusic", false);
        h.settings->setValue("showsBoardOnDesktop", false);
        AppModel &m = h.build();
        h.windows->reset();
        m.start();
        // With the board off the desktop, start() still makes its one call to the windows, passing
        // false.
        QCOMPARE(h.windows->enabledCalls(), QList<bool>{false});
        QCOMPARE(h.players.listeners(), 0);
        // Turning sharing on later starts the music through the switch.
        m.permissions()->setSharesMusic(true);
        QVERIFY(h.players.listeners() > 0);
        m.setShowsBoardOnDesktop(true);
        QCOMPARE(h.windows->enabledCalls(), (QList<bool>{false, true}));
    }

    void theLoginItemIsOfferedOnce()
    {
        // One harness serves both launches, so the didOfferLaunchAtLogin setting written by the
        // first is there for the second. The inner block keeps the first model's reference from
        // being used after the second build().
        ModelHarness h;
        {
            AppModel &m = h.build();
            // Must be in place before start(). It is also a check: Qt Test fails the function if
            // the announced message never comes.
            QTest::ignoreMessage(QtInfoMsg, "registered to open at login");
            m.start();
            QTRY_COMPARE(h.loginItem->enables.load(), 1);
            h.settle();
        }
        // The person removed it; a later launch leaves it removed.
        h.loginItem->enabled = false;
        AppModel &again = h.build();
        again.start();
        h.advance(1);
        QCOMPARE(h.loginItem->enables.load(), 1);
    }

    void anEnabledItemIsLeftAlone()
    {
        ModelHarness h;
        h.loginItem->enabled = true;
        AppModel &m = h.build();
        m.start();
        h.advance(1);
        QCOMPARE(h.loginItem->enables.load(), 0);
        // The offer counts as made although nothing was registered, so removing the item later
        // does not bring it back.
        QVERIFY(h.settings->value("didOfferLaunchAtLogin").toBool());
    }

    void aFailedRegistrationIsLoggedAndNotRetried()
    {
        ModelHarness h;
        h.loginItem->failure = QStringLiteral("disk full");
        AppModel &m = h.build();
        QTest::ignoreMessage(QtWarningMsg, "could not register for login: disk full");
        m.start();
        // enables counts attempts, including the one that fails here. The second launch must leave
        // it at 1.
        QTRY_COMPARE(h.loginItem->enables.load(), 1);
        h.settle();
        QVERIFY(h.settings->value("didOfferLaunchAtLogin").toBool());
        h.build().start();
        h.advance(1);
        QCOMPARE(h.loginItem->enables.load(), 1);
    }

    void comingToTheFrontReadsEverythingAgain()
    {
        ModelHarness h;
        auto contacts = std::make_shared<FakeContactCards>();
        contacts->accessValue = ContactsAccess::denied;
        h.contacts = contacts;
        AppModel &m = h.build();
        m.start();
        h.settle();
        // Baselines taken once start() has settled, so that the comparisons below count what
        // coming to the front adds.
        const int asked = h.notifications->asked;
        const int rereads = h.locationAuthority->rereads;
        contacts->accessValue = ContactsAccess::authorized;
        // The answers change between the two readings; a model that kept its old values would fail
        // the checks on notifications and contacts.
        h.notifications->answers = false;
        m.applicationBecameActive();
        h.settle();
        QCOMPARE(h.notifications->asked, asked + 1);
        QCOMPARE(toString(m.permissions()->notifications()), toString(PermissionState::denied));
        QCOMPARE(h.locationAuthority->rereads, rereads + 1);
        QCOMPARE(m.contactsAccess(), ContactsAccess::authorized);
    }

    void shutdownTwiceIsHarmless()
    {
        ModelHarness h;
        h.settings->setValue("sharesMusic", true);
        AppModel &m = h.build();
        h.restoreWith(testToken(couple, PartnerID::a));
        m.start();
        h.settle();
        // Fetched before the shut-down, so that its final state can still be read afterwards.
        const auto client = m.syncClient();
        QVERIFY(client);
        h.windows->reset();
        m.shutdown();
        m.shutdown();
        h.settle();
        // The second shutdown() does not return early: it switches the windows off again, hence
        // two calls with false.
        QCOMPARE(h.windows->enabledCalls(), (QList<bool>{false, false}));
        QCOMPARE(client->connectionState(), SyncClient::ConnectionState::stopped());
        // The watcher is shut down for good: switching music on again starts no watching.
        const int listening = h.players.listeners();
        // Sharing was on from the start, so it goes off first; otherwise switching it on would
        // change nothing and prove little.
        m.permissions()->setSharesMusic(false);
        m.permissions()->setSharesMusic(true);
        QCOMPARE(h.players.listeners(), listening);
    }

    void shutdownOfAnUnpairedComputer()
    {
        ModelHarness h;
        AppModel &m = h.build();
        m.start();
        m.shutdown();
        h.settle();
        QVERIFY(!m.syncClient());
        // The record is not reset here, so it also holds the calls from start(); the last one is
        // what counts.
        QCOMPARE(h.windows->enabledCalls().constLast(), false);
    }

    void theProgramQuitsCleanlyOnSigterm()
    {
        // Found relative to the test's own binary, so the test depends on the layout of the build
        // tree.
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/plinket");
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program + QStringLiteral(" is not built")));
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home, configuration, data and runtime folders all point into the temporary directory,
        // which keeps the run apart from the user's own files.
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The checks below read log lines, so the program's categories are switched on whatever
        // the surrounding environment says.
        env.insert("QT_LOGGING_RULES", "com.vellumworks.plinket.*=true");
        // Tasks still waiting when the program quits (the keychain retry) are left to the
        // process's end; this test is about the exit, not about them.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        // No desktop services: the program must come up and go down without them.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        // Removing this variable would not do: D-Bus would fall back to the standard system bus
        // address. A socket path that does not exist makes the connection fail.
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + home.filePath("no-system-bus"));
        QProcess process;
        process.setProcessEnvironment(env);
        // Qt usually logs to standard error; merged, those lines arrive through readAll() as well.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {});
        QVERIFY(process.waitForStarted(10000));
        QByteArray said;
        // The macro evaluates this again and again, and readAll() hands out each byte once.
        // Appending keeps earlier output and finds the phrase even when it arrives in two pieces.
        QTRY_VERIFY_WITH_TIMEOUT((said += process.readAll()).contains("ready for links"), 30000);
        QVERIFY2(said.contains("the board window is up"), said.constData());
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY2(process.waitForFinished(5000), "still running 5 s after SIGTERM");
        said += process.readAll();
        // A process ended by the signal itself would be reported as CrashExit, so this shows that
        // SIGTERM was handled.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, said.constData());
        QVERIFY2(process.exitCode() == 0, said.constData());
        QVERIFY2(said.contains("quitting on signal 15"), said.constData());
        QVERIFY2(said.contains("plinket has shut down"), said.constData());
    }
};

QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
