/*
 * Pins down the background presets and the sticky paper colours, and the shades derived from them
 * for edges, folds and the window shell. The two lookups treat an unknown id differently: a
 * background falls back to oat, a paper to blush. Colours are compared as hex strings, and the
 * fold gradient is also painted and probed, since its direction shows only in pixels.
 */
#include "design/DesignPaper.h"
#include "design/DesignTokens.h"
#include "design/ImageProbe.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

class TestDesignPaper : public QObject {
    Q_OBJECT
private slots:
    void presets_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("breathe");
        QTest::addColumn<double>("grain");
        // Base and breathe are equal, so this background does not change colour as it breathes,
        // and its grain is 0.045 against 0.06 for the others.
        QTest::newRow("oat breathes to itself, less grain") << "oat" << "#e7d9c3" << "#e7d9c3" << 0.045;
        QTest::newRow("butter") << "butter" << "#faebc7" << "#fcf3dd" << 0.06;
        QTest::newRow("blush") << "blush" << "#f8d8df" << "#fbe8ed" << 0.06;
        QTest::newRow("sage") << "sage" << "#ddebd2" << "#eaf3e3" << 0.06;
        QTest::newRow("sky") << "sky" << "#cfe0f1" << "#e2ecf7" << 0.06;
        QTest::newRow("lilac") << "lilac" << "#e3daf0" << "#eee8f6" << 0.06;
        QTest::newRow("unknown is oat") << "" << "#e7d9c3" << "#e7d9c3" << 0.045;
        QTest::newRow("case matters") << "Sky" << "#e7d9c3" << "#e7d9c3" << 0.045;
    }
    void presets()
    {
        QFETCH(QString, id);
        QFETCH(QString, base);
        QFETCH(QString, breathe);
        QFETCH(double, grain);
        const BackgroundPreset preset = BackgroundPreset::preset(id);
        QCOMPARE(DS::cssHex(preset.base), base);
        QCOMPARE(DS::cssHex(preset.breathe), breathe);
        QCOMPARE(preset.grain, grain);
    }

    void presetsOfEveryBackground()
    {
        QCOMPARE(BackgroundPreset::all().size(), 6);
        // Ties three things together: the lookup by enum, the string form of the enum and the key
        // in the full table. An enum case added without a preset should fail here.
        for (BackgroundID id : allCases<BackgroundID>())
            QCOMPARE(BackgroundPreset::preset(id), BackgroundPreset::all().value(toString(id)));
    }

    void papers_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("next");
        // The next column forms a ring: butter, blush, sage, sky, lilac, oat and back to butter.
        QTest::newRow("butter") << "butter" << "#f7dfa6" << "blush";
        QTest::newRow("blush") << "blush" << "#f4bfcb" << "sage";
        QTest::newRow("sage") << "sage" << "#c9deb8" << "sky";
        QTest::newRow("sky") << "sky" << "#afcdea" << "lilac";
        QTest::newRow("lilac") << "lilac" << "#d3c6e6" << "oat";
        QTest::newRow("oat wraps to butter") << "oat" << "#e7d9c3" << "butter";
        // An unknown id looks like blush but has no place in the ring, so next starts at butter
        // and not at sage, which follows the real blush.
        QTest::newRow("empty is blush, then butter") << "" << "#f4bfcb" << "butter";
        QTest::newRow("unknown is blush, then butter") << "Blush" << "#f4bfcb" << "butter";
    }
    void papers()
    {
        QFETCH(QString, id);
        QFETCH(QString, hex);
        QFETCH(QString, next);
        QCOMPARE(Paper::hex(id), hex);
        QCOMPARE(DS::cssHex(Paper::color(id)), hex);
        QCOMPARE(Paper::next(id), next);
        const QColor edge = Paper::edge(id);
        // The edge has the paper's colour at 70 % opacity. The hex string leaves alpha out, which
        // is why alpha gets a check of its own, with a small tolerance because QColor stores it as
        // an integer.
        QCOMPARE(DS::cssHex(edge), hex);
        QVERIFY(qAbs(edge.alphaF() - 0.7f) < 1e-4f);
    }

    void textColoursMatchTheirHexes()
    {
        // The two arrays are matched by index, so an insertion in one must be made at the same
        // place in the other.
        for (std::size_t i = 0; i < Paper::textColors.size(); ++i)
            QCOMPARE(DS::cssHex(Paper::textColors[i]), QString(Paper::textColorHexes[i]));
        QCOMPARE(QString(Paper::textColorHexes[1]), QStringLiteral("#c94a66"));
    }

    void foldGradientRunsCornerToCorner()
    {
        const QLinearGradient gradient = Paper::foldGradient("sky");
        QCOMPARE(gradient.stops().size(), 2);
        const QColor sky = Paper::color("sky");
        // Order matters: the first stop is 16 % towards black and the second 10 % towards white,
        // so swapping them would light the fold from the wrong corner.
        QCOMPARE(gradient.stops()[0].second, DS::mixPerceptual(sky, Qt::black, 0.16));
        QCOMPARE(gradient.stops()[1].second, DS::mixPerceptual(sky, Qt::white, 0.1));
        // Top-leading darker than bottom-trailing, over whatever rectangle it fills.
        const QImage image = paintedImage(QSize(80, 40), [&](QPainter &p) { p.fillRect(QRect(0, 0, 80, 40), gradient); });
        QVERIFY(pixelAt(image, 0, 0).lightness() < pixelAt(image, 79, 39).lightness());
        // A corner pixel's centre lies slightly inside the gradient's end, so its lightness may be
        // a few steps away from the stop's.
        QVERIFY(qAbs(pixelAt(image, 0, 0).lightness() - gradient.stops()[0].second.lightness()) <= 3);
        QVERIFY(qAbs(pixelAt(image, 79, 39).lightness() - gradient.stops()[1].second.lightness()) <= 3);
    }

    void shellColours()
    {
        const BackgroundPreset oat = BackgroundPreset::preset("oat");
        QCOMPARE(DS::Shell::surface(oat), DS::mixPerceptual(oat.base, Qt::white, 0.42));
        QCOMPARE(DS::Shell::edge(oat), DS::mixPerceptual(oat.base, DS::ink, 0.14));
        // The equalities above only repeat the recipe; these two lines confirm its effect, a
        // surface lighter than the background and an edge darker than it.
        QVERIFY(DS::Shell::surface(oat).lightness() > oat.base.lightness());
        QVERIFY(DS::Shell::edge(oat).lightness() < oat.base.lightness());
    }
};

QTEST_MAIN(TestDesignPaper)
#include "tst_designpaper.moc"
