/*
 * Drives a LocationWatcher through readings, naming answers, refresh rounds and stream failures,
 * and checks what it publishes and when. Rig joins the watcher to a fake location source, a fake
 * namer and a fake sleeper, and records the published values in order. A test usually starts the
 * watcher, sends fixes through the newest stream and advances virtual time, so minutes of waiting
 * take no real time. Fixes have to come after start(), because it opens the stream they travel
 * through. The naming gate lets a test hold answers back while the watcher moves on or shuts down.
 */
#include "core/presence/LocationWatcher.h"

#include "fakes/FakeLocationSource.h"
#include "fakes/FakePlaceNamer.h"
#include "fakes/FakeSleeper.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace plinket;
using namespace plinket::test;

namespace {

// Rounds to 48.86, 2.35 at neighbourhood precision and to 48.857, 2.352 at block precision, the
// coordinates the tests expect.
constexpr double startLat = 48.85661;
constexpr double startLon = 2.35222;
// Metres in one degree of latitude on the sphere the rules measure with.
constexpr double metresPerDegree = 6371000.0 * 3.141592653589793 / 180.0;

// Builds a fix north of the start point on the same meridian. One degree is about 111,195 m here,
// so 200 m adds roughly 0.0018 degrees. The at argument is the fix's own timestamp, separate from
// the rig's clock, which is how tests tell since from sampledAt.
LocationFix fixNorth(double metres, double at, std::optional<double> accuracy = 10.0)
{
    return LocationFix{startLat + metres / metresPerDegree, startLon, accuracy, Date(at)};
}

// One watcher on fakes and virtual time (the wall clock reads 1000 s plus the virtual time),
// with every published value recorded.
struct Rig {
    std::shared_ptr<FakeLocationSource> source = std::make_shared<FakeLocationSource>();
    std::shared_ptr<FakePlaceNamer> namer = std::make_shared<FakePlaceNamer>();
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>();
    std::unique_ptr<LocationWatcher> watcher;
    QList<std::optional<Here>> published;

    // Connects before any test code runs, so no published value is missed. Access begins as
    // authorized and the refresh interval as 240 s.
    explicit Rig(PlaceBook book = {}, HerePrecision precision = HerePrecision::neighbourhood)
    {
        // The clock captures this, so the rig must stay at one address; its unique_ptr member and
        // its declared destructor rule out copying and moving.
        watcher = std::make_unique<LocationWatcher>(source, namer, book, precision, LocationAccess::authorized, 240.0,
                                                    sleeper, [this] { return Date(1000 + sleeper->now()); });
        QObject::connect(watcher.get(), &LocationWatcher::updated, watcher.get(),
                         [this](const std::optional<Here> &v) { published.append(v); });
    }
    // The watcher goes first, while the sleeper its clock reads and the list its signal fills
    // still exist. Opening the gate afterwards releases naming questions a test left waiting, and
    // settling lets them finish before the fakes are dropped.
    ~Rig()
    {
        watcher.reset();
        namer->gate().open();
        settleEvents();
    }

    Date now() const { return Date(1000 + sleeper->now()); }
    void send(const LocationFix &fix)
    {
        // A failed QVERIFY returns from this helper, not from the calling test. It still marks the
        // test as failed and keeps the next line from using a stream that was not opened.
        QVERIFY(source->last());
        source->last()->send(fix);
        settleEvents();
    }
    QStringList labels() const
    {
        QStringList out;
        for (const auto &v : published)
            out.append(v ? v->label : QStringLiteral("<none>"));
        return out;
    }
};

} // namespace

class TestLocationWatcher : public QObject {
    Q_OBJECT
private slots:
    // Each access value must survive the trip to text and back. Matching is case-sensitive:
    // "Denied" is not a value.
    void accessTexts()
    {
        for (LocationAccess a : allCases<LocationAccess>())
            QCOMPARE(enumFromString<LocationAccess>(toString(a)), std::optional<LocationAccess>(a));
        QCOMPARE(toString(LocationAccess::notDetermined), QStringLiteral("notDetermined"));
        QCOMPARE(enumFromString<LocationAccess>(u"Denied"), std::nullopt);
    }

    void startTwiceOpensOneStream()
    {
        Rig rig;
        rig.watcher->start();
        rig.watcher->start();
        QCOMPARE(rig.source->streams().size(), 1);
        QVERIFY(rig.watcher->isRunning());
        QVERIFY(rig.published.isEmpty());
    }

    // A first reading does not wait for its name: it goes out as "somewhere", and the answer
    // triggers a second value. since keeps the fix's time, 500, while sampledAt is the rig's
    // clock, 1000. The namer is asked with the exact coordinates, although the published ones are
    // rounded.
    void firstReadingGoesOutAtOnceThenWithItsName()
    {
        Rig rig;
        rig.namer->answer(FakePlaceNamer::locality(QStringLiteral("Paris")));
        rig.watcher->start();
        const LocationFix first = fixNorth(0, 500);
        rig.send(first);
        QCOMPARE(rig.labels(), (QStringList{QStringLiteral("somewhere"), QStringLiteral("paris")}));
        const Here named = *rig.published.constLast();
        QCOMPARE(named.lat, 48.86);
        QCOMPARE(named.lon, 2.35);
        QCOMPARE(named.city, std::optional<QString>(QStringLiteral("paris")));
        QCOMPARE(named.since, Date(500));
        QCOMPARE(named.sampledAt, rig.now());
        QCOMPARE(rig.namer->questions(), (QList<std::pair<double, double>>{{first.lat, first.lon}}));
        QCOMPARE(rig.watcher->anchor(), std::optional<LocationFix>(first));
        QCOMPARE(rig.watcher->current(), rig.published.constLast());
    }

    void bookNameIsUsedBeforeTheNamerAnswers()
    {
        PlaceBook book;
        book.rename(startLat, startLon, QStringLiteral("Home"));
        Rig rig(book);
        rig.namer->answer(FakePlaceNamer::locality(QStringLiteral("Paris")));
        rig.watcher->start();
        rig.send(fixNorth(0, 500));
        // The answer changes nothing that counts as another spot: the city waits for a forced round.
        QCOMPARE(rig.labels(), QStringList{QStringLiteral("Home")});
        // This value was built before the answer, so it has a label but no city yet. The stored
        // answer shows up in the round at 240 s.
        QCOMPARE(rig.published.constFirst()->city, std::nullopt);
        rig.sleeper->advance(240);
        QCOMPARE(rig.labels(), (QStringList{QStringLiteral("Home"), QStringLiteral("Home")}));
        QCOMPARE(rig.published.constLast()->city, std::optional<QString>(QStringLiteral("paris")));
    }

    void readingsNearTheAnchorAreIgnored_data()
    {
        QTest::addColumn<double>("metres");
        QTest::addColumn<bool>("moves");
        QTest::newRow("120 m: same place") << 120.0 << false;
        QTest::newRow("149 m: same place") << 149.0 << false;
        QTest::newRow("200 m: a new place") << 200.0 << true;
    }
    // A reading within the threshold leaves the anchor alone, asks the namer nothing and does not
    // restart the round timer. With 200 m the new anchor at 100 s restarts it, so the next round
    // falls at 340 s. With 120 m the round still falls at 240 s and the one after it at 480 s.
    void readingsNearTheAnchorAreIgnored()
    {
        QFETCH(double, metres);
        QFETCH(bool, moves);
        Rig rig;
        rig.watcher->start();
        const LocationFix first = fixNorth(0, 500);
        rig.send(first);
        rig.sleeper->advance(100);
        const LocationFix second = fixNorth(metres, 600);
        rig.send(second);
        QCOMPARE(rig.published.size(), moves ? 2 : 1);
        QCOMPARE(*rig.watcher->anchor(), moves ? second : first);
        QCOMPARE(rig.namer->questions().size(), moves ? 2 : 1);
        // The republish counts from the last new place.
        rig.sleeper->advance(140.5); // 240.5 s after the first reading
        QCOMPARE(rig.published.size(), 2); // moved: the new place, no round yet; stayed: the first round
        rig.sleeper->advance(100); // 240.5 s after the second
        QCOMPARE(rig.published.size(), moves ? 3 : 2);
    }

    // A rejected reading must leave no trace: no value, no anchor and no question to the namer.
    // Otherwise it could become the point that later readings are measured against.
    void unusableReadingsAreIgnored_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<std::optional<double>>("accuracy");
        QTest::newRow("accuracy worse than 3000 m") << startLat << startLon << std::optional<double>(3000.5);
        QTest::newRow("latitude beyond the pole") << 90.0001 << startLon << std::optional<double>();
        QTest::newRow("longitude not a number") << startLat << std::nan("") << std::optional<double>();
    }
    void unusableReadingsAreIgnored()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(std::optional<double>, accuracy);
        Rig rig;
        rig.watcher->start();
        rig.send(LocationFix{lat, lon, accuracy, Date(1)});
        QVERIFY(rig.published.isEmpty());
        QCOMPARE(rig.watcher->anchor(), std::nullopt);
        QVERIFY(rig.namer->questions().isEmpty());
    }

    // Each round sends the same spot with a new sampledAt: the clock starts at 1000, so rounds
    // after 240 s and 480 s carry 1240 and 1480.
    void refreshRoundsResendTheSamePlace()
    {
        Rig rig;
        rig.watcher->start();
        rig.send(fixNorth(0, 500));
        rig.sleeper->advance(240);
        rig.sleeper->advance(240);
        QCOMPARE(rig.published.size(), 3);
        QCOMPARE(rig.published[1]->sampledAt, Date(1240));
        QCOMPARE(rig.published[2]->sampledAt, Date(1480));
        QVERIFY(rig.published[2]->isSameSpot(*rig.published[0]));
        // The first reading asks for one sleep and each of the two rounds asks for the next, so
        // the third request is still pending.
        QCOMPARE(rig.sleeper->requests(), (QList<double>{240, 240, 240}));
    }

    // A failed answer publishes nothing by itself and brings no early round: at 239 s there is
    // still one value, and at 240 s the regular round repeats the label.
    void failedNamingKeepsTheLabelUntilTheNextRound()
    {
        Rig rig;
        rig.namer->fail();
        rig.watcher->start();
        rig.send(fixNorth(0, 500));
        QCOMPARE(rig.labels(), QStringList{QStringLiteral("somewhere")});
        rig.sleeper->advance(239);
        QCOMPARE(rig.published.size(), 1);
        rig.sleeper->advance(1);
        QCOMPARE(rig.labels(), (QStringList{QStringLiteral("somewhere"), QStringLiteral("somewhere")}));
    }

    // Two questions are held open at once, the first for an anchor that has since been replaced.
    // Letting both finish shows that a late answer is dropped because its anchor is out of date,
    // not because it was cancelled.
    void namingOfAnOldAnchorChangesNothing()
    {
        Rig rig;
        // Without this, cancelling the first question could end it early, and two would no longer
        // be waiting below.
        rig.namer->setIgnoresCancel(true);
        rig.namer->gate().close();
        rig.namer->answer(FakePlaceNamer::locality(QStringLiteral("Paris")));
        rig.watcher->start();
        rig.send(fixNorth(0, 500));
        rig.send(fixNorth(500, 600));
        // Replaced while both questions wait, so the "old" expected below shows that the newest
        // question picks up its answer after the gate opens.
        rig.namer->answer(FakePlaceNamer::locality(QStringLiteral("Old")));
        QCOMPARE(rig.namer->gate().waiting(), 2);
        rig.namer->gate().open();
        settleEvents();
        // Only the naming of the newest anchor counts.
        QCOMPARE(rig.labels(), (QStringList{QStringLiteral("somewhere"), QStringLiteral("somewhere"), QStringLiteral("old")}));
    }

    void precisionChange_data()
    {
        QTest::addColumn<HerePrecision>("from");
        QTest::addColumn<HerePrecision>("to");
        QTest::addColumn<bool>("anchored");
        QTest::addColumn<bool>("publishes");
        QTest::newRow("neighbourhood to block with a place") << HerePrecision::neighbourhood << HerePrecision::block << true << true;
        QTest::newRow("same precision again") << HerePrecision::block << HerePrecision::block << true << false;
        QTest::newRow("change without a place") << HerePrecision::neighbourhood << HerePrecision::block << false << false;
    }
    // A new precision publishes at once, without settling events, but only if it differs from the
    // old one and there is an anchor to publish. Without an anchor it is just stored for later
    // readings.
    void precisionChange()
    {
        QFETCH(HerePrecision, from);
        QFETCH(HerePrecision, to);
        QFETCH(bool, anchored);
        QFETCH(bool, publishes);
        Rig rig({}, from);
        rig.watcher->start();
        if (anchored)
            rig.send(fixNorth(0, 500));
        const qsizetype before = rig.published.size();
        rig.watcher->setPrecision(to);
        QCOMPARE(toString(rig.watcher->precision()), toString(to));
        QCOMPARE(rig.published.size() - before, publishes ? 1 : 0);
        if (publishes) {
            QCOMPARE(rig.published.constLast()->lat, 48.857);
            QCOMPARE(rig.published.constLast()->lon, 2.352);
            QVERIFY(rig.published.constLast()->precision == HerePrecision::block);
        }
    }

    // A rename applies to the anchor's place, so without an anchor it does nothing. With one it
    // publishes straight away. Clearing the name brings "paris" back, so the geocoded answer has
    // to be kept while the book name covers it.
    void renameNamesTheAnchorsPlace()
    {
        Rig rig;
        rig.namer->answer(FakePlaceNamer::locality(QStringLiteral("Paris")));
        rig.watcher->rename(QStringLiteral("Nowhere")); // no anchor: nothing
        QVERIFY(rig.watcher->placeBook().names.isEmpty());
        rig.watcher->start();
        rig.send(fixNorth(0, 500));
        rig.watcher->rename(QStringLiteral("Home"));
        QCOMPARE(rig.watcher->placeBook().name(startLat, startLon), std::optional<QString>(QStringLiteral("Home")));
        rig.watcher->rename(QStringLiteral("   "));
        QCOMPARE(rig.watcher->placeBook().name(startLat, startLon), std::nullopt);
        QCOMPARE(rig.labels(), (QStringList{QStringLiteral("somewhere"), QStringLiteral("paris"), QStringLiteral("Home"),
                                            QStringLiteral("paris")}));
    }

    // A book set before the first reading is stored silently and then names that reading.
    // Replacing it once there is an anchor publishes again, and with an empty book the label falls
    // back to "somewhere".
    void replacingTheBookPublishesOnlyWithAPlace()
    {
        PlaceBook book;
        book.rename(startLat, startLon, QStringLiteral("Studio"));
        Rig rig;
        rig.watcher->replacePlaceBook(book);
        QVERIFY(rig.published.isEmpty());
        QCOMPARE(rig.watcher->placeBook(), book);
        rig.watcher->start();
        rig.send(fixNorth(0, 500));
        rig.watcher->replacePlaceBook({});
        QCOMPARE(rig.labels(), (QStringList{QStringLiteral("Studio"), QStringLiteral("somewhere")}));
    }

    // Stopping publishes one absent value, clears the place and the anchor and cancels the stream.
    // The second call finds nothing left to stop, so it must neither publish nor cancel again.
    void stopPublishesAbsentOnce()
    {
        Rig rig;
        rig.watcher->start();
        rig.send(fixNorth(0, 500));
        rig.watcher->stop();
        rig.watcher->stop();
        QCOMPARE(rig.labels(), (QStringList{QStringLiteral("somewhere"), QStringLiteral("<none>")}));
        QCOMPARE(rig.watcher->current(), std::nullopt);
        QCOMPARE(rig.watcher->anchor(), std::nullopt);
        QCOMPARE(rig.source->cancellations(), 1);
        // No round follows a stop.
        rig.sleeper->advance(1000);
        QCOMPARE(rig.published.size(), 2);
    }

    void accessChanges_data()
    {
        QTest::addColumn<LocationAccess>("access");
        QTest::addColumn<bool>("stops");
        QTest::newRow("denied stops") << LocationAccess::denied << true;
        QTest::newRow("restricted stops") << LocationAccess::restricted << true;
        QTest::newRow("authorized only stores") << LocationAccess::authorized << false;
        QTest::newRow("not determined only stores") << LocationAccess::notDetermined << false;
    }
    // Setting an access value does not start a stopped watcher, and start() opens a stream
    // whatever value is stored: the send below would fail without one.
    void accessChanges()
    {
        QFETCH(LocationAccess, access);
        QFETCH(bool, stops);
        Rig rig;
        rig.watcher->setAccess(access); // while stopped: never starts, never publishes
        QVERIFY(!rig.watcher->isRunning());
        QVERIFY(rig.published.isEmpty());
        rig.watcher->start();
        rig.send(fixNorth(0, 500));
        // Passes the value that is already stored. Denied and restricted still have to stop the
        // running watcher, so an early return on an unchanged value would break these rows.
        rig.watcher->setAccess(access);
        QCOMPARE(toString(rig.watcher->access()), toString(access));
        QCOMPARE(rig.watcher->isRunning(), !stops);
        QCOMPARE(rig.published.constLast().has_value(), !stops);
    }

    // Unlike stop(), shutdown() sends no absent value and keeps the current place. It emits
    // finished once however often it is called. The gate is closed first so that a naming question
    // is still open at shutdown; neither its late answer nor the passing of 1000 s may publish
    // anything.
    void shutdownFinishesWithoutAbsent()
    {
        Rig rig;
        QSignalSpy finished(rig.watcher.get(), &LocationWatcher::finished);
        rig.namer->gate().close();
        rig.watcher->start();
        rig.send(fixNorth(0, 500));
        rig.watcher->shutdown();
        rig.watcher->shutdown();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(rig.labels(), QStringList{QStringLiteral("somewhere")});
        QVERIFY(rig.watcher->current()); // kept
        QCOMPARE(rig.source->cancellations(), 1);
        rig.namer->gate().open();
        rig.sleeper->advance(1000);
        QCOMPARE(rig.published.size(), 1);
    }

    // The stream ends at 100 s and is reopened 60 s later, at 160 s. Until 660 s no round goes
    // out, although the one due at 240 s has passed. The rename is stored in the book meanwhile,
    // and its label appears with the next reading. That reading is 50 m away, so the anchor and
    // its time stay the same.
    void endedReadingsStopTheRoundsAndReopenLater()
    {
        Rig rig;
        rig.watcher->start();
        const LocationFix first = fixNorth(0, 500);
        rig.send(first);
        rig.sleeper->advance(100);
        rig.source->last()->end();
        settleEvents();

        // The place is no longer confirmed: no round sends it as fresh, and a rename waits.
        rig.watcher->rename(QStringLiteral("Home"));
        rig.sleeper->advance(59);
        QCOMPARE(rig.source->streams().size(), 1);
        rig.sleeper->advance(1);
        QCOMPARE(rig.source->streams().size(), 2); // opened again after the delay
        rig.sleeper->advance(500);
        QCOMPARE(rig.published.size(), 1);
        QVERIFY(rig.watcher->isRunning());

        // A reading at the same place confirms it: sent at once, with its old `since`, and the
        // rounds resume.
        rig.send(fixNorth(50, 800));
        QCOMPARE(rig.labels(), (QStringList{QStringLiteral("somewhere"), QStringLiteral("Home")}));
        QCOMPARE(rig.published.constLast()->since, first.at);
        QCOMPARE(*rig.watcher->anchor(), first);
        rig.sleeper->advance(240);
        QCOMPARE(rig.published.size(), 3);
    }

    // The 60 s delay applies after each end, even when the stream gave no reading, so a source
    // without a backend is retried at intervals instead of in a tight loop. A reading on the third
    // stream is handled like a first one. Stopping during the delay must also cancel the pending
    // reopening.
    void streamThatEndsAgainIsReopenedAgain()
    {
        Rig rig;
        rig.watcher->start();
        rig.source->last()->end(); // no backend: ends before any reading
        settleEvents();
        rig.sleeper->advance(60);
        QCOMPARE(rig.source->streams().size(), 2);
        rig.source->last()->end();
        settleEvents();
        rig.sleeper->advance(60);
        QCOMPARE(rig.source->streams().size(), 3);
        rig.send(fixNorth(0, 500));
        QCOMPARE(rig.published.size(), 1);
        // Stopped while waiting to reopen: nothing is opened any more.
        rig.source->last()->end();
        settleEvents();
        rig.watcher->stop();
        rig.sleeper->advance(600);
        QCOMPARE(rig.source->streams().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestLocationWatcher)
#include "tst_locationwatcher.moc"
