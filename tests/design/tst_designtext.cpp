/*
 * Checks text layout, measuring and drawing in the DS namespace, mostly by comparing two results
 * with each other and less by fixed pixel values. The layout tests ask DS::layoutText for lines,
 * widths, total size and the elided flag, and hold them against DS::textSize or a second layout.
 * The drawing tests paint into an off-screen image and read back where the ink lies or which
 * colour it has. Qt Test runs a test once per row of the function that has its name plus _data,
 * and QFETCH picks up that row's columns by name.
 */
#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/ImageProbe.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

const QString pangram = QStringLiteral("the quick brown fox jumps over the lazy dog");
const QChar ellipsis(0x2026);

// Leaves tracking, line spacing and alignment at their defaults, so a test sets just the field it
// is about. A maxLines of 0 means no limit.
DS::TextStyle styleOf(const QFont &font, int maxLines = 1)
{
    DS::TextStyle style;
    style.font = font;
    style.color = Qt::black;
    style.maxLines = maxLines;
    return style;
}

// The drawn ink's width in logical pixels.
qreal drawnWidth(const QString &text, const DS::TextStyle &style, qreal dpr)
{
    // The box is far wider than the pangram at these sizes, since a cut text would spoil the
    // comparison of widths. The ink is counted in device pixels, hence the division: 560 pixels at
    // a dpr of 2 are 280 logical ones.
    const QImage image = paintedImage(QSize(600, 60), [&](QPainter &p) {
        DS::drawText(p, QRectF(10, 10, 580, 40), text, style);
    }, dpr);
    return inkBounds(image).width() / dpr;
}

} // namespace

// A new test has to be a private slot, or Qt Test does not find it. The object has no members, so
// no test hands state to the next through it.
class TestDesignText : public QObject {
    Q_OBJECT
private slots:
    void fractionalSizesAreTrue_data()
    {
        QTest::addColumn<double>("dpr");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }
    void fractionalSizesAreTrue()
    {
        QFETCH(double, dpr);
        const DS::TextStyle whole = styleOf(DS::body(14));
        const DS::TextStyle half = styleOf(DS::body(13.5));
        // Measured and drawn 13.5 / 14 as wide as at 14 (the engine alone would draw both at 14).
        const qreal measured14 = DS::textSize(pangram, whole).width();
        // Measuring is not tied to whole pixels, so the tolerance is tight: a width of 280 at size
        // 14 has to become 270 at 13.5.
        QVERIFY(qAbs(DS::textSize(pangram, half).width() - measured14 * 13.5 / 14) < 0.01);
        const qreal drawn14 = drawnWidth(pangram, whole, dpr);
        const qreal drawn135 = drawnWidth(pangram, half, dpr);
        // Ink ends on device pixels and has soft edges, so the drawn widths get 1.5 px of room
        // where the measured ones get 0.01.
        QVERIFY2(qAbs(drawn135 - drawn14 * 13.5 / 14) <= 1.5,
                 qPrintable(QStringLiteral("%1 vs %2").arg(drawn135).arg(drawn14)));
        // Two blank images would meet the ratio above with 0 against 0; asking for a real
        // difference rules that out.
        QVERIFY(drawn14 - drawn135 > 3);
        // The line height follows too.
        QVERIFY(qAbs(DS::textSize("x", half).height() - DS::textSize("x", whole).height() * 13.5 / 14) < 0.01);
    }

    void oneLineElides_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("elided");
        // The values must have the exact types of the columns, so widths are written as 200.0: Qt
        // Test stops on an int given to a double column.
        QTest::newRow("fits") << "short" << 200.0 << false;
        QTest::newRow("too long") << pangram << 120.0 << true;
        QTest::newRow("line breaks count as spaces") << "two\nlines" << 400.0 << false;
        QTest::newRow("unbounded never cuts") << pangram << DS::unbounded << false;
    }
    void oneLineElides()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(bool, elided);
        const DS::TextLayout layout = DS::layoutText(text, styleOf(DS::body(15)), width);
        QCOMPARE(layout.lines.size(), 1);
        QCOMPARE(layout.elided, elided);
        // Checked both ways: a cut line must end in the ellipsis, and a line that fits must not
        // have gained one.
        QCOMPARE(layout.lines[0].endsWith(ellipsis), elided);
        QVERIFY(!layout.lines[0].contains('\n'));
        // An infinite width sets no bound to compare with.
        if (std::isfinite(width))
            QVERIFY(layout.size.width() <= width + 0.01);
        // Taking off the ellipsis and any space left before it must give the start of the text:
        // "the quick …" becomes "the quick".
        if (elided)
            QVERIFY(text.startsWith(layout.lines[0].chopped(1).trimmed()));
    }

    void manyLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("elided");
        // The pangram needs three lines at the width the test works out, so a limit of 5 leaves it
        // whole and a limit of 2 cuts it. The "a\nb\nc" rows are far narrower than that width, so
        // their lines come from the breaks alone.
        QTest::newRow("wraps within the limit") << pangram << 5 << 3 << false;
        QTest::newRow("cut at the last line") << pangram << 2 << 2 << true;
        QTest::newRow("no limit") << pangram << 0 << 3 << false;
        QTest::newRow("line breaks start lines") << "a\nb\nc" << 0 << 3 << false;
        QTest::newRow("line breaks beyond the limit") << "a\nb\nc" << 2 << 2 << true;
    }
    void manyLines()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(int, lines);
        QFETCH(bool, elided);
        // The width below is derived from the measured pangram, so the expected counts do not rest
        // on a pixel value. Text worth 2.6 lines leaves 0.4 of a line for words that wrap early,
        // which lands it on three.
        const DS::TextStyle style = styleOf(DS::body(15), maxLines);
        // About three lines of the pangram at this width.
        const qreal width = DS::textSize(pangram, styleOf(DS::body(15))).width() / 2.6;
        const DS::TextLayout layout = DS::layoutText(text, style, width);
        QCOMPARE(layout.lines.size(), lines);
        QCOMPARE(layout.elided, elided);
        QCOMPARE(layout.lines.back().endsWith(ellipsis), elided);
        for (qreal w : layout.widths)
            QVERIFY(w <= width + 0.01);
        // Holds because styleOf leaves lineSpacing alone and its default adds nothing between
        // lines.
        QVERIFY(qAbs(layout.size.height() - lines * layout.lineHeight) < 0.01);
    }

    void lineSpacingAddsBetweenLines()
    {
        DS::TextStyle style = styleOf(DS::note(21), 0);
        style.lineSpacing = DS::NoteFace::lineSpacing;
        // No width is given, so the two line breaks alone make the three lines.
        const DS::TextLayout layout = DS::layoutText("one\ntwo\nthree", style);
        QCOMPARE(layout.lineHeight, 26.25); // Gaegu's own 1.25 × size, line gap included
        // Three lines of 26.25 make 78.75, and the spacing counts twice, not three times: none is
        // added after the last line.
        QVERIFY(qAbs(layout.size.height() - (3 * 26.25 + 2 * DS::NoteFace::lineSpacing)) < 1e-9);
    }

    // Layouts are kept for the next paint: each input of a layout gives its own, asked in turn
    // with the others unchanged, and the first comes back as it was.
    void keptLayoutsFollowEveryInput_data()
    {
        // The number picks a case of the switch in the test. A row without a case would leave the
        // inputs unchanged, and the check that the layouts differ would fail.
        QTest::addColumn<int>("changed");
        QTest::newRow("text") << 0;
        QTest::newRow("font size") << 1;
        QTest::newRow("tracking") << 2;
        QTest::newRow("line spacing") << 3;
        QTest::newRow("width") << 4;
        QTest::newRow("most lines") << 5;
    }
    void keptLayoutsFollowEveryInput()
    {
        QFETCH(int, changed);
        const DS::TextStyle base = styleOf(DS::body(14), 0);
        // Two pangrams, so that dropping one changes the result in the text case.
        const QString text = pangram + QStringLiteral(" ") + pangram;
        const qreal width = 160;
        const DS::TextLayout first = DS::layoutText(text, base, width);
        // The limit of 2 in case 5 changes something only if the unlimited layout has more than
        // two lines.
        QVERIFY(first.lines.size() > 2);
        DS::TextStyle style = base;
        QString otherText = text;
        qreal otherWidth = width;
        switch (changed) {
        case 0: otherText = pangram; break;
        case 1: style.font = DS::body(18); break;
        case 2: style.tracking = 2; break;
        case 3: style.lineSpacing = 7; break;
        case 4: otherWidth = 320; break;
        case 5: style.maxLines = 2; break;
        }
        // Asked straight after the first, so a kept layout looked up without regard to the changed
        // input would come back here as the first one.
        const DS::TextLayout other = DS::layoutText(otherText, style, otherWidth);
        // Either difference is enough: line spacing, for one, alters the height and leaves the
        // lines as they were.
        QVERIFY(other.lines != first.lines || other.size != first.size);
        const DS::TextLayout again = DS::layoutText(text, base, width);
        QCOMPARE(again.lines, first.lines);
        QCOMPARE(again.size, first.size);
        QCOMPARE(again.widths, first.widths);
    }

    void markupIsPlainText()
    {
        const DS::TextStyle style = styleOf(DS::body(15));
        const DS::TextLayout layout = DS::layoutText("<b>bold</b> &amp;", style);
        QCOMPARE(layout.lines[0], QStringLiteral("<b>bold</b> &amp;"));
        // Read as markup, the text would be about as wide as "bold &", which is 6 characters;
        // taken literally it has 17.
        QVERIFY(layout.size.width() > DS::textSize("bold &", style).width() * 1.5);
    }

    void designLabel()
    {
        const DS::TextStyle label = DS::designLabel(DS::labelSize);
        // QFontInfo tells which font was really matched, not which was asked for, so a Nunito that
        // failed to load shows here.
        QCOMPARE(QFontInfo(label.font).family(), QStringLiteral("Nunito"));
        QCOMPARE(QFontInfo(label.font).styleName(), QStringLiteral("Bold"));
        QCOMPARE(label.tracking, DS::labelTracking);
        QCOMPARE(label.color, DS::taupe);
        QCOMPARE(label.font.capitalization(), QFont::AllUppercase);
        // The text is kept as given, but drawn and measured in capitals.
        QCOMPARE(DS::layoutText("paired", label).lines[0], QStringLiteral("paired"));
        QCOMPARE(DS::textSize("paired", label).width(), DS::textSize("PAIRED", label).width());
        DS::TextStyle untracked = label;
        untracked.tracking = 0;
        // Tracking is added for each of the six letters, the last one included: 6 × 1.76 = 10.56
        // px. The lower-case check after this asks for only 8 of them.
        QVERIFY(qAbs(DS::textSize("PAIRED", label).width() - DS::textSize("PAIRED", untracked).width() - 6 * 1.76) < 0.5);
        QVERIFY(DS::textSize("paired", label).width() > DS::textSize("paired", untracked).width() + 8);
    }

    void alignment_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        // Ink of "ab" at 20 px in a 200 × 100 box: about 20 px wide, 15 px high.
        QTest::newRow("top left") << int(Qt::AlignLeft | Qt::AlignTop) << 0 << 0;
        QTest::newRow("centre") << int(Qt::AlignCenter) << 1 << 1;
        QTest::newRow("bottom right") << int(Qt::AlignRight | Qt::AlignBottom) << 2 << 2;
    }
    void alignment()
    {
        QFETCH(int, alignment);
        QFETCH(int, left);
        QFETCH(int, top);
        DS::TextStyle style = styleOf(DS::body(20));
        style.alignment = Qt::Alignment(alignment);
        const QImage image = paintedImage(QSize(200, 100), [&](QPainter &p) {
            DS::drawText(p, QRectF(0, 0, 200, 100), "ab", style);
        });
        const QRect ink = inkBounds(image);
        // Which third of the box the ink's centre lies in.
        QCOMPARE(ink.center().x() * 3 / 200, left);
        // Integer division turns the centre into 0, 1 or 2: a y of 50 gives 150 / 100 = 1, and 90
        // gives 270 / 100 = 2.
        QCOMPARE(ink.center().y() * 3 / 100, top);
    }

    void drawsInTheStylesColour()
    {
        // Large, so that the strokes are several pixels thick and some pixels are covered
        // completely.
        DS::TextStyle style = styleOf(DS::display(40));
        style.color = DS::thread;
        const QImage image = paintedImage(QSize(120, 60), [&](QPainter &p) {
            DS::drawText(p, QRectF(0, 0, 120, 60), "M", style);
        });
        const QRect ink = inkBounds(image);
        // Tells a text that was not drawn at all from one drawn in the wrong colour.
        QVERIFY(!ink.isEmpty());
        // Some fully covered pixel has exactly the colour.
        bool found = false;
        // Pixels at the glyph's edge are blended with the ground and match nothing exactly, so a
        // single exact match ends both loops.
        for (int y = ink.top(); y <= ink.bottom() && !found; ++y)
            for (int x = ink.left(); x <= ink.right() && !found; ++x)
                found = image.pixel(x, y) == DS::thread.rgba();
        QVERIFY(found);
    }

    // A block drawn into a rectangle of the size it measured wraps as it measured: a line exactly
    // as wide as the rectangle stays whole.
    void aBlockFitsTheSizeItMeasured_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("a note at 9.5625") << 9.5625 << "no settings app here to open: switch location services on and let plinket use them";
        QTest::newRow("a note at 12.75") << 12.75 << "no settings app here to open: switch location services on and let plinket use them";
        QTest::newRow("a pangram at 13.5") << 13.5 << pangram;
        QTest::newRow("two lines at 11") << 11.0 << pangram + QStringLiteral("\n") + pangram + QStringLiteral(" again");
    }
    void aBlockFitsTheSizeItMeasured()
    {
        QFETCH(qreal, size);
        QFETCH(QString, text);
        const DS::TextStyle style = styleOf(DS::body(size), 0);
        const DS::TextLayout free = DS::layoutText(text, style);
        // The limit is the widest line's own width with nothing to spare, so rounding it down
        // anywhere would push that line's last word onto a new line. In the two-line row the
        // second line, with " again", sets the width.
        const DS::TextLayout again = DS::layoutText(text, style, free.size.width());
        QCOMPARE(again.lines, free.lines);
    }

    // The tidy width: narrower only where the last word would stand alone or a line would start
    // with a dash, with as many lines as before; the width itself where the text reads well.
    void tidyWrapWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortOf"); // the width is this text's, less a little
        QTest::addColumn<bool>("narrower");
        // At this width "them?" falls alone on the second line; a narrower one takes "with" down
        // too, giving "check them" and "with them?".
        QTest::newRow("a last word alone") << "check them with them?" << "check them with" << true;
        // The dash does not fit after "them" and would lead the second line, so "them" has to move
        // down with it.
        QTest::newRow("a line led by a dash") << "the board works without them \u2014 at all" << "the board works without them" << true;
        QTest::newRow("reads well already") << "check them with them?" << "check them" << false;
        QTest::newRow("one line") << "check them" << "check them with" << false;
    }
    void tidyWrapWidth()
    {
        QFETCH(QString, text);
        QFETCH(QString, shortOf);
        QFETCH(bool, narrower);
        const DS::TextStyle style = styleOf(DS::body(12), 0);
        // Two pixels over shortOf let that text fit on a line, but not the word or dash that
        // follows it.
        const qreal width = DS::textSize(shortOf, style).width() + 2;
        const DS::TextLayout before = DS::layoutText(text, style, width);
        const qreal tidy = DS::tidyWrapWidth(text, style, width);
        const DS::TextLayout after = DS::layoutText(text, style, tidy);
        QCOMPARE(tidy < width, narrower);
        // Narrowing must not cost an extra line.
        QCOMPARE(after.lines.size(), before.lines.size());
        // A space in the last line means at least two words stand there. Text that fits on one
        // line has no last word to rescue, so it is left out.
        if (after.lines.size() > 1)
            QVERIFY2(after.lines.last().contains(QLatin1Char(' ')), qPrintable(after.lines.join(QLatin1String(" | "))));
        for (const QString &line : after.lines)
            QVERIFY2(!line.startsWith(QChar(0x2014)), qPrintable(after.lines.join(QLatin1String(" | "))));
        // A label, which wraps at whole widths, gets the same answer for the same text and font.
        QCOMPARE(DS::tidyWrapWidth(text, style.font, width) < std::floor(width), narrower);
    }
};

// QTEST_MAIN sets up the application object that fonts need. The .moc file is included because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDesignText)
#include "tst_designtext.moc"
