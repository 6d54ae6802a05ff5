#include "widgets/items/StickerView.h"

#include "core/board/BoardSpec.h"

#include "design/ImageProbe.h"

#include <QGraphicsScene>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

const QUuid mediaId = QUuid::fromString(QStringLiteral("{5ec0ffee-0000-4000-8000-00000000c003}"));

QImage drawn(StickerView &view)
{
    QImage image = blankImage(view.size().toSize(), 2, Qt::transparent);
    QPainter p(&image);
    view.paint(&p, nullptr, nullptr);
    return image;
}

} // namespace

class TestStickerView : public QObject {
    Q_OBJECT
private slots:
    void size_data()
    {
        QTest::addColumn<double>("aspect");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("radius");
        QTest::newRow("square") << 1.0 << QSizeF(205, 205) << 0.22 * 205;
        QTest::newRow("2:1") << 2.0 << QSizeF(290, 145) << 31.9;
        QTest::newRow("5 as 2.5") << 5.0 << QSizeF(324, 130) << 0.22 * 130;
        QTest::newRow("0.1 as 0.4") << 0.1 << BoardSpec::stickerSize(0.4) << 0.22 * BoardSpec::stickerSize(0.4).width();
    }
    void size()
    {
        QFETCH(double, aspect);
        QFETCH(QSizeF, size);
        QFETCH(double, radius);
        StickerView view(StickerPayload{mediaId, aspect});
        QCOMPARE(view.size(), size);
        QVERIFY(std::abs(view.tileRadius() - radius) < 1e-9);
        QCOMPARE(view.boundingRect(), QRectF(QPointF(0, 0), size));
    }

    // Before the picture, and for a miss: only the pale tile, at full size with round corners.
    void placeholderTile()
    {
        BoardImageStore store;
        StickerView view(StickerPayload{mediaId, 2.0});
        BoardEnvironment env;
        env.boardImages = &store;
        view.setEnvironment(env);
        const QImage image = drawn(view);
        const QColor middle = colorAt(image, QPointF(145, 72));
        QCOMPARE(middle.red(), 255);
        QVERIFY(std::abs(middle.alphaF() - 0.62) < 0.01);
        QCOMPARE(colorAt(image, QPointF(1, 1)).alpha(), 0); // inside the corner's round
        QVERIFY(colorAt(image, QPointF(40, 1)).alpha() > 100);
    }

    // The picture is fitted and centred; the sheen never tints its transparent margins.
    void fittedPictureAndMaskedSheen()
    {
        BoardImageStore store;
        StickerView view(StickerPayload{mediaId, 1.0});
        BoardEnvironment env;
        env.boardImages = &store;
        view.setEnvironment(env);
        // A wide picture: transparent margins on the left and right, a red subject in the middle.
        QImage picture(200, 100, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter(&picture).fillRect(QRect(60, 0, 80, 100), QColor(200, 40, 40));
        store.setMedia(picture, mediaId);
        QCOMPARE(StickerView::fitted(QSizeF(200, 100), view.size()), QRectF(0, 51.25, 205, 102.5));
        const QImage image = drawn(view);
        // Above and below the fitted picture, and in its transparent margins: nothing at all.
        QCOMPARE(colorAt(image, QPointF(100, 20)).alpha(), 0);
        QCOMPARE(colorAt(image, QPointF(20, 102)).alpha(), 0);
        QCOMPARE(colorAt(image, QPointF(185, 102)).alpha(), 0);
        // On the subject the sheen brightens the red along the diagonal.
        const QColor plain = colorAt(image, QPointF(70, 56));
        const QColor sheened = colorAt(image, QPointF(100, 95));
        QCOMPARE(plain.alpha(), 255);
        QVERIFY2(sheened.green() > plain.green() + 10, qPrintable(plain.name() + " " + sheened.name()));
    }

    void loadsWhenShown()
    {
        BoardImageStore store;
        int asks = 0;
        store.setMediaLoader([&](const QUuid &id, std::function<void(MediaLoadResult)>) {
            QCOMPARE(id, mediaId);
            ++asks;
        });
        auto *view = new StickerView(StickerPayload{mediaId, 1.0});
        BoardEnvironment env;
        env.boardImages = &store;
        view->setEnvironment(env);
        QCOMPARE(asks, 0);
        QGraphicsScene scene;
        scene.addItem(view);
        QCOMPARE(asks, 1);
    }
};

QTEST_MAIN(TestStickerView)
#include "tst_stickerview.moc"
