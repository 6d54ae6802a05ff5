/*
 * Checks how a note's styled text is measured, wrapped, aligned, cut off and drawn. NoteText does
 * the layout on construction, and the tests then read its lines and block rectangle. Two widths
 * matter: the alignment is decided from a copy measured across the full 280, while the visible
 * lines wrap inside a narrower column. Text too tall for that column ends in an ellipsis.
 */
#include "widgets/items/NoteText.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace plinket;

namespace {

constexpr qreal kSpacing = 2.1;

// Builds one run for each non-empty paragraph, with the line breaks as separate runs between them.
// An empty paragraph adds only its break, and an empty string gives no runs.
StyledText runsOf(const QString &text, QFont font = QFont(QStringLiteral("DejaVu Sans"), 15))
{
    // The pixel size replaces the point size of the default font, so widths do not vary with the
    // screen's resolution.
    font.setPixelSize(15);
    StyledText runs;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (int i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            runs.push_back(TextRun{QStringLiteral("\n")});
        if (!paragraphs[i].isEmpty()) {
            TextRun run{paragraphs[i]};
            run.font = font;
            run.color = QColor(0x2B, 0x26, 0x22);
            runs.push_back(run);
        }
    }
    return runs;
}

QString lines(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("line %1").arg(i + 1);
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestNoteText : public QObject {
    Q_OBJECT
private slots:
    // The height is n * 26.25 + (n - 1) * 2.1, as spacing falls only between lines: five lines
    // give 131.25 + 8.4 = 139.65. Six give exactly 168, which already counts as too tall to
    // centre.
    void measuredHeightChoosesTheAlignment_data()
    {
        QTest::addColumn<int>("paragraphs");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<bool>("centred");
        QTest::newRow("one line") << 1 << 26.25 << true;
        QTest::newRow("five lines") << 5 << 139.65 << true;
        QTest::newRow("six lines reach 168") << 6 << 168.0 << false;
        QTest::newRow("seven lines") << 7 << 196.35 << false;
    }
    void measuredHeightChoosesTheAlignment()
    {
        QFETCH(int, paragraphs);
        QFETCH(qreal, height);
        QFETCH(bool, centred);
        const NoteText text(runsOf(lines(paragraphs)), kSpacing);
        QCOMPARE(text.measuredHeight(), height);
        QCOMPARE(text.isCentred(), centred);
        QCOMPARE(text.lineCount(), paragraphs);
        QCOMPARE(text.blockRect().height(), height);
        // A short block is centred on the column, which spans 22 to 258 across and 40 to 258 down,
        // so its middle is (140, 149). A taller block starts at the column's top-left corner.
        if (centred) {
            QCOMPARE(text.blockRect().center().x(), 140.0);
            QCOMPARE(text.blockRect().center().y(), 40 + 218 / 2.0);
        } else {
            QCOMPARE(text.blockRect().topLeft(), QPointF(22, 40));
        }
    }

    // No lines must give a height of 0; the formula for n lines would yield -2.1 here.
    void emptyTextHasNoLines()
    {
        const NoteText text(StyledText{}, kSpacing);
        QCOMPARE(text.lineCount(), 0);
        QCOMPARE(text.measuredHeight(), 0.0);
        QVERIFY(text.isCentred());
    }

    // Wrapped lines and explicit breaks must both advance by 26.25 + 2.1 = 28.35, so a reader
    // cannot tell them apart by their spacing.
    void wrappedAndBrokenLinesShareOnePitch()
    {
        const QString word = QStringLiteral("wrapping words ");
        const NoteText text(runsOf(word.repeated(8) + QStringLiteral("\nnext")), kSpacing);
        QVERIFY(text.lineCount() >= 3);
        for (int i = 1; i < text.lineCount(); ++i)
            QCOMPARE(text.lineOrigin(i).y() - text.lineOrigin(i - 1).y(), 26.25 + kSpacing);
        QCOMPARE(text.lineText(text.lineCount() - 1), QStringLiteral("next"));
        QVERIFY(text.blockRect().width() <= NoteText::column.width());
    }

    // The alignment follows the copy laid out across 280, while the drawn lines wrap at 236.
    void alignmentIsMeasuredAcrossTheFullWidth()
    {
        // Five lines that each fit 280 but not 236 wrap to ten drawn lines, yet stay centred.
        QString wide;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(15);
        const QFontMetricsF metrics(font);
        QString line = QStringLiteral("m");
        // Grows the line until one more letter would reach 262, which keeps it safely below the
        // 280 used for measuring.
        while (metrics.horizontalAdvance(line + QStringLiteral(" m")) < 262)
            line += QStringLiteral(" m");
        // A precondition of the test: a line that also fitted 236 would not wrap, and the two
        // widths would give the same result.
        QVERIFY(metrics.horizontalAdvance(line) > 236);
        const NoteText text(runsOf(QStringList(5, line).join(QLatin1Char('\n')), font), kSpacing);
        QCOMPARE(text.measuredHeight(), NoteText::heightOf(5, kSpacing));
        QVERIFY(text.isCentred());
        QCOMPARE(text.lineCount(), 7); // ten lines do not fit; seven do
        QVERIFY(text.isTruncated());
    }

    void tallTextStopsAtTheColumnWithAnEllipsis()
    {
        const NoteText text(runsOf(lines(12)), kSpacing);
        // Starting at 40 with a pitch of 28.35, the seventh line ends at 236.35. An eighth would
        // end at 264.7, past the column's end at 258.
        QCOMPARE(text.lineCount(), 7);
        QVERIFY(text.isTruncated());
        QCOMPARE(text.lineText(6), QStringLiteral("line 7\u2026"));
        // Breaks inside the laid-out text are U+2028 line separators, and lineText keeps them. On
        // the last visible line the ellipsis takes that place.
        QCOMPARE(text.lineText(5), QStringLiteral("line 6\u2028"));
        // Nothing runs into the bottom padding.
        QVERIFY(text.lineOrigin(6).y() + NoteText::lineHeight <= 258);

        // A last line too wide for "…" gives up characters from its end.
        const QString full = QStringLiteral("x").repeated(400);
        // There is no space to break at, so this also requires wrapping in the middle of a word.
        const NoteText wide(runsOf(full), kSpacing);
        QCOMPARE(wide.lineCount(), 7);
        QVERIFY(wide.lineText(6).endsWith(QChar(0x2026)));
        QVERIFY(wide.blockRect().width() <= NoteText::column.width());
    }

    void drawsInsideTheColumn()
    {
        QImage image(280, 280, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const NoteText text(runsOf(QStringLiteral("gyp ").repeated(200)), kSpacing);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&image);
            text.draw(p, Qt::black);
        }
        int inked = 0;
        for (int y = 0; y < 280; ++y)
            for (int x = 0; x < 280; ++x)
                if (qAlpha(image.pixel(x, y)) > 0) {
                    ++inked;
                    // The allowed area is the column widened by one pixel on each side, which
                    // leaves room for antialiased glyph edges.
                    QVERIFY2(QRectF(21, 39, 238, 220).contains(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                }
        // Without a minimum amount of ink, a draw call that painted nothing would pass the loop
        // above.
        QVERIFY(inked > 1000);
    }
};

QTEST_MAIN(TestNoteText)
#include "tst_notetext.moc"
