/*
 * Pins the numeric behaviour of the InkGeometry functions on points, polylines, strokes and board
 * items: distances, thinning, filling in, smoothing, bounds and the change between board and local
 * coordinates. Functions ending in _data build tables, and Qt Test runs the test of the same name
 * once for each row, which it reads back with QFETCH. Point lists go through samePoints(), which
 * accepts no rounding difference, so expected values must be written with the same arithmetic as
 * the code under test. Only the coordinate change allows an error, of 1e-9.
 */
#include "core/board/InkGeometry.h"
#include "support/BoardSamples.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;
using InkGeometry::Polyline;

// Lets a Polyline be a column type in the test tables. The macro has to stand outside any
// namespace, hence the full name.
Q_DECLARE_METATYPE(plinket::InkGeometry::Polyline)

namespace {

// Exact, element by element: the sequences are pinned, not approximated.
bool samePoints(const Polyline &a, const Polyline &b)
{
    // Must come before the loop, which indexes b by the length of a.
    if (a.size() != b.size()) {
        qWarning("lengths differ: %zu vs %zu", a.size(), b.size());
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Plain comparison means a NaN coordinate never matches, not even itself, while two
        // infinities do, which the infinite-length row of densify needs.
        if (a[i].x() != b[i].x() || a[i].y() != b[i].y()) {
            // Seventeen significant digits tell any two different doubles apart, so a difference
            // in the last bit shows in the message; QVERIFY alone would print only the failed
            // expression.
            qWarning("point %zu differs: (%.17g, %.17g) vs (%.17g, %.17g)", i, a[i].x(), a[i].y(), b[i].x(), b[i].y());
            return false;
        }
    }
    return true;
}

} // namespace

class TestInkGeometry : public QObject {
    Q_OBJECT
private slots:
    void pointToSegment_data()
    {
        QTest::addColumn<QPointF>("p");
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<double>("expected");
        QTest::newRow("above the middle") << QPointF(5, 3) << QPointF(0, 0) << QPointF(10, 0) << 3.0;
        // The foot of the perpendicular would be at x = -3, before a, so the distance runs to a
        // itself: the root of 9 + 16 is 5. The infinite line would give 4.
        QTest::newRow("before the start clamps to a") << QPointF(-3, 4) << QPointF(0, 0) << QPointF(10, 0) << 5.0;
        QTest::newRow("past the end clamps to b") << QPointF(13, 4) << QPointF(0, 0) << QPointF(10, 0) << 5.0;
        // With a equal to b the segment's length is 0, and dividing by it to find the foot would
        // give NaN instead of 5.
        QTest::newRow("degenerate segment is a point") << QPointF(3, 4) << QPointF(0, 0) << QPointF(0, 0) << 5.0;
        QTest::newRow("on the segment") << QPointF(2, 2) << QPointF(0, 0) << QPointF(4, 4) << 0.0;
    }
    void pointToSegment()
    {
        QFETCH(QPointF, p);
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(double, expected);
        // QCOMPARE compares doubles with a relative margin, which shrinks to nothing at 0; the row
        // expecting 0.0 therefore needs an exact zero.
        QCOMPARE(InkGeometry::distance(p, a, b), expected);
    }

    void simplify_data()
    {
        QTest::addColumn<Polyline>("input");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<Polyline>("expected");
        const Polyline two{{0, 0}, {1, 1}};
        QTest::newRow("two points unchanged") << two << 0.35 << two;
        QTest::newRow("one point unchanged") << Polyline{{4, 4}} << 0.35 << Polyline{{4, 4}};
        QTest::newRow("empty") << Polyline{} << 0.35 << Polyline{};
        QTest::newRow("collinear") << Polyline{{0, 0}, {1, 0}, {2, 0}} << 0.35 << Polyline{{0, 0}, {2, 0}};
        // A point stays only if it lies farther away than the tolerance. Here 0.35 is not more
        // than 0.35 and the point goes; 0.5 in the next row stays.
        QTest::newRow("exactly the tolerance is dropped") << Polyline{{0, 0}, {1, 0.35}, {2, 0}} << 0.35 << Polyline{{0, 0}, {2, 0}};
        QTest::newRow("beyond the tolerance is kept") << Polyline{{0, 0}, {1, 0.5}, {2, 0}} << 0.35
                                                      << Polyline{{0, 0}, {1, 0.5}, {2, 0}};
        // Distance to the chord segment, not to the infinite line: (3, 0) lies past the end.
        QTest::newRow("segment not line") << Polyline{{0, 0}, {3, 0}, {2, 0}} << 0.35 << Polyline{{0, 0}, {3, 0}, {2, 0}};
        // Both inner points lie 1 from the chord and the first splits; the second then lies
        // only 0.447 from its new chord. Had the second split, the first would have gone.
        QTest::newRow("first of equal maxima") << Polyline{{0, 0}, {1, 1}, {2, 1}, {3, 0}} << 0.5
                                               << Polyline{{0, 0}, {1, 1}, {3, 0}};
        // Each inner point is 0 from the chord, which is not more than 0, so both go. The two ends
        // stay even though they are equal.
        const Polyline zeros{{1, 1}, {1, 1}, {1, 1}, {1, 1}};
        QTest::newRow("repeated points, zero tolerance") << zeros << 0.0 << Polyline{{1, 1}, {1, 1}};
        // A negative tolerance would split a range at its own start for ever; it counts as 0.
        QTest::newRow("negative tolerance counts as zero") << zeros << -1.0 << Polyline{{1, 1}, {1, 1}};
        // Any comparison with NaN is false, so even a point 5 from the chord does not count as
        // beyond the tolerance and only the ends are left.
        QTest::newRow("nan tolerance never splits") << Polyline{{0, 0}, {1, 5}, {2, 0}} << std::nan("")
                                                    << Polyline{{0, 0}, {2, 0}};
    }
    void simplify()
    {
        QFETCH(Polyline, input);
        QFETCH(double, tolerance);
        QFETCH(Polyline, expected);
        QVERIFY(samePoints(InkGeometry::simplify(input, tolerance), expected));
    }

    void simplifyDeepInputUsesNoRecursion()
    {
        // A spiral keeps nearly every point; a recursive version would nest thousands deep.
        Polyline spiral;
        for (int i = 0; i < 20000; ++i) {
            const double a = i * 0.05;
            spiral.emplace_back(800 + a * std::cos(a), 500 + a * std::sin(a));
        }
        // The exact count is not pinned. More than 1000 points shows that splitting went on for
        // long, fewer than 20000 that something was dropped, and both ends must survive untouched.
        const Polyline out = InkGeometry::simplify(spiral, 0.35);
        QVERIFY(out.size() > 1000);
        QVERIFY(out.size() < spiral.size());
        QCOMPARE(out.front(), spiral.front());
        QCOMPARE(out.back(), spiral.back());
    }

    void densify_data()
    {
        QTest::addColumn<Polyline>("input");
        QTest::addColumn<double>("step");
        QTest::addColumn<Polyline>("expected");
        // 5 / 2 = 2.5 rounds up to 3 equal pieces. The expected points are written as length times
        // fraction because 10.0 / 3 could differ in the last bit and fail the exact comparison.
        QTest::newRow("thirds") << Polyline{{0, 0}, {5, 0}} << 2.0
                                << Polyline{{0, 0}, {5 * (1.0 / 3), 0}, {5 * (2.0 / 3), 0}, {5, 0}};
        // A length of 0 gives 0 pieces, which is raised to 1, so the repeated point is not lost.
        QTest::newRow("zero-length segment adds b") << Polyline{{0, 0}, {0, 0}} << 2.0 << Polyline{{0, 0}, {0, 0}};
        QTest::newRow("short segment adds its end") << Polyline{{0, 0}, {1, 0}, {1, 1}} << 2.0
                                                    << Polyline{{0, 0}, {1, 0}, {1, 1}};
        QTest::newRow("exact multiple") << Polyline{{0, 0}, {0, 4}} << 2.0 << Polyline{{0, 0}, {0, 2}, {0, 4}};
        // A step of zero, below zero or NaN gives no usable number of pieces, so the line is
        // expected back as it came, as it is when the count would be absurd or infinite.
        const Polyline in{{0, 0}, {5, 0}};
        QTest::newRow("single point") << Polyline{{3, 3}} << 2.0 << Polyline{{3, 3}};
        QTest::newRow("step zero") << in << 0.0 << in;
        QTest::newRow("negative step") << in << -2.0 << in;
        QTest::newRow("nan step") << in << std::nan("") << in;
        // Would ask for 5e12 points.
        QTest::newRow("absurd step") << in << 1e-12 << in;
        QTest::newRow("infinite length") << Polyline{{0, 0}, {std::numeric_limits<double>::infinity(), 0}} << 2.0
                                         << Polyline{{0, 0}, {std::numeric_limits<double>::infinity(), 0}};
    }
    void densify()
    {
        QFETCH(Polyline, input);
        QFETCH(double, step);
        QFETCH(Polyline, expected);
        QVERIFY(samePoints(InkGeometry::densify(input, step), expected));
    }

    void densifyLengthFollowsTheRule()
    {
        // The repeated (10, 0) forms a segment of length 0 that still adds one point, and 7 / 2 =
        // 3.5 rounds up to 4, which makes 11 points in all.
        const Polyline in{{0, 0}, {10, 0}, {10, 0}, {10, 7}};
        // 1 + ceil(10/2) + max(0, 1) + ceil(7/2)
        QCOMPARE(InkGeometry::densify(in, 2).size(), std::size_t(1 + 5 + 1 + 4));
    }

    void streamline_data()
    {
        QTest::addColumn<Polyline>("input");
        QTest::addColumn<double>("amount");
        QTest::addColumn<Polyline>("expected");
        const Polyline line{{0, 0}, {10, 0}, {20, 0}};
        // The middle point moves half the way back to the one before it, from 10 to 5. The last
        // point is kept as drawn, so the line still ends where the pen did.
        QTest::newRow("half") << line << 0.5 << Polyline{{0, 0}, {5, 0}, {20, 0}};
        QTest::newRow("zero amount") << line << 0.0 << line;
        QTest::newRow("nan amount") << line << std::nan("") << line;
        QTest::newRow("two points") << Polyline{{0, 0}, {9, 9}} << 0.5 << Polyline{{0, 0}, {9, 9}};
        // The third point is pulled towards the smoothed (5, 0), not the drawn (10, 0): halfway
        // from (5, 0) to (10, 10) is (7.5, 5). Using the drawn point would give (10, 5).
        QTest::newRow("carries the smoothed point") << Polyline{{0, 0}, {10, 0}, {10, 10}, {0, 10}} << 0.5
                                                    << Polyline{{0, 0}, {5, 0}, {7.5, 5}, {0, 10}};
    }
    void streamline()
    {
        QFETCH(Polyline, input);
        QFETCH(double, amount);
        QFETCH(Polyline, expected);
        QVERIFY(samePoints(InkGeometry::streamline(input, amount), expected));
    }

    void segmentToSegment_data()
    {
        QTest::addColumn<QPointF>("a1");
        QTest::addColumn<QPointF>("a2");
        QTest::addColumn<QPointF>("b1");
        QTest::addColumn<QPointF>("b2");
        QTest::addColumn<double>("expected");
        // Crossing has to be found on its own: each end point is about 7.07 from the other
        // segment, so the least end-point distance would not be 0.
        QTest::newRow("crossing X") << QPointF(0, 0) << QPointF(10, 10) << QPointF(0, 10) << QPointF(10, 0) << 0.0;
        QTest::newRow("T through an end point") << QPointF(0, 0) << QPointF(10, 0) << QPointF(5, 0) << QPointF(5, 8) << 0.0;
        QTest::newRow("parallel 3 apart") << QPointF(0, 0) << QPointF(10, 0) << QPointF(0, 3) << QPointF(10, 3) << 3.0;
        QTest::newRow("collinear apart") << QPointF(0, 0) << QPointF(2, 0) << QPointF(5, 0) << QPointF(9, 0) << 3.0;
        // The lines would meet at (6, 0), but a stops at (4, 0), so the gap is 2.
        QTest::newRow("would cross if longer") << QPointF(0, 0) << QPointF(4, 0) << QPointF(6, -1) << QPointF(6, 1) << 2.0;
        QTest::newRow("a is a point") << QPointF(5, 4) << QPointF(5, 4) << QPointF(0, 0) << QPointF(10, 0) << 4.0;
    }
    void segmentToSegment()
    {
        QFETCH(QPointF, a1);
        QFETCH(QPointF, a2);
        QFETCH(QPointF, b1);
        QFETCH(QPointF, b2);
        QFETCH(double, expected);
        QCOMPARE(InkGeometry::distance(a1, a2, b1, b2), expected);
        // Swapping the segments must not change the result, so each row is checked both ways.
        QCOMPARE(InkGeometry::distance(b1, b2, a1, a2), expected);
    }

    void pointToPolyline()
    {
        // Without points there is nothing to measure to; infinity can never pass for near.
        QVERIFY(std::isinf(InkGeometry::distance(QPointF(1, 1), Polyline{})));
        QCOMPARE(InkGeometry::distance(QPointF(3, 4), Polyline{{0, 0}}), 5.0);
        // The horizontal part is 7 away and the upright one, at x = 10, is 5 away; the smallest
        // over the segments counts.
        QCOMPARE(InkGeometry::distance(QPointF(5, 7), Polyline{{0, 0}, {10, 0}, {10, 10}}), 5.0);
    }

    void boundingBox()
    {
        // No points give no value, not an empty rectangle at the origin that could be taken for a
        // real place.
        QVERIFY(!InkGeometry::boundingBox({}).has_value());
        QCOMPARE(*InkGeometry::boundingBox({{3, 4}}), QRectF(3, 4, 0, 0));
        QCOMPARE(*InkGeometry::boundingBox({{3, 4}, {-1, 9}, {2, -2}}), QRectF(-1, -2, 4, 11));
    }

    void strokeBounds()
    {
        const QString ink = QStringLiteral("red");
        // Half the width is added on each side: 10 - 3 = 7 and 10 + 3 = 13, a box of 6 × 6.
        QCOMPARE(*InkGeometry::bounds({InkStroke{ink, 6, {{10, 10}}}}), QRectF(7, 7, 6, 6));
        QVERIFY(!InkGeometry::bounds({InkStroke{ink, 6, {}}, InkStroke{ink, 2, {}}}).has_value());
        QVERIFY(!InkGeometry::bounds({}).has_value());
        // Each stroke widens by its own width; strokes without points add nothing.
        QCOMPARE(*InkGeometry::bounds({InkStroke{ink, 2, {{0, 0}, {10, 0}}}, InkStroke{ink, 8, {}},
                                       InkStroke{ink, 4, {{5, 20}}}}),
                 QRectF(-1, -1, 12, 23));
        // A width-0 point is a 0 × 0 square that still counts (a rectangle union would drop it).
        QCOMPARE(*InkGeometry::bounds({InkStroke{ink, 0, {{50, 60}}}, InkStroke{ink, 2, {{10, 10}}}}),
                 QRectF(9, 9, 41, 51));
        // Read field by field, to show that a lone width-0 point keeps its position.
        const QRectF dot = *InkGeometry::bounds({InkStroke{ink, 0, {{50, 60}}}});
        QCOMPARE(dot.x(), 50.0);
        QCOMPARE(dot.y(), 60.0);
        QCOMPARE(dot.width(), 0.0);
    }

    // Going to local undoes the item's turn and scale about its centre, then adds half the base
    // size. First row: the offset (0, 20) turned back by 90 is (20, 0), halved it is (10, 0), and
    // plus (20, 10) it is (30, 10).
    void localAndBoardPoints_data()
    {
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("board");
        QTest::addColumn<QPointF>("local");
        // The ink item's box is its base size: 40 × 20 here.
        QTest::newRow("turned 90, scale 2") << QPointF(100, 100) << 90.0 << 2.0 << QPointF(100, 120) << QPointF(30, 10);
        QTest::newRow("plain: centre is the middle") << QPointF(100, 100) << 0.0 << 1.0 << QPointF(100, 100) << QPointF(20, 10);
        QTest::newRow("plain: top-left corner") << QPointF(100, 100) << 0.0 << 1.0 << QPointF(80, 90) << QPointF(0, 0);
        QTest::newRow("half scale") << QPointF(0, 0) << 0.0 << 0.5 << QPointF(5, 5) << QPointF(30, 20);
        // At or below 0.01 the scale counts as 0.01.
        QTest::newRow("zero scale") << QPointF(0, 0) << 0.0 << 0.0 << QPointF(0.1, 0) << QPointF(30, 10);
        QTest::newRow("negative scale") << QPointF(0, 0) << 0.0 << -3.0 << QPointF(0.1, 0) << QPointF(30, 10);
    }
    void localAndBoardPoints()
    {
        QFETCH(QPointF, center);
        QFETCH(double, rotation);
        QFETCH(double, scale);
        QFETCH(QPointF, board);
        QFETCH(QPointF, local);
        BoardItem item = test::sampleItem(DoodlePayload{40, 20, {}, std::nullopt});
        item.center = center;
        item.rotationDegrees = rotation;
        item.scale = scale;
        const QPointF l = InkGeometry::local(board, item);
        // Sine and cosine of 90 degrees in radians are not exact in doubles, so these results get
        // a small margin.
        QVERIFY2(std::abs(l.x() - local.x()) < 1e-9 && std::abs(l.y() - local.y()) < 1e-9,
                 qPrintable(QStringLiteral("(%1, %2)").arg(l.x()).arg(l.y())));
        // The way back must use the same lower limit on the scale, or the rows with scale 0 and -3
        // would not return to their board point.
        const QPointF b = InkGeometry::boardPoint(local, item);
        QVERIFY2(std::abs(b.x() - board.x()) < 1e-9 && std::abs(b.y() - board.y()) < 1e-9,
                 qPrintable(QStringLiteral("(%1, %2)").arg(b.x()).arg(b.y())));
    }
};

// Runs without a GUI application, as the point and rectangle types used here need none. The moc
// include below is required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestInkGeometry)
#include "tst_inkgeometry.moc"
