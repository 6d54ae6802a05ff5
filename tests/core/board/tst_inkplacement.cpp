/*
 * Checks how a finished pen stroke becomes ink items on a board. Most tests build a small board
 * from the fixtures, pass a stroke through draw() to InkPlacement::place() and compare the list it
 * returns, which holds the items made or changed and not the whole board. The time and the
 * identifiers are handed in, so whole items can be compared, and an identifier from 1001 up marks
 * a new item. Later tests take the steps on their own: splitting a stroke into runs, cutting runs
 * into pieces, the limits on an ink item, framing, and finding the item under the pen.
 */
#include "core/board/InkPlacement.h"
#include "core/board/Placement.h"
#include "GeometryFixtures.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace plinket;
using InkGeometry::Polyline;
using InkPlacement::Run;
using test::boardOf;
using test::redStroke;
using test::uuidNumber;

Q_DECLARE_METATYPE(plinket::InkGeometry::Polyline)

namespace {

const Date t0(1700000000);
// The time passed to place(); it differs from the fixtures' creation time, so the tests can tell a
// changed item from a new one.
const Date t1(1700000100);
const QString &red = test::redInk;

// Items start unturned and at scale 1, so a test that needs a turn or another scale sets it
// afterwards.
BoardItem itemAt(Payload payload, int id, QPointF center, std::int64_t z, PartnerID author = PartnerID::a)
{
    return test::placedItem(std::move(payload), uuidNumber(id), center, z, 0, 1, author);
}

// At scale 1 a note covers 280 × 280 around its centre; many of the numbers below follow from
// that.
BoardItem noteAt(int id, QPointF center, std::int64_t z)
{
    return itemAt(test::sampleNote(std::nullopt), id, center, z);
}

BoardItem recordAt(int id, QPointF center, std::int64_t z)
{
    return itemAt(NowPlayingSlotPayload{PartnerID::b}, id, center, z);
}

// Stands for items that take ink at every point of their box, with no clear parts.
bool everywhere(const BoardItem &, QPointF)
{
    return true;
}

// Hands out identifiers 1001, 1002, … and counts the calls.
struct IdMaker {
    // Starts well above the identifiers the tests give their own items, so a new item is never
    // mistaken for one already on the board.
    int next = 1001;
    int calls = 0;
    QUuid operator()()
    {
        ++calls;
        return uuidNumber(next++);
    }
};

std::vector<BoardItem> draw(const Polyline &points, const Board &board, PartnerID author = PartnerID::a,
                            double width = 4, IdMaker *ids = nullptr)
{
    IdMaker local;
    // Without a maker from the caller each call gets a fresh one, so its first new item is 1001
    // again.
    IdMaker &maker = ids ? *ids : local;
    // The maker is captured by reference; a copy would leave the caller's call count at 0.
    return InkPlacement::place(points, red, width, board, author, t1, everywhere, [&] { return maker(); });
}

const DoodlePayload &ink(const BoardItem &item)
{
    // The item must carry a doodle payload, since the result is dereferenced unchecked. The
    // reference points into the item and must not outlive it.
    return *item.payload.doodle();
}

// A glass ink item as the first test below makes it.
BoardItem glassInk(PartnerID author = PartnerID::a)
{
    // A 62 × 42 frame centred on (125, 115) covers 94…156 × 94…136, so local (6, 6) is board (100,
    // 100).
    BoardItem g = itemAt(DoodlePayload{62, 42, {redStroke({{6, 6}, {56, 6}, {56, 36}})}, std::nullopt}, 50,
                         {125, 115}, 1, author);
    // Older than t1, so a test can see that growing an item keeps its creation time.
    g.createdAt = Date(1600000000);
    return g;
}

} // namespace

// Expected strokes are in the ink item's own frame, measured from its top-left corner. For an
// unturned item at scale 1, local is board minus centre plus half the size.
class TestInkPlacement : public QObject {
    Q_OBJECT
private slots:
    void emptyStrokeCallsNothing()
    {
        // The board holds a note, so a call to the surface test would have been possible; the
        // empty stroke must end before that and before an identifier is used up.
        int surfaceCalls = 0;
        int idCalls = 0;
        const auto out = InkPlacement::place(
            {}, red, 4, boardOf({noteAt(1, {400, 400}, 1)}), PartnerID::a, t1,
            [&](const BoardItem &, QPointF) { return ++surfaceCalls > 0; },
            [&] { ++idCalls; return QUuid::createUuid(); });
        QVERIFY(out.empty());
        QCOMPARE(surfaceCalls, 0);
        QCOMPARE(idCalls, 0);
    }

    void strokeOnEmptyBoardMakesGlassInk()
    {
        const auto out = draw({{100, 100}, {150, 100}, {150, 130}}, Board{});
        QCOMPARE(out.size(), std::size_t(1));
        const BoardItem &g = out[0];
        QCOMPARE(g.id, uuidNumber(1001));
        QVERIFY(g.kind() == ItemKind::doodle);
        // Bounds 98…152 × 98…132, grown by 4: 94…156 × 94…136.
        QCOMPARE(g.center, QPointF(125, 115));
        QCOMPARE(g.rotationDegrees, 0.0);
        QCOMPARE(g.scale, 1.0);
        // New ink goes one above the highest z; an empty board gives 1.
        QCOMPARE(g.z, std::int64_t(1));
        QVERIFY(g.author == PartnerID::a);
        QCOMPARE(g.createdAt, t1);
        QCOMPARE(g.updatedAt, t1);
        const DoodlePayload expected{62, 42, {redStroke({{6, 6}, {56, 6}, {56, 36}})}, std::nullopt};
        QCOMPARE(ink(g), expected);
        // The fixture glassInk() mirrors this item.
        BoardItem mirror = glassInk();
        // Only the identifier and the two times may differ from the fixture. If this comparison
        // fails, the tests built on glassInk() no longer start from what place() makes.
        mirror.id = g.id;
        mirror.createdAt = mirror.updatedAt = t1;
        QCOMPARE(g, mirror);
    }

    void onePointStrokeGetsAtLeastTwentyOnEachSide()
    {
        // A width of 2 plus 4 on each side is only 10, so the box is widened to 20 about the dot.
        // Rounding outward then adds 1 in x, where the edges are not whole, and nothing in y.
        const auto out = draw({{300.3, 200.1}}, Board{}, PartnerID::a, 2);
        QCOMPARE(out.size(), std::size_t(1));
        // The stored point is on the quarter grid, (300.25, 200): framed 290.25…310.25 ×
        // 190…210, made whole 290…311 × 190…210.
        QCOMPARE(out[0].center, QPointF(300.5, 200));
        const DoodlePayload expected{21, 20, {redStroke({{10.25, 10}}, 2)}, std::nullopt};
        QCOMPARE(ink(out[0]), expected);
    }

    void nearbyStrokeGrowsOwnGlassInk()
    {
        const BoardItem g = glassInk();
        const auto out = draw({{160, 100}, {200, 100}}, boardOf({g}));
        QCOMPARE(out.size(), std::size_t(1));
        const BoardItem &grown = out[0];
        QCOMPARE(grown.id, g.id);
        // New stroke at local (66, 6)…(106, 6), framed 60…112 × −4…16; the union 0…112 × −4…42.
        QCOMPARE(grown.center, QPointF(150, 113));
        // The top edge moved up by 4, so the y of the old points rises from 6 to 10 to hold them
        // in place. The left edge did not move and their x stays.
        const DoodlePayload expected{112, 46, {redStroke({{6, 10}, {56, 10}, {56, 40}}), redStroke({{66, 10}, {106, 10}})},
                                     std::nullopt};
        QCOMPARE(ink(grown), expected);
        // Growing changes the payload, centre and update time; identifier, creation time and z
        // stay.
        QCOMPARE(grown.updatedAt, t1);
        QCOMPARE(grown.createdAt, g.createdAt);
        QCOMPARE(grown.z, g.z);
        // The old ink stays where it was on the board.
        QCOMPARE(InkGeometry::boardPoint(ink(grown).strokes[0].points[0], grown), QPointF(100, 100));
    }

    void otherPersonsStrokeMakesSecondGlassInk()
    {
        // Same item and stroke as in the test before; only the author differs, and that alone
        // prevents joining.
        const BoardItem g = glassInk(PartnerID::a);
        const auto out = draw({{160, 100}, {200, 100}}, boardOf({g}), PartnerID::b);
        QCOMPARE(out.size(), std::size_t(1));
        QVERIFY(out[0].id != g.id);
        QVERIFY(out[0].author == PartnerID::b);
        QCOMPARE(out[0].z, std::int64_t(2));
    }

    void distantStrokeMakesNewGlassInk()
    {
        const BoardItem g = glassInk();
        // The glass box 94…156 grown by 36 ends at 192; the stroke's reach starts at 195.
        const auto out = draw({{200, 100}, {240, 100}}, boardOf({g}));
        QCOMPARE(out.size(), std::size_t(1));
        QCOMPARE(out[0].id, uuidNumber(1001));
    }

    void highestNearbyGlassInkIsTried()
    {
        // All three items lie at the same place, so only z and board order can decide between
        // them.
        BoardItem low = glassInk();
        BoardItem high = glassInk();
        high.id = uuidNumber(51);
        high.z = 9;
        BoardItem alsoHigh = glassInk();
        alsoHigh.id = uuidNumber(52);
        alsoHigh.z = 9;
        const auto out = draw({{160, 100}, {200, 100}}, boardOf({low, high, alsoHigh}));
        QCOMPARE(out.size(), std::size_t(1));
        QCOMPARE(out[0].id, high.id); // of equal z, the first in board order
    }

    void strokeLeavingAndReturningToNote()
    {
        const BoardItem note = noteAt(1, {400, 400}, 5); // 260…540 on both axes
        const auto out = draw({{300, 400}, {600, 400}, {600, 450}, {300, 450}}, boardOf({note}));
        // The stroke has three runs, on, off and on again, yet gives two items: both runs on the
        // note become strokes of one ink item.
        QCOMPARE(out.size(), std::size_t(2));

        const BoardItem &onNote = out[0];
        QCOMPARE(onNote.id, uuidNumber(1001));
        QCOMPARE(onNote.center, note.center);
        QCOMPARE(onNote.z, std::int64_t(6));
        // The runs meet at the midpoints (541, 400) and (541, 450) between the last point on the
        // note and the first off it.
        const DoodlePayload expectedOn{280, 280, {redStroke({{40, 140}, {281, 140}}), redStroke({{281, 190}, {40, 190}})}, note.id};
        QCOMPARE(ink(onNote), expectedOn);

        const BoardItem &glass = out[1];
        QCOMPARE(glass.id, uuidNumber(1002));
        QCOMPARE(glass.z, std::int64_t(7)); // one above the new ink on the note
        QCOMPARE(glass.center, QPointF(570.5, 425));
        // The run off the note spans 541…600 × 400…450; half the width and the margin of 4 make it
        // 535…606 × 394…456, so 541 becomes local 6.
        const DoodlePayload expectedOff{71, 62, {redStroke({{6, 6}, {65, 6}, {65, 56}, {6, 56}})}, std::nullopt};
        QCOMPARE(ink(glass), expectedOff);
    }

    void strokeStartingOnRecordGoesToGlass()
    {
        const BoardItem note = noteAt(1, {700, 400}, 1);
        const BoardItem record = recordAt(2, {400, 400}, 2);
        // The first point decides: it is on the record, so the whole stroke goes to the glass
        // although it ends on the note.
        const auto out = draw({{400, 400}, {700, 400}}, boardOf({note, record}));
        QCOMPARE(out.size(), std::size_t(1));
        QVERIFY(!ink(out[0]).on);
        // Not densified: the two points stay two.
        QCOMPARE(ink(out[0]).strokes.size(), std::size_t(1));
        QCOMPARE(ink(out[0]).strokes[0].points.size(), std::size_t(2));
    }

    void recordAboveNoteSendsCrossingToGlass()
    {
        const BoardItem note = noteAt(1, {400, 400}, 1);
        const BoardItem record = recordAt(2, {450, 400}, 2); // 340…560 × 290…510
        // Here the stroke starts on the note, so it is split. From x = 340 the record is on top,
        // and points there count as off the note even though the note lies below.
        const auto out = draw({{280, 400}, {500, 400}}, boardOf({note, record}));
        QCOMPARE(out.size(), std::size_t(2));
        QCOMPARE(ink(out[0]).on, std::optional<QUuid>(note.id));
        // The last point on the note is 338 and the first off it 340. They meet at 339, which is
        // local 79, and the glass run starts at the same place.
        QCOMPARE(ink(out[0]).strokes, std::vector<InkStroke>{redStroke({{20, 140}, {79, 140}})});
        QVERIFY(!ink(out[1]).on);
        QCOMPARE(InkGeometry::boardPoint(ink(out[1]).strokes[0].points[0], out[1]), QPointF(339, 400));
    }

    void locationAndInkAboveAreLookedThrough()
    {
        const BoardItem note = noteAt(1, {400, 400}, 1);
        // Both the window and the ink lie above the note, but unlike a record they neither take
        // the pen nor stop it.
        const BoardItem window = itemAt(LocationPayload{PartnerID::a}, 2, {400, 400}, 5);
        BoardItem glass = glassInk();
        glass.center = QPointF(400, 400);
        glass.z = 6;
        glass.author = PartnerID::b;
        const auto out = draw({{400, 400}, {420, 400}}, boardOf({note, window, glass}));
        QCOMPARE(out.size(), std::size_t(1));
        QCOMPARE(ink(out[0]).on, std::optional<QUuid>(note.id));
    }

    void newInkOnPhotoTakesPhotosBaseFrame()
    {
        BoardItem photo = itemAt(PhotoPayload{uuidNumber(900), {}, std::nullopt, std::nullopt}, 1, {500, 500}, 3);
        photo.rotationDegrees = 10;
        photo.scale = 1.5;
        // Two equal points, in effect a dot at the photo's centre; a stroke of length 0 must still
        // leave ink.
        const auto out = draw({{500, 500}, {500, 500}}, boardOf({photo}));
        QCOMPARE(out.size(), std::size_t(1));
        const BoardItem &d = out[0];
        QCOMPARE(d.center, QPointF(500, 500));
        // The new ink takes the photo's centre and base size, 290 × 362, but not its turn or
        // scale. The centre maps to the middle of that frame, (145, 181).
        QCOMPARE(d.rotationDegrees, 0.0);
        QCOMPARE(d.scale, 1.0);
        QCOMPARE(ink(d).width, 290.0);
        QCOMPARE(ink(d).height, 362.0);
        QCOMPARE(ink(d).on, std::optional<QUuid>(photo.id));
        QCOMPARE(ink(d).strokes[0].points.front(), QPointF(145, 181));
    }

    void strokeJoinsOwnInkOnItem()
    {
        const BoardItem note = noteAt(1, {400, 400}, 1);
        // Half-size frame stretched over the note: local points are halved.
        BoardItem mine = itemAt(DoodlePayload{140, 140, {redStroke({{1, 1}})}, note.id}, 10, {400, 400}, 2);
        BoardItem mineHigher = mine;
        mineHigher.id = uuidNumber(11);
        mineHigher.z = 3;
        BoardItem theirs = mine;
        theirs.id = uuidNumber(12);
        theirs.z = 8;
        theirs.author = PartnerID::b;
        IdMaker ids;
        // Of the ink on this note, theirs is highest but has another author, so the stroke joins
        // the higher of the two by the same person.
        const auto out = draw({{300, 400}, {320, 400}}, boardOf({note, mine, mineHigher, theirs}), PartnerID::a, 4, &ids);
        QCOMPARE(out.size(), std::size_t(1));
        QCOMPARE(ids.calls, 0);
        BoardItem expected = mineHigher;
        // The 140 wide frame spans the 280 wide note, so 300 - 260 = 40 becomes 20 and 400 - 260 =
        // 140 becomes 70. Appending to an item must ask for no identifier.
        expected.payload.doodle()->strokes.push_back(redStroke({{20, 70}, {30, 70}}));
        expected.updatedAt = t1;
        QCOMPARE(out[0], expected);
    }

    void fullInkOnItemStartsAnother()
    {
        const BoardItem note = noteAt(1, {400, 400}, 1);
        // 400 strokes is the most an ink item may hold, so the next stroke opens a second item on
        // the same note, one above the full one.
        std::vector<InkStroke> full(400, redStroke({{1, 1}}));
        const BoardItem mine = itemAt(DoodlePayload{280, 280, full, note.id}, 10, {400, 400}, 2);
        const auto out = draw({{300, 400}, {320, 400}}, boardOf({note, mine}));
        QCOMPARE(out.size(), std::size_t(1));
        QCOMPARE(out[0].id, uuidNumber(1001));
        QCOMPARE(out[0].z, std::int64_t(3));
        QCOMPARE(ink(out[0]).strokes, std::vector<InkStroke>{redStroke({{40, 140}, {60, 140}})});
    }

    void glassSideLimit_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("grows");
        // The ink item is 1990 wide; a dot at local x frames to x − 10 … x + 10, made whole.
        QTest::newRow("exactly 2000 grows") << 1995.0 << true;
        QTest::newRow("2001 starts a new one") << 1995.5 << false;
    }
    void glassSideLimit()
    {
        QFETCH(double, x);
        QFETCH(bool, grows);
        // The box spans 5…1995 on the board, so local x is board x minus 5. A dot at 1995 is local
        // 1990 and frames to 2000; at 1995.5 the edge 2000.5 is rounded up to 2001.
        const BoardItem wide = itemAt(DoodlePayload{1990, 100, {redStroke({{0, 50}, {1990, 50}})}, std::nullopt}, 60,
                                      {1000, 500}, 1);
        const auto out = draw({{x, 500}}, boardOf({wide}), PartnerID::a, 2);
        QCOMPARE(out.size(), std::size_t(1));
        QCOMPARE(out[0].id == wide.id, grows);
        if (grows)
            QCOMPARE(ink(out[0]).width, 2000.0);
    }

    void glassInkOverBudgetStartsAnother()
    {
        // Exactly at the byte budget: any more ink pushes it over.
        BoardItem g = glassInk();
        DoodlePayload &d = *g.payload.doodle();
        // Points are added a hundred at a time so the item is not encoded again for each one. They
        // repeat within 6…55 × 6…35, inside the existing frame.
        for (int i = 0; Wire::encode(g).size() < 24000; i += 100) {
            for (int j = i; j < i + 100; ++j)
                d.strokes[0].points.emplace_back(6 + (j % 50), 6 + (j % 30));
        }
        // Each x adds one byte to the JSON, which closes the remaining gap; the comparison below
        // confirms the exact size.
        d.strokes[0].ink += QString(qsizetype(24576 - Wire::encode(g).size()), u'x');
        QCOMPARE(Wire::encode(g).size(), std::size_t(24576));
        QVERIFY(InkPlacement::fits(g));
        // The stroke lies inside the item's box and has the same author, so only the byte budget
        // can keep it from joining.
        const auto out = draw({{130, 120}, {140, 125}, {150, 120}, {140, 110}, {135, 118}}, boardOf({g}));
        QCOMPARE(out.size(), std::size_t(1));
        QVERIFY(out[0].id != g.id);
    }

    void split_data()
    {
        QTest::addColumn<Polyline>("points");
        QTest::addColumn<int>("runCount");
        QTest::newRow("empty") << Polyline{} << 0;
        QTest::newRow("all on") << Polyline{{1, 0}, {2, 0}} << 1;
        // A new run starts at each change of sign: two points on, two off, one on.
        QTest::newRow("on, off, on") << Polyline{{1, 0}, {3, 0}, {-1, 0}, {-3, 0}, {5, 0}} << 3;
    }
    void split()
    {
        QFETCH(Polyline, points);
        QFETCH(int, runCount);
        const auto runs = InkPlacement::split(points, [](QPointF p) { return p.x() > 0; });
        QCOMPARE(int(runs.size()), runCount);
    }

    void splitSharesMidpoints()
    {
        // The midpoint of 3 and -1 is 1, and so is that of -3 and 5. It closes one run and opens
        // the next without being tested itself, so the off run may hold points with x above 0. The
        // lone last point gets a second one this way.
        const auto runs = InkPlacement::split({{1, 0}, {3, 0}, {-1, 0}, {-3, 0}, {5, 0}}, [](QPointF p) { return p.x() > 0; });
        const std::vector<Run> expected{
            {true, {{1, 0}, {3, 0}, {1, 0}}},
            {false, {{1, 0}, {-1, 0}, {-3, 0}, {1, 0}}},
            {true, {{1, 0}, {5, 0}}},
        };
        QVERIFY(runs == expected);
    }

    void piecesChunkLongStrokes_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("sizes");
        // A piece holds at most 2000 points and starts with the last point of the piece before, so
        // later pieces add 1999 new ones: 2000 + 1999 leaves 501, plus the shared one 502.
        QTest::newRow("4500") << 4500 << QList<int>{2000, 2000, 502};
        QTest::newRow("2001") << 2001 << QList<int>{2000, 2};
        // A stroke that fills one piece exactly must not leave a second piece with only the shared
        // point.
        QTest::newRow("2000") << 2000 << QList<int>{2000};
        QTest::newRow("1") << 1 << QList<int>{1};
    }
    void piecesChunkLongStrokes()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, sizes);
        Polyline zigzag; // every corner survives simplification
        for (int i = 0; i < count; ++i)
            zigzag.emplace_back(i, i % 2 ? 1 : 0);
        const auto strokes = InkPlacement::pieces(zigzag, red, 3);
        // Checked first, because the loop indexes strokes by the expected sizes.
        QCOMPARE(int(strokes.size()), sizes.size());
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            QCOMPARE(int(strokes[i].points.size()), sizes[i]);
            QCOMPARE(strokes[i].ink, red);
            QCOMPARE(strokes[i].width, 3.0);
            if (i > 0)
                QCOMPARE(strokes[i].points.front(), strokes[i - 1].points.back());
        }
    }

    void piecesSimplifyAndQuantize()
    {
        QVERIFY(InkPlacement::pieces({}, red, 2).empty());
        // The middle point is only 0.1 from the chord and goes. The ends move to the nearest
        // quarter: 0.1 to 0 and 10.37 to 10.25.
        const auto strokes = InkPlacement::pieces({{0.1, 0.1}, {5, 0.2}, {10.37, 0.1}}, red, 2);
        QCOMPARE(strokes, std::vector<InkStroke>{redStroke({{0, 0}, {10.25, 0}}, 2)});
    }

    void fitsByteBudget()
    {
        // Pad the ink text until the item's JSON is exactly 24576 bytes.
        BoardItem g = glassInk();
        g.payload.doodle()->strokes[0].ink.clear();
        // Measured with the ink text empty, so that padding it with n letters adds n bytes. The
        // limit itself still fits; one letter more does not.
        const std::size_t base = Wire::encode(g).size();
        g.payload.doodle()->strokes[0].ink = QString(qsizetype(24576 - base), u'x');
        QCOMPARE(Wire::encode(g).size(), std::size_t(24576));
        QVERIFY(InkPlacement::fits(g));
        g.payload.doodle()->strokes[0].ink += u'x';
        QVERIFY(!InkPlacement::fits(g));
    }

    void fitsStrokeCountAndKind()
    {
        BoardItem g = glassInk();
        g.payload.doodle()->strokes.assign(400, redStroke({{1, 1}}));
        QVERIFY(InkPlacement::fits(g));
        g.payload.doodle()->strokes.push_back(redStroke({{1, 1}}));
        QVERIFY(!InkPlacement::fits(g));
        // Items of other kinds never fit, however small.
        QVERIFY(!InkPlacement::fits(noteAt(1, {1, 1}, 1)));
        BoardItem broken = glassInk();
        // JSON has no way to write NaN, so an item with such a width must be refused.
        broken.payload.doodle()->width = std::nan("");
        QVERIFY(!InkPlacement::fits(broken));
    }

    void framed_data()
    {
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QRectF>("expected");
        // The margin of 4 gives 8 × 8, which is then raised to 20 × 20 about the same centre.
        QTest::newRow("empty grows to 20") << QRectF(0, 0, 0, 0) << QRectF(-10, -10, 20, 20);
        // Left 6.2 goes down to 6 and right 44.2 up to 45, so the width is 39; top 1.5 and bottom
        // 49.5 become 1 and 50.
        QTest::newRow("whole edges outward") << QRectF(10.2, 5.5, 30, 40) << QRectF(6, 1, 39, 49);
        // Each axis is handled alone: x is wide enough at 58, while y has only 10 and grows to 20
        // about 101, giving 91…111.
        QTest::newRow("narrow on one axis") << QRectF(100, 100, 50, 2) << QRectF(96, 91, 58, 20);
    }
    void framed()
    {
        QFETCH(QRectF, bounds);
        QFETCH(QRectF, expected);
        QCOMPARE(InkPlacement::framed(bounds), expected);
    }

    void boardBoxOfTurnedItem()
    {
        BoardItem note = noteAt(1, {400, 400}, 1);
        // The note is square, so this part shows only the scale: 280 × 0.5 = 140, or 330…470. The
        // wide item below shows that a quarter turn swaps width and height.
        note.rotationDegrees = 90;
        note.scale = 0.5;
        const QRectF box = InkPlacement::boardBox(note);
        QVERIFY(std::abs(box.left() - 330) < 1e-9 && std::abs(box.right() - 470) < 1e-9);
        QVERIFY(std::abs(box.top() - 330) < 1e-9 && std::abs(box.bottom() - 470) < 1e-9);
        BoardItem wide = itemAt(DoodlePayload{200, 100, {}, std::nullopt}, 2, {400, 400}, 1);
        wide.rotationDegrees = 90;
        const QRectF turned = InkPlacement::boardBox(wide);
        QVERIFY(std::abs(turned.width() - 100) < 1e-9 && std::abs(turned.height() - 200) < 1e-9);
    }

    void target()
    {
        const BoardItem photo = itemAt(PhotoPayload{uuidNumber(900), {}, std::nullopt, std::nullopt}, 1, {400, 400}, 1);
        const BoardItem sticker = itemAt(StickerPayload{uuidNumber(901), 1}, 2, {400, 400}, 2);
        const BoardItem record = recordAt(3, {800, 400}, 3);
        const Board board = boardOf({photo, sticker, record});
        // The sticker's cut-out is clear everywhere here: the pen reaches the photo below.
        const auto clearSticker = [](const BoardItem &item, QPointF) { return item.kind() != ItemKind::sticker; };
        // Sticker and photo share a centre, so the higher z wins as long as its surface takes ink
        // at that point. In the next line the sticker refuses and the search goes on downwards.
        QCOMPARE(InkPlacement::target({400, 400}, board, everywhere)->id, sticker.id);
        QCOMPARE(InkPlacement::target({400, 400}, board, clearSticker)->id, photo.id);
        // Edges count: the photo's right edge at 545.
        QCOMPARE(InkPlacement::target({545, 400}, board, everywhere)->id, photo.id);
        // The photo is 290 wide around 400, so 545 is its last point and 545.01 is off it.
        QVERIFY(!InkPlacement::target({545.01, 400}, boardOf({photo}), everywhere));
        QVERIFY(!InkPlacement::target({800, 400}, board, everywhere)); // the record takes the pen
        QVERIFY(!InkPlacement::target({100, 900}, board, everywhere));
        QVERIFY(!InkPlacement::target({400, 400}, Board{}, everywhere));
    }

    void drawableKinds()
    {
        for (const ItemKind kind : allCases<ItemKind>()) {
            // Runs over all kinds, so a kind added later is expected to take ink unless it is
            // listed here.
            const bool expected = kind != ItemKind::nowPlayingSlot && kind != ItemKind::location && kind != ItemKind::doodle;
            QCOMPARE(InkPlacement::isDrawable(kind), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestInkPlacement)
#include "tst_inkplacement.moc"
