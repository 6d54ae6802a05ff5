/*
 * Checks when a picture can be copied pixel for pixel onto a painter's device, and that
 * drawPicture gives the right pixels in both cases. The first test feeds pixelOrigin a device
 * ratio, a world transform and a picture size, and expects a device position or no value. The
 * second compares drawPicture with the source picture where the pixels line up, and with plain
 * QPainter::drawImage where they do not.
 */
#include "widgets/support/PaintedArea.h"

#include "fakes/widgets/OneToOneCopies.h"

#include <QTest>

using namespace plinket;

// A picture lands one to one where its pixels fall on the device's, and stretched elsewhere.
class TestPaintedArea : public QObject {
    Q_OBJECT

private slots:
    void pixelOrigin_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QTransform>("world");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QPoint>("at");
        // The area's corner (10, 20) moved by (3, 4) gives device pixel (13, 24).
        QTest::newRow("1x") << 1.0 << QTransform::fromTranslate(3, 4) << QSize(40, 30) << true << QPoint(13, 24);
        // Ratio 2 doubles the moved corner: (10 + 0.5) * 2 = 21 and (20 + 1) * 2 = 42. The 40 by
        // 30 area likewise needs 80 by 60 pixels.
        QTest::newRow("2x, whole device pixels") << 2.0 << QTransform::fromTranslate(0.5, 1) << QSize(80, 60) << true
                                                 << QPoint(21, 42);
        // (10 + 0.25) * 2 = 20.5 falls halfway between two device pixels, so there is no origin to
        // give.
        QTest::newRow("2x, between pixels") << 2.0 << QTransform::fromTranslate(0.25, 0) << QSize(80, 60) << false
                                            << QPoint();
        // The area covers 80 by 60 device pixels, so 40 by 30 picture pixels would have to be
        // stretched.
        QTest::newRow("2x, a 1x picture") << 2.0 << QTransform() << QSize(40, 30) << false << QPoint();
        QTest::newRow("turned") << 1.0 << QTransform().rotate(90) << QSize(40, 30) << false << QPoint();
    }
    void pixelOrigin()
    {
        QFETCH(qreal, ratio);
        QFETCH(QTransform, world);
        QFETCH(QSize, pixels);
        QFETCH(bool, exact);
        QFETCH(QPoint, at);
        QImage device(200, 200, QImage::Format_ARGB32_Premultiplied);
        device.setDevicePixelRatio(ratio);
        QPainter painter(&device);
        painter.setWorldTransform(world);
        const std::optional<QPoint> origin = plinket::pixelOrigin(painter, QRectF(10, 20, 40, 30), pixels);
        QCOMPARE(origin.has_value(), exact);
        if (exact)
            QCOMPARE(*origin, at);
    }

    // Copied one to one, a picture is exactly its pixels and stays on this thread however the
    // painter's hints are set; stretched, it is drawn as QPainter draws it.
    void drawPictureCopiesOneToOne()
    {
        QImage picture(1000, 800, QImage::Format_ARGB32_Premultiplied);
        // Red follows the column and green the row, so a copy shifted by a single pixel compares
        // as different.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(x % 256, y % 256, 0, 255));
        QImage device = test::whiteStore(picture.size(), 2);
        QVERIFY(test::paintsOnThisThread(device, [&](QPainter &p) { drawPicture(p, QRectF(0, 0, 500, 400), picture); }));
        // QCOMPARE on images looks at format and ratio as well as pixels, so both are brought in
        // line with the picture first.
        QImage copied = device.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        copied.setDevicePixelRatio(1);
        QCOMPARE(copied, picture);

        // Between pixels: as QPainter stretches it.
        const auto drawn = [&](bool ours) {
            QImage target = test::whiteStore(picture.size(), 2);
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // At ratio 2 the left edge lands on 0.5, and 480 units make 960 device pixels for 1000
            // picture pixels, so one to one is ruled out twice.
            const QRectF placed(0.25, 0, 480, 400);
            if (ours)
                drawPicture(painter, placed, picture);
            else
                painter.drawImage(placed, picture);
            return target;
        };
        QCOMPARE(drawn(true), drawn(false));
    }
};

QTEST_MAIN(TestPaintedArea)
#include "tst_paintedarea.moc"
