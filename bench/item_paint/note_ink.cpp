// The note and ink kinds of bench_item_paint: a short note, a long note with marks, a maximal
// doodle on the glass (400 strokes within 24,576 bytes of item JSON; its cold figure moves one
// point, and doodle_max_resized redraws it whole) and ink on an item.

#include "ItemPaintCases.h"
#include "ManualClock.h"

#include "core/board/BoardItem.h"
#include "core/board/BoardSpec.h"
#include "widgets/items/InkView.h"
#include "widgets/items/NoteView.h"

#include <QGraphicsScene>

#include <cmath>
#include <memory>

using namespace plinket;
using namespace plinket::bench;

namespace {

PMNode paragraphs(const QStringList &texts, bool marks)
{
    std::vector<PMNode> content;
    int i = 0;
    for (const QString &t : texts) {
        std::vector<PMNode> inline_;
        for (const QString &word : t.split(' ')) {
            std::vector<PMMark> m;
            if (marks) {
                switch (i++ % 5) {
                case 0: m = {PMMark::bold()}; break;
                case 1: m = {PMMark::italic(), PMMark::textColor("#c94a66")}; break;
                case 2: m = {PMMark::underline()}; break;
                case 3: m = {PMMark::strike()}; break;
                default: break;
                }
            }
            inline_.push_back(PMNode::textNode(word + ' ', m));
        }
        content.push_back(PMNode::paragraph(std::move(inline_)));
    }
    return PMNode::doc(std::move(content));
}

std::size_t itemBytes(const DoodlePayload &d)
{
    BoardItem item;
    item.id = QUuid(0x1234, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    item.payload = d;
    return item.toJson().dump().size();
}

// As much ink as one item may hold: 400 strokes, grown point by point while the item's JSON stays
// within its budget.
DoodlePayload maximalDoodle()
{
    static const char *inks[] = {"thread", "sun", "sage", "sky", "lilac", "chalk", "charcoal"};
    DoodlePayload d;
    d.width = 1000;
    d.height = 640;
    for (int k = 0; k < BoardSpec::maxStrokesPerDoodle; ++k) {
        const double x0 = 30 + (k * 97) % 900;
        const double y0 = 30 + (k * 61) % 560;
        d.strokes.push_back(InkStroke{QString::fromLatin1(inks[k % 7]), k % 3 == 0 ? 11.0 : 6.0,
                                      {{x0, y0}, {x0 + 9, y0 + 4}}});
    }
    for (int round = 0; round < 200; ++round) {
        bool grew = false;
        for (std::size_t k = 0; k < d.strokes.size(); ++k) {
            auto &points = d.strokes[k].points;
            const QPointF last = points.back();
            const double turn = 0.6 * std::sin(0.7 * double(points.size()) + double(k));
            points.push_back(QPointF(std::round((last.x() + 9 * std::cos(turn)) * 4) / 4,
                                     std::round((last.y() + 9 * std::sin(turn)) * 4) / 4));
            if (itemBytes(d) > std::size_t(BoardSpec::doodleBudgetBytes)) {
                points.pop_back();
                return d;
            }
            grew = true;
        }
        if (!grew)
            break;
    }
    return d;
}

DoodlePayload doodleOnNote(int shift)
{
    DoodlePayload d;
    d.width = 280;
    d.height = 280;
    d.on = QUuid(0x99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    for (int k = 0; k < 24; ++k) {
        InkStroke s{QStringLiteral("thread"), 6, {}};
        for (int i = 0; i < 12; ++i)
            s.points.push_back(QPointF(20 + i * 20, 20 + k * 10 + shift + 6 * std::sin(i + k)));
        d.strokes.push_back(s);
    }
    return d;
}

struct Views {
    std::unique_ptr<ManualClock> clock = std::make_unique<ManualClock>(Date(1'800'000'000));
    QGraphicsScene scene;
    std::vector<DoodlePayload> doodles;
};

const bool registered = registerItemPaintCases([] {
    auto views = std::make_shared<Views>();
    std::vector<ItemPaintCase> cases;
    BoardEnvironment environment;
    environment.clock = views->clock.get();
    const QUuid noteId(0x4e4f5445, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    const Date now = views->clock->now();

    // Warm and cold paint a note at rest (most of a note's life: no tilt); the frame figure
    // steps a note of the same text through its last two hours.
    auto addNote = [&](const std::string &name, NotePayload a, NotePayload b) {
        auto *note = new NoteView(a, noteId);
        note->setEnvironment(environment);
        views->scene.addItem(note);
        NotePayload loosening = a;
        loosening.expiresAt = now + 7200 - 60;
        auto *tilting = new NoteView(loosening, noteId);
        tilting->setEnvironment(environment);
        views->scene.addItem(tilting);
        auto flip = std::make_shared<bool>(false);
        ItemPaintCase c;
        c.name = name;
        c.size = QSizeF(280, 280);
        c.paint = [views, note](QPainter &p) { note->paint(&p, nullptr, nullptr); };
        c.invalidate = [note, a, b, flip] {
            *flip = !*flip;
            note->setNote(*flip ? b : a);
        };
        // One step of the tilt: a minute later, the note comes a little further loose. At expiry
        // it gets two more hours, so that every frame moves.
        c.frame = [views, tilting](QPainter &p) {
            views->clock->advance(60);
            if (tilting->tilt() >= 12) {
                NotePayload later = tilting->note();
                later.expiresAt = views->clock->now() + 7200 - 60;
                tilting->setNote(later);
            }
            tilting->paint(&p, nullptr, nullptr);
        };
        cases.push_back(std::move(c));
    };
    const Date expiry = now + 86400;
    addNote("note_short",
            NotePayload{paragraphs({"see you at eight"}, false), "blush", "pin2", expiry},
            NotePayload{paragraphs({"see you at nine"}, false), "blush", "pin2", expiry});
    const QStringList longText{"the long note keeps going over the paper with marks of every kind on it",
                               "a second paragraph with more words than the column holds in one line",
                               "and a third one so that the tail is cut where the paper ends for good",
                               "and a fourth"};
    QStringList otherText = longText;
    otherText.back() = "and a fifth";
    addNote("note_long", NotePayload{paragraphs(longText, true), "butter", "masking", expiry},
            NotePayload{paragraphs(otherText, true), "butter", "masking", expiry});

    auto addInk = [&](const std::string &name, const DoodlePayload &a, const DoodlePayload &b, bool onGlass) {
        auto *ink = new DrawnInk(a, a.size(), onGlass, false, {});
        ink->setEnvironment(environment);
        views->scene.addItem(ink);
        auto flip = std::make_shared<bool>(false);
        ItemPaintCase c;
        c.name = name;
        c.size = a.size();
        c.paint = [views, ink](QPainter &p) { ink->paint(&p, nullptr, nullptr); };
        c.invalidate = [ink, a, b, flip] {
            *flip = !*flip;
            ink->setDoodle(*flip ? b : a);
        };
        if (onGlass) {
            // A replay's frame half-way through (ease-in-out is at 0.5 at half its time).
            c.frame = [ink](QPainter &p) {
                ink->draw(0);
                ink->replay().pause();
                ink->replay().setCurrentTime(ink->replay().duration() / 2);
                ink->paint(&p, nullptr, nullptr);
                ink->replay().setCurrentTime(ink->replay().duration()); // done again for the warm figures
            };
        }
        cases.push_back(std::move(c));
    };
    const DoodlePayload maximal = maximalDoodle();
    DoodlePayload maximalMoved = maximal;
    maximalMoved.strokes.front().points.front() += QPointF(0.25, 0);
    std::fprintf(stderr, "doodle_max: %zu strokes, %zu bytes of item JSON\n", maximal.strokes.size(),
                 itemBytes(maximal));
    addInk("doodle_max", maximal, maximalMoved, true);
    // A change that redraws the whole picture (a new size): the first paint of a doodle costs this.
    {
        auto *ink = new DrawnInk(maximal, maximal.size(), true, false, {});
        ink->setEnvironment(environment);
        views->scene.addItem(ink);
        auto flip = std::make_shared<bool>(false);
        ItemPaintCase c;
        c.name = "doodle_max_resized";
        c.size = maximal.size();
        c.paint = [views, ink](QPainter &p) { ink->paint(&p, nullptr, nullptr); };
        c.invalidate = [ink, size = maximal.size(), flip] {
            *flip = !*flip;
            ink->setSize(*flip ? size - QSizeF(1, 1) : size);
        };
        cases.push_back(std::move(c));
    }
    addInk("ink_on_item", doodleOnNote(0), doodleOnNote(1), false);
    return cases;
});

} // namespace
