#include "widgets/items/SkyGlyph.h"

#include "core/board/EnumText.h"

#include "design/DesignPaper.h"
#include "design/DesignTokens.h"

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace plinket;

Q_DECLARE_METATYPE(plinket::Sky)

namespace {

// Glyphs are probed at 10 device pixels per point, so a probe at (x, y) reads the tenth of a point
// that starts there.
constexpr qreal kDpr = 10;

QImage render(Sky sky, qreal size)
{
    const int side = int(std::ceil(std::max<qreal>(size, 1) * kDpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kDpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SkyGlyph::draw(painter, sky, size);
    return image;
}

QColor at(const QImage &image, qreal x, qreal y)
{
    return image.pixelColor(int(x * kDpr), int(y * kDpr));
}

bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

class TestSkyGlyph : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labels_data()
    {
        QTest::addColumn<Sky>("sky");
        QTest::addColumn<QString>("label");
        QTest::newRow("clear") << Sky::clear << "clear";
        QTest::newRow("cloud") << Sky::cloud << "cloudy";
        QTest::newRow("rain") << Sky::rain << "raining";
        QTest::newRow("night") << Sky::night << "clear night";
        QTest::newRow("fog") << Sky::fog << "foggy";
        QTest::newRow("snow") << Sky::snow << "snowing";
        QTest::newRow("storm") << Sky::storm << "thunderstorm";
    }
    void labels()
    {
        QFETCH(Sky, sky);
        QFETCH(QString, label);
        QCOMPARE(SkyGlyph::label(sky), label);
        const SkyGlyph glyph(sky, 40);
        QCOMPARE(glyph.accessibleName(), label);
        // The grid's square, grown only where the ink reaches past it.
        QCOMPARE(glyph.boundingRect(), SkyGlyph::inkRect(sky, 40));
        QVERIFY(glyph.boundingRect().contains(QRectF(0, 0, 40, 40)));
    }

    void clearSunAtOnePointPerGridUnit()
    {
        const QImage image = render(Sky::clear, 64);
        // The yellow disc is the circle (18, 18, 28, 28) moved by (1.2, 1.6): x 19.2 … 47.2,
        // y 19.6 … 47.6, centre (33.2, 33.6).
        QVERIFY(near(at(image, 33.2, 33.6), Paper::sunYellow));
        QVERIFY(near(at(image, 19.3, 33.6), Paper::sunYellow));
        QVERIFY(at(image, 19.1, 33.6).alpha() < 40); // left of the disc, right of both outlines
        QVERIFY(near(at(image, 33.2, 19.7), Paper::sunYellow));
        QCOMPARE(at(image, 33.2, 19.4).alpha(), 0); // above the disc
        // The ink circle of radius 15 about (32, 32): x 17 … 47, 3.4 wide.
        QVERIFY(near(at(image, 16.95, 32), DS::ink));
        QVERIFY(near(at(image, 46.95, 32), DS::ink));
        QVERIFY(near(at(image, 32, 16.95), DS::ink));
        QCOMPARE(at(image, 14, 32).alpha(), 0);
        // A ray: (32, 6) to (32, 10).
        QVERIFY(near(at(image, 31.95, 8), DS::ink));
    }

    void fainterCopyOfTheOutlines()
    {
        // Right of the circle's outer edge (48.7) lies only the faint copy, moved by 0.35: ink at
        // half opacity.
        const QImage image = render(Sky::clear, 64);
        const QColor faint = at(image, 48.8, 32.3);
        QVERIFY2(std::abs(faint.alpha() - 128) <= 3, qPrintable(QString::number(faint.alpha())));
        QCOMPARE(at(image, 49.2, 32.3).alpha(), 0);
    }

    void scaledToItsSide()
    {
        // At 40 every grid length is × 0.625: the 3.4 outline is 2.125 wide, left edge at 9.5625.
        const QImage image = render(Sky::clear, 40);
        QVERIFY(near(at(image, 17 * 0.625 - 0.05, 32 * 0.625), DS::ink));
        QCOMPARE(at(image, 9.45, 32 * 0.625).alpha(), 0);
        QVERIFY(near(at(image, 33.2 * 0.625, 33.6 * 0.625), Paper::sunYellow));
    }

    // Every pictogram's ink lies inside the item's bounding rectangle: the storm's bolt, with its
    // outline, reaches past the grid's bottom edge and would be cut there.
    void inkStaysInsideItsRectangle_data()
    {
        QTest::addColumn<Sky>("sky");
        for (Sky sky : allCases<Sky>())
            QTest::newRow(qPrintable(toString(sky))) << sky;
    }
    void inkStaysInsideItsRectangle()
    {
        QFETCH(Sky, sky);
        const qreal size = 64, margin = 8;
        QImage image(int((size + 2 * margin) * kDpr), int((size + 2 * margin) * kDpr), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kDpr);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.translate(margin, margin);
            SkyGlyph::draw(painter, sky, size);
        }
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    ink |= QRect(x, y, 1, 1);
        const QRectF drawn(QRectF(ink).topLeft() / kDpr - QPointF(margin, margin), QRectF(ink).size() / kDpr);
        const QRectF bounds = SkyGlyph(sky, size).boundingRect();
        // Antialiasing may touch the device pixel an edge falls in.
        QVERIFY2(bounds.adjusted(-1 / kDpr, -1 / kDpr, 1 / kDpr, 1 / kDpr).contains(drawn), qPrintable(QStringLiteral("ink %1, %2 to %3, %4 outside %5, %6 to %7, %8")
                                                       .arg(drawn.left()).arg(drawn.top()).arg(drawn.right()).arg(drawn.bottom())
                                                       .arg(bounds.left()).arg(bounds.top()).arg(bounds.right()).arg(bounds.bottom())));
        QCOMPARE(SkyGlyph::inkRect(sky, size), bounds);
        // The grid's square is always inside, so a glyph laid out in it keeps its place.
        QVERIFY(bounds.contains(QRectF(0, 0, size, size)));
    }

    void sizeZeroDrawsNothing()
    {
        const QImage image = render(Sky::storm, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixelColor(x, y).alpha(), 0);
        QCOMPARE(SkyGlyph(Sky::storm, 0).boundingRect().size(), QSizeF(0, 0));
    }

    void fillsAndMarks_data()
    {
        QTest::addColumn<Sky>("sky");
        QTest::addColumn<QPointF>("probe");
        QTest::addColumn<QColor>("color");
        // The cloud body is filled after the peeking sun, so it covers the disc below its top.
        QTest::newRow("cloud body over the sun") << Sky::cloud << QPointF(27, 33) << QColor(Paper::paperWhite);
        QTest::newRow("sun above the cloud") << Sky::cloud << QPointF(26.2, 17) << QColor(Paper::sunYellow);
        QTest::newRow("raindrop") << Sky::rain << QPointF(30.5, 54.5) << QColor(Paper::rainBlue);
        QTest::newRow("rain cloud body") << Sky::rain << QPointF(30, 34) << QColor(Paper::paperWhite);
        QTest::newRow("snowflake centre") << Sky::snow << QPointF(33, 60) << QColor(Paper::rainBlue);
        QTest::newRow("crescent") << Sky::night << QPointF(24, 33.6) << QColor(Paper::sunYellow);
        QTest::newRow("star's top point") << Sky::night << QPointF(52, 11.5) << QColor(DS::ink);
        QTest::newRow("fog band") << Sky::fog << QPointF(30.5, 46) << QColor(DS::ink);
        QTest::newRow("bolt outline") << Sky::storm << QPointF(30, 57) << QColor(DS::ink);
    }
    void fillsAndMarks()
    {
        QFETCH(Sky, sky);
        QFETCH(QPointF, probe);
        QFETCH(QColor, color);
        const QImage image = render(sky, 64);
        const QColor got = at(image, probe.x(), probe.y());
        QVERIFY2(near(got, color), qPrintable(got.name(QColor::HexArgb)));
    }

    void arcPoints_data()
    {
        QTest::addColumn<qreal>("from");
        QTest::addColumn<qreal>("to");
        QTest::addColumn<int>("count");
        QTest::newRow("crescent's outer edge") << qreal(270) << qreal(90) << 61;
        QTest::newRow("crescent's inner edge") << qreal(122.85988037888912) << qreal(237.1401196211109) << 40;
        QTest::newRow("short arcs take three points") << qreal(0) << qreal(4) << 3;
        QTest::newRow("empty arc") << qreal(10) << qreal(10) << 3;
        QTest::newRow("just over a step") << qreal(0) << qreal(9.5) << 5;
    }
    void arcPoints()
    {
        QFETCH(qreal, from);
        QFETCH(qreal, to);
        QFETCH(int, count);
        const auto points = SkyGlyph::arc({40, 32}, 21, from, to);
        QCOMPARE(int(points.size()), count);
        const auto onCircle = [](qreal degrees) {
            const qreal r = degrees * M_PI / 180;
            return QPointF(40 + 21 * std::cos(r), 32 + 21 * std::sin(r));
        };
        QVERIFY(std::hypot(points.front().x() - onCircle(from).x(), points.front().y() - onCircle(from).y()) < 1e-9);
        QVERIFY(std::hypot(points.back().x() - onCircle(to).x(), points.back().y() - onCircle(to).y()) < 1e-9);
    }

    void crescentHornsMeet()
    {
        // The outer edge runs from the top horn (40, 11) through (19, 32) to the bottom horn; the
        // inner circle's ends are those same horns.
        const auto outer = SkyGlyph::arc({40, 32}, 21, 270, 90);
        const auto inner = SkyGlyph::arc({53.56465996625054, 32}, 25, 122.85988037888912, 237.1401196211109);
        QVERIFY(std::hypot(outer.front().x() - 40, outer.front().y() - 11) < 1e-9);
        QVERIFY(std::hypot(outer[30].x() - 19, outer[30].y() - 32) < 1e-9);
        QVERIFY(std::hypot(inner.front().x() - 40, inner.front().y() - 53) < 1e-6);
        QVERIFY(std::hypot(inner.back().x() - 40, inner.back().y() - 11) < 1e-6);
    }
};

QTEST_MAIN(TestSkyGlyph)
#include "tst_skyglyph.moc"
