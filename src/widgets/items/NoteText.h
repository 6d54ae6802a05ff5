#pragma once

// A note's text block. Lines are placed by hand at a fixed pitch (a line is 21 × 1.25 = 26.25
// high and lines sit 26.25 + lineSpacing apart, after wrapping and after paragraph breaks
// alike): Qt leaves the note face's line gap out of QTextLine::height(), and QTextDocument would
// round every line.
//
// The text sits in the 236 × 218 column at (22, 40): centred as a block as wide as its widest
// line while its measured height is below 168, at the top left from 168 on. The measured height
// comes from a copy laid out across the note's full 280 width, not the column. Text taller than
// the column keeps the lines that fit and ends the last of them in "…".

#include "widgets/support/ProseMirrorRenderer.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace plinket {

class NoteText {
public:
    static constexpr qreal lineHeight = 26.25;        // 21 × 1.25
    static constexpr qreal topLeadingFrom = 168;      // measured heights from here start top left
    static constexpr qreal measureWidth = 280;        // the hidden copy's width
    static inline const QRectF column{22, 40, 236, 218};

    NoteText(const StyledText &runs, qreal lineSpacing);
    ~NoteText();
    NoteText(const NoteText &) = delete;
    NoteText &operator=(const NoteText &) = delete;

    // n × lineHeight + (n − 1) × lineSpacing; 0 for no lines.
    static qreal heightOf(int lines, qreal lineSpacing);

    // The hidden copy's height, which chooses the alignment.
    qreal measuredHeight() const { return m_measuredHeight; }
    bool isCentred() const { return m_measuredHeight < topLeadingFrom; }
    // The lines drawn, at most as many as fit the column's height.
    int lineCount() const { return m_visibleLines; }
    bool isTruncated() const { return bool(m_tail); }
    // Where the drawn lines sit, in the note's 280 × 280 frame.
    QRectF blockRect() const { return m_block; }
    // The top-left corner of drawn line i, in the note's frame.
    QPointF lineOrigin(int i) const;

    // The characters of drawn line i, "…" included where the text is cut.
    QString lineText(int i) const;

    // Draws the lines; characters without a colour of their own take `pen`.
    void draw(QPainter &painter, const QColor &pen) const;

private:
    qreal m_lineSpacing;
    qreal m_ascent = 0; // the base font's: every line's baseline sits this far below its top
    std::unique_ptr<QTextLayout> m_layout; // across the column's width
    std::unique_ptr<QTextLayout> m_tail;   // the last drawn line with its "…", when cut
    qreal m_measuredHeight = 0;
    int m_visibleLines = 0;
    QRectF m_block;
};

} // namespace plinket
