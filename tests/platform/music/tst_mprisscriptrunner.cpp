/*
 * Runs the MPRIS script runner and the music watcher against fake players on a private D-Bus bus.
 * Tests that need a player claim a service name for it and set its status, track and position.
 * MprisPlayers then reads that over a second connection, and MprisScriptRunner turns it into
 * script answers. Those answers go through MusicSampleParser, so the checks are on finished
 * samples and not on bus traffic. The watcher test adds a fake sleeper, so the watcher's waits
 * pass on a virtual clock while the bus runs in real time.
 */
#include "core/presence/MusicSample.h"
#include "core/presence/MusicScripts.h"
#include "core/presence/MusicWatcher.h"
#include "platform/music/mpris/MprisPlayers.h"
#include "platform/music/mpris/MprisScriptRunner.h"
#include "core/sync/PlinketCoreError.h"

#include "fakes/FakeArtworkFetcher.h"
#include "fakes/platform/FakeMprisPlayer.h"
#include "fakes/FakeSleeper.h"
#include "fakes/TaskRunning.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"

#include <QTest>

#include <memory>

using namespace plinket;
using namespace plinket::test;

namespace {
// Any name that differs from MprisPlayers::spotifyService will do: the rows whose source is not
// Spotify are served from here.
const QString otherService = QStringLiteral("org.mpris.MediaPlayer2.rhythmbox");
}

class TestMprisScriptRunner : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;
    // Incremented before use, so the first name is runner-1. It is not reset between tests, so no
    // connection name comes twice.
    int m_connections = 0;

    // When connectionName is given it receives the name of the player's bus connection, which a
    // test needs to cut that connection later.
    std::unique_ptr<FakeMprisPlayer> startPlayer(const QString &service, QString *connectionName = nullptr)
    {
        return FakeMprisPlayer::start(*m_bus, service, connectionName);
    }
    QDBusConnection runnerConnection() { return m_bus->connect(QStringLiteral("runner-%1").arg(++m_connections)); }

private slots:
    void init()
    {
        // QtTest calls init() before each data row too, so every row starts on a new bus with no
        // player left from the row before.
        m_bus = std::make_unique<PrivateBus>();
        if (!m_bus->isRunning())
            QSKIP(qPrintable(m_bus->failure()));
    }
    void cleanup()
    {
        // Done while the bus still exists; after the reset, late work of the test would have no
        // bus to talk to.
        settleEvents();
        m_bus.reset();
    }

    // The answers parse into the samples the players' scripts would have given.
    void answersParseLikeTheScripts_data()
    {
        QTest::addColumn<MusicSource>("source");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qlonglong>("lengthUs");
        QTest::addColumn<qlonglong>("positionUs");
        QTest::addColumn<PlaybackState>("state");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<qint64>("progressMs");
        // MPRIS counts in microseconds and the sample in milliseconds. 12'345'600 us is 12345.6 ms
        // and must come out as 12345: the fraction is dropped, not rounded.
        QTest::newRow("Spotify playing") << MusicSource::spotify << "Playing" << qlonglong(215'000'000)
                                         << qlonglong(12'345'600) << PlaybackState::playing << qint64(215000) << qint64(12345);
        QTest::newRow("other player paused") << MusicSource::appleMusic << "Paused" << qlonglong(215'500'000)
                                             << qlonglong(1'500'000) << PlaybackState::paused << qint64(215500) << qint64(1500);
        // Length and position are set to 1 here, yet the sample must report zero for both: a
        // stopped player gives its state and nothing about a track.
        QTest::newRow("Spotify stopped") << MusicSource::spotify << "Stopped" << qlonglong(1) << qlonglong(1)
                                         << PlaybackState::stopped << qint64(0) << qint64(0);
    }
    void answersParseLikeTheScripts()
    {
        QFETCH(MusicSource, source);
        QFETCH(QString, status);
        QFETCH(qlonglong, lengthUs);
        QFETCH(qlonglong, positionUs);
        QFETCH(PlaybackState, state);
        QFETCH(qint64, durationMs);
        QFETCH(qint64, progressMs);
        auto player = startPlayer(source == MusicSource::spotify ? MprisPlayers::spotifyService : otherService);
        QVERIFY(player);
        player->set(status,
                    FakeMprisPlayer::track(QStringLiteral("Song"), {QStringLiteral("Ann"), QStringLiteral("Bo")},
                                           QStringLiteral("Record"), lengthUs, QStringLiteral("https://open.spotify.com/track/abc")),
                    positionUs);
        MprisPlayers players(runnerConnection());
        MprisScriptRunner runner(&players);
        const ScriptValue answer = runTask(runner.run(MusicScripts::source(source)));
        // A stopped answer holds a single item; playing and paused ones hold seven.
        QCOMPARE(answer.listValue()->size(), state == PlaybackState::stopped ? 1 : 7);
        const std::optional<MusicSample> sample = MusicSampleParser::parse(answer, source);
        QVERIFY(sample);
        QCOMPARE(toString(sample->state), toString(state));
        QCOMPARE(sample->durationMs, durationMs);
        QCOMPARE(sample->progressMs, progressMs);
        if (state != PlaybackState::stopped) {
            QCOMPARE(sample->title, QStringLiteral("Song"));
            // The two artists arrive as a list and are joined with a comma and a space.
            QCOMPARE(sample->artist, QStringLiteral("Ann, Bo"));
            QCOMPARE(sample->album, QStringLiteral("Record"));
        }
        if (source == MusicSource::spotify && state != PlaybackState::stopped)
            QCOMPARE(sample->trackKey, QStringLiteral("https://open.spotify.com/track/abc"));
    }

    void otherTextsAreNotScripts()
    {
        MprisPlayers players(runnerConnection());
        MprisScriptRunner runner(&players);
        const std::exception_ptr error = taskError(runner.run(QStringLiteral("tell application \"Finder\" to quit")));
        // Must come before the rethrow: std::rethrow_exception on a null pointer is undefined
        // behaviour.
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const PlinketCoreError &e) {
            QCOMPARE(e.kind(), PlinketCoreError::Kind::scriptFailed);
            QCOMPARE(e.text(), QStringLiteral("Could not compile the script"));
        }
    }

    void watcherFollowsAPlayerUntilItQuits()
    {
        QString connection;
        auto player = startPlayer(MprisPlayers::spotifyService, &connection);
        QVERIFY(player);
        player->set(QStringLiteral("Playing"),
                    FakeMprisPlayer::track(QStringLiteral("Song"), {QStringLiteral("Ann")}, {}, 1'000'000, {}), 0);

        MprisPlayers players(runnerConnection());
        // Shared with the watcher, so the test can move the very clock the watcher sleeps on.
        auto sleeper = std::make_shared<FakeSleeper>();
        MusicWatcher watcher(std::make_shared<MprisScriptRunner>(&players), std::make_shared<FakeArtworkFetcher>(), 0.3,
                             sleeper, &players);
        QList<std::optional<NowPlaying>> published;
        connect(&watcher, &MusicWatcher::updated, this, [&](const auto &v) { published.append(v); });
        watcher.start();
        // Each announcement of the bus leads to a refresh after the quiet time, which the test
        // lets pass on the virtual clock while the bus answers in real time.
        const auto eventually = [&](const std::function<bool()> &condition) {
            // Up to 500 rounds with a real 10 ms pause each, so a condition that never holds fails
            // after about five seconds.
            for (int i = 0; i < 500; ++i) {
                settleEvents();
                // A loop and not a single step, because waking one sleeper can start another
                // sleep.
                while (sleeper->pendingCount() > 0)
                    sleeper->advanceToNextDeadline();
                if (condition())
                    return true;
                QTest::qWait(10);
            }
            return false;
        };
        // Gives nullopt both when nothing was published and when the latest update was empty. The
        // final check for an empty value therefore means something only because the earlier checks
        // have already seen a song.
        const auto last = [&] { return published.isEmpty() ? std::nullopt : published.constLast(); };
        QVERIFY(eventually([&] { return last() && last()->title == QLatin1String("Song") && last()->isPlaying; }));

        player->set(QStringLiteral("Paused"),
                    FakeMprisPlayer::track(QStringLiteral("Song"), {QStringLiteral("Ann")}, {}, 1'000'000, {}), 500'000);
        QVERIFY(eventually([&] { return last() && !last()->isPlaying; }));
        // The player was set to 500'000 us, which is 500 ms.
        QCOMPARE(last()->progressMs, qint64(500));

        // The player quits without a word about its playback.
        player.reset();
        // Closing the connection makes the bus release the player's service name, and that is the
        // only sign the watcher gets.
        m_bus->disconnect(connection);
        QVERIFY(eventually([&] { return !last(); }));
        watcher.shutdown();
    }
};

// No GUI application is created, so the test needs no display.
QTEST_GUILESS_MAIN(TestMprisScriptRunner)
#include "tst_mprisscriptrunner.moc"
