/*
 * Checks how ink on a board becomes lines in board coordinates, which of them a rub touches, and
 * what the board's doodles look like once the touched strokes are erased. Data flows in that
 * order: lines are built from a board, a hit test turns them into a set of references (doodle id
 * plus stroke index), and erasing applies such a set to the board. Erasing sorts its results into
 * doodles that keep some strokes and doodles that lose all of them. The tests feed each stage
 * separately, with geometry simple enough to work out by hand.
 */
#include "core/board/InkEraser.h"
#include "GeometryFixtures.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace plinket;
using InkGeometry::Polyline;
using test::boardOf;
using test::placedItem;
using test::redStroke;
using test::uuidNumber;
using test::uuidWithPrefix;

// Lets the type be a column in the touched table. The macro specialises a Qt template, so it has
// to stay outside any namespace.
Q_DECLARE_METATYPE(plinket::InkGeometry::Polyline)

namespace {

// The edit time passed to erasing; doodles that keep strokes must carry it afterwards.
const Date t1(1700000100);

// Compares each axis with an absolute tolerance, because turning and scaling leave small rounding
// errors.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

// One straight line of the given width along the points.
std::vector<InkLine> lineOf(Polyline points, double width = 0)
{
    // The id and index used here are the reference that the touched test looks for in the result.
    std::vector<InkLine> out;
    out.emplace_back(uuidNumber(7), 0, std::move(points), width);
    return out;
}

// Four single-dot strokes in a 100 by 100 frame centred on (500, 500), so a dot at (10, 10) lands
// on (460, 460). Distinct positions show which strokes survive an erase.
BoardItem fourStrokes(QUuid id, PartnerID author = PartnerID::b)
{
    return placedItem(DoodlePayload{100, 100, {redStroke({{0, 0}}), redStroke({{10, 10}}), redStroke({{20, 20}}), redStroke({{30, 30}})}, std::nullopt},
                  id, {500, 500}, 1, 0, 1, author);
}

} // namespace

class TestInkEraser : public QObject {
    Q_OBJECT
private slots:
    void linesOfGlassInk()
    {
        // Glass ink keeps its points relative to its own frame; its scale never widens a line.
        const BoardItem glass = placedItem(DoodlePayload{40, 20, {redStroke({{0, 0}, {40, 20}}, 3), redStroke({{20, 10}}, 5)}, std::nullopt},
                                       uuidNumber(1), {100, 100}, 1, 0, 2);
        // The frame's centre (20, 10) sits at (100, 100) and the scale is 2. The point (0, 0) is
        // offset by (-20, -10) from the centre, which doubles to (-40, -20) and gives (60, 80).
        // The width stays 3 rather than 6.
        const auto lines = InkEraser::lines(boardOf({glass}));
        QCOMPARE(lines.size(), std::size_t(2));
        QCOMPARE(lines[0].doodle, glass.id);
        QCOMPARE(lines[0].index, std::int64_t(0));
        QCOMPARE(lines[0].width, 3.0);
        QVERIFY(near(lines[0].points[0], {60, 80}));
        QVERIFY(near(lines[0].points[1], {140, 120}));
        QCOMPARE(lines[1].index, std::int64_t(1));
        QCOMPARE(lines[1].width, 5.0);
        QVERIFY(near(lines[1].points[0], {100, 100}));
    }

    void linesFollowTheirHost()
    {
        const BoardItem note = placedItem(test::sampleNote(std::nullopt), uuidNumber(1), {400, 400}, 1, 90, 2);
        // Its frame equals the note's base size: where the note shows it, at the stroke width.
        const BoardItem same = placedItem(DoodlePayload{280, 280, {redStroke({{140, 140}, {280, 140}}, 6)}, note.id},
                                      uuidNumber(2), {0, 0});
        // A frame of half the width and a quarter of the height stretched over the note.
        const BoardItem stretched = placedItem(DoodlePayload{140, 70, {redStroke({{70, 35}, {140, 35}}, 2)}, note.id},
                                           uuidNumber(3), {0, 0});
        // Its host id is not on the board, so this ink has no place to be drawn and must yield no
        // lines.
        const BoardItem orphan = placedItem(DoodlePayload{280, 280, {redStroke({{1, 1}})}, uuidNumber(99)}, uuidNumber(4), {0, 0});
        // One doodle stands before its note in the board, so hosts must be found regardless of
        // order; the lines still come out in board order.
        const auto lines = InkEraser::lines(boardOf({same, note, orphan, stretched}));
        QCOMPARE(lines.size(), std::size_t(2));
        QCOMPARE(lines[0].doodle, same.id);
        QCOMPARE(lines[0].width, 6.0);
        QVERIFY(near(lines[0].points[0], {400, 400}));
        // The point is 140 right of the note's centre; scale 2 makes that 280 and the 90 degree
        // turn points it down, from (400, 400) to (400, 680).
        QVERIFY(near(lines[0].points[1], {400, 680})); // turned a quarter, doubled
        QCOMPARE(lines[1].doodle, stretched.id);
        // The frame is stretched by 280/140 = 2 across and 280/70 = 4 down. The width takes the
        // mean of both, 3, so 2 becomes 6; the note's own scale of 2 again plays no part.
        QCOMPARE(lines[1].width, 2.0 * (2 + 4) / 2);
        QVERIFY(near(lines[1].points[0], {400, 400}));
        QVERIFY(near(lines[1].points[1], {400, 680}));
    }

    void firstHostWins()
    {
        // Two notes share one id, and the ink must follow the earlier one in board order, not the
        // one at x = 900.
        const BoardItem first = placedItem(test::sampleNote(std::nullopt), uuidNumber(1), {400, 400});
        const BoardItem second = placedItem(test::sampleNote(std::nullopt), uuidNumber(1), {900, 400});
        const BoardItem ink = placedItem(DoodlePayload{280, 280, {redStroke({{140, 140}})}, first.id}, uuidNumber(2), {0, 0});
        const auto lines = InkEraser::lines(boardOf({first, second, ink}));
        QCOMPARE(lines.size(), std::size_t(1));
        QVERIFY(near(lines[0].points[0], {400, 400}));
    }

    void touched_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<double>("radius");
        QTest::addColumn<Polyline>("line");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("hit");
        const Polyline across{{0, 0}, {100, 0}};
        QTest::newRow("crossing at a right angle") << QPointF(50, -10) << QPointF(50, 10) << 12.0 << across << 4.0 << true;
        QTest::newRow("crossing with no reach") << QPointF(50, -10) << QPointF(50, 10) << 0.0 << across << 0.0 << true;
        // Paths that cross are at distance 0, which is still more than a reach of -1, so even a
        // crossing misses.
        QTest::newRow("crossing, negative reach") << QPointF(50, -10) << QPointF(50, 10) << -1.0 << across << 0.0 << false;
        // Width 6 and radius 12 reach 15.
        QTest::newRow("15 away") << QPointF(50, 15) << QPointF(60, 15) << 12.0 << across << 6.0 << true;
        QTest::newRow("15.1 away") << QPointF(50, 15.1) << QPointF(60, 15.1) << 12.0 << across << 6.0 << false;
        // The nearest point is the line's end at (100, 0): offsets 9 and 12 give a distance of
        // exactly 15, which counts as a hit. Starting at x = 111 gives about 16.3, although each
        // axis offset alone is below 15.
        QTest::newRow("15 away diagonally off the end") << QPointF(109, 12) << QPointF(130, 40) << 12.0 << across << 6.0 << true;
        QTest::newRow("beyond reach off the corner") << QPointF(111, 12) << QPointF(130, 40) << 12.0 << across << 6.0 << false;
        // A single-point line has no segments and is measured as a dot. Its reach is 12 + 4/2 =
        // 14, so distance 10 hits and 15 does not.
        QTest::newRow("dot within reach") << QPointF(0, 10) << QPointF(20, 10) << 12.0 << Polyline{{10, 0}} << 4.0 << true;
        QTest::newRow("dot beyond reach") << QPointF(0, 15) << QPointF(20, 15) << 12.0 << Polyline{{10, 0}} << 4.0 << false;
        QTest::newRow("no points") << QPointF(0, 0) << QPointF(10, 0) << 1000.0 << Polyline{} << 4.0 << false;
        // The first sample of a rub: the segment is a point.
        QTest::newRow("point eraser near") << QPointF(50, 10) << QPointF(50, 10) << 12.0 << across << 0.0 << true;
        QTest::newRow("point eraser far") << QPointF(50, 13) << QPointF(50, 13) << 12.0 << across << 0.0 << false;
        // Only the third segment, from (200, 0) to (200, 100), is crossed, so a search that
        // stopped after the first segments would fail.
        QTest::newRow("later segment of a polyline") << QPointF(195, 50) << QPointF(205, 50) << 0.0
                                                     << Polyline{{0, 0}, {100, 0}, {200, 0}, {200, 100}} << 0.0 << true;
    }
    void touched()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(double, radius);
        QFETCH(Polyline, line);
        QFETCH(double, width);
        QFETCH(bool, hit);
        const auto refs = InkEraser::touched(from, to, radius, lineOf(line, width));
        // With one line on offer, the set holds exactly its reference or nothing; the size check
        // rules out stray entries.
        QCOMPARE(refs.contains(InkRef{uuidNumber(7), 0}), hit);
        QCOMPARE(refs.size(), hit ? 1 : 0);
    }

    void touchedAgreesWithExactDistance()
    {
        // The rub skips work on lines clearly out of or within reach; every answer must still be
        // the one the exact segment distance gives.
        QRandomGenerator rng(11);
        auto coord = [&] { return rng.bounded(200.0) - 100; };
        std::vector<InkLine> lines;
        for (int i = 0; i < 300; ++i) {
            Polyline pts;
            // Lines have 1 to 40 points, so single dots occur among them.
            const int n = 1 + int(rng.bounded(40));
            QPointF p(coord(), coord());
            for (int j = 0; j < n; ++j) {
                pts.push_back(p);
                p += QPointF(rng.bounded(10.0) - 5, rng.bounded(10.0) - 5);
            }
            lines.emplace_back(uuidNumber(i), i, pts, rng.bounded(8.0));
        }
        for (int k = 0; k < 300; ++k) {
            const QPointF a(coord(), coord());
            // Every tenth rub has equal ends, like the first sample of a rub.
            const QPointF b = k % 10 == 0 ? a : a + QPointF(rng.bounded(30.0) - 15, rng.bounded(30.0) - 15);
            // The radius runs from -2 up to 18, so thin lines can also end up with a negative
            // reach.
            const double radius = rng.bounded(20.0) - 2;
            QSet<InkRef> expected;
            for (const InkLine &line : lines) {
                const double reach = line.width / 2 + radius;
                bool hit = false;
                // The segment loop starts at index 1 and would never run for a single point, so
                // dots need their own distance check.
                if (line.points.size() == 1)
                    hit = InkGeometry::distance(line.points[0], a, b) <= reach;
                for (std::size_t i = 1; i < line.points.size() && !hit; ++i)
                    hit = InkGeometry::distance(a, b, line.points[i - 1], line.points[i]) <= reach;
                if (hit)
                    expected.insert({line.doodle, line.index});
            }
            QCOMPARE(InkEraser::touched(a, b, radius, lines), expected);
        }
    }

    void touchedNamesEveryLineHit()
    {
        const BoardItem a = fourStrokes(uuidNumber(1));
        const BoardItem b = placedItem(DoodlePayload{100, 100, {redStroke({{0, 50}, {100, 50}})}, std::nullopt}, uuidNumber(2), {500, 500});
        const auto lines = InkEraser::lines(boardOf({a, b}));
        // The dots of a sit at 450, 460, 470 and 480 on the diagonal; the rub covers the middle two.
        const auto refs = InkEraser::touched({460, 460}, {470, 470}, 0.5, lines);
        const QSet<InkRef> expected{{a.id, 1}, {a.id, 2}};
        QCOMPARE(refs, expected);
        // A vertical rub with radius 0 crosses the other doodle's line, which runs from (450, 500)
        // to (550, 500), and stays 20 or more to the right of the dots.
        const auto across = InkEraser::touched({500, 400}, {500, 600}, 0, lines);
        QCOMPARE(across, (QSet<InkRef>{{b.id, 0}}));
    }

    void erasingSomeStrokes()
    {
        const BoardItem d = fourStrokes(uuidNumber(1), PartnerID::b);
        // Indices 9 and -1 name no stroke and are skipped, without spoiling the valid references
        // to 0 and 2. Both indices refer to the strokes as they were before erasing: removing 0
        // must not shift 2 onto another stroke.
        const auto erased = InkEraser::erasing({{d.id, 0}, {d.id, 2}, {d.id, 9}, {d.id, -1}}, boardOf({d}), t1);
        QVERIFY(erased.emptied.empty());
        QCOMPARE(erased.kept.size(), std::size_t(1));
        BoardItem expected = d;
        expected.payload.doodle()->strokes = {redStroke({{10, 10}}), redStroke({{30, 30}})};
        expected.updatedAt = t1;
        QCOMPARE(erased.kept[0], expected); // the other person's ink keeps its author
    }

    void erasingEveryStroke()
    {
        const BoardItem d = fourStrokes(uuidNumber(1));
        const auto erased = InkEraser::erasing({{d.id, 0}, {d.id, 1}, {d.id, 2}, {d.id, 3}}, boardOf({d}), t1);
        QVERIFY(erased.kept.empty());
        // A doodle that loses everything is handed back in its original state instead of with an
        // empty stroke list.
        QCOMPARE(erased.emptied, std::vector<BoardItem>{d}); // unchanged, strokes and time
    }

    void erasingChangesNothingMissing()
    {
        const BoardItem d = fourStrokes(uuidNumber(1));
        const BoardItem note = placedItem(test::sampleNote(std::nullopt), uuidNumber(2), {1, 1});
        const Board board = boardOf({d, note});
        // An id not on the board, an item that is not ink, the index just past the last stroke,
        // and one far past it.
        const QSet<InkRef> refs{{uuidNumber(3), 0}, {note.id, 0}, {d.id, 4}, {d.id, 100}};
        const auto erased = InkEraser::erasing(refs, board, t1);
        // Restamping ink with nothing removed would override the partner's newer version.
        QVERIFY(erased.kept.empty());
        QVERIFY(erased.emptied.empty());
        const auto none = InkEraser::erasing({}, board, t1);
        QVERIFY(none.kept.empty());
        QVERIFY(none.emptied.empty());
    }

    void erasingSortsByIdentifierText()
    {
        const BoardItem f0 = fourStrokes(uuidWithPrefix("f0"));
        const BoardItem a0 = fourStrokes(uuidWithPrefix("0a"));
        const BoardItem b1 = fourStrokes(uuidWithPrefix("1b"));
        const BoardItem e = fourStrokes(uuidWithPrefix("e"));
        const BoardItem c = fourStrokes(uuidWithPrefix("c"));
        // The board order differs from the expected order, and a QSet has no dependable order of
        // its own, so the result must be sorted explicitly.
        const Board board = boardOf({f0, a0, b1, e, c});
        QSet<InkRef> refs{{f0.id, 0}, {a0.id, 0}, {b1.id, 0}};
        // Names all four strokes of both doodles, which puts them in the emptied list; the other
        // three lose one stroke each and are kept. Each list is sorted separately.
        for (int i = 0; i < 4; ++i)
            refs.insert({e.id, i}), refs.insert({c.id, i});
        const auto erased = InkEraser::erasing(refs, board, t1);
        QCOMPARE(erased.kept.size(), std::size_t(3));
        QCOMPARE(erased.kept[0].id, a0.id);
        QCOMPARE(erased.kept[1].id, b1.id);
        QCOMPARE(erased.kept[2].id, f0.id);
        QCOMPARE(erased.emptied.size(), std::size_t(2));
        QCOMPARE(erased.emptied[0].id, c.id);
        QCOMPARE(erased.emptied[1].id, e.id);
    }

    void erasingUsesFirstItemWithTheIdentifier()
    {
        const BoardItem d = fourStrokes(uuidNumber(1));
        BoardItem twin = d;
        // The copy keeps one stroke, so erasing index 0 from it would empty it. Three strokes left
        // in a kept doodle prove that the first item was used and the copy ignored.
        twin.payload.doodle()->strokes.resize(1);
        const auto erased = InkEraser::erasing({{d.id, 0}}, boardOf({d, twin}), t1);
        QCOMPARE(erased.kept.size(), std::size_t(1));
        QCOMPARE(erased.kept[0].payload.doodle()->strokes.size(), std::size_t(3));
    }
};

// As the eraser works on plain geometry and board data, a QCoreApplication is enough to run these
// tests.
QTEST_GUILESS_MAIN(TestInkEraser)
#include "tst_inkeraser.moc"
