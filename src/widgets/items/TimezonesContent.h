#pragma once

// What the clocks-and-weather card shows, as a value: per column the texts with their styles and
// boxes, the sky glyph, the place arrow, the opacities and which button. The card builds it from
// its inputs and the moment drawn, then paints exactly this value, so a test reads the words and
// where they sit without reading pixels.

#include "design/DesignText.h"
#include "core/sync/BoardPresence.h"
#include "core/board/Payloads.h"
#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"
#include "core/sync/Weather.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRectF>
#include <QTimeZone>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace plinket {

struct TimezonesContent {
    Q_DECLARE_TR_FUNCTIONS(TimezonesContent)

public:
    static constexpr qreal width = 380;
    static constexpr qreal height = 180;
    // Weather older than this many seconds before the card's date dims its column.
    static constexpr double staleAfter = 10800;
    static constexpr qreal staleOpacity = 0.72;

    enum class Role {
        name,
        time, meridiem, zone, noClock, // the clock line
        place,
        primary, slash, secondary, noTemperature, // the sky line
        condition,
        highLabel, high, lowLabel, low,
    };
    enum class Action { connect, openPrivacy };

    struct Text {
        Role role;
        QString text;
        DS::TextStyle style; // font, colour with its own opacity, tracking, lines
        QRectF box;          // the laid-out block, card coordinates
        qreal limit = 0;     // the width offered (the text is cut to it)
        qreal opacity = 1;   // of the text's line, within the column

        bool operator==(const Text &o) const;
    };

    struct Button {
        Action action;
        QString title;
        DS::TextStyle style;
        QRectF box; // the capsule, card coordinates

        bool operator==(const Button &o) const;
    };

    struct Column {
        PartnerID person = PartnerID::a;
        bool isMine = false;
        bool stale = false;
        qreal opacity = 1;
        QRectF box;
        std::vector<Text> texts;
        std::optional<Sky> sky; // without weather no glyph is drawn
        QRectF glyphBox;        // the 40 × 40 square, also kept clear without weather
        QRectF arrowBox;
        qreal arrowOpacity = 1;
        std::optional<Button> button;

        // The text of a role, or null.
        const Text *text(Role role) const;
        bool operator==(const Column &) const = default;
    };

    std::array<Column, 2> columns; // mine on the left, theirs on the right
    QRectF divider;                // the dashed rule between them

    bool operator==(const TimezonesContent &) const = default;

    // The column of a person, whichever side it is on.
    const Column &column(PartnerID person) const;

    // Builds the card for `date`: `localZone` is this computer's zone (the left column's clock
    // when its place names none), `locale` chooses the 12- or 24-hour reading. Needs the design
    // fonts (a QGuiApplication).
    static TimezonesContent build(TemperatureUnit units, const BoardPresence &presence, bool isEditable, Date date,
                                  const QLocale &locale, const QTimeZone &localZone);

    // The same content without the clock lines: what stays put from one minute to the next.
    TimezonesContent withoutClocks() const;
};

namespace TimezonesDrawing {

// The paper: a rounded card with its sheen and edge, and the dashed divider in `divider`.
void drawPaper(QPainter &painter, const QRectF &divider);
// A column's texts (without its clock line when `clock` is false), glyph and arrow, at its opacity.
void drawColumn(QPainter &painter, const TimezonesContent::Column &column, bool clock);
// Only a column's clock line.
void drawClock(QPainter &painter, const TimezonesContent::Column &column);
// An action button, its face scaled about its centre by `scale`.
void drawButton(QPainter &painter, const TimezonesContent::Button &button, qreal scale);
// Everything, uncached.
void draw(QPainter &painter, const TimezonesContent &content, qreal buttonScale = 1);

} // namespace TimezonesDrawing

} // namespace plinket
