// The gallery's pictures of the design system's own drawings: tape strips, tray icons, window swatches,
// papers and presets, inks, elevation shadows and the text helper.

#include "Gallery.h"

#include "design/DesignElevation.h"
#include "design/DesignFonts.h"
#include "design/DesignInk.h"
#include "design/DesignPaper.h"
#include "design/DesignTape.h"
#include "design/DesignText.h"
#include "design/DesignTrayIcons.h"
#include "design/DesignWindowStyles.h"

#include <QPainter>

namespace plinket::gallery {
namespace {

// The backdrop shared by the tape, tray, swatch, paper and preset pictures; the ink, elevation and
// text pictures pick their own. It is defined above the registrations because the globals of one
// file are initialised in order, so it is ready before any add() below runs.
const QColor ground(0xEF, 0xE6, 0xD6);

// The bool is here so that add() runs while the globals are initialised, handing over a name and
// the function that draws under it. The registrations below work the same way.
const bool tape = add("tape", [](Sink &sink) {
    for (const char *style : {"masking", "pin1", "pin2", "pin3"}) {
        QImage image = canvas(QSizeF(110, 50), ground);
        QPainter p(&image);
        // The seed, 71507, and the length, 74, stay the same for all four, so whatever differs
        // between the pictures comes from the style alone.
        TapeDrawing::paint(p, Tape{QString::fromLatin1(style), -6, 71507, 74}, QPointF(55, 25));
        sink.write(QString::fromLatin1(style), image);
    }
    // One seed at three lengths: the same torn ends, the right one shifted.
    QImage lengths = canvas(QSizeF(180, 110), ground);
    QPainter p(&lengths);
    for (int i = 0; i < 3; ++i) {
        // Lengths 74, 114 and 154. Half the length goes into the x of the strip's middle (47, 67,
        // 87), so every left end falls at x 10 and only the right ends move, the longest to 164 of
        // the 180.
        const qreal length = 74 + 40 * i;
        TapeDrawing::paint(p, Tape{"masking", 0, 5, length}, QPointF(10 + length / 2, 20 + 32 * i));
    }
    sink.write("lengths", lengths);
});

const bool tray = add("tray", [](Sink &sink) {
    // The loop follows the enum's own table, so an icon added there gets a picture under its table
    // name with no change here.
    for (const auto &[icon, name] : EnumText<WidgetIcon>::cases) {
        QImage image = canvas(QSizeF(DS::TrayIcon::cell, DS::TrayIcon::cell), ground);
        QPainter p(&image);
        paintTrayIcon(p, icon, QPointF(DS::TrayIcon::cell / 2, DS::TrayIcon::cell / 2));
        sink.write(QString::fromLatin1(name), image);
    }
});

const bool swatch = add("swatch", [](Sink &sink) {
    for (const DS::Window::Style &style : DS::Window::Style::all()) {
        QImage image = canvas(QSizeF(40, 34), ground);
        QPainter p(&image);
        paintWindowSwatch(p, style, QPointF(5, 5));
        sink.write(style.id, image);
    }
});

const bool paper = add("paper", [](Sink &sink) {
    // Each paper as a small sheet with its fold shading at the corner and its edge line.
    QImage image = canvas(QSizeF(6 * 70 + 10, 90), ground);
    // The canvas is 430 wide: six columns of 60, with 10 between them and at both ends. The loop
    // follows Paper::ids, though, so a seventh sheet would begin at x 430, past the edge, unless
    // the 6 in the width grows with the list.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(Paper::ids.size()); ++i) {
        const QString id = Paper::ids[i];
        const QRectF sheet(10 + 70 * i, 10, 60, 60);
        // The shadow goes down first so that the sheet's fill covers the part of it that lies
        // under the paper.
        DS::paintElevation(p, sheet, 0, DS::boardElevation(false, false, false));
        p.fillRect(sheet, Paper::color(id));
        p.setPen(QPen(Paper::edge(id), 1));
        // A pen of width 1 is centred on its path; moving the path in by half a unit keeps the
        // whole line inside the sheet.
        p.drawRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5));
        // The 16-unit fold square ends flush with the sheet's corner and is painted after the edge
        // line, so it lies over the line there.
        p.fillRect(QRectF(sheet.right() - 16, sheet.bottom() - 16, 16, 16), Paper::foldGradient(id));
        DS::drawText(p, QRectF(sheet.left(), 74, 60, 14), id, DS::designLabel(DS::labelSize));
    }
    sink.write("all", image);
});

const bool presets = add("preset", [](Sink &sink) {
    // Base, breathe, shell surface and shell edge of each background.
    QImage image = canvas(QSizeF(6 * 70 + 10, 110), ground);
    QPainter p(&image);
    int i = 0;
    for (BackgroundID id : allCases<BackgroundID>()) {
        const BackgroundPreset preset = BackgroundPreset::preset(id);
        // The postfix step gives this column its place and moves on: x is 10, then 80, up to 360
        // for the sixth. The width above again counts six columns, while the loop follows the
        // enum. The bands meet without gaps at y 40, 60 and 80, so neighbouring colours can be
        // judged against each other.
        const qreal x = 10 + 70 * i++;
        p.fillRect(QRectF(x, 10, 60, 30), preset.base);
        p.fillRect(QRectF(x, 40, 60, 20), preset.breathe);
        p.fillRect(QRectF(x, 60, 60, 20), DS::Shell::surface(preset));
        p.fillRect(QRectF(x, 80, 60, 4), DS::Shell::edge(preset));
        DS::drawText(p, QRectF(x, 88, 60, 14), toString(id), DS::designLabel(DS::labelSize));
    }
    sink.write("all", image);
});

const bool inks = add("ink", [](Sink &sink) {
    // An alpha of 0x10 out of 0xFF, about 6 percent, makes this a faint tint and not a dark
    // ground. The width holds seven markers, 40 apart.
    QImage image = canvas(QSizeF(7 * 40 + 10, 110), QColor(0x2B, 0x26, 0x22, 0x10));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < DS::Ink::markers().size(); ++i) {
        const DS::Ink::Marker &marker = DS::Ink::markers()[i];
        const QPointF centre(25 + 40 * i, 25);
        // A pale fill would hardly stand out by itself, so its rim takes inkMuted in place of the
        // quarter-strength ink.
        p.setPen(QPen(DS::Ink::isPale(marker.token) ? DS::inkMuted : DS::withOpacity(DS::ink, 0.25), 1));
        p.setBrush(marker.color);
        p.drawEllipse(centre, DS::Ink::capDiameter / 2, DS::Ink::capDiameter / 2);
        int row = 0;
        for (const DS::Ink::Nib &nib : DS::Ink::nibs()) {
            // Round caps add half the nib's width at each end, so the stroke spans 24 plus the
            // width. With columns 40 apart, strokes of neighbouring markers stay clear of each
            // other while a nib is narrower than 16.
            p.setPen(QPen(marker.color, nib.width, Qt::SolidLine, Qt::RoundCap));
            const qreal y = 55 + 18 * row++;
            p.drawLine(QPointF(centre.x() - 12, y + 3), QPointF(centre.x() + 12, y - 3));
        }
    }
    sink.write("markers", image);
});

const bool elevation = add("elevation", [](Sink &sink) {
    // At most one flag is set in each state; combinations are not drawn.
    const struct {
        const char *name;
        bool hovering, staged, held;
    } states[] = {{"rest", false, false, false},
                  {"hover", true, false, false},
                  {"staged", false, true, false},
                  {"held", false, false, true}};
    for (const auto &state : states) {
        QImage image = canvas(QSizeF(240, 240), DS::hex(0xE7D9C3));
        QPainter p(&image);
        const DS::ElevationStyle style = DS::boardElevation(state.hovering, state.staged, state.held);
        // The offset moves the card's rectangle itself, and both the shadow and the card are drawn
        // from the moved rectangle, so the two cannot drift apart.
        const QRectF card = QRectF(80, 70, 80, 80).translated(style.offset());
        DS::paintElevation(p, card, DS::Paper::cardCorner, style);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Paper::cream);
        p.drawRoundedRect(card, DS::Paper::cardCorner, DS::Paper::cardCorner);
        sink.write(QString::fromLatin1(state.name), image);
    }
    // A note-sized paper, tilted, held up by its tape: its shadow is drawn in pieces.
    QImage image = canvas(QSizeF(380, 380), DS::hex(0xE7D9C3));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // With the origin in the middle of the canvas, the note turns about its own centre. Turned by
    // 4 degrees its corners reach about 149 from the centre, which leaves some 40 units on each
    // side for the shadow.
    p.translate(190, 190);
    p.rotate(-4);
    const QRectF note(-140, -140, 280, 280);
    DS::paintElevation(p, note, 0, DS::boardElevation(false, false, false), DS::ShapeFill::opaque);
    p.fillRect(note, Paper::color("butter"));
    // Still in the note's turned coordinates: the point is the middle of its top edge, and the
    // tape leans with the paper.
    TapeDrawing::paint(p, Tape{"pin2", 3, 11, 74}, QPointF(0, -140));
    sink.write("note", image);
});

const bool text = add("text", [](Sink &sink) {
    const QString words = QStringLiteral("dinner on friday? i'll bring the good bread and the bad jokes");
    QImage image = canvas(QSizeF(300, 250), Paper::paperWhite);
    QPainter p(&image);
    qreal y = 10;
    // Measures the text, outlines the measured box, draws into that same box and moves y down past
    // it. Text that leaves the outline therefore shows textSize() and drawText() disagreeing. y is
    // captured by reference, so the order of the calls is the order down the page.
    auto sample = [&](const DS::TextStyle &style, qreal width, const QString &what) {
        const QSizeF size = DS::textSize(what, style, width);
        p.setPen(QPen(DS::hex(0xC94A66, 0.3), 0.5));
        p.drawRect(QRectF(10, y, width, size.height()));
        DS::drawText(p, QRectF(10, y, width, size.height()), what, style);
        y += size.height() + 8;
    };
    sample(DS::designLabel(DS::labelSize), 280, QStringLiteral("your board · paired"));
    // Only the font is set here; colour, alignment, line spacing and line limit stay at the
    // style's defaults.
    DS::TextStyle one;
    one.font = DS::body(13.5, DS::Weight::semibold);
    sample(one, 200, words);
    DS::TextStyle three;
    three.font = DS::note(DS::NoteFace::size);
    three.lineSpacing = DS::NoteFace::lineSpacing;
    three.maxLines = 3;
    sample(three, 200, words + " and a cake");
    DS::TextStyle digits;
    digits.font = DS::digits(30);
    digits.color = DS::thread;
    // The box is the full 280 wide, so centred digits leave equal room to both sides of the
    // outline.
    digits.alignment = Qt::AlignHCenter;
    sample(digits, 280, QStringLiteral("25:00"));
    DS::TextStyle stamp;
    stamp.font = DS::dateStamp(12);
    stamp.color = DS::Photo::dateStamp;
    sample(stamp, 280, QStringLiteral("'26 12 14"));
    sink.write("samples", image);
});

} // namespace
} // namespace plinket::gallery
