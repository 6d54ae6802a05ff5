/*
 * Checks that drawing an image through a cached, already transformed copy looks like drawing it
 * straight through the painter's transform. One picture is painted both ways at several pixel
 * ratios, angles and scales, and the results are compared by ink position and by pixel alpha. A
 * second test covers the cache key: the cache outlives each call, so what one draw stores under a
 * key shows up in later draws with that key.
 */
#include "design/DesignImageBlit.h"
#include "design/ImageProbe.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// A soft disc with a hard square in it: something with both gradients and edges.
QImage sample(qreal dpr)
{
    QImage image = paintedImage(QSize(40, 30), [](QPainter &p) {
        QRadialGradient glow(QPointF(20, 15), 15);
        glow.setColorAt(0, QColor(200, 60, 90, 255));
        glow.setColorAt(1, QColor(200, 60, 90, 0));
        p.fillRect(QRect(0, 0, 40, 30), glow);
        p.fillRect(QRectF(5, 5, 8, 8), QColor(20, 40, 160));
    }, dpr);
    return image;
}

} // namespace

class TestDesignImageBlit : public QObject {
    Q_OBJECT
private slots:
    void matchesAPlainTransformedDraw_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("scale");
        QTest::newRow("translated") << 1.0 << 0.0 << 1.0;
        QTest::newRow("translated at 2x") << 2.0 << 0.0 << 1.0;
        QTest::newRow("rotated") << 1.0 << 17.0 << 1.0;
        QTest::newRow("rotated at 2x") << 2.0 << -33.0 << 1.0;
        QTest::newRow("scaled and rotated") << 1.0 << 8.0 << 1.7;
    }
    void matchesAPlainTransformedDraw()
    {
        QFETCH(double, dpr);
        QFETCH(double, rotation);
        QFETCH(double, scale);
        const QImage source = sample(dpr);
        // The key stays 1234 in each data row while pixel ratio, angle and scale change, so a copy
        // made for one row must not be served to another.
        auto draw = [&](bool cached) {
            return paintedImage(QSize(120, 120), [&](QPainter &p) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.translate(60, 60);
                p.rotate(rotation);
                p.scale(scale, scale);
                if (cached)
                    DS::drawTransformedCached(p, source, 1234, QPointF(-20, -15));
                else
                    p.drawImage(QRectF(QPointF(-20, -15), source.deviceIndependentSize()), source);
            }, dpr);
        };
        const QImage expected = draw(false);
        const QImage cached = draw(true);
        // Same picture, up to the half device pixel the cached copy is snapped by.
        QCOMPARE(inkBounds(cached, Qt::transparent, 40).center().x(), inkBounds(expected, Qt::transparent, 40).center().x());
        int close = 0, total = 0;
        for (int y = 0; y < cached.height(); ++y)
            for (int x = 0; x < cached.width(); ++x) {
                // Pixels empty in both pictures are skipped, or the large clear margin would count
                // as agreement and hide a bad strip of ink.
                const QColor a = pixelAt(cached, x, y), b = pixelAt(expected, x, y);
                if (a.alpha() == 0 && b.alpha() == 0)
                    continue;
                ++total;
                // Adds 1 when the alphas differ by at most 60 of 255. Colour is not compared, and
                // a tenth of the inked pixels may miss, which leaves room for edges shifted by the
                // snapping.
                close += qAbs(a.alpha() - b.alpha()) <= 60;
            }
        QVERIFY2(close >= total * 0.9, qPrintable(QStringLiteral("%1 of %2").arg(close).arg(total)));
        // Drawn again from the cache: identical.
        QCOMPARE(draw(true), cached);
    }

    void copiesAreReusedByContentKey()
    {
        // Two different images under one key: the second draw shows the first's cached copy, which is
        // why callers key by content.
        QImage red = blankImage(QSize(10, 10), 1, Qt::red);
        QImage blue = blankImage(QSize(10, 10), 1, Qt::blue);
        auto draw = [&](const QImage &image, size_t key) {
            return paintedImage(QSize(30, 30), [&](QPainter &p) {
                // The 10 by 10 square is centred on the origin, so after the turn its middle still
                // lies on the probed pixel (15, 15).
                p.translate(15, 15);
                p.rotate(45);
                DS::drawTransformedCached(p, image, key, QPointF(-5, -5));
            });
        };
        QVERIFY(pixelAt(draw(red, 77), 15, 15).red() > 200);
        QVERIFY(pixelAt(draw(blue, 78), 15, 15).blue() > 200);
        // Needs the first draw above to have filled key 77 with red; run alone, it would find
        // blue.
        QVERIFY(pixelAt(draw(blue, 77), 15, 15).red() > 200);
    }
};

QTEST_MAIN(TestDesignImageBlit)
#include "tst_designimageblit.moc"
