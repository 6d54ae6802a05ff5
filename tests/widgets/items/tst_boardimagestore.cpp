/*
 * Checks how the image store behaves while artwork is on its way: one request per address at a
 * time, an image kept once it arrives, a failure forgotten so the address can be asked for again.
 * The fake loader records each call and holds its callback in pending, so the test decides when an
 * answer comes, how often, and whether the store still exists by then. The artworkChanged signal
 * tells that an image was taken in.
 */
#include "items/BoardImageStore.h"

#include "fakes/widgets/HeldArtworkLoader.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace plinket;
using plinket::test::HeldArtworkLoader;

namespace {

// One colour throughout, so a single pixel is enough to tell which answer the store holds.
QImage picture(QColor colour)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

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
        QCOMPARE(held.calls, QList<QUrl>{cover});
        QVERIFY(store.isLoadingArtwork(cover));
        QVERIFY(!store.imageForArtwork(cover));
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
        QTest::newRow("nothing") << false;
        QTest::newRow("an empty image") << true;
    }
    // No image and a null image both count as failure. The loading mark has to go as well, or the
    // second request would be taken for one still in flight and never reach the loader.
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
        QCOMPARE(held.calls.size(), 2);
    }

    // A request made without a loader must not leave the address marked as loading, since that
    // mark would hold back the later one.
    void withoutALoaderNothingHappensUntilOneIsSet()
    {
        BoardImageStore store;
        store.loadArtwork(cover);
        QVERIFY(!store.isLoadingArtwork(cover));
        HeldArtworkLoader held;
        store.setArtworkLoader(held.loader());
        store.loadArtwork(cover);
        QCOMPARE(held.calls.size(), 1);
    }

    void onlyTheFirstAnswerCounts()
    {
        BoardImageStore store;
        HeldArtworkLoader held;
        store.setArtworkLoader(held.loader());
        store.loadArtwork(cover);
        auto done = held.pending.takeFirst();
        // The callback can be copied and so called twice. The store has to ignore the second call,
        // or blue would replace red.
        auto copy = done;
        done(picture(Qt::red));
        copy(picture(Qt::blue));
        QCOMPARE(store.imageForArtwork(cover)->pixelColor(0, 0), QColor(Qt::red));
    }

    void anAnswerAfterTheStoreIsGoneIsDropped()
    {
        // Declared outside the block so that the held callback outlives the store.
        HeldArtworkLoader held;
        {
            BoardImageStore store;
            store.setArtworkLoader(held.loader());
            store.loadArtwork(cover);
        }
        held.pending.takeFirst()(picture(Qt::red)); // must not touch the dead store
        QCOMPARE(held.calls.size(), 1);
    }
};

QTEST_MAIN(TestBoardImageStore)
#include "tst_boardimagestore.moc"
