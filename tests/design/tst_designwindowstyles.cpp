/*
 * Checks the window styles: which style a background name leads to, the material and colours of
 * each finish, equality and hashing of Style, and the small swatch painted for a style. The swatch
 * tests paint at a high pixel ratio and probe single points given in the swatch's own coordinates.
 * They take the expected body colour from the finish's palette, which the finishes test pins to
 * hex values, so a wrong colour shows there and a wrong shape in swatchBars.
 */
#include "design/DesignTokens.h"
#include "design/DesignWindowStyles.h"
#include "design/ImageProbe.h"

#include <QTest>

using namespace plinket;
using DS::Window::Finish;
using DS::Window::Style;

Q_DECLARE_METATYPE(plinket::DS::Window::Finish)

namespace {

// Thin bars need several device pixels to have a solid middle: at 4, a bar 1.5 high covers 6.
constexpr qreal dpr = 4;

QImage swatchOf(const Style &style)
{
    // The swatch starts 2 in from the image's corner, and at() adds the same 2 to its points; the
    // two have to change together.
    return test::paintedImage(QSize(34, 28), [&](QPainter &p) { paintWindowSwatch(p, style, QPointF(2, 2)); }, dpr);
}

// The colour at a point of the swatch (its own coordinates).
QColor at(const QImage &image, qreal x, qreal y)
{
    return test::colorAt(image, QPointF(2 + x, 2 + y));
}

// Compares channel by channel, alpha included, so a clear pixel does not pass for an opaque
// colour. At the default tolerance a red of 201 matches 207 but not 208.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

class TestDesignWindowStyles : public QObject {
    Q_OBJECT
private slots:
    void forBackground_data()
    {
        // A name that is not a known background, the empty string included, gives cream and no
        // error.
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("style");
        QTest::newRow("oat") << "oat" << "cream";
        QTest::newRow("sage") << "sage" << "sage";
        QTest::newRow("butter") << "butter" << "oak";
        QTest::newRow("blush") << "blush" << "blush";
        QTest::newRow("lilac borrows blush") << "lilac" << "blush";
        QTest::newRow("sky has none: house") << "sky" << "cream";
        QTest::newRow("empty") << "" << "cream";
        QTest::newRow("case matters") << "Oat" << "cream";
        QTest::newRow("a style id is not a background") << "oak" << "cream";
    }
    void forBackground()
    {
        QFETCH(QString, background);
        QFETCH(QString, style);
        QCOMPARE(Style::forBackground(background).id, style);
    }

    void stylesInChooserOrder()
    {
        QStringList ids;
        for (const Style &style : Style::all())
            ids << style.id;
        QCOMPARE(ids, (QStringList{"cream", "sage", "oak", "blush"}));
        QCOMPARE(Style::house(), Style::cream());
        // Compares whole styles, where the forBackground rows look at the id alone.
        QCOMPARE(Style::forBackground("lilac"), Style::forBackground("blush"));
    }

    void finishes_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("known");
        QTest::addColumn<float>("material");
        QTest::addColumn<QStringList>("ownColours");
        QTest::newRow("cream") << "cream" << true << 0.0f << QStringList{"#f4ede2", "#c9b9a3", "#c9a46c"};
        QTest::newRow("sage") << "sage" << true << 0.0f << QStringList{"#aab8a2", "#6d7c66", "#cba66e"};
        QTest::newRow("oak is wood") << "oak" << true << 1.0f << QStringList{"#c99d68", "#7a4e2d", "#2f2a26"};
        QTest::newRow("blush") << "blush" << true << 0.0f << QStringList{"#eed5d0", "#ba918b", "#d8b67c"};
        QTest::newRow("case matters") << "Oak" << false << 0.0f << QStringList{};
        QTest::newRow("not a finish") << "walnut" << false << 0.0f << QStringList{};
    }
    void finishes()
    {
        QFETCH(QString, raw);
        QFETCH(bool, known);
        QFETCH(float, material);
        QFETCH(QStringList, ownColours);
        const auto finish = enumFromString<Finish>(raw);
        QCOMPARE(finish.has_value(), known);
        // There is no finish to look up, and the material and colours of such rows are mere filler
        // for the columns.
        if (!known)
            return;
        QCOMPARE(DS::Window::material(*finish), material);
        QStringList colours;
        for (const QColor &c : DS::Window::palette(*finish))
            colours << DS::cssHex(c);
        // The palette lists the finish's own three colours first, then two that are the same in
        // each known row. swatchBars relies on this order when it takes entry 0 as the body
        // colour.
        QCOMPARE(colours, ownColours + QStringList({"#ffddb8", "#3e342b"}));
    }

    void equalityAndHashUseEveryField()
    {
        Style a = Style::oak();
        Style b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.halation += 0.01;
        QVERIFY(a != b);
        b = a;
        b.rows = {0.3, 0.6};
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
        // Zero of either sign: equal, and hashed alike.
        a.focus = 0.0;
        // 0.0 and -0.0 compare equal but differ in their bits, so a hash of the raw bytes would
        // tell them apart. Equal keys with different hashes would get lost in a QHash.
        b = a;
        b.focus = -0.0;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // The same rule for zeros held in the list of rows.
        b.rows = {-0.0};
        a.rows = {0.0};
        QCOMPARE(qHash(a), qHash(b));
    }

    void swatchBars_data()
    {
        QTest::addColumn<Style>("style");
        QTest::addColumn<bool>("columnBars");
        QTest::newRow("cream") << Style::cream() << false;
        QTest::newRow("sage has column bars") << Style::sage() << true;
        QTest::newRow("oak") << Style::oak() << false;
        QTest::newRow("blush") << Style::blush() << false;
    }
    void swatchBars()
    {
        QFETCH(Style, style);
        QFETCH(bool, columnBars);
        const auto colours = DS::Window::palette(style.finish);
        const QImage image = swatchOf(style);
        // The frame shows around the glass, in the body colour.
        QVERIFY(near(at(image, 1.3, 14), colours[0]));
        // The meeting stile down the middle (2.4 wide at x 15), across the glass.
        QVERIFY(near(at(image, 15, 16), colours[0]));
        // The stile spans 15 ± 1.2, so 13.8 to 16.2, and a probe at 15.9 checks its width as well
        // as its place.
        QVERIFY(near(at(image, 15.9, 5), colours[0]));
        // The row bar 1.5 high at 2.6 + 0.3 × 18.8 = 8.24, across the glass.
        QVERIFY(near(at(image, 6, 8.24), colours[0]));
        // The bar spans 8.24 ± 0.75, so 7.49 to 8.99; this probe lies near its lower edge and on
        // the other side of the stile.
        QVERIFY(near(at(image, 24, 8.7), colours[0]));
        // Glass elsewhere, lighter toward the bottom.
        const QColor upper = at(image, 11.5, 5), lower = at(image, 11.5, 19);
        QVERIFY(!near(upper, colours[0], 10));
        QVERIFY(lower.lightness() > upper.lightness());
        // Sage's column bars at 8.8 and 21.2; the other styles show glass there.
        for (qreal x : {8.8, 21.2}) {
            // At y 15 the probe is well below that row bar, so body colour here can only mean a
            // column bar.
            const QColor c = at(image, x, 15);
            // Fails for a bar missing from sage and equally for one that turns up in another
            // style.
            QCOMPARE(near(c, colours[0]), columnBars);
        }
        // Rounded corners: the very corner stays clear.
        QVERIFY(at(image, 0.15, 0.15).alpha() < 60);
    }

    void swatchMatchesTheSkyAtTheGlassEdges()
    {
        const QImage image = swatchOf(Style::cream());
        // Just inside the glass's top and bottom: the waiting sky's two ends.
        QVERIFY(near(at(image, 6, 3.0), DS::Window::waitingSkyTop, 12));
        // The glass runs from 2.6 to 21.4, so both probes sit 0.4 inside it, where the gradient
        // has already moved a little; hence a tolerance of 12 and not 6.
        QVERIFY(near(at(image, 6, 21.0), DS::Window::waitingSkyBottom, 12));
    }

    void swatchKeepsTheCallersClip()
    {
        QImage image = test::blankImage(QSize(40, 30));
        QPainter painter(&image);
        // The point probed below lies inside the swatch but right of this clip, so it is coloured
        // only if the painting replaces the caller's clip instead of narrowing it.
        painter.setClipRect(QRectF(0, 0, 10, 30));
        paintWindowSwatch(painter, Style::oak(), QPointF(2, 2));
        // Ends the painting before the image is read.
        painter.end();
        QCOMPARE(test::pixelAt(image, 25, 15).alpha(), 0);
    }
};

QTEST_MAIN(TestDesignWindowStyles)
#include "tst_designwindowstyles.moc"
