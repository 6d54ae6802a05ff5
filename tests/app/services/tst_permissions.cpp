// The permission rows' model: music sharing and its setting, the notification server as the
// notification permission, running players, and the settings pages.

#include "fakes/platform/FakeMprisPlayer.h"
#include "fakes/platform/FakeNotificationServer.h"
#include "fakes/platform/RecordingSettingsPanes.h"
#include "platform/music/mpris/MprisPlayers.h"
#include "app/services/permissions/Permissions.h"
#include "support/PrivateBus.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace plinket;
using namespace plinket::test;

Q_DECLARE_METATYPE(plinket::PermissionState)

namespace {

// Bundles one Permissions with the things it depends on, so that each test gets its own settings
// file and nothing carries over between tests. Member order matters: dir comes before settings
// because the settings path is taken from it, and permissions is declared after settings and
// panes, so it is destroyed before the QSettings it was given as a bare pointer.
struct Rig {
    // An invalid stored leaves the key absent, which is how a test expresses "nothing saved yet".
    // A valid one is written before Permissions is constructed, so the constructor already finds
    // it.
    explicit Rig(bool hasRunBefore = false, const QVariant &stored = {},
                 std::shared_ptr<NotificationCenter> center = std::make_shared<NullNotificationCenter>(),
                 PlayerEvents *players = nullptr)
        : settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        if (stored.isValid())
            settings.setValue(QStringLiteral("sharesMusic"), stored);
        permissions = std::make_unique<Permissions>(&settings, hasRunBefore, std::move(center), players, panes);
        // Installed after construction, so musicChanges holds only what is reported from here on.
        // The lambda captures this, which ties the Rig to the address it was built at.
        permissions->setOnMusicChange([this](bool on) { musicChanges.append(on); });
    }
    // Reads the same QSettings object that Permissions was given, so a write shows up at once
    // without a sync to disk.
    QVariant stored() { return settings.value(QStringLiteral("sharesMusic")); }

    QTemporaryDir dir;
    QSettings settings;
    // Shared, so the test can still read the recorded pages after handing Permissions its own
    // reference.
    std::shared_ptr<RecordingSettingsPanes> panes = std::make_shared<RecordingSettingsPanes>();
    std::unique_ptr<Permissions> permissions;
    QList<bool> musicChanges;
};

} // namespace

class TestPermissions : public QObject {
    Q_OBJECT

private slots:
    void sharesMusicAtStart_data()
    {
        QTest::addColumn<bool>("hasRunBefore");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("shares");
        QTest::newRow("first launch") << false << QVariant() << false;
        QTest::newRow("ran before, nothing stored") << true << QVariant() << true;
        // This row and the next set hasRunBefore against the stored value, so they show that
        // hasRunBefore counts only as a fallback.
        QTest::newRow("stored true wins") << false << QVariant(true) << true;
        QTest::newRow("stored false wins") << true << QVariant(false) << false;
        QTest::newRow("not a Boolean") << true << QVariant(QStringLiteral("yes")) << true;
    }

    void sharesMusicAtStart()
    {
        QFETCH(bool, hasRunBefore);
        QFETCH(QVariant, stored);
        QFETCH(bool, shares);
        Rig rig(hasRunBefore, stored);
        QCOMPARE(rig.permissions->sharesMusic(), shares);
        // Written back at once, without telling anyone.
        QCOMPARE(rig.stored().toBool(), shares);
        QVERIFY(rig.musicChanges.isEmpty());
        QCOMPARE(toString(rig.permissions->music()), toString(shares ? PermissionState::on : PermissionState::off));
    }

    void onlyRealChangesWriteAndCallBack()
    {
        // With an earlier run and nothing stored, sharing starts out on. Setting true is therefore
        // no change, and the list must stay empty until false is set.
        Rig rig(true);
        rig.permissions->setSharesMusic(true);
        QVERIFY(rig.musicChanges.isEmpty());
        rig.permissions->setSharesMusic(false);
        QCOMPARE(rig.stored().toBool(), false);
        rig.permissions->setSharesMusic(true);
        QCOMPARE(rig.musicChanges, (QList<bool>{false, true}));
        QCOMPARE(rig.stored().toBool(), true);
    }

    void runningPlayersAreReadable()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        auto spotify = FakeMprisPlayer::start(bus, MprisPlayers::spotifyService);
        QVERIFY(spotify);
        MprisPlayers players(bus.connect(QStringLiteral("app")));
        // The player is discovered through bus traffic, so this spins the event loop until it
        // shows up rather than checking once.
        QTRY_VERIFY(players.isPlayerRunning(MusicSource::spotify));

        // Permissions gets a bare pointer to players, which is declared before the Rig and so
        // outlives it.
        Rig rig(true, {}, std::make_shared<NullNotificationCenter>(), &players);
        rig.permissions->refreshMusic();
        QCOMPARE(rig.permissions->players().size(), std::size_t(1));
        QCOMPARE(toString(rig.permissions->players().at(MusicSource::spotify)), toString(PermissionState::on));
        QCOMPARE(toString(rig.permissions->music()), toString(PermissionState::on));

        // Asking turns sharing on and reads the players again.
        rig.permissions->setSharesMusic(false);
        QCOMPARE(toString(rig.permissions->music()), toString(PermissionState::off));
        QCoro::waitFor(rig.permissions->askMusic());
        // The false comes from switching sharing off above, the true from askMusic.
        QCOMPARE(rig.musicChanges, (QList<bool>{false, true}));
        QCOMPARE(toString(rig.permissions->music()), toString(PermissionState::on));
    }

    void noPlayerRunningLeavesThePlayersEmptyAndMusicOn()
    {
        // No PlayerEvents is passed, so the pointer is null and refreshMusic has to cope with
        // that. Music stays on because it follows the stored choice, not the presence of a player.
        Rig rig(false, QVariant(true));
        rig.permissions->refreshMusic();
        QVERIFY(rig.permissions->players().empty());
        QCOMPARE(toString(rig.permissions->music()), toString(PermissionState::on));
    }

    void notificationsFollowTheServer()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        auto center = std::make_shared<DBusNotificationCenter>(bus.connect(QStringLiteral("app")));
        Rig rig(false, {}, center);
        // Before the first refresh the answer is not known yet, so the state is ask rather than
        // denied.
        QCOMPARE(toString(rig.permissions->notifications()), toString(PermissionState::ask));

        // No server: refused, and asking sends the person to the settings page instead.
        QCoro::waitFor(rig.permissions->refreshNotifications());
        QCOMPARE(toString(rig.permissions->notifications()), toString(PermissionState::denied));
        QCoro::waitFor(rig.permissions->askNotifications());
        QCOMPARE(rig.panes->opened.size(), 1);
        QVERIFY(rig.panes->opened.constFirst() == SettingsPane::notifications);

        FakeNotificationServer server(bus.connect(QStringLiteral("server")));
        // While refused, asking does not look again: it opens the page.
        QTest::ignoreMessage(QtInfoMsg, "notifications granted: true");
        QCoro::waitFor(rig.permissions->askNotifications());
        // Still the one page from the first ask: once a server answers, the state turns to on
        // without a second page.
        QCOMPARE(rig.panes->opened.size(), 1);
        QCOMPARE(toString(rig.permissions->notifications()), toString(PermissionState::on));
        // The fake did not exist during the refresh and the first ask, so neither can have added
        // to this count.
        QCOMPARE(server.asked, 2);
    }

    void settingsPages_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<SettingsPane>("pane");
        // The full command line expected, program path first and then its arguments. An empty list
        // means there is no page to open.
        QTest::addColumn<QStringList>("started");
        const QStringList both{QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings")};
        const QStringList kde{QStringLiteral("systemsettings")};
        // Both programs are installed here, so the row also fixes the preference:
        // gnome-control-center wins over systemsettings.
        QTest::newRow("gnome location") << both << SettingsPane::location
                                        << QStringList{QStringLiteral("/bin/gnome-control-center"), QStringLiteral("location")};
        QTest::newRow("gnome notifications")
            << both << SettingsPane::notifications
            << QStringList{QStringLiteral("/bin/gnome-control-center"), QStringLiteral("notifications")};
        QTest::newRow("kde notifications") << kde << SettingsPane::notifications
                                           << QStringList{QStringLiteral("/bin/systemsettings"), QStringLiteral("kcm_notifications")};
        QTest::newRow("kde has no location page") << kde << SettingsPane::location << QStringList();
        QTest::newRow("automation opens nothing") << both << SettingsPane::automation << QStringList();
        QTest::newRow("contacts opens nothing") << both << SettingsPane::contacts << QStringList();
        QTest::newRow("no settings program") << QStringList() << SettingsPane::notifications << QStringList();
        // Expects the same command line as the first row; only the outcome differs. The test body
        // recognises this row by its tag, so the text must be changed in both places.
        QTest::newRow("the program does not start") << both << SettingsPane::location
                                                    << QStringList{QStringLiteral("/bin/gnome-control-center"), QStringLiteral("location")};
    }

    void settingsPages()
    {
        QFETCH(QStringList, installed);
        QFETCH(SettingsPane, pane);
        QFETCH(QStringList, started);
        const bool starts = QString::fromLatin1(QTest::currentDataTag()) != QLatin1String("the program does not start");
        QStringList launched;
        // The first function stands in for the program lookup and returns an empty string for a
        // name not installed. The second stands in for the launch and records the command even
        // when it reports failure, so launched can be compared in the failing row too. Both
        // capture locals by reference.
        DesktopSettingsPanes panes(
            [&](const QString &name) { return installed.contains(name) ? QStringLiteral("/bin/") + name : QString(); },
            [&](const QString &program, const QStringList &arguments) {
                launched = QStringList{program} + arguments;
                return starts;
            });
        // For the row whose program does not start, started is filled but starts is false: hasPane
        // must be true while open returns false.
        const bool opens = !started.isEmpty() && starts;
        // Whether a page exists is known without starting anything.
        QCOMPARE(panes.hasPane(pane), !started.isEmpty());
        QVERIFY(launched.isEmpty());
        // A page that cannot be opened is explained once.
        if (!opens)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^settings: .*") + toString(pane)));
        QCOMPARE(panes.open(pane), opens);
        QCOMPARE(launched, started);
        // From here on a matching warning fails the test, so the second open must give the same
        // result silently.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^settings: ")));
        QCOMPARE(panes.open(pane), opens);
    }
};

// A core application is enough: the D-Bus waits need an event loop but no window system.
QTEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
