/*
 * Checks how a store fetches and keeps artwork by URL, photos by identifier and faces by partner.
 * Loads go out through a loader the test supplies and come back through a callback the test holds,
 * so it decides when and with what each one ends. While a load is running, or once a picture is
 * held, further asks do not reach the loader. A photo reported as not found is remembered as a
 * miss and retried on a timer. The fake clock moves only when a test advances it, so those waits
 * take no real time.
 */
#include "widgets/support/BoardImageStore.h"

#include "widgets/items/PhotoPrint.h"
#include "widgets/support/BoardEnvironment.h"

#include "fakes/widgets/FakeViewClock.h"
#include "fakes/widgets/HeldArtworkLoader.h"

#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace plinket;
using plinket::test::FakeViewClock;
using plinket::test::HeldArtworkLoader;

namespace {

// A loader whose answers the test gives, in the order the asks came.
struct Loader {
    // One call the store made: the identifier it wanted and the callback that takes the answer.
    struct Ask {
        QUuid id;
        std::function<void(MediaLoadResult)> done;
    };
    // Answered asks are not removed, so an index stays valid for the whole test and the size is
    // the total number of loader calls so far.
    std::vector<Ask> asks;
    // The returned closure holds this pointer, so the Loader must neither move nor go away while a
    // store may still call it.
    BoardImageStore::MediaLoader function()
    {
        return [this](const QUuid &id, std::function<void(MediaLoadResult)> done) {
            asks.push_back({id, std::move(done)});
        };
    }
    // The callback stays stored after the call, which lets a test answer the same ask twice. An
    // index with no ask throws from at().
    void answer(int index, MediaLoadResult result) { asks.at(index).done(result); }
};

// A single flat colour, so pixel (0, 0) is enough to tell which picture the store kept.
QImage picture(QColor colour)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

const QUuid photo = QUuid::fromString(QStringLiteral("{6a1d5c57-0000-4000-8000-000000000001}"));

const QUrl cover(QStringLiteral("https://art.example/a.jpg"));

} // namespace

class TestBoardImageStore : public QObject {
    Q_OBJECT
private slots:
    void oneLoaderCallPerUrlInFlight()
    {
        BoardImageStore store;
        HeldArtworkLoader held;
        store.setArtworkLoader(held.loader());
        QSignalSpy changed(&store, &BoardImageStore::artworkChanged);
        store.loadArtwork(cover);
        store.loadArtwork(cover);
        // Two asks before any answer make one loader call, since the second finds the load already
        // running.
        QCOMPARE(held.calls, QList<QUrl>{cover});
        QVERIFY(store.isLoadingArtwork(cover));
        QVERIFY(!store.imageForArtwork(cover));
        // Taking the held callback and calling it is the loader's answer. It runs at once, so the
        // lines below can check the result without an event loop.
        held.pending.takeFirst()(picture(Qt::red));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toUrl(), cover);
        QCOMPARE(store.imageForArtwork(cover)->pixelColor(0, 0), QColor(Qt::red));
        // Held: no further call.
        store.loadArtwork(cover);
        QCOMPARE(held.calls.size(), 1);
    }

    void aFailedLoadRecordsNothingAndIsAskedAgain_data()
    {
        QTest::addColumn<bool>("nullImage");
        // The rows are the two ways to come back empty: no image at all, and an optional that
        // holds a null QImage. Both must count as failure.
        QTest::newRow("nothing") << false;
        QTest::newRow("an empty image") << true;
    }
    void aFailedLoadRecordsNothingAndIsAskedAgain()
    {
        QFETCH(bool, nullImage);
        BoardImageStore store;
        HeldArtworkLoader held;
        store.setArtworkLoader(held.loader());
        QSignalSpy changed(&store, &BoardImageStore::artworkChanged);
        store.loadArtwork(cover);
        held.pending.takeFirst()(nullImage ? std::optional<QImage>(QImage()) : std::nullopt);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!store.imageForArtwork(cover));
        QVERIFY(!store.isLoadingArtwork(cover));
        store.loadArtwork(cover);
        // The second call proves that the failure cleared the loading mark. If it had stayed set,
        // this URL could never be asked for again.
        QCOMPARE(held.calls.size(), 2);
    }

    void withoutALoaderNothingHappensUntilOneIsSet()
    {
        BoardImageStore store;
        store.loadArtwork(cover);
        QVERIFY(!store.isLoadingArtwork(cover));
        HeldArtworkLoader held;
        store.setArtworkLoader(held.loader());
        store.loadArtwork(cover);
        // One call, not two: the ask made before there was a loader was dropped and is not
        // replayed when one is set.
        QCOMPARE(held.calls.size(), 1);
    }

    void onlyTheFirstAnswerCounts()
    {
        BoardImageStore store;
        HeldArtworkLoader held;
        store.setArtworkLoader(held.loader());
        store.loadArtwork(cover);
        auto done = held.pending.takeFirst();
        // Copied before either is called, so a "done" flag kept by value inside the callback would
        // not stop the second answer. The store has to judge by state that both copies share.
        auto copy = done;
        done(picture(Qt::red));
        copy(picture(Qt::blue));
        QCOMPARE(store.imageForArtwork(cover)->pixelColor(0, 0), QColor(Qt::red));
    }

    void anAnswerAfterTheStoreIsGoneIsDropped()
    {
        HeldArtworkLoader held;
        {
            // The inner scope destroys the store while its load is still running. The callback
            // survives in held, which lives outside.
            BoardImageStore store;
            store.setArtworkLoader(held.loader());
            store.loadArtwork(cover);
        }
        held.pending.takeFirst()(picture(Qt::red)); // must not touch the dead store
        QCOMPARE(held.calls.size(), 1);
    }

    void oneLoaderCallWhileInFlightThenCached()
    {
        FakeViewClock clock;
        // The store takes its clock here, so a retry falls due inside clock.advance().
        BoardImageStore store(nullptr, &clock);
        Loader loader;
        store.setMediaLoader(loader.function());
        QSignalSpy changed(&store, &BoardImageStore::mediaChanged);
        store.loadMedia(photo);
        store.loadMedia(photo);
        QCOMPARE(loader.asks.size(), size_t(1));
        QVERIFY(store.isLoadingMedia(photo));
        QVERIFY(!store.imageForMedia(photo));
        loader.answer(0, MediaLoadResult::found(picture(Qt::red)));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store.imageForMedia(photo)->pixelColor(0, 0), QColor(Qt::red));
        store.loadMedia(photo);
        QCOMPARE(loader.asks.size(), size_t(1));
        // A loader that answers twice is heard once.
        loader.answer(0, MediaLoadResult::found(picture(Qt::blue)));
        QCOMPARE(store.imageForMedia(photo)->pixelColor(0, 0), QColor(Qt::red));
    }

    void noLoaderRecordsNothing()
    {
        FakeViewClock clock;
        BoardImageStore store(nullptr, &clock);
        store.loadMedia(photo);
        QVERIFY(!store.isLoadingMedia(photo));
        // With no loader the photo counts neither as loading nor as a miss, so the ask after a
        // loader is set goes straight through.
        QVERIFY(!store.isMiss(photo));
        Loader loader;
        store.setMediaLoader(loader.function());
        store.loadMedia(photo);
        QCOMPARE(loader.asks.size(), size_t(1));
    }

    // Only "not found" is remembered; a passing failure lets the next ask load again.
    void outcomes_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("miss");
        QTest::addColumn<int>("asksAfterSecondLoad");
        // The last column counts loader calls after a second loadMedia with no time passed: a
        // remembered miss holds it at 1, and a passing failure lets it reach 2.
        QTest::newRow("not found is a miss") << int(MediaLoadResult::Outcome::notFound) << true << 1;
        QTest::newRow("unavailable passes") << int(MediaLoadResult::Outcome::unavailable) << false << 2;
        QTest::newRow("an empty image passes") << int(MediaLoadResult::Outcome::image) << false << 2;
    }
    void outcomes()
    {
        QFETCH(int, outcome);
        QFETCH(bool, miss);
        QFETCH(int, asksAfterSecondLoad);
        FakeViewClock clock;
        BoardImageStore store(nullptr, &clock);
        Loader loader;
        store.setMediaLoader(loader.function());
        QSignalSpy changed(&store, &BoardImageStore::mediaChanged);
        store.loadMedia(photo);
        // The image field is left empty in each row, so the "image" outcome arrives without a
        // picture and must be treated as a failure.
        loader.answer(0, MediaLoadResult{MediaLoadResult::Outcome(outcome), {}});
        QCOMPARE(store.isMiss(photo), miss);
        QVERIFY(!store.imageForMedia(photo));
        QCOMPARE(changed.count(), 0);
        store.loadMedia(photo);
        QCOMPARE(int(loader.asks.size()), asksAfterSecondLoad);
    }

    // The partner's item can name a picture whose upload is still running, or one whose upload
    // failed and goes up when its computer is back: not found is asked for again after 5 s, 30 s
    // and 2 min, then every 10 minutes until it comes.
    void notFoundIsRetriedThenEveryTenMinutes()
    {
        FakeViewClock clock;
        BoardImageStore store(nullptr, &clock);
        Loader loader;
        store.setMediaLoader(loader.function());
        store.loadMedia(photo);
        loader.answer(0, MediaLoadResult::notFound());
        // The waits in seconds, each counted from the answer before it. The repeated 600 shows
        // that the last step goes on and does not run out.
        const std::array<double, 6> waits{5, 30, 120, 600, 600, 600};
        for (int i = 0; i < int(waits.size()); ++i) {
            // Stops 0.01 s short of the wait to show that the retry does not come early. In the
            // first round 4.99 s leaves 1 ask, and the last 0.01 s makes it 2.
            clock.advance(waits[i] - 0.01);
            QCOMPARE(int(loader.asks.size()), i + 1);
            store.loadMedia(photo); // a view asking meanwhile changes nothing
            QCOMPARE(int(loader.asks.size()), i + 1);
            clock.advance(0.01);
            QCOMPARE(int(loader.asks.size()), i + 2);
            // Ask i + 1 is the retry that has just gone out. Answering it starts the next wait;
            // without an answer no further retry would follow.
            loader.answer(i + 1, MediaLoadResult::notFound());
            QVERIFY(store.isMiss(photo));
        }
        // Found at last, hours later: shown, and nothing more is asked.
        QSignalSpy changed(&store, &BoardImageStore::mediaChanged);
        // The first ask and six retries make 7, so this wait brings the eighth, which has index 7.
        clock.advance(600);
        QCOMPARE(loader.asks.size(), size_t(8));
        loader.answer(7, MediaLoadResult::found(picture(Qt::green)));
        QVERIFY(!store.isMiss(photo));
        QCOMPARE(changed.count(), 1);
        // No timer may be left once the picture is held.
        QCOMPARE(clock.pendingCount(), 0);
    }

    // forgetMedia ends the late retries too.
    void forgetStopsTheLateRetries()
    {
        FakeViewClock clock;
        BoardImageStore store(nullptr, &clock);
        Loader loader;
        store.setMediaLoader(loader.function());
        store.loadMedia(photo);
        loader.answer(0, MediaLoadResult::notFound());
        for (int i = 1; i <= 4; ++i) {
            // 600 s is at least as long as each wait, so a retry falls due every time. Only one
            // does, even when the wait is 5 s, because the next wait starts with the answer below.
            // That gives 1 + 4 = 5 asks.
            clock.advance(600);
            loader.answer(i, MediaLoadResult::notFound());
        }
        QCOMPARE(loader.asks.size(), size_t(5));
        QVERIFY(store.isMiss(photo));
        store.forgetMedia(photo);
        QCOMPARE(clock.pendingCount(), 0);
        // An hour would cover six of the ten-minute waits, so a surviving retry would show in the
        // count.
        clock.advance(3600);
        QCOMPARE(loader.asks.size(), size_t(5));
        store.loadMedia(photo);
        // Forgetting cleared the miss too, so this ask reaches the loader at once and waits for no
        // retry.
        QCOMPARE(loader.asks.size(), size_t(6));
    }

    void retryFindsTheUploadedPicture()
    {
        FakeViewClock clock;
        BoardImageStore store(nullptr, &clock);
        Loader loader;
        store.setMediaLoader(loader.function());
        QSignalSpy changed(&store, &BoardImageStore::mediaChanged);
        store.loadMedia(photo);
        loader.answer(0, MediaLoadResult::notFound());
        clock.advance(5);
        // A passing failure during a retry keeps the step: tried again 5 s later.
        loader.answer(1, MediaLoadResult::unavailable());
        QVERIFY(store.isMiss(photo));
        // Had the failure moved the schedule on, the next wait would be 30 s and these 5 s would
        // bring no third ask.
        clock.advance(5);
        QCOMPARE(loader.asks.size(), size_t(3));
        loader.answer(2, MediaLoadResult::found(picture(Qt::green)));
        QVERIFY(!store.isMiss(photo));
        QCOMPARE(changed.count(), 1);
        QVERIFY(store.imageForMedia(photo));
        QCOMPARE(clock.pendingCount(), 0);
    }

    void setMediaClearsAMissAndLeavesALoadAlone()
    {
        FakeViewClock clock;
        BoardImageStore store(nullptr, &clock);
        Loader loader;
        store.setMediaLoader(loader.function());
        store.loadMedia(photo);
        loader.answer(0, MediaLoadResult::notFound());
        // A picture given directly settles the miss without the loader.
        store.setMedia(picture(Qt::red), photo);
        QVERIFY(!store.isMiss(photo));
        clock.advance(10); // the retry was dropped with the miss
        QCOMPARE(loader.asks.size(), size_t(1));

        // The picture must be dropped first, or loadMedia would find it held and call no loader.
        store.forgetMedia(photo);
        store.loadMedia(photo);
        store.setMedia(picture(Qt::red), photo);
        // The picture given meanwhile does not end the running load, whose answer arrives later
        // and replaces red with blue.
        QVERIFY(store.isLoadingMedia(photo));
        loader.answer(1, MediaLoadResult::found(picture(Qt::blue)));
        QCOMPARE(store.imageForMedia(photo)->pixelColor(0, 0), QColor(Qt::blue));

        // A load that finds nothing leaves the picture setMedia gave, and records the miss.
        store.forgetMedia(photo);
        store.loadMedia(photo);
        store.setMedia(picture(Qt::red), photo);
        loader.answer(2, MediaLoadResult::notFound());
        QCOMPARE(store.imageForMedia(photo)->pixelColor(0, 0), QColor(Qt::red));
        // A picture and a miss can exist together, so isMiss alone does not mean there is nothing
        // to show.
        QVERIFY(store.isMiss(photo));
    }

    void forgetNotifiesEvenWithoutAnEntry()
    {
        BoardImageStore store;
        QSignalSpy changed(&store, &BoardImageStore::mediaChanged);
        store.forgetMedia(photo);
        // The signal goes out although the store never held this photo, so a listener cannot take
        // it as proof that a picture was removed.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toUuid(), photo);
    }

    void faces()
    {
        BoardImageStore store;
        QSignalSpy changed(&store, &BoardImageStore::facesChanged);
        store.setFace(picture(Qt::red), PartnerID::a);
        QVERIFY(store.imageForFace(PartnerID::a));
        QVERIFY(!store.imageForFace(PartnerID::b));
        // An empty optional removes the face. This counts as a change like setting one, hence two
        // signals in all.
        store.setFace(std::nullopt, PartnerID::a);
        QVERIFY(!store.imageForFace(PartnerID::a));
        QCOMPARE(changed.count(), 2);
    }

    // A view given no store shows no picture and asks for none; the store it is given later is
    // asked, and followed.
    void aViewGoesWithoutAStoreUntilGivenOne()
    {
        QGraphicsScene scene;
        PhotoPayload payload;
        payload.mediaId = photo;
        // The scene takes ownership in addItem, so the test does not delete the print.
        auto *print = new PhotoPrint(payload, QUuid::createUuid(), false);
        scene.addItem(print);
        print->setEnvironment(BoardEnvironment{});

        BoardImageStore store;
        Loader loader;
        store.setMediaLoader(loader.function());
        BoardEnvironment env;
        env.boardImages = &store;
        print->setEnvironment(env);
        // Handing over the environment is enough to start the load; nothing has been painted and
        // no event loop has run.
        QCOMPARE(loader.asks.size(), size_t(1));
        QCOMPARE(loader.asks.front().id, photo);
        // The same environment again asks nothing more.
        print->setEnvironment(env);
        QCOMPARE(loader.asks.size(), size_t(1));
    }
};

QTEST_MAIN(TestBoardImageStore)
#include "tst_boardimagestore.moc"
