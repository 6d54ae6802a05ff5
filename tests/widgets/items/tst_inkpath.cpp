#include "widgets/items/InkPath.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace plinket;

using Points = std::vector<QPointF>;
using Pieces = std::vector<InkReveal::Piece>;
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(Pieces)
Q_DECLARE_METATYPE(QSet<int>)

namespace QTest {
template <>
inline char *toString(const Pieces &pieces)
{
    QByteArray out;
    for (const auto &p : pieces)
        out += QByteArray::number(p.stroke) + ':' + QByteArray::number(p.fraction, 'g', 17) + ' ';
    return qstrdup(out.constData());
}
} // namespace QTest

namespace {

bool same(QPointF a, QPointF b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// The end point of every drawing element (moves, lines and the ends of cubics), in order.
Points knots(const QPainterPath &path)
{
    Points out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        if (e.isMoveTo() || e.isLineTo())
            out.push_back(e);
        else if (e.isCurveTo())
            out.push_back(path.elementAt(i += 2));
    }
    return out;
}

InkStroke strokeOf(Points points, double width = 4)
{
    return InkStroke{QStringLiteral("charcoal"), width, std::move(points)};
}

QImage blank(QSize size = QSize(40, 40))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

class TestInkPath : public QObject {
    Q_OBJECT
private slots:
    void pathPassesThroughEveryPoint_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<int>("elements");
        QTest::newRow("none") << Points{} << 0;
        QTest::newRow("one: the line to itself has no length") << Points{{3, 4}} << 1;
        QTest::newRow("two: a line") << Points{{0, 0}, {10, 5}} << 2;
        QTest::newRow("three: two cubics") << Points{{0, 0}, {10, 0}, {10, 10}} << 1 + 2 * 3;
        QTest::newRow("zigzag") << Points{{0, 0}, {5, 8}, {10, 0}, {15, 8}, {20, 0}} << 1 + 4 * 3;
        QTest::newRow("repeated inner point") << Points{{0, 0}, {1, 1}, {1, 1}, {2, 0}} << 1 + 3 * 3;
    }
    void pathPassesThroughEveryPoint()
    {
        QFETCH(Points, points);
        const QPainterPath path = InkPath::path(points);
        QTEST(path.elementCount(), "elements");
        const Points expected = points;
        const Points through = knots(path);
        QCOMPARE(through.size(), expected.size());
        for (std::size_t i = 0; i < through.size(); ++i)
            QVERIFY2(same(through[i], expected[i]), qPrintable(QString::number(i)));
        for (int i = 0; i < path.elementCount(); ++i)
            QVERIFY(std::isfinite(path.elementAt(i).x) && std::isfinite(path.elementAt(i).y));
    }

    // The control points: the one-third rule where a neighbour coincides, the centripetal rule
    // elsewhere (values worked out by hand from the spline's formula).
    void controlPoints()
    {
        const QPainterPath path = InkPath::path({{0, 0}, {4, 0}, {4, 4}});
        // First segment: P0 == P1, so its first control point is a third of the way along.
        QVERIFY(same(path.elementAt(1), QPointF(4.0 / 3, 0)));
        // Its second control point from P1 (0,0), P2 (4,0), P3 (4,4): d2 = d3 = 2.
        // (4·(0,0) − 4·(4,4) + (8 + 12 + 4)·(4,0)) / (3·2·4) = (80, −16) / 24.
        QVERIFY(same(path.elementAt(2), QPointF(80.0 / 24, -16.0 / 24)));
        // Second segment: its first control point mirrors that, its last is a third back.
        QVERIFY(same(path.elementAt(4), QPointF(4 + 16.0 / 24, 16.0 / 24)));
        QVERIFY(same(path.elementAt(5), QPointF(4, 4 - 4.0 / 3)));

        // After two equal points the next segment starts by the one-third rule.
        const QPainterPath repeated = InkPath::path({{0, 0}, {1, 1}, {1, 1}, {4, 1}});
        QVERIFY(same(repeated.elementAt(7), QPointF(2, 1)));
    }

    void lengthAndStyle()
    {
        QCOMPARE(InkPath::length({}), 0.0);
        QCOMPARE(InkPath::length({{5, 5}}), 0.0);
        QCOMPARE(InkPath::length({{0, 0}, {3, 4}, {3, 4}, {3, 0}}), 9.0);
        const QPen pen = InkPath::style(6);
        QCOMPARE(pen.widthF(), 6.0);
        QCOMPARE(pen.capStyle(), Qt::RoundCap);
        QCOMPARE(pen.joinStyle(), Qt::RoundJoin);
        QCOMPARE(pen.miterLimit(), 10.0);
        QCOMPARE(pen.style(), Qt::SolidLine);
    }

    // A tap leaves a line without length: it still shows a round dot of the stroke's width.
    void zeroLengthStrokeDrawsADot_data()
    {
        QTest::addColumn<Points>("points");
        QTest::newRow("one point") << Points{{20, 20}};
        QTest::newRow("a tap: several equal points") << Points{{20, 20}, {20, 20}, {20, 20}};
    }
    void zeroLengthStrokeDrawsADot()
    {
        QFETCH(Points, points);
        QImage image = blank();
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            InkPath::stroke(p, InkPath::path(points), InkPath::style(10, Qt::red));
        }
        QCOMPARE(image.pixelColor(20, 20), QColor(Qt::red));
        QCOMPARE(image.pixelColor(23, 20), QColor(Qt::red));
        QCOMPARE(image.pixelColor(20, 16), QColor(Qt::red));
        QCOMPARE(image.pixelColor(27, 20).alpha(), 0);
        QCOMPARE(image.pixelColor(24, 24).alpha(), 0); // round, not square
    }

    void polylineCutsAtAFractionOfItsLength()
    {
        const InkPolyline straight(InkPath::path({{0, 0}, {10, 0}}));
        QCOMPARE(straight.length(), 10.0);
        QVERIFY(same(straight.cut(0.5).currentPosition(), QPointF(5, 0)));
        QVERIFY(same(straight.cut(1).currentPosition(), QPointF(10, 0)));
        QVERIFY(same(straight.cut(2).currentPosition(), QPointF(10, 0)));
        QCOMPARE(straight.cut(0).length(), 0.0);

        const QPainterPath curve = InkPath::path({{0, 0}, {30, 20}, {60, 0}, {90, 40}});
        const InkPolyline flat(curve);
        // Flattening stays within a hair of the curve's own length.
        QVERIFY(std::abs(flat.length() - curve.length()) < 0.01 * curve.length());
        for (double f : {0.1, 0.25, 0.5, 0.9}) {
            const QPainterPath part = flat.cut(f);
            QVERIFY2(std::abs(part.length() - f * flat.length()) < 1e-6, qPrintable(QString::number(f)));
            // The cut ends on the curve: near the point Qt finds at that fraction of the length.
            QVERIFY(same(part.currentPosition(), curve.pointAtPercent(curve.percentAtLength(f * curve.length())), 0.3));
        }
    }

    void reveal_data()
    {
        QTest::addColumn<std::vector<double>>("lengths");
        QTest::addColumn<QSet<int>>("hidden");
        QTest::addColumn<int>("revealFrom");
        QTest::addColumn<double>("progress");
        QTest::addColumn<Pieces>("pieces");
        const std::vector<double> two{99, 99};
        QTest::newRow("nothing at 0") << two << QSet<int>{} << 0 << 0.0 << Pieces{};
        QTest::newRow("before revealFrom whole at 0") << std::vector<double>{5, 5, 5} << QSet<int>{} << 2 << 0.0
                                                      << Pieces{{0, 1}, {1, 1}};
        QTest::newRow("half over two of 99: first whole only") << two << QSet<int>{} << 0 << 0.5 << Pieces{{0, 1}};
        QTest::newRow("half over one of 199: its first half") << std::vector<double>{199} << QSet<int>{} << 0 << 0.5
                                                              << Pieces{{0, 0.5}};
        QTest::newRow("three quarters: second half-way") << two << QSet<int>{} << 0 << 0.75
                                                         << Pieces{{0, 1}, {1, 0.5}};
        QTest::newRow("whole at 1") << two << QSet<int>{} << 0 << 1.0 << Pieces{{0, 1}, {1, 1}};
        QTest::newRow("beyond 1 is whole") << two << QSet<int>{} << 1 << 1.5 << Pieces{{0, 1}, {1, 1}};
        // A hidden stroke counts in the total but spends nothing.
        QTest::newRow("hidden counts, costs nothing") << two << QSet<int>{0} << 0 << 0.5 << Pieces{{1, 1}};
        QTest::newRow("hidden before revealFrom") << two << QSet<int>{0} << 1 << 0.0 << Pieces{};
        QTest::newRow("one-point stroke gets a share") << std::vector<double>{0, 0} << QSet<int>{} << 0 << 0.25
                                                       << Pieces{{0, 0.5}};
        QTest::newRow("revealFrom past the end") << two << QSet<int>{} << 5 << 0.0 << Pieces{{0, 1}, {1, 1}};
        QTest::newRow("not a number draws the old strokes") << two << QSet<int>{} << 1 << qQNaN() << Pieces{{0, 1}};
    }
    void reveal()
    {
        QFETCH(std::vector<double>, lengths);
        QFETCH(QSet<int>, hidden);
        QFETCH(int, revealFrom);
        QFETCH(double, progress);
        QTEST(InkReveal::plan(lengths, hidden, revealFrom, progress), "pieces");
    }

    void hitShape()
    {
        // Two strokes crossing at (50, 50), one tap at (150, 150), reach 9, corner 13.2.
        const InkHitShape shape{{strokeOf({{0, 50}, {100, 50}}, 4), strokeOf({{50, 0}, {50, 100}}, 4),
                                 strokeOf({{150, 150}, {150, 150}}, 6)},
                                9,
                                13.2};
        const QPainterPath path = shape.path();
        QCOMPARE(path.fillRule(), Qt::WindingFill);
        QVERIFY(path.contains(QPointF(50, 50)));          // where the two strokes cross
        QVERIFY(path.contains(QPointF(25, 50 + 10.8)));   // within reach + half the width
        QVERIFY(!path.contains(QPointF(25, 50 + 11.2)));
        QVERIFY(path.contains(QPointF(-9.5, 50)));        // round cap beyond the end
        QVERIFY(path.contains(QPointF(150 + 11.8, 150))); // the tap: a circle of 2 × 9 + 6
        QVERIFY(!path.contains(QPointF(150 + 12.3, 150)));
        QVERIFY(path.contains(QPointF(-13, -13)));        // the square at the origin, no ink there
        QVERIFY(path.contains(QPointF(13, 13)));
        QVERIFY(!path.contains(QPointF(-13.4, -13.4)));
        // The rectangle it is asked for never matters: the path is the same, unscaled.
        const InkHitShape empty{{}, 9, 2};
        QCOMPARE(empty.path().boundingRect(), QRectF(-2, -2, 4, 4));
    }
};

QTEST_MAIN(TestInkPath)
#include "tst_inkpath.moc"
