/*
 * Checks the mapping between a virtual canvas of 1600 by 1000 units and a rectangle on screen.
 * aspectFit and aspectFill turn a view rectangle into a CanvasTransform, whose scale and offset
 * then convert points, rectangles and lengths both ways: view = canvas * scale + offset.
 * Degenerate views give scale 0, and conversions with it must still return finite numbers.
 */
#include "core/board/VirtualCanvas.h"

#include <QSet>
#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;

// Needed for the expected column, which stores a CanvasTransform in the test table.
Q_DECLARE_METATYPE(plinket::CanvasTransform)

namespace QTest {
// QCOMPARE calls this for its failure message and frees the returned buffer. Seventeen significant
// digits tell any two different doubles apart, which matters because the comparison is exact. The
// specialization must come before the first QCOMPARE on this type.
template <>
inline char *toString(const plinket::CanvasTransform &t)
{
    return QTest::toString(QStringLiteral("CanvasTransform(scale %1, offset %2, %3)")
                               .arg(t.scale, 0, 'g', 17).arg(t.offset.x(), 0, 'g', 17).arg(t.offset.y(), 0, 'g', 17));
}
} // namespace QTest

class TestVirtualCanvas : public QObject {
    Q_OBJECT
private slots:
    void transformsForViewRects_data()
    {
        QTest::addColumn<QRectF>("view");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<CanvasTransform>("expected");
        // Fit takes the smaller ratio, min(800/1600, 800/1000) = 0.5. The canvas is then 500 high,
        // and centring leaves (800 - 500) / 2 = 150 above it.
        QTest::newRow("fit square view") << QRectF(0, 0, 800, 800) << false << CanvasTransform{0.5, {0, 150}};
        // Fill takes the larger ratio, 0.8. The canvas is then 1280 wide and sticks out by (800 -
        // 1280) / 2 = -240 on the left.
        QTest::newRow("fill square view") << QRectF(0, 0, 800, 800) << true << CanvasTransform{0.8, {-240, 0}};
        QTest::newRow("fit canvas-sized view") << QRectF(100, 50, 1600, 1000) << false << CanvasTransform{1, {100, 50}};
        // With scale 0 the offset is the view's corner. Centring would have given y = 20 + 500 / 2
        // = 270.
        QTest::newRow("fit zero-width view") << QRectF(10, 20, 0, 500) << false << CanvasTransform{0, {10, 20}};
        // Fill still has a usable ratio, 500/1000 = 0.5, so x = 10 + (0 - 800) / 2 = -390.
        QTest::newRow("fill zero-width view") << QRectF(10, 20, 0, 500) << true << CanvasTransform{0.5, {-390, 20}};
        QTest::newRow("fill no area") << QRectF(10, 20, 0, 0) << true << CanvasTransform{0, {10, 20}};
        QTest::newRow("fit tall view") << QRectF(0, 0, 400, 1000) << false << CanvasTransform{0.25, {0, 375}};
        // A negative width describes the same rectangle: its minimum x is 600.
        QTest::newRow("fit negative width") << QRectF(1400, 0, -800, 800) << false << CanvasTransform{0.5, {600, 150}};
        const double nan = std::nan("");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("fit width not a number") << QRectF(5, 6, nan, 1000) << false << CanvasTransform{0, {5, 6}};
        QTest::newRow("fill height not a number") << QRectF(5, 6, 1600, nan) << true << CanvasTransform{0, {5, 6}};
        // The smaller ratio here would be a finite 1, so an infinite side has to be caught before
        // the minimum is taken.
        QTest::newRow("fit infinite width") << QRectF(5, 6, inf, 1000) << false << CanvasTransform{0, {5, 6}};
        QTest::newRow("fill infinite height") << QRectF(5, 6, 1600, inf) << true << CanvasTransform{0, {5, 6}};
    }
    void transformsForViewRects()
    {
        QFETCH(QRectF, view);
        QFETCH(bool, fill);
        QFETCH(CanvasTransform, expected);
        const CanvasTransform t = fill ? VirtualCanvas::aspectFill(view) : VirtualCanvas::aspectFit(view);
        QCOMPARE(t, expected);
    }

    void fitCanvasRectInView()
    {
        const CanvasTransform t = VirtualCanvas::aspectFit(QRectF(0, 0, 800, 800));
        QCOMPARE(t.canvasRectInView(), QRectF(0, 150, 800, 500));
        const AffineTransform m = t.affine();
        QCOMPARE(m, (AffineTransform{0.5, 0, 0, 0.5, 0, 150}));
    }

    void zeroScaleCollapses()
    {
        const CanvasTransform t = VirtualCanvas::aspectFit(QRectF(10, 20, 0, 500));
        // Going back to the canvas would divide by the scale; at scale 0 the result is defined as
        // zero, so no infinity or NaN reaches the callers.
        QCOMPARE(t.virtualPoint(QPointF(300, 400)), QPointF(0, 0));
        QCOMPARE(t.viewPoint(QPointF(800, 500)), QPointF(10, 20));
        QCOMPARE(t.virtualLength(42), 0.0);
        QCOMPARE(t.viewLength(42), 0.0);
        const QRectF r = t.virtualRect(QRectF(1, 2, 3, 4));
        QCOMPARE(r.x(), 0.0);
        QCOMPARE(r.y(), 0.0);
        QCOMPARE(r.width(), 0.0);
        QCOMPARE(r.height(), 0.0);
    }

    void conversionsBothWays()
    {
        const CanvasTransform t{0.8, {-240, 0}};
        // Traced: 100 * 0.8 - 240 = -160 and 50 * 0.8 = 40. Lengths use the scale alone, without
        // the offset.
        QCOMPARE(t.viewPoint(QPointF(100, 50)), QPointF(-160, 40));
        QCOMPARE(t.virtualPoint(QPointF(-160, 40)), QPointF(100, 50));
        QCOMPARE(t.viewRect(QRectF(100, 50, 200, 100)), QRectF(-160, 40, 160, 80));
        QCOMPARE(t.virtualRect(QRectF(-160, 40, 160, 80)), QRectF(100, 50, 200, 100));
        QCOMPARE(t.viewLength(10), 8.0);
        QCOMPARE(t.virtualLength(8), 10.0);
        // Sizes are magnitudes: a negative width comes out positive, the origin as given.
        QCOMPARE(t.viewRect(QRectF(100, 50, -200, 100)), QRectF(-160, 40, 160, 80));

        // The scale 977/1600 is not exact in binary, so a round trip is only close and is checked
        // with a tolerance.
        const CanvasTransform odd = VirtualCanvas::aspectFit(QRectF(13, 7, 977, 613));
        for (const QPointF p : {QPointF(0, 0), QPointF(1600, 1000), QPointF(123.456, 789.01)}) {
            const QPointF back = odd.virtualPoint(odd.viewPoint(p));
            QVERIFY(std::abs(back.x() - p.x()) < 1e-9);
            QVERIFY(std::abs(back.y() - p.y()) < 1e-9);
        }
    }

    void identityChangesNothing()
    {
        const CanvasTransform &id = CanvasTransform::identity;
        QCOMPARE(id.scale, 1.0);
        QCOMPARE(id.viewPoint(QPointF(3, -4)), QPointF(3, -4));
        QCOMPARE(id.virtualPoint(QPointF(3, -4)), QPointF(3, -4));
        QCOMPARE(id.viewRect(QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
        QCOMPARE(id.virtualRect(QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
        QCOMPARE(id.viewLength(7.5), 7.5);
        QCOMPARE(id.virtualLength(7.5), 7.5);
        QCOMPARE(id.canvasRectInView(), QRectF(0, 0, 1600, 1000));
    }

    void equalityIsExact()
    {
        const CanvasTransform a{0.5, {0, 150}};
        QVERIFY(a == (CanvasTransform{0.5, {0, 150}}));
        // QPointF's fuzzy == would call these equal.
        QVERIFY(!(a == (CanvasTransform{0.5, {0, 150.0000000000001}})));
        QVERIFY(!(a == (CanvasTransform{0.5000000000001, {0, 150}})));
        // The hash must agree with the exact equality: the two equal transforms fall together,
        // leaving two of the three.
        QSet<CanvasTransform> set{a, CanvasTransform{0.5, {0, 150}}, CanvasTransform::identity};
        QCOMPARE(set.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestVirtualCanvas)
#include "tst_virtualcanvas.moc"
