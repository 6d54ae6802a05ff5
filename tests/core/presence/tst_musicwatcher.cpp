/*
 * Exercises MusicWatcher against fake players, a fake cover lookup and virtual time, and checks
 * what it publishes and how often it asks. Each test builds its own Rig, scripts the answers, then
 * sets off a refresh by start() or by an announcement followed by 0.3 s of quiet. Closed gates
 * hold calls back, so a newer refresh or a stop can arrive while an older one is still unanswered.
 * Queued work needs settleEvents() to run, so tests settle after starting or announcing before
 * they rely on the outcome.
 */
#include "core/presence/MusicWatcher.h"
#include "core/presence/MusicScripts.h"

#include "fakes/FakeArtworkFetcher.h"
#include "fakes/FakePlayerEvents.h"
#include "fakes/FakeScriptRunner.h"
#include "fakes/FakeSleeper.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace plinket;
using namespace plinket::test;

namespace {

// The key does double duty: the player's answer carries it, and the artwork fetcher and the
// watcher's cache are addressed by it.
const QString spotifyKey = QStringLiteral("https://open.spotify.com/track/1");
const QString musicKey = QStringLiteral("music-1");
const QUrl cover(QStringLiteral("https://covers.example/1.jpg"));

// One watcher on fakes and virtual time, with every published value recorded.
struct Rig {
    std::shared_ptr<FakeScriptRunner> runner = std::make_shared<FakeScriptRunner>();
    std::shared_ptr<FakeArtworkFetcher> fetcher = std::make_shared<FakeArtworkFetcher>();
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>();
    // The watcher gets the address of this object, so it has to outlive the watcher.
    FakePlayerEvents events;
    std::unique_ptr<MusicWatcher> watcher;
    // An empty list means nothing was published, while an entry of std::nullopt means the watcher
    // published that there is no track.
    QList<std::optional<NowPlaying>> published;

    Rig()
    {
        // The clock is tied to the virtual sleeper, so sample times are exact: before any advance
        // it reads Date(1000). The lambda holds the address of this Rig.
        watcher = std::make_unique<MusicWatcher>(runner, fetcher, 0.3, sleeper, &events,
                                                 [this] { return Date(1000 + sleeper->now()); });
        // Connected before any test can call start(), so the first value is recorded too. The
        // watcher is also the context object, so the connection ends with it.
        QObject::connect(watcher.get(), &MusicWatcher::updated, watcher.get(),
                         [this](const std::optional<NowPlaying> &v) { published.append(v); });
    }
    ~Rig()
    {
        // The order matters. The watcher goes first, so that answers released by the gates cannot
        // add to the list any more; then the gates open and the events settle, so held calls end
        // while the fakes still exist.
        watcher.reset();
        runner->gate().open();
        fetcher->gate().open();
        settleEvents();
    }

    // Sets both players each time, so a player left out of the list counts as quit; running({})
    // ends both.
    void running(std::initializer_list<MusicSource> sources)
    {
        for (MusicSource s : {MusicSource::spotify, MusicSource::appleMusic})
            events.setRunning(s, std::find(sources.begin(), sources.end(), s) != sources.end());
    }
    // start() and let its refresh finish.
    void startAndSettle()
    {
        watcher->start();
        settleEvents();
    }
    // An announcement followed by the quiet time.
    void announceAndSettle()
    {
        // Settling before the advance lets the watcher ask for its quiet time first; otherwise the
        // virtual time would move before there was a wait to end.
        events.announce();
        settleEvents();
        sleeper->advance(0.3);
    }
};

} // namespace

// The slots share no state, as each one makes a fresh Rig. A slot ending in _data supplies the
// rows for the slot of the same name.
class TestMusicWatcher : public QObject {
    Q_OBJECT
private slots:
    void noPlayerRunningAsksNothingAndPublishesAbsent()
    {
        Rig rig;
        rig.running({});
        rig.startAndSettle();
        QVERIFY(rig.runner->calls().isEmpty());
        // Exactly one absent value is expected: having no player is reported, not passed over in
        // silence.
        QCOMPARE(rig.published, QList<std::optional<NowPlaying>>{std::nullopt});
        QCOMPARE(rig.watcher->current(), std::nullopt);
    }

    // The rows fix the choice between two players: one that is playing beats one that is paused,
    // and Spotify wins a tie. A stopped, failing or unreadable player drops out and leaves the
    // choice to the other.
    void chosenReading_data()
    {
        QTest::addColumn<QString>("spotify"); // "playing", "paused", "stopped", "fails", "garbage", "" (not running)
        QTest::addColumn<QString>("music");
        QTest::addColumn<QString>("expected"); // title of the published value, "" for absent
        QTest::addColumn<bool>("expectedPlaying");
        QTest::newRow("Spotify paused, Music playing: Music") << "paused" << "playing" << "music" << true;
        QTest::newRow("both playing: Spotify") << "playing" << "playing" << "spotify" << true;
        QTest::newRow("both paused: Spotify") << "paused" << "paused" << "spotify" << false;
        QTest::newRow("only Spotify, stopped: absent") << "stopped" << "" << "" << false;
        QTest::newRow("Spotify fails, Music paused: Music") << "fails" << "paused" << "music" << false;
        QTest::newRow("Spotify answers nonsense, Music playing: Music") << "garbage" << "playing" << "music" << true;
        QTest::newRow("both stopped: absent") << "stopped" << "stopped" << "" << false;
        QTest::newRow("Music alone paused") << "" << "paused" << "music" << false;
    }
    void chosenReading()
    {
        QFETCH(QString, spotify);
        QFETCH(QString, music);
        QFETCH(QString, expected);
        QFETCH(bool, expectedPlaying);
        Rig rig;
        QList<MusicSource> running;
        // An empty state leaves the player out altogether. The order of the calls to this lambda
        // is also the expected order of the script runs, since it fills the list compared below.
        const auto prepare = [&](MusicSource source, const QString &state, const QString &title, const QString &key) {
            if (state.isEmpty())
                return;
            running.append(source);
            if (state == QLatin1String("fails"))
                rig.runner->fail(source);
            else if (state == QLatin1String("garbage"))
                rig.runner->answer(source, ScriptValue::string(QStringLiteral("playing")));
            else if (state == QLatin1String("stopped"))
                rig.runner->stopped(source);
            else
                rig.runner->track(source, state, title, key);
        };
        // Each title names its player, so the published title tells which one was chosen.
        prepare(MusicSource::spotify, spotify, QStringLiteral("spotify"), spotifyKey);
        prepare(MusicSource::appleMusic, music, QStringLiteral("music"), musicKey);
        for (MusicSource s : running)
            rig.events.setRunning(s, true);

        rig.startAndSettle();
        // Both running players are asked even when Spotify already answers that it is playing, and
        // a failing one is asked just once.
        QVERIFY(rig.runner->calls() == running); // one after the other, in player order
        QVERIFY(!rig.published.isEmpty());
        const std::optional<NowPlaying> first = rig.published.constFirst();
        if (expected.isEmpty()) {
            QCOMPARE(first, std::nullopt);
            return;
        }
        QVERIFY(first);
        QCOMPARE(first->title, expected);
        QCOMPARE(first->isPlaying, expectedPlaying);
        QCOMPARE(first->progressMs, qint64(1500));
        // No time is advanced in this test, so the sample carries the starting value of the Rig's
        // clock.
        QCOMPARE(first->sampledAt, Date(1000));
        QCOMPARE(rig.watcher->current(), rig.published.constLast());
    }

    // Each announcement restarts the quiet time. The first comes at 0 s and would be due at 0.3;
    // the second at 0.1 s moves that to 0.4. At 0.39 s nothing has run yet, and the last 0.01 s
    // sets off the single refresh.
    void burstOfAnnouncementsGivesOneRefreshAfterTheQuiet()
    {
        Rig rig;
        rig.running({MusicSource::spotify});
        rig.runner->track(MusicSource::spotify, QStringLiteral("playing"), QStringLiteral("a"), spotifyKey);
        rig.startAndSettle();
        const int callsAfterStart = int(rig.runner->calls().size());

        rig.events.announce();
        settleEvents();
        rig.sleeper->advance(0.1);
        rig.events.announce();
        settleEvents();
        rig.sleeper->advance(0.29);
        QCOMPARE(rig.runner->calls().size(), callsAfterStart); // 0.39 s after the first, 0.29 after the second
        rig.sleeper->advance(0.01);
        QCOMPARE(rig.runner->calls().size(), callsAfterStart + 1);
        // Two full waits, one for each announcement. The refresh made by start() asks for none.
        QCOMPARE(rig.sleeper->requests(), (QList<double>{0.3, 0.3}));
        // A long further wait shows that the replaced quiet time does not fire late and that
        // nothing polls on a timer.
        rig.sleeper->advance(10);
        QCOMPARE(rig.runner->calls().size(), callsAfterStart + 1);
    }

    void overtakenRefreshPublishesNothing()
    {
        Rig rig;
        rig.running({MusicSource::spotify});
        rig.runner->track(MusicSource::spotify, QStringLiteral("playing"), QStringLiteral("old"), spotifyKey);
        rig.runner->gate().close();
        rig.watcher->start(); // its run is held
        settleEvents();
        rig.announceAndSettle(); // a second refresh begins and is held too
        // Two waiting runs prove that the second refresh does not queue behind the first, so both
        // will be answered once the gate opens.
        QCOMPARE(rig.runner->gate().waiting(), 2);
        rig.runner->track(MusicSource::spotify, QStringLiteral("playing"), QStringLiteral("new"), spotifyKey);
        rig.runner->gate().open();
        settleEvents();
        // Both runs get an answer, but only the latest refresh may publish. With no cover
        // scripted, that refresh gives one value and not two.
        QCOMPARE(rig.published.size(), 1);
        QCOMPARE(rig.published.constFirst()->title, QStringLiteral("new"));
    }

    // The length of withArtwork is the expected number of published values. For {false, true} the
    // track goes out at once without a cover, and again when the lookup has found one. The rows
    // with an earlier round never read the answer column.
    void artworkLookup_data()
    {
        QTest::addColumn<QString>("known"); // "", "cached", "missed"
        QTest::addColumn<QString>("answer"); // "found", "nothing", "fails", "file"
        QTest::addColumn<int>("lookups");
        QTest::addColumn<QList<bool>>("withArtwork"); // per published value
        QTest::addColumn<bool>("cachedAfter");
        QTest::newRow("found: two values, the second with the cover") << "" << "found" << 1 << QList<bool>{false, true} << true;
        QTest::newRow("nothing found: one value, a miss") << "" << "nothing" << 1 << QList<bool>{false} << false;
        QTest::newRow("lookup fails: one value, a miss") << "" << "fails" << 1 << QList<bool>{false} << false;
        QTest::newRow("a local file is never shared") << "" << "file" << 1 << QList<bool>{false} << false;
        QTest::newRow("cached: one value with the cover, no lookup") << "cached" << "found" << 0 << QList<bool>{true} << true;
        QTest::newRow("missed before: one value, no lookup") << "missed" << "found" << 0 << QList<bool>{false} << false;
    }
    void artworkLookup()
    {
        QFETCH(QString, known);
        QFETCH(QString, answer);
        QFETCH(int, lookups);
        QFETCH(QList<bool>, withArtwork);
        QFETCH(bool, cachedAfter);
        Rig rig;
        rig.running({MusicSource::spotify});
        rig.runner->track(MusicSource::spotify, QStringLiteral("playing"), QStringLiteral("t"), spotifyKey);
        if (!known.isEmpty()) {
            // An earlier round learnt the key.
            if (known == QLatin1String("cached"))
                rig.fetcher->found(spotifyKey, cover);
            // The first round fills the cache, or records a miss because no cover was scripted.
            // Its values are then cleared, so only the second round is counted.
            rig.startAndSettle();
            rig.published.clear();
            // A different cover is offered now, so an unwanted second lookup would show: the
            // cached row would no longer match, and the missed row would gain artwork.
            rig.fetcher->found(spotifyKey, QUrl(QStringLiteral("https://covers.example/other.jpg")));
        }
        const qsizetype before = rig.fetcher->queries().size();
        // The answer "nothing" has no branch, because leaving the fetcher unscripted already
        // stands for it.
        if (known.isEmpty()) {
            if (answer == QLatin1String("found"))
                rig.fetcher->found(spotifyKey, cover);
            else if (answer == QLatin1String("fails"))
                rig.fetcher->fail(spotifyKey);
            else if (answer == QLatin1String("file"))
                rig.fetcher->found(spotifyKey, QUrl(QStringLiteral("file:///home/ann/.cache/cover.png")));
            rig.startAndSettle();
        } else {
            // The watcher is already started, and a repeated start() brings no refresh, so an
            // announcement has to set off this round.
            rig.announceAndSettle();
        }

        QCOMPARE(int(rig.fetcher->queries().size() - before), lookups);
        QCOMPARE(rig.published.size(), withArtwork.size());
        for (qsizetype i = 0; i < withArtwork.size(); ++i) {
            QVERIFY(rig.published[i]);
            QCOMPARE(rig.published[i]->artworkURL.has_value(), withArtwork[i]);
            if (withArtwork[i])
                QCOMPARE(*rig.published[i]->artworkURL, cover);
            QCOMPARE(rig.published[i]->sampledAt, rig.published.constFirst()->sampledAt);
        }
        QCOMPARE(rig.watcher->cachedArtwork(spotifyKey).has_value(), cachedAfter);
        QCOMPARE(rig.watcher->current(), rig.published.constLast());
    }

    // Three rounds on one key: the failed lookup makes one query, the second round adds none
    // because the miss is remembered, and the round after clearing brings the total to two.
    void missIsRetriedOnlyAfterTheCacheIsCleared()
    {
        Rig rig;
        rig.running({MusicSource::appleMusic});
        rig.runner->track(MusicSource::appleMusic, QStringLiteral("playing"), QStringLiteral("t"), musicKey);
        rig.fetcher->fail(musicKey);
        rig.startAndSettle();
        QCOMPARE(rig.fetcher->queries().size(), 1);
        QCOMPARE(rig.fetcher->queries().constFirst(),
                 (ArtworkQuery{MusicSource::appleMusic, musicKey, QStringLiteral("t"), QStringLiteral("Artist")}));
        rig.announceAndSettle();
        QCOMPARE(rig.fetcher->queries().size(), 1);

        // Clearing forgets the misses as well as the covers, which is why the key can be asked for
        // again.
        rig.watcher->clearArtworkCache();
        rig.fetcher->found(musicKey, cover);
        rig.announceAndSettle();
        QCOMPARE(rig.fetcher->queries().size(), 2);
        QCOMPARE(rig.watcher->cachedArtwork(musicKey), std::optional<QUrl>(cover));
    }

    void lookupOvertakenLeavesCacheAndMissesAlone()
    {
        Rig rig;
        rig.running({MusicSource::spotify});
        rig.runner->track(MusicSource::spotify, QStringLiteral("playing"), QStringLiteral("t"), spotifyKey);
        rig.fetcher->fail(spotifyKey);
        rig.fetcher->gate().close();
        rig.startAndSettle(); // publishes, then waits on the lookup
        QCOMPARE(rig.fetcher->gate().waiting(), 1);
        // Only the player is held now, so the newer refresh has begun but has neither published
        // nor looked for a cover when the older lookup ends.
        rig.runner->gate().close();
        rig.announceAndSettle(); // a newer refresh begins and waits on the player
        QCOMPARE(rig.runner->gate().waiting(), 1);
        rig.fetcher->gate().open(); // the older lookup fails, overtaken
        settleEvents();
        QCOMPARE(rig.published.size(), 1);
        rig.runner->gate().open();
        settleEvents();
        // The overtaken failure was not recorded as a miss: the newer refresh asks again.
        QCOMPARE(rig.fetcher->queries().size(), 2);
        // The second value comes from the newer refresh, without a cover because its own lookup
        // fails as well.
        QCOMPARE(rig.published.size(), 2);
        QCOMPARE(rig.watcher->cachedArtwork(spotifyKey), std::nullopt);
    }

    void startTwiceListensOnceAndRefreshesOnce()
    {
        Rig rig;
        rig.running({MusicSource::spotify});
        // A stopped player has no track to find a cover for, so one refresh means exactly one
        // published value.
        rig.runner->stopped(MusicSource::spotify);
        rig.watcher->start();
        rig.watcher->start();
        settleEvents();
        QCOMPARE(rig.events.listeners(), 1);
        QCOMPARE(rig.runner->calls().size(), 1);
        QCOMPARE(rig.published.size(), 1);
    }

    void stopRemovesTheListenerAndCancelsTheQuietTime()
    {
        Rig rig;
        rig.running({MusicSource::spotify});
        rig.runner->track(MusicSource::spotify, QStringLiteral("paused"), QStringLiteral("t"), spotifyKey);
        rig.startAndSettle();
        rig.events.announce(); // a debounce is waiting
        settleEvents();
        rig.watcher->stop();
        settleEvents();
        QCOMPARE(rig.events.listeners(), 0);
        // The wait itself is withdrawn from the sleeper, not merely ignored when it ends.
        QCOMPARE(rig.sleeper->pendingCount(), 0);
        rig.events.announce();
        rig.sleeper->advance(5);
        QCOMPARE(rig.runner->calls().size(), 1);
        QCOMPARE(rig.published.size(), 1);
        QVERIFY(rig.watcher->current()); // kept

        // Started again, it listens and refreshes again.
        rig.startAndSettle();
        QCOMPARE(rig.events.listeners(), 1);
        QCOMPARE(rig.runner->calls().size(), 2);
    }

    // The script run is already under way when stop() comes. Its answer still arrives once the
    // gate opens, but it must neither be published nor change current().
    void stopSilencesARefreshInFlight()
    {
        Rig rig;
        rig.running({MusicSource::spotify});
        rig.runner->track(MusicSource::spotify, QStringLiteral("playing"), QStringLiteral("t"), spotifyKey);
        rig.runner->gate().close();
        rig.watcher->start();
        settleEvents();
        rig.watcher->stop();
        rig.runner->gate().open();
        settleEvents();
        QVERIFY(rig.published.isEmpty());
        QCOMPARE(rig.watcher->current(), std::nullopt);
    }

    void stopSilencesAnArtworkLookupInFlight()
    {
        Rig rig;
        rig.running({MusicSource::spotify});
        rig.runner->track(MusicSource::spotify, QStringLiteral("playing"), QStringLiteral("t"), spotifyKey);
        rig.fetcher->found(spotifyKey, cover);
        rig.fetcher->gate().close();
        rig.startAndSettle();
        QCOMPARE(rig.published.size(), 1);
        rig.watcher->stop();
        rig.fetcher->gate().open();
        settleEvents();
        QCOMPARE(rig.published.size(), 1);
        // The lookup does find a cover after the stop, yet it is dropped before the cache as well
        // as before publishing.
        QCOMPARE(rig.watcher->cachedArtwork(spotifyKey), std::nullopt);
    }

    void shutdownFinishesTheStream()
    {
        Rig rig;
        rig.running({MusicSource::spotify});
        rig.runner->track(MusicSource::spotify, QStringLiteral("playing"), QStringLiteral("t"), spotifyKey);
        QSignalSpy finished(rig.watcher.get(), &MusicWatcher::finished);
        rig.runner->gate().close();
        rig.watcher->start();
        settleEvents();
        rig.watcher->shutdown();
        rig.watcher->shutdown();
        // Checked without settling, so the signal must be sent within shutdown() itself, and the
        // second call must not send it again.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!rig.watcher->isRunning());
        rig.runner->gate().open();
        settleEvents();
        QVERIFY(rig.published.isEmpty());
    }

    void playerThatQuitsIsDroppedOnTheNextRound()
    {
        Rig rig;
        rig.running({MusicSource::spotify});
        rig.runner->track(MusicSource::spotify, QStringLiteral("playing"), QStringLiteral("t"), spotifyKey);
        rig.startAndSettle();
        QVERIFY(rig.watcher->current());
        rig.running({});
        rig.announceAndSettle();
        QCOMPARE(rig.published.constLast(), std::nullopt);
        // The runner could still answer for the player, but one that is not running is not asked;
        // the absent value comes from the running state alone.
        QCOMPARE(rig.runner->calls().size(), 1);
    }
};

// Needs only a QCoreApplication and no display. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMusicWatcher)
#include "tst_musicwatcher.moc"
