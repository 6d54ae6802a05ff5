// The note and ink views in their main states.

#include "Gallery.h"

#include "widgets/items/InkView.h"
#include "widgets/items/NoteView.h"

#include <QPainter>

#include <cmath>

using namespace plinket;

namespace {

// Paints note and ink views straight onto canvases, without a scene, and writes one picture for
// each state. Small builders turn strings and text runs into documents and make a doodle from
// formulas, then noteImage and inkImage set up a view and paint it. Note expiries are set against
// one fixed time, so how long a note has left is the same in every run.
const Date kNow(1'800'000'000);
const QUuid kNoteId(0x6e6f7465, 0x0001, 0x0002, 3, 4, 5, 6, 7, 8, 9, 10);
const QColor kBoard(0xEE, 0xE7, 0xDA);

// Each inner vector becomes one paragraph. The argument is taken by value so that its runs can be
// moved out rather than copied.
PMNode text(std::vector<std::vector<PMNode>> paragraphs)
{
    std::vector<PMNode> content;
    for (auto &p : paragraphs)
        content.push_back(PMNode::paragraph(std::move(p)));
    return PMNode::doc(std::move(content));
}

// Each string becomes a paragraph with a single unmarked run.
PMNode plain(const QStringList &paragraphs)
{
    std::vector<std::vector<PMNode>> out;
    for (const QString &p : paragraphs)
        out.push_back({PMNode::textNode(p)});
    return text(std::move(out));
}

QImage noteImage(const NotePayload &payload, Date now = kNow)
{
    // The view is given a pointer to this clock. It is declared first and so is destroyed after
    // the view.
    gallery::StillClock clock(now);
    BoardEnvironment environment;
    environment.clock = &clock;
    NoteView view(payload, kNoteId);
    view.setEnvironment(environment);
    QImage image = gallery::canvas(QSizeF(360, 380), kBoard);
    QPainter p(&image);
    p.translate(40, 40);
    view.paint(&p, nullptr, nullptr);
    return image;
}

// The size sets only the doodle's bounds; the strokes keep fixed coordinates and are not scaled.
// The waves end at x 150 + 16 * 9 = 294, inside a width of 320 but 14 past a width of 280.
DoodlePayload doodle(QSizeF size)
{
    DoodlePayload d;
    d.width = size.width();
    d.height = size.height();
    const char *inks[] = {"thread", "sky", "sage", "sun", "charcoal", "lilac", "chalk"};
    const double widths[] = {6, 3, 11};
    // A heart, a loop, some waves and a dot.
    InkStroke heart{"thread", 6, {}};
    // Forty-one points go once round the curve, the last meeting the first. The minus before the
    // vertical term turns the heart upright, as y grows downwards: t = 0 gives the notch at (70,
    // 54), t = pi the tip at about (70, 124).
    for (int i = 0; i <= 40; ++i) {
        const double t = i / 40.0 * 2 * M_PI;
        heart.points.push_back(QPointF(70 + 3.2 * 16 * std::pow(std::sin(t), 3),
                                       70 - 3.2 * (13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t)
                                                   - std::cos(4 * t))));
    }
    d.strokes.push_back(heart);
    for (int k = 0; k < 5; ++k) {
        // Starting one past the heart's ink gives the five waves sky, sage, sun, charcoal and
        // lilac, with widths 6, 3, 11, 6 and 3.
        InkStroke wave{QString::fromLatin1(inks[(k + 1) % 7]), widths[k % 3], {}};
        for (int i = 0; i <= 16; ++i)
            wave.points.push_back(QPointF(150 + i * 9, 30 + k * 24 + 8 * std::sin(i * 0.8 + k)));
        d.strokes.push_back(wave);
    }
    // A stroke of a single point, which has no segment to draw along.
    d.strokes.push_back(InkStroke{"charcoal", 11, {{40, 150}}});
    return d;
}

// A revealAt of 1 paints the finished ink; anything lower holds the replay at that fraction of its
// duration. With onNote the canvas is transparent and a note is painted first, at the same origin,
// so the ink lies on top of it.
QImage inkImage(const DoodlePayload &d, bool onGlass, const QSet<int> &hidden, double revealAt, bool onNote)
{
    QImage image = gallery::canvas(d.size() + QSizeF(40, 40), onNote ? Qt::transparent : kBoard);
    QPainter p(&image);
    p.translate(20, 20);
    if (onNote) {
        NoteView note(NotePayload{plain({"pick up", "flowers"}), "sky", "pin1", std::nullopt}, kNoteId);
        note.paint(&p, nullptr, nullptr);
    }
    DrawnInk ink(d, d.size(), onGlass, revealAt < 1, hidden);
    if (revealAt < 1) {
        ink.draw(0);
        // Paused before it is moved, so the replay stays at the chosen time. With a duration of
        // 800 and a revealAt of 0.5 that is 400.
        ink.replay().pause();
        ink.replay().setCurrentTime(int(ink.replay().duration() * revealAt));
    }
    ink.paint(&p, nullptr, nullptr);
    return image;
}

const bool registeredNotes = gallery::add("note", [](gallery::Sink &sink) {
    const Date tomorrow = kNow + 86400;
    sink.write("blush-centred",
               noteImage({plain({"coffee at the", "corner place?"}), "blush", "pin2", tomorrow}));
    sink.write("butter-long",
               noteImage({plain({"things for the weekend: the market early, then the long walk by the river, "
                                 "lunch at the place with the blue door, a nap, the film we keep putting off, "
                                 "and whatever you feel like after that",
                                 "also: call your mother back", "water the basil", "buy stamps"}),
                          "butter", "masking", tomorrow}));
    // No expiry at all, in contrast to the notes that end tomorrow.
    sink.write("kept", noteImage({plain({"i love you", "(keeping this one)"}), "sage", "pin3", std::nullopt}));
    // An hour before it comes down: half-way through its last two hours.
    sink.write("blush-tilted", noteImage({plain({"see you", "tonight"}), "blush", "pin2", kNow + 3600}));
    // Three paragraphs, one each for weight and slant, for lines, and for colours, with unmarked
    // runs between the marked ones in the first two.
    const PMNode marks = text({{PMNode::textNode("bold", std::vector{PMMark::bold()}), PMNode::textNode(" and "),
                                PMNode::textNode("italic", std::vector{PMMark::italic()})},
                               {PMNode::textNode("underlined", std::vector{PMMark::underline()}),
                                PMNode::textNode(" and "),
                                PMNode::textNode("struck", std::vector{PMMark::strike()})},
                               {PMNode::textNode("red ", std::vector{PMMark::textColor("#c94a66")}),
                                PMNode::textNode("green ", std::vector{PMMark::textColor("#3f7d4e")}),
                                PMNode::textNode("blue", std::vector{PMMark::textColor("#2f6f9b")})}});
    sink.write("marks", noteImage({marks, "lilac", "pin1", tomorrow}));
    // The moment it comes down, and a note left empty.
    sink.write("at-expiry", noteImage({plain({"last call", "for the bakery"}), "sky", "pin1", kNow}));
    sink.write("empty", noteImage({PMNode::emptyDoc(), "butter", "pin2", tomorrow}));
});

const bool registeredInk = gallery::add("ink", [](gallery::Sink &sink) {
    const DoodlePayload d = doodle(QSizeF(320, 170));
    sink.write("glass", inkImage(d, true, {}, 1, false));
    DoodlePayload small = doodle(QSizeF(280, 280));
    // Ties the doodle to the note that inkImage paints beneath it, which has the same id.
    small.on = kNoteId;
    sink.write("on-item", inkImage(small, false, {}, 1, true));
    sink.write("reveal-half", inkImage(d, true, {}, 0.5, false));
    // Counted in the order doodle() adds its strokes, 0 is the heart and 3 is the third wave, the
    // wide one in sun.
    sink.write("erasing", inkImage(d, true, {0, 3}, 1, false));
});

} // namespace
