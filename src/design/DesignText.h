#pragma once

// The one text helper of every view: plain text only (never markup), on one line or N lines with a
// trailing ellipsis, with letter spacing and the font's capitalisation, and fractional sizes drawn
// true: the font is set to a whole pixel size P near the asked size s and drawn under a scale of s / P,
// so 13.5 px text is 13.5 / 14 as wide as 14 px text (the font engine alone would draw it at 14).

#include "design/DesignTokens.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

#include <limits>

class QPainter;

namespace plinket::DS {

struct TextStyle {
    QFont font;            // from a DesignFonts.h function; its size is logicalSize(font)
    QColor color = ink;
    qreal tracking = 0;    // letter spacing in logical pixels after every character (kerning)
    qreal lineSpacing = 0; // extra space between lines, on top of the font's own line spacing
    int maxLines = 1;      // 0: as many lines as the text needs
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
};

// The small-label style at `size`: Nunito Bold, upper case (the text is kept as given and drawn and
// measured in capitals), letter spacing size × 0.16 (labelTracking at labelSize), colour taupe.
TextStyle designLabel(qreal size);

// The lines that will be drawn and the block's size in logical pixels.
struct TextLayout {
    QStringList lines;      // as shown: wrapped, the last one ending in "…" when text was cut
    QList<qreal> widths;    // each line's advance
    qreal lineHeight = 0;   // the font's line spacing (ascent + descent + line gap)
    qreal ascent = 0;
    QSizeF size;            // widest line × (lines × lineHeight + gaps × lineSpacing)
    bool elided = false;
};

inline constexpr qreal unbounded = std::numeric_limits<qreal>::infinity();

// Lays `text` out within `width` (wrapping at words when maxLines != 1, eliding the last line).
// Line breaks in the text start new lines; with maxLines 1 they count as spaces.
TextLayout layoutText(const QString &text, const TextStyle &style, qreal width = unbounded);

// The size layoutText() gives.
QSizeF textSize(const QString &text, const TextStyle &style, qreal width = unbounded);

// The widest width, up to `width`, at which `text` wraps to as many lines as at `width` and reads
// well: its last line holds more than one word and no line starts with a dash. `width` itself when
// the text already reads well there or no narrower width gets there; a centred block laid out at
// the width given keeps its look and loses a lone last word.
qreal tidyWrapWidth(const QString &text, const TextStyle &style, qreal width);
// The same for text a label wraps itself in `font` (plain text, wrapped at words).
qreal tidyWrapWidth(const QString &text, const QFont &font, qreal width);

// Draws `text` into `rect`, aligned as the style says (vertically centred or bottom-aligned blocks may
// overflow the rectangle's top when it is too short).
void drawText(QPainter &painter, const QRectF &rect, const QString &text, const TextStyle &style);

} // namespace plinket::DS
