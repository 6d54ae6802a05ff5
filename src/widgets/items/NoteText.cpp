/*
 * Breaks a note's text into lines and fixes, once in the constructor, which lines are drawn, how
 * the last one is cut and where the block sits. The text is laid out twice, across the measuring
 * width to choose the alignment and across the column to be drawn, and a third layout holds a cut
 * last line. The accessors and draw() only read that result, and both take the cut line from
 * m_tail in place of the one in m_layout.
 */
#include "widgets/items/NoteText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextOption>

#include <algorithm>

namespace plinket {

namespace {

const QChar kEllipsis(0x2026);

std::unique_ptr<QTextLayout> laidOut(const QString &text, const QList<QTextLayout::FormatRange> &formats,
                                     const QFont &font, std::optional<qreal> width)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(Qt::AlignLeft);
    // Without a width nothing wraps: the cut line must stay one line, however wide, so that its
    // natural width can be compared with the column's.
    option.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        if (width)
            line.setLineWidth(*width);
        else
            line.setNumColumns(int(text.size()) + 1);
        line.setPosition(QPointF(0, 0)); // placed by hand when drawn
    }
    layout->endLayout();
    return layout;
}

// The format ranges of [start, start + length), moved to start at 0.
QList<QTextLayout::FormatRange> clipped(const QList<QTextLayout::FormatRange> &formats, int start, int length)
{
    QList<QTextLayout::FormatRange> out;
    for (const auto &f : formats) {
        // A format over characters 10 to 29 clipped to a line of 10 characters from 15 gives start
        // 0, length 10. Ranges that miss the line leave to at or below from and are dropped.
        const int from = std::max(f.start, start);
        const int to = std::min(f.start + f.length, start + length);
        if (to > from)
            out.push_back({from - start, to - from, f.format});
    }
    return out;
}

} // namespace

NoteText::NoteText(const StyledText &runs, qreal lineSpacing) : m_lineSpacing(lineSpacing)
{
    const QString text = StyledTextLayout::layoutText(runs);
    const auto formats = StyledTextLayout::formats(runs);
    // Every text run carries its own font; the layout's own only sizes the line breaks.
    QFont base;
    for (const TextRun &run : runs)
        if (run.font) {
            base = *run.font;
            break;
        }

    // Taken from the first run that has a font, so lines in mixed fonts still share one baseline
    // distance.
    m_ascent = QFontMetricsF(base).ascent();

    const auto measure = laidOut(text, formats, base, measureWidth);
    // An empty text still lays out as one line, so it is counted as none by hand here and below.
    m_measuredHeight = text.isEmpty() ? 0 : heightOf(measure->lineCount(), lineSpacing);

    m_layout = laidOut(text, formats, base, column.width());
    const int lines = text.isEmpty() ? 0 : m_layout->lineCount();
    int fit = 0;
    // With a spacing of 5, seven lines take 183.75 + 30 = 213.75 and fit in 218, while eight take
    // 245 and do not. The tiny allowance keeps rounding from dropping a line that fits exactly.
    while (fit < lines && heightOf(fit + 1, lineSpacing) <= column.height() + 1e-9)
        ++fit;
    m_visibleLines = fit;

    if (fit < lines && fit > 0) {
        // The last line that fits ends in "…", as a framed text cut at its tail.
        const QTextLine last = m_layout->lineAt(fit - 1);
        QString kept = text.mid(last.textStart(), last.textLength());
        while (!kept.isEmpty() && (kept.back().isSpace() || kept.back() == QChar::LineSeparator))
            kept.chop(1);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, kept);
        // Shortens the line until it fits together with its "…". An empty rest is accepted at
        // whatever width, so the loop ends.
        for (;;) {
            auto tailFormats = clipped(formats, last.textStart(), int(kept.size()));
            if (!tailFormats.isEmpty())
                tailFormats.back().length += 1; // the "…" wears the last character's format
            m_tail = laidOut(kept + kEllipsis, tailFormats, base, std::nullopt);
            if (kept.isEmpty() || m_tail->lineAt(0).naturalTextWidth() <= column.width())
                break;
            // Steps back a whole grapheme, so a surrogate pair or a letter with its combining
            // marks is never split.
            graphemes.setPosition(int(kept.size()));
            const qsizetype previous = graphemes.toPreviousBoundary();
            kept.truncate(previous > 0 ? previous : 0);
        }
    }

    qreal widest = 0;
    for (int i = 0; i < fit; ++i) {
        const qreal w = (m_tail && i == fit - 1) ? m_tail->lineAt(0).naturalTextWidth()
                                                 : m_layout->lineAt(i).naturalTextWidth();
        widest = std::max(widest, w);
    }
    widest = std::min(widest, column.width());
    const qreal height = heightOf(fit, lineSpacing);
    // Needs m_measuredHeight, set above. Two lines with a widest of 100 and a spacing of 5 are
    // 57.5 high and start at (90, 120.25). Inside the block the lines stay left-aligned.
    if (isCentred())
        m_block = QRectF(column.x() + (column.width() - widest) / 2, column.y() + (column.height() - height) / 2,
                         widest, height);
    else
        m_block = QRectF(column.x(), column.y(), widest, height);
}

NoteText::~NoteText() = default;

qreal NoteText::heightOf(int lines, qreal lineSpacing)
{
    return lines <= 0 ? 0 : lines * lineHeight + (lines - 1) * lineSpacing;
}

QPointF NoteText::lineOrigin(int i) const
{
    return m_block.topLeft() + QPointF(0, i * (lineHeight + m_lineSpacing));
}

QString NoteText::lineText(int i) const
{
    // An index outside the drawn lines gives an empty string, also for lines that were laid out
    // but did not fit.
    if (i < 0 || i >= m_visibleLines)
        return {};
    const bool tail = m_tail && i == m_visibleLines - 1;
    const QTextLayout &layout = tail ? *m_tail : *m_layout;
    const QTextLine line = layout.lineAt(tail ? 0 : i);
    return layout.text().mid(line.textStart(), line.textLength());
}

void NoteText::draw(QPainter &painter, const QColor &pen) const
{
    painter.save();
    painter.setPen(pen);
    for (int i = 0; i < m_visibleLines; ++i) {
        const bool tail = m_tail && i == m_visibleLines - 1;
        const QTextLine line = tail ? m_tail->lineAt(0) : m_layout->lineAt(i);
        // Lines were laid out at y 0, and QTextLine::draw puts the baseline at its own ascent: a
        // line whose tallest glyph comes from a fallback face (the "…", say) would sink. The line
        // gap goes below.
        line.draw(&painter, lineOrigin(i) + QPointF(0, m_ascent - line.ascent()));
    }
    painter.restore();
}

} // namespace plinket
