// Photo prints and stickers put on the board here: the staged item field by field, what is cached
// and shown, and the upload, which a stopped room or a restart does not lose.

#include "server/RoomTestSupport.h"
#include "fakes/TaskRunning.h"
#include "fakes/app/ModelHarness.h"
#include "fakes/app/PictureFixtures.h"
#include "app/model/PendingUploads.h"
#include "app/services/MediaStore.h"
#include "core/board/Placement.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// What the model handed to the image store.
struct Shown {
    // Kept in call order, one entry per hand-over, so a size check also shows that nothing was
    // handed over twice.
    std::vector<std::pair<QUuid, QSize>> pictures;
    void attach(AppModel &m)
    {
        // The setter captures this, so a Shown must not be copied or moved away once attached.
        m.setMediaSetter([this](const QImage &image, const QUuid &id) { pictures.emplace_back(id, image.size()); });
    }
};

QByteArray photoBytes(QSize size)
{
    return encoded(twoHalves(size, Qt::red, Qt::blue), "jpeg");
}

// The PNG is encoded from the very image it travels with, and equal sizes give equal bytes.
// theUploadArrives relies on that: it builds the same sticker a second time to compare with what
// the room returns.
Sticker sticker(QSize size)
{
    QImage image = twoHalves(size, Qt::transparent, Qt::green, QImage::Format_RGBA8888_Premultiplied);
    return Sticker{image, encoded(image, "png")};
}

// A sticker whose PNG is over the room's 2 MiB: noise does not compress.
Sticker hugeSticker()
{
    // 1100 x 1100 pixels with three random bytes each are 3,630,000 bytes of noise, well above the
    // 2,097,152 of the limit even after PNG has done its best.
    QImage image(1100, 1100, QImage::Format_RGBA8888_Premultiplied);
    // A fixed seed gives the same picture, and so the same PNG size, on each run.
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // The top byte is forced to full alpha: in a premultiplied format no colour may exceed its
        // alpha, so random alpha would make invalid pixels.
        for (int x = 0; x < image.width(); ++x)
            line[x] = noise.generate() | 0xff000000u;
    }
    Sticker s{image, encoded(image, "png")};
    return s;
}

// Looks the item up in the board the editor projects, draft included. The pointer leads into a
// static board that the next call overwrites, so read or copy what you need from one item before
// asking for another.
const BoardItem *staged(AppModel &m, const QUuid &id)
{
    static Board shown;
    shown = m.editor()->projected(m.board());
    return shown.item(id);
}

// A media directory that was never made gives an empty list too, so callers need not care whether
// it exists.
QStringList mediaFiles(const QString &root)
{
    return QDir(AppPaths(root).mediaDirectory()).entryList(QDir::Files);
}

// The picture the room holds for the couple, or nothing.
std::optional<QByteArray> atTheRoom(RoomFixture &room, const Member &member, const QUuid &id)
{
    // Any answer other than 200 becomes nothing, a failed request included. An empty result
    // therefore says something about the picture only while the room is running.
    const HttpResult got = room.http().get(QStringLiteral("/couples/%1/media/%2")
                                               .arg(member.coupleId, id.toString(QUuid::WithoutBraces).toLower()),
                                           member.token);
    return got.status == 200 ? std::optional(got.body) : std::nullopt;
}

} // namespace

// The first tests need no room and look at the draft, the cache and the setter. Those from
// theUploadArrives on run a real RoomFixture and follow the pending list: a picture enters it when
// it is added and leaves it when it is delivered, refused or can no longer be read.
class TestAppModelPictures : public QObject {
    Q_OBJECT

private slots:
    void aPhotoIsStagedFieldByField_data();
    void aPhotoIsStagedFieldByField();
    void theCaptureDateComesFromTheOriginalBytes();
    void bytesThatAreNoPictureChangeNothing();
    void twoInARowStackUp();
    void stickers_data();
    void stickers();
    void unpairedNothingIsUploaded();

    void theUploadArrives();
    void aStoppedRoomKeepsItListedUntilTheNextWelcome();
    void aPictureTheRoomRefusesLeavesTheList_data();
    void aPictureTheRoomRefusesLeavesTheList();
    void aPictureWhoseFileIsGoneLeavesTheList();
};

void TestAppModelPictures::aPhotoIsStagedFieldByField_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("prepared");
    QTest::addColumn<double>("aspect");
    // 4000 x 500 is scaled by 0.4 so that the long side is 1600, which gives 1600 x 200. The
    // pixels keep their 8:1 ratio; only the aspect in the payload is clamped to 4.
    QTest::newRow("a panorama is clamped to 4") << QSize(4000, 500) << QSize(1600, 200) << 4.0;
    // The same on the other side: 300 / 3000 is 0.1, raised to 0.25, while the picture shrinks to
    // 160 x 1600.
    QTest::newRow("a strip is clamped to 0.25") << QSize(300, 3000) << QSize(160, 1600) << 0.25;
    // The long side is already below 1600, so the picture is not scaled up.
    QTest::newRow("a landscape keeps its ratio") << QSize(1200, 900) << QSize(1200, 900) << 4.0 / 3.0;
}

void TestAppModelPictures::aPhotoIsStagedFieldByField()
{
    QFETCH(QSize, size);
    QFETCH(QSize, prepared);
    QFETCH(double, aspect);
    ModelHarness h;
    AppModel &m = h.build();
    Shown shown;
    shown.attach(m);

    // Above the starter board's items.
    const std::int64_t top = BoardLogic::nextZ(m.editor()->projected(m.board()));
    // The expected z had to be read before this call, because the staged photo itself counts
    // towards the next one.
    const std::optional<QUuid> id = runTask(m.addPhoto(photoBytes(size), QPointF(420, 310)));
    QVERIFY(id);
    const BoardItem *item = staged(m, *id);
    QVERIFY(item);
    const PhotoPayload *photo = item->payload.photo();
    QVERIFY(photo);
    QVERIFY(photo->mediaId != *id); // the returned id is the item's
    QCOMPARE(photo->caption, QString());
    QVERIFY(!photo->takenAt);
    QVERIFY(photo->aspect);
    // 4 / 3 has no exact binary value, hence the tolerance.
    QVERIFY(qAbs(*photo->aspect - aspect) < 1e-9);
    QCOMPARE(item->center, QPointF(420, 310));
    // The tilt depends on the item's id alone, so it can be worked out again here although the id
    // is random.
    QCOMPARE(item->rotationDegrees, BoardLogic::seededTilt(*id));
    QCOMPARE(item->scale, 1.0);
    QCOMPARE(item->z, top);
    QVERIFY(item->author == PartnerID::a);
    // The clock's time goes through wire milliseconds first, since the item's stamp carries no
    // finer fraction.
    QCOMPARE(item->createdAt, Wire::date(Wire::milliseconds(h.now())));
    QCOMPARE(item->updatedAt, item->createdAt);
    QCOMPARE(m.editor()->selection(), std::optional(*id));

    // Shown at once under the media id, at the prepared size, and cached as that JPEG.
    QCOMPARE(shown.pictures.size(), size_t(1));
    QCOMPARE(shown.pictures.front(), std::make_pair(photo->mediaId, prepared));
    QFile file(AppPaths(h.root).media(photo->mediaId, false));
    // Opened without waiting: once the photo's task has finished, the file must be there. Stickers
    // are written later, see stickers().
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QImage cached = QImage::fromData(file.readAll(), "JPEG");
    QCOMPARE(cached.size(), prepared);
}

void TestAppModelPictures::theCaptureDateComesFromTheOriginalBytes()
{
    ModelHarness h;
    AppModel &m = h.build();
    const QByteArray original = withExif(photoBytes({800, 600}), {std::nullopt, QByteArray("2023:05:06 07:08:09")});
    const std::optional<QUuid> id = runTask(m.addPhoto(original, QPointF(800, 500)));
    QVERIFY(id);
    const PhotoPayload *photo = staged(m, *id)->payload.photo();
    QVERIFY(photo->takenAt);
    // The expected date comes from the same parser, so the test holds in whatever time zone it
    // runs.
    QCOMPARE(*photo->takenAt, *MediaStore::captureDate(original));
    // The prepared JPEG carries no EXIF of its own.
    QFile file(AppPaths(h.root).media(photo->mediaId, false));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!MediaStore::captureDate(file.readAll()));
}

void TestAppModelPictures::bytesThatAreNoPictureChangeNothing()
{
    ModelHarness h;
    AppModel &m = h.build();
    // Paired on purpose: an unpaired model lists no uploads at all, and the empty list at the end
    // would then prove nothing.
    h.restoreWith(testToken(QStringLiteral("c0ffee"), PartnerID::a));
    Shown shown;
    shown.attach(m);
    const std::optional<QUuid> id = runTask(m.addPhoto(QByteArrayLiteral("this is not a picture at all"), QPointF(1, 1)));
    QVERIFY(!id);
    QVERIFY(m.editor()->stagedItemIds().isEmpty());
    QVERIFY(!m.editor()->selection());
    QVERIFY(shown.pictures.empty());
    QVERIFY(mediaFiles(h.root).isEmpty());
    QVERIFY(m.pendingUploads().isEmpty());
}

void TestAppModelPictures::twoInARowStackUp()
{
    ModelHarness h;
    AppModel &m = h.build();
    const std::optional<QUuid> first = runTask(m.addPhoto(photoBytes({64, 48}), QPointF(100, 100)));
    // Nothing is sent between the three, so their z values can only rise if staged items are
    // counted as well as the live board's. Counting live items alone would give all three the same
    // z.
    const QUuid second = m.addSticker(sticker({30, 30}), QPointF(200, 200));
    const std::optional<QUuid> third = runTask(m.addPhoto(photoBytes({64, 48}), QPointF(300, 300)));
    QVERIFY(first && third);
    // Copied as a number, because the next staged() call replaces the board behind the pointer.
    const std::int64_t z = staged(m, *first)->z;
    QCOMPARE(staged(m, second)->z, z + 1);
    QCOMPARE(staged(m, *third)->z, z + 2);
    QCOMPARE(m.editor()->selection(), third);
}

void TestAppModelPictures::stickers_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("aspect");
    // 10 / 100 is 0.1 and goes up to 0.25; in the next row 100 / 10 is 10 and comes down to 4. 90
    // / 60 lies within the range and stays 1.5.
    QTest::newRow("tall is clamped to 0.25") << QSize(10, 100) << 0.25;
    QTest::newRow("wide is clamped to 4") << QSize(100, 10) << 4.0;
    QTest::newRow("in between stays") << QSize(90, 60) << 1.5;
}

void TestAppModelPictures::stickers()
{
    QFETCH(QSize, size);
    QFETCH(double, aspect);
    ModelHarness h;
    AppModel &m = h.build();
    Shown shown;
    shown.attach(m);
    const Sticker cut = sticker(size);
    const QUuid id = m.addSticker(cut, QPointF(640, 480));
    const BoardItem *item = staged(m, id);
    QVERIFY(item);
    const StickerPayload *payload = item->payload.sticker();
    QVERIFY(payload);
    QVERIFY(payload->mediaId != id);
    QCOMPARE(payload->aspect, aspect);
    QCOMPARE(item->center, QPointF(640, 480));
    QCOMPARE(item->rotationDegrees, BoardLogic::seededTilt(id));
    QCOMPARE(m.editor()->selection(), std::optional(id));
    // The image keeps its full size here even in the clamped rows: the clamp touches the payload's
    // aspect, not the pixels.
    QCOMPARE(shown.pictures.front(), std::make_pair(payload->mediaId, size));
    // The PNG goes to the cache as it is, off the GUI thread.
    const QString path = AppPaths(h.root).media(payload->mediaId, true);
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(path); }, 5000));
    QFile file(path);
    // The file may exist before all its bytes are in, so its size is waited for as well. A new
    // QFileInfo per poll avoids reading a remembered size.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).size() == cut.png.size(); }, 5000));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), cut.png);
}

void TestAppModelPictures::unpairedNothingIsUploaded()
{
    ModelHarness h;
    // A server that does listen and records its requests, so an upload sent by mistake would show
    // up in requestLines().
    h.settings->setValue("serverURL", h.snapshots.url().toString());
    AppModel &m = h.build();
    QVERIFY(runTask(m.addPhoto(photoBytes({64, 48}), QPointF(100, 100))));
    m.addSticker(sticker({20, 20}), QPointF(200, 200));
    m.retryUploads();
    // That nothing is sent can only be seen by giving it time to happen.
    QTest::qWait(200);
    h.settle();
    QVERIFY(h.snapshots.requestLines().isEmpty());
    QVERIFY(m.pendingUploads().isEmpty());
    // Shown all the same.
    QCOMPARE(m.editor()->stagedItemIds().size(), 2);
}

void TestAppModelPictures::theUploadArrives()
{
    RoomFixture room;
    // a is this computer and uploads; b fetches with its own token, which shows that the picture
    // reached the couple and not just its sender.
    const auto [a, b] = room.pairedCouple();
    ModelHarness h;
    h.settings->setValue("serverURL", room.url().toString());
    AppModel &m = h.build();
    h.restoreWith(a.token);
    const QUuid id = m.addSticker(sticker({40, 40}), QPointF(100, 100));
    const QUuid media = staged(m, id)->payload.sticker()->mediaId;
    // Checked before the event loop runs again: the picture is listed as soon as it is added,
    // under its media id and not the item's.
    QCOMPARE(m.pendingUploads(), QList<QUuid>{media});
    QVERIFY(waitUntil([&] { return m.pendingUploads().isEmpty(); }, 5000));
    QCOMPARE(atTheRoom(room, b, media), std::optional(sticker({40, 40}).png));
}

void TestAppModelPictures::aStoppedRoomKeepsItListedUntilTheNextWelcome()
{
    RoomFixture room;
    const auto [a, b] = room.pairedCouple();
    ModelHarness h;
    h.settings->setValue("serverURL", room.url().toString());
    h.build();
    h.restoreWith(a.token);
    // Stopped only after the session is restored, so the model is paired and does try to upload.
    room.stop();
    const std::optional<QUuid> id = runTask(h.model().addPhoto(photoBytes({320, 240}), QPointF(100, 100)));
    QVERIFY(id);
    // Copied out, because the staged item goes away with the first model while the id is needed to
    // the end.
    const QUuid media = staged(h.model(), *id)->payload.photo()->mediaId;
    QTest::qWait(500); // the upload fails: nobody listens
    h.settle();
    QCOMPARE(h.model().pendingUploads(), QList<QUuid>{media});

    // A new start on the same folder reads the list back and uploads after the next welcome.
    h.destroyModel();
    room.start();
    AppModel &again = h.build();
    h.restoreWith(a.token);
    // The room runs again and the model is paired, yet the picture is not there: the welcome below
    // is what sets the upload off.
    QVERIFY(!atTheRoom(room, b, media));
    h.welcome(Board{});
    QVERIFY(waitUntil([&] { return atTheRoom(room, b, media).has_value(); }, 5000));
    // A second wait, because the room has the bytes before the model has dealt with its answer and
    // struck the picture off.
    QVERIFY(waitUntil([&] { return again.pendingUploads().isEmpty(); }, 5000));
    QFile cached(AppPaths(h.root).media(media, false));
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QCOMPARE(atTheRoom(room, b, media), std::optional(cached.readAll()));
    // And the list on disk is empty too.
    again.waitForSnapshots();
    // The list is read after the model is gone, so this is what another start would find.
    h.destroyModel();
    QVERIFY(PendingUploads::read(PendingUploads(h.root).file(a.coupleId)).isEmpty());
}

void TestAppModelPictures::aPictureTheRoomRefusesLeavesTheList_data()
{
    QTest::addColumn<bool>("overTheLimit");
    QTest::addColumn<QString>("log");
    // Bytes that are neither PNG nor JPEG: the room answers 415.
    QTest::newRow("refused by the room") << false << QStringLiteral("refused with status 415");
    // Over the room's 2 MiB: it would answer 413, or cut a very large one off unread.
    QTest::newRow("over the room's limit, not sent") << true << QStringLiteral("more than the room keeps");
}

void TestAppModelPictures::aPictureTheRoomRefusesLeavesTheList()
{
    QFETCH(bool, overTheLimit);
    QFETCH(QString, log);
    RoomFixture room;
    const auto [a, b] = room.pairedCouple();
    ModelHarness h;
    h.settings->setValue("serverURL", room.url().toString());
    AppModel &m = h.build();
    h.restoreWith(a.token);
    Sticker refused = sticker({20, 20});
    if (overTheLimit) {
        refused = hugeSticker();
        // Guards the row itself: a PNG that came out smaller would be sent, and the test would no
        // longer reach the size check.
        QVERIFY(refused.png.size() > 2 * 1024 * 1024);
    } else {
        // Only the bytes are swapped. The image stays valid, so the sticker is staged as usual and
        // the refusal concerns the upload alone.
        refused.png = QByteArrayLiteral("GIF89a, of all things");
    }
    // Has to come before the sticker is added. It is also a check: Qt Test fails the test if no
    // matching warning arrives, so the list must empty for the expected reason.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(log));
    const QUuid id = m.addSticker(refused, QPointF(100, 100));
    const QUuid media = staged(m, id)->payload.sticker()->mediaId;
    QVERIFY(waitUntil([&] { return m.pendingUploads().isEmpty(); }, 10000));
    QVERIFY(!atTheRoom(room, b, media));
    // Staged all the same, and not tried again after a welcome.
    QVERIFY(staged(m, id));
    // A welcome uploads whatever is still listed, so a refused picture left in the list would go
    // out again here.
    h.welcome(Board{});
    QTest::qWait(200);
    QVERIFY(m.pendingUploads().isEmpty());
}

void TestAppModelPictures::aPictureWhoseFileIsGoneLeavesTheList()
{
    RoomFixture room;
    const auto [a, b] = room.pairedCouple();
    ModelHarness h;
    h.settings->setValue("serverURL", room.url().toString());
    h.build();
    h.restoreWith(a.token);
    room.stop();
    const QUuid id = h.model().addSticker(sticker({16, 16}), QPointF(100, 100));
    const QUuid media = staged(h.model(), id)->payload.sticker()->mediaId;
    QTest::qWait(500);
    QCOMPARE(h.model().pendingUploads(), QList<QUuid>{media});
    room.start();
    // Removed only after the first try has failed and the picture is known to be listed. That the
    // removal succeeds also shows that the PNG had been cached.
    QVERIFY(QFile::remove(AppPaths(h.root).media(media, true)));
    h.welcome(Board{});
    // The room is up, so only the missing file can keep the picture from arriving. It must be
    // dropped from the list, or it would be tried after each welcome for good.
    QVERIFY(waitUntil([&] { return h.model().pendingUploads().isEmpty(); }, 5000));
    QVERIFY(!atTheRoom(room, b, media));
}

QTEST_MAIN(TestAppModelPictures)
#include "tst_appmodel_pictures.moc"
