#pragma once

// The painted window's styles behind the board: frame proportions, glazing, finish and lens, chosen by
// the board's background; the sash and linen measures; and the 30 × 24 swatch of a style.

#include "design/DesignColor.h"
#include "core/board/EnumText.h"

#include <QList>
#include <QString>

#include <array>

class QPainter;

namespace plinket {

namespace DS::Window {

enum class Finish { cream, sage, oak, blush };

} // namespace DS::Window

template <> struct EnumText<DS::Window::Finish> {
    static constexpr std::array<std::pair<DS::Window::Finish, const char *>, 4> cases{{
        {DS::Window::Finish::cream, "cream"}, {DS::Window::Finish::sage, "sage"},
        {DS::Window::Finish::oak, "oak"}, {DS::Window::Finish::blush, "blush"}}};
};

namespace DS::Window {

// The finish's body, shade and accent, then #FFDDB8 and #3E342B, which every finish shares.
std::array<QColor, 5> palette(Finish finish);
// 1 for oak (wood), 0 for the painted finishes.
float material(Finish finish);

struct Style {
    QString id; // identity
    QString name; // in English
    QString background; // the background identifier this style belongs to
    // Layout units of the window drawing.
    qreal frameSide = 0;
    qreal frameTop = 0;
    qreal frameBottom = 0;
    qreal stile = 0;
    qreal topRail = 0;
    qreal bottomRail = 0;
    qreal meetingStile = 0;
    qreal bar = 0;
    QList<qreal> rows; // horizontal glazing bars, as fractions of the glass height from the top
    int columns = 1;   // columns of glass in each sash
    qreal ovolo = 0;
    Finish finish = Finish::cream;
    // The lens through which the city view is seen.
    qreal focus = 0;
    qreal warmth = 0;
    qreal fade = 0;
    qreal halation = 0;

    bool operator==(const Style &) const = default;

    // The name in the person's language.
    QString shownName() const;

    static const Style &cream();
    static const Style &sage();
    static const Style &oak();
    static const Style &blush();
    // cream, sage, oak, blush: the chooser's order.
    static const QList<Style> &all();
    // The default style: cream.
    static const Style &house();
    // "lilac" → blush; else the first style whose background is `id`; else cream.
    static const Style &forBackground(const QString &id);
};

// Equal styles hash alike (0.0 and −0.0 too).
size_t qHash(const Style &style, size_t seed = 0);

inline constexpr qreal sashGap = 1.1;
inline constexpr qreal seam = 0.8;
inline constexpr qreal bead = 4.5;
inline constexpr std::array<QColor, 3> linen{hex(0xF4EEE4), hex(0xDCD1C2), hex(0xFFDDB8)};
// Seconds per unit of the curtain's breathing phase (its time is seconds / 7.5, wrapped at 1000).
inline constexpr double linenBreath = 7.5;

} // namespace DS::Window

// Draws the style's 30 × 24 miniature (DS::Shell::swatchSize) with its top-left corner at `topLeft`:
// the frame, the sky-tinted glass, the meeting stile, the rows and, for several columns, the column bars.
void paintWindowSwatch(QPainter &painter, const DS::Window::Style &style, const QPointF &topLeft);

} // namespace plinket
