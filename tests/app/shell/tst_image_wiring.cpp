// The board's image store gets its pictures from the model: a cached photo through the media
// loader, an album cover through the artwork loader, the person's own face, and the pictures
// added here.

#include "app/shell/ImageWiring.h"

#include "fakes/LoopbackHttpServer.h"
#include "fakes/platform/FakeContactCards.h"
#include "fakes/app/ModelHarness.h"
#include "fakes/app/PictureFixtures.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {
QByteArray pngOf(QColor colour)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, "PNG");
}
} // namespace

class TestImageWiring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theStoreLoadsThroughTheModel()
    {
        auto contacts = std::make_shared<FakeContactCards>();
        contacts->me = ContactCard::Card{"1", "Me", pngOf(Qt::blue)};
        ModelHarness h;
        h.contacts = contacts;
        AppModel &m = h.build();
        BoardImageStore images;
        ImageWiring::connect(m, images);

        // A photo in the media cache.
        const QUuid id = QUuid::createUuid();
        QImage photo(6, 5, QImage::Format_RGB32);
        photo.fill(Qt::green);
        QVERIFY(photo.save(AppPaths(h.root).media(id, true), "PNG"));
        images.loadMedia(id);
        QTRY_VERIFY(images.imageForMedia(id).has_value());
        QCOMPARE(images.imageForMedia(id)->size(), QSize(6, 5));

        // An album cover from the web.
        LoopbackHttpServer web;
        web.respond(200, pngOf(Qt::yellow), "image/png");
        const QUrl cover = web.url(QStringLiteral("/cover.png"));
        images.loadArtwork(cover);
        QTRY_VERIFY(images.imageForArtwork(cover).has_value());
        QCOMPARE(images.imageForArtwork(cover)->pixelColor(0, 0), QColor(Qt::yellow));

        // The own face, once the model reads it.
        QVERIFY(!images.imageForFace(PartnerID::b));
        h.restoreWith(testToken(QStringLiteral("c1"), PartnerID::b));
        QTRY_VERIFY(images.imageForFace(PartnerID::b).has_value());
        QCOMPARE(images.imageForFace(PartnerID::b)->pixelColor(0, 0), QColor(Qt::blue));
    }

    // A sticker put on the board here shows at once, before its file or upload is done; once the
    // store is gone the model drops what it would hand over.
    void newPicturesGoToTheStoreAtOnce()
    {
        ModelHarness h;
        AppModel &m = h.build();
        auto images = std::make_unique<BoardImageStore>();
        ImageWiring::connect(m, *images);
        QImage cut(8, 4, QImage::Format_RGBA8888_Premultiplied);
        cut.fill(Qt::red);
        const QUuid id = m.addSticker(Sticker{cut, encoded(cut, "png")}, QPointF(100, 100));
        const QUuid media = m.editor()->projected(m.board()).item(id)->payload.sticker()->mediaId;
        QVERIFY(images->imageForMedia(media).has_value());
        QCOMPARE(images->imageForMedia(media)->size(), QSize(8, 4));
        images.reset();
        m.addSticker(Sticker{cut, encoded(cut, "png")}, QPointF(200, 100));
    }
};

QTEST_MAIN(TestImageWiring)
#include "tst_image_wiring.moc"
