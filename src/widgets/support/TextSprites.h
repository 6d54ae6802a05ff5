#pragma once

// Text drawn once into a small image and then only copied: the time-driven views redraw the
// same few words and digits every tick, and copying a sprite costs far less than laying text
// out again. Sprites are kept per (text, style, width, pixel scale) in one bounded cache.

#include "design/DesignText.h"

#include <QImage>
#include <QPointF>
#include <QString>

class QPainter;

namespace plinket {

struct TextSprite {
    QImage image;         // at the pixel scale asked for, with a margin for glyphs that overhang
    QPointF margin;       // where the text box's top-left lies inside the image, in logical pixels
    DS::TextLayout layout; // the laid-out lines and their metrics
    qreal boxWidth = 0;    // the width the lines were placed in (the width asked for, else the widest line)

    QSizeF size() const { return layout.size; }
    qreal ascent() const { return layout.ascent; }
    qreal lineHeight() const { return layout.lineHeight; }
};

// A text style in one line: font, colour, lines at most and alignment.
inline DS::TextStyle textStyle(const QFont &font, const QColor &color, int maxLines = 1,
                               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    DS::TextStyle style;
    style.font = font;
    style.color = color;
    style.maxLines = maxLines;
    style.alignment = alignment;
    return style;
}

namespace TextSprites {

// The sprite of `text` in `style`, laid out within `width` (eliding as the style allows). The
// reference stays valid while at least the next 768 new sprites are made. Main thread.
const TextSprite &sprite(const QString &text, const DS::TextStyle &style, qreal pixelScale,
                         qreal width = DS::unbounded);

// Draws the sprite with its text box's top-left corner at `topLeft` (logical pixels); a sprite
// made with a width is placed within that width by its style's alignment.
void draw(QPainter &painter, const TextSprite &sprite, QPointF topLeft);

// Sprites made since the process started (every cache miss), for tests and benches.
int madeCount();

} // namespace TextSprites

} // namespace plinket
