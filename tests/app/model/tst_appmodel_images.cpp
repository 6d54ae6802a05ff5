// The model's media loader in the image store's shape, against a real room: which answers become a
// picture, which a miss the store keeps, and which only a passing failure.

#include "server/RoomTestSupport.h"
#include "fakes/TaskRunning.h"
#include "fakes/app/ModelHarness.h"
#include "fakes/app/PictureFixtures.h"
#include "app/services/MediaStore.h"

#include <QTest>

#include <vector>

using namespace plinket;
using namespace plinket::test;

namespace {

// paired and roomStopped both give the model a token, but in the second the server goes away
// before the picture is asked for. unpaired leaves the model without a token.
enum class Setup { paired, unpaired, roomStopped };

// The answers a store-shaped loader gave, and whether any came during the call itself.
struct Answers {
    std::vector<MediaLoadResult> results;
    bool duringCall = false;

    // The callback holds a pointer to this object, so it has to outlive the load. duringCall is
    // read right after the loader returns, and it is meaningful for the first question put to an
    // object, while results is still empty.
    void ask(const BoardImageStore::MediaLoader &load, const QUuid &id)
    {
        load(id, [this](MediaLoadResult result) { results.push_back(std::move(result)); });
        duringCall = !results.empty();
    }
    // Returns false when no answer has come after 5 s, which fails the test instead of hanging it.
    bool waitForOne() { return waitUntil([&] { return !results.empty(); }, 5000); }
};

} // namespace

class TestAppModelImages : public QObject {
    Q_OBJECT

private slots:
    void roomAnswersBecomeStoreResults_data();
    void roomAnswersBecomeStoreResults();
    void aLoaderThatOutlivesTheModelAnswersUnavailableLater();
};

void TestAppModelImages::roomAnswersBecomeStoreResults_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<int>("outcome");
    using O = MediaLoadResult::Outcome;
    QTest::newRow("a picture the room has") << Setup::paired << true << int(O::image);
    QTest::newRow("a picture the room does not have yet is not found") << Setup::paired << false << int(O::notFound);
    // The picture is in the room here, so the outcome comes from the missing pairing and not from
    // a missing picture.
    QTest::newRow("no couple and nothing cached is unavailable") << Setup::unpaired << true << int(O::unavailable);
    QTest::newRow("the room stopped is unavailable") << Setup::roomStopped << true << int(O::unavailable);
}

void TestAppModelImages::roomAnswersBecomeStoreResults()
{
    QFETCH(Setup, setup);
    QFETCH(bool, uploaded);
    QFETCH(int, outcome);
    RoomFixture room;
    // Member A uploads and the model signs in as member B, so the picture has to come through the
    // room.
    const auto [memberA, memberB] = room.pairedCouple();
    const QUuid id = QUuid::createUuid();
    if (uploaded) {
        QNetworkAccessManager network;
        // The uploader gets a directory of its own. Sharing the model's would leave the picture in
        // the model's cache and the room would not be tested.
        QTemporaryDir uploaderRoot;
        const MediaStore uploader(CoupleEndpoints{room.url(), memberA.coupleId}, QStringLiteral("Bearer ") + memberA.token,
                                  &network, AppPaths(uploaderRoot.path()));
        runTask(uploader.upload(encoded(twoHalves({64, 48}, Qt::red, Qt::blue), "png"), id));
    }

    ModelHarness h;
    h.settings->setValue("serverURL", room.url().toString());
    AppModel &m = h.build();
    if (setup != Setup::unpaired) {
        h.restoreWith(memberB.token);
        QVERIFY(m.token());
    }
    // Stopped after the token is restored, so the model is paired and it is the request that
    // fails.
    if (setup == Setup::roomStopped)
        room.stop();

    Answers answers;
    answers.ask(m.imageStoreMediaLoader(), id);
    QVERIFY(answers.waitForOne());
    // A caller may still be setting itself up when it asks, so the answer has to come after the
    // call has returned.
    QVERIFY(!answers.duringCall);
    // Gives a wrong second answer time to arrive before the answers are counted.
    settleEvents();
    QCOMPARE(answers.results.size(), size_t(1));
    const MediaLoadResult &result = answers.results.front();
    QCOMPARE(int(result.outcome), outcome);
    // A result without a picture carries a null image, whose size is 0 by 0.
    QCOMPARE(result.image.size(), outcome == int(MediaLoadResult::Outcome::image) ? QSize(64, 48) : QSize(0, 0));
}

void TestAppModelImages::aLoaderThatOutlivesTheModelAnswersUnavailableLater()
{
    ModelHarness h;
    // The loader is kept as a value of its own, which lets it be called after destroyModel().
    const BoardImageStore::MediaLoader load = h.build().imageStoreMediaLoader();
    const QUuid id = QUuid::createUuid();
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Written straight to the path the model's cache uses, so a loader that still looked there
    // would find it and answer with an image.
    QVERIFY(picture.save(AppPaths(h.root).media(id, true), "PNG"));
    h.destroyModel();

    // Even a cached picture: without the model there is nobody to ask.
    Answers answers;
    answers.ask(load, id);
    QVERIFY(!answers.duringCall);
    QVERIFY(answers.waitForOne());
    QCOMPARE(answers.results, std::vector{MediaLoadResult::unavailable()});
}

QTEST_MAIN(TestAppModelImages)
#include "tst_appmodel_images.moc"
