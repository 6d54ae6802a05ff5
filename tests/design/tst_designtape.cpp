/*
 * Checks how a strip of tape is built and painted: torn ends derived from a seed, diagonal hatch
 * lines, tint, sheen, rotation and the strip images reused between draws. The geometry helpers are
 * tested on exact numbers first, then the painted strip is probed at points chosen from that
 * geometry. Most probes use strip coordinates with the top-left corner at (0, 0), which the
 * helpers shift by the 10 unit margin. Probes of colour must land between hatch lines, or the
 * lighter line would be measured instead.
 */
#include "design/DesignColor.h"
#include "design/DesignTape.h"
#include "design/ImageProbe.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

constexpr qreal dpr = 4; // fine enough to probe the torn ends

// The unrotated strip of `tape`, its top-left at (10, 10).
QImage stripOf(const Tape &tape)
{
    // A margin of 10 on each side makes the width length + 20 and the height 22 + 20 = 42. paint()
    // takes the centre of the strip, hence the halves.
    return paintedImage(QSize(int(tape.length) + 20, 42), [&](QPainter &p) {
        TapeDrawing::paint(p, tape, QPointF(10 + tape.length / 2, 10 + Tape::height / 2));
    }, dpr);
}

QColor at(const QImage &image, qreal x, qreal y)
{
    return colorAt(image, QPointF(10 + x, 10 + y));
}

// The middle of a gap between hatch lines on row y (lines cross a row at x0 + 22 − y).
qreal gapOnRow(qreal y, qreal near)
{
    // Lines are 6 apart, and adding 600, a multiple of 6, keeps fmod's argument positive without
    // moving the phase. For row 11 the phase is 1, so lines cross at 1, 7, ... 25, 31. With near =
    // 30 the remainder is 5, which leads back to the crossing at 25, and adding 3 gives 28, midway
    // to the next line.
    const qreal phase = std::fmod(-22 + 22 - y + 600, 6.0);
    return near - std::fmod(near - phase + 600, 6.0) + 3;
}

} // namespace

class TestDesignTape : public QObject {
    Q_OBJECT
private slots:
    void tornUnitsOfSeedZero_data()
    {
        QTest::addColumn<quint64>("key");
        QTest::addColumn<double>("unit");
        // Top and bottom keys of a side differ by 7, the number of steps between the eight
        // vertices of a torn end.
        QTest::newRow("left top") << quint64(31) << 0.498;
        QTest::newRow("left bottom") << quint64(38) << 0.933;
        QTest::newRow("right top") << quint64(62) << 0.405;
        QTest::newRow("right bottom") << quint64(69) << 0.892;
    }
    void tornUnitsOfSeedZero()
    {
        QFETCH(quint64, key);
        QFETCH(double, unit);
        QCOMPARE(TapeDrawing::tornUnit(0, key), unit);
    }

    void tornUnitsStayInRange()
    {
        // Two of the seeds have the top bit set and would turn negative if they were ever handled
        // as signed numbers, which could push a unit below 0.
        for (quint64 seed : {quint64(1), quint64(0xFFFFFFFFFFFFFFFF), quint64(0x8000000000000000)})
            for (quint64 k = 31; k <= 69; ++k) {
                const double u = TapeDrawing::tornUnit(seed, k);
                QVERIFY(u >= 0 && u <= 0.999);
            }
        QVERIFY(TapeDrawing::tornUnit(1, 31) != TapeDrawing::tornUnit(2, 31));
    }

    void tornPathVertices()
    {
        const QPainterPath path = TapeDrawing::tornPath(0, QRectF(0, 0, 74, 22));
        QCOMPARE(path.elementCount(), 17); // 16 vertices and the closing line
        // A unit scales a tear of at most 3.2, so 0.498 puts this vertex 1.5936 in from the left.
        // The path runs along the top, down the right end as elements 1 to 8, then back up the
        // left end from element 9.
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(3.2 * 0.498, 0));
        QCOMPARE(QPointF(path.elementAt(1)), QPointF(74 - 3.2 * 0.405, 0));
        QCOMPARE(QPointF(path.elementAt(8)), QPointF(74 - 3.2 * 0.892, 22));
        QCOMPARE(QPointF(path.elementAt(9)), QPointF(3.2 * 0.933, 22));
        // The vertices of the right end are evenly spaced in height; the random part moves them
        // sideways, never up or down.
        for (int i = 1; i <= 7; ++i)
            QCOMPARE(path.elementAt(1 + i).y, 22.0 * i / 7);
    }

    void sameSeedSameEndsAtAnyLength()
    {
        const QPainterPath shortStrip = TapeDrawing::tornPath(42, QRectF(0, 0, 74, 22));
        const QPainterPath longStrip = TapeDrawing::tornPath(42, QRectF(0, 0, 120, 22));
        for (int i = 0; i < 16; ++i) {
            const QPointF a = shortStrip.elementAt(i), b = longStrip.elementAt(i);
            // Elements 1 to 8 belong to the right end and move by the extra length, 120 - 74 = 46.
            // The others stay put, so a strip being stretched keeps its tears.
            const bool rightEnd = i >= 1 && i <= 8;
            QCOMPARE(b, rightEnd ? a + QPointF(46, 0) : a);
        }
        // Drawn, the left ends match pixel for pixel.
        const QImage a = stripOf(Tape{"pin2", 0, 42, 74}), b = stripOf(Tape{"pin2", 0, 42, 120});
        QCOMPARE(a.copy(0, 0, int(40 * dpr), a.height()), b.copy(0, 0, int(40 * dpr), b.height()));
    }

    void hatchCoversTheStrip()
    {
        const QList<QLineF> lines = TapeDrawing::hatchLines(74);
        // Starts run from -22 in steps of 6 up to 68, which makes 90 / 6 + 1 = 16 lines. Beginning
        // 22 to the left of the strip lets the slanted lines cover its lower left corner too.
        QCOMPARE(lines.size(), 16);
        QCOMPARE(lines.first(), QLineF(-22, 22, 0, 0));
        QCOMPARE(lines.last(), QLineF(68, 22, 90, 0));
        // Drawn: on the middle row, a lighter stripe wherever a line crosses inside the torn ends.
        const QImage image = stripOf(Tape{"pin1", 0, 0, 74});
        int stripes = 0;
        bool inStripe = false;
        const int row = int((10 + 11) * dpr);
        const int baseline = pixelAt(image, int((10 + gapOnRow(11, 30)) * dpr), row).lightness();
        // Scans strip positions 4 to 70. A tear reaches in by less than 3.2, so neither end can
        // disturb the count.
        for (int x = int(14 * dpr); x < int((10 + 70) * dpr); ++x) {
            const bool light = pixelAt(image, x, row).lightness() > baseline + 6;
            // Counts a stripe at its first light pixel, so a line several pixels wide adds one.
            stripes += light && !inStripe;
            inStripe = light;
        }
        int expected = 0;
        for (const QLineF &line : lines) {
            // Lines rise at 45 degrees, so halfway up they have moved 11 to the right. Crossings
            // at 7, 13, ... 67 fall inside the range, 11 in all.
            const qreal crossing = line.x1() + 11;
            expected += crossing > 4 && crossing < 70;
        }
        QCOMPARE(stripes, expected);
    }

    void tintAndOpacity_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<double>("opacity");
        QTest::newRow("pin1") << "pin1" << "#e9dcc3" << 0.72;
        QTest::newRow("pin2") << "pin2" << "#b9d6c9" << 0.72;
        QTest::newRow("pin3") << "pin3" << "#f2d9ae" << 0.72;
        QTest::newRow("masking is more opaque") << "masking" << "#ede3cf" << 0.9;
        QTest::newRow("unknown draws as pin1") << "washi" << "#e9dcc3" << 0.72;
    }
    void tintAndOpacity()
    {
        QFETCH(QString, style);
        QFETCH(QString, tint);
        QFETCH(double, opacity);
        QCOMPARE(DS::cssHex(TapeDrawing::tint(style)), tint);
        QCOMPARE(TapeDrawing::opacity(style), opacity);
        // Where the sheen is clear (70 % down) and between hatch lines: the tint at its opacity, over the
        // faint shadow.
        const QImage image = stripOf(Tape{style, 0, 7, 74});
        const qreal y = 0.7 * 22;
        const QColor pixel = at(image, gapOnRow(y, 37), y);
        // The shadow, at a tenth of the tape's opacity, fills part of what the tape lets through.
        // For 0.72 that is 0.72 + 0.072 * 0.28, about 0.74; for 0.9 it is 0.909.
        const double expectedAlpha = opacity + 0.1 * opacity * (1 - opacity);
        QVERIFY2(qAbs(pixel.alphaF() - expectedAlpha) < 0.03, qPrintable(QString::number(pixel.alphaF())));
        const QColor expected(tint);
        QVERIFY(qAbs(pixel.red() - expected.red()) <= 12);
        QVERIFY(qAbs(pixel.green() - expected.green()) <= 12);
        QVERIFY(qAbs(pixel.blue() - expected.blue()) <= 12);
    }

    void unknownStyleLooksLikePin1()
    {
        QCOMPARE(stripOf(Tape{"washi", 0, 3, 74}), stripOf(Tape{"pin1", 0, 3, 74}));
        QVERIFY(stripOf(Tape{"pin3", 0, 3, 74}) != stripOf(Tape{"pin1", 0, 3, 74}));
    }

    void sheenIsLightAtTheTop()
    {
        const QImage image = stripOf(Tape{"pin2", 0, 0, 74});
        // Both probes sit in hatch gaps, so the difference in lightness comes from the sheen and
        // not from a line.
        const QColor top = at(image, gapOnRow(1.5, 37), 1.5);
        const QColor low = at(image, gapOnRow(15.4, 37), 15.4);
        QVERIFY(top.lightness() > low.lightness() + 10);
    }

    void tornEndsShowOnTheStrip()
    {
        // Seed 0: the top-left vertex sits 1.59 in, the top-right 1.30 in, the bottom-left 2.99 in.
        const QImage image = stripOf(Tape{"masking", 0, 0, 74});
        // Each pair of probes straddles a tear: at the top left 0.4 is outside the vertex at 1.59
        // and 2.6 is inside. Outside, alpha need not be 0, as the shadow may reach there.
        QVERIFY(at(image, 0.4, 0.3).alpha() < 60);
        QVERIFY(at(image, 2.6, 0.3).alpha() > 150);
        QVERIFY(at(image, 2.2, 21.7).alpha() < 60);
        QVERIFY(at(image, 4.0, 21.7).alpha() > 150);
        QVERIFY(at(image, 73.6, 0.3).alpha() < 60);
    }

    void rotatesClockwiseAboutItsCentre()
    {
        const Tape tape{"pin1", 30, 5, 74};
        const QImage image = paintedImage(QSize(120, 120), [&](QPainter &p) {
            TapeDrawing::paint(p, tape, QPointF(60, 60));
        });
        const QRect ink = inkBounds(image, Qt::transparent, 20);
        // Centred on (60, 60).
        QVERIFY(qAbs(ink.center().x() - 60) <= 2 && qAbs(ink.center().y() - 60) <= 2);
        // Clockwise on a y-down surface: the right end lies lower than the left end.
        auto inkInColumn = [&](int x) {
            for (int y = 0; y < 120; ++y)
                if (pixelAt(image, x, y).alpha() > 100)
                    return y;
            return -1;
        };
        QVERIFY(inkInColumn(ink.right() - 8) > inkInColumn(ink.left() + 8) + 20);
        // The rotated strip is as tall as 74 sin 30° + 22 cos 30°.
        QVERIFY(qAbs(ink.height() - (74 * 0.5 + 22 * std::cos(M_PI / 6))) <= 4);
    }

    void cachedImageFollowsPixelScale()
    {
        const Tape tape{"pin3", 12, 99, 60};
        QPointF origin;
        const QImage one = TapeDrawing::stripImage(tape, 1, &origin);
        const QImage two = TapeDrawing::stripImage(tape, 2);
        // Twice the scale must give exactly twice the pixels while the logical size stays the
        // same, so the strip does not shift or grow between screens.
        QCOMPARE(two.size(), one.size() * 2);
        QCOMPARE(one.deviceIndependentSize(), two.deviceIndependentSize());
        QVERIFY(origin.x() < 0 && origin.y() < 0); // room for the shadow
        // The angle is not part of the image: rotations share it.
        QCOMPARE(TapeDrawing::stripImage(Tape{"pin3", -40, 99, 60}, 1), one);
        // A painter scaled up gets a sharper image, not a stretched one.
        const QImage scaled = paintedImage(QSize(400, 160), [&](QPainter &p) {
            // The scale is on the painter and the image's pixel ratio stays 1, so paint() must
            // read the painter's transform to choose the resolution.
            p.scale(2, 2);
            TapeDrawing::paint(p, Tape{"masking", 0, 0, 74}, QPointF(50, 20));
        });
        QImage direct = paintedImage(QSize(200, 80), [&](QPainter &p) {
            TapeDrawing::paint(p, Tape{"masking", 0, 0, 74}, QPointF(50, 20));
        }, 2);
        // Both images are 400 by 160 pixels; dropping the ratio puts them on the same grid for the
        // comparison.
        direct.setDevicePixelRatio(1);
        const int difference = maxDifference(scaled, direct);
        QVERIFY2(difference >= 0 && difference <= 3, qPrintable(QString::number(difference)));
    }
};

QTEST_MAIN(TestDesignTape)
#include "tst_designtape.moc"
