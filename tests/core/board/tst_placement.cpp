/*
 * Checks the rules that place items on a board: the tilt derived from an identifier, the search
 * for an open spot, the stacking order, and the removal of notes whose time is up. Each test
 * builds its items and board from the shared fixtures, passes them to a BoardLogic function and
 * compares the result with values worked out by hand or with bounds. The current time is passed in
 * where it matters, so results do not depend on the clock. No state is carried from one test to
 * the next.
 */
#include "core/board/Placement.h"
#include "GeometryFixtures.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;

// Lets a Board be a column of the openSpot data. The macro has to stand outside any namespace,
// hence the qualified name.
Q_DECLARE_METATYPE(plinket::Board)
using test::sampleItem;
using test::sampleNote;
using test::boardOf;
using test::uuidNumber;

namespace {

// Scale comes before rotation here, but after it in placedItem, so the two are swapped in the
// call. The note has no expiry and z 0; unscaled, it takes up 280 by 280.
BoardItem noteAt(QPointF center, QUuid id = uuidNumber(1), double scale = 1, double rotation = 0)
{
    return test::placedItem(sampleNote(std::nullopt), id, center, 0, rotation, scale);
}

// Boxes overlap when their centres are closer than half the summed sizes on both axes. The
// comparison is strict, so touching edges do not count: two boxes 280 wide with centres 280 apart
// are free of each other.
bool boxesOverlap(QPointF c1, QSizeF s1, QPointF c2, QSizeF s2)
{
    return std::abs(c1.x() - c2.x()) < (s1.width() + s2.width()) / 2
        && std::abs(c1.y() - c2.y()) < (s1.height() + s2.height()) / 2;
}

} // namespace

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void seededTiltFromIdentifierBytes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("tilt");
        // Hashed in written order: swapping which end holds the 1 changes the tilt.
        QTest::newRow("last byte one") << "00000000-0000-0000-0000-000000000001" << 0.2539209004;
        QTest::newRow("first byte one") << "01000000-0000-0000-0000-000000000000" << -2.2145948684;
    }
    void seededTiltFromIdentifierBytes()
    {
        QFETCH(QString, id);
        QFETCH(double, tilt);
        const QUuid uuid = QUuid::fromString(id);
        // The expected tilts are written to ten decimals, so the tolerance only absorbs their
        // rounding.
        QVERIFY(std::abs(BoardLogic::seededTilt(uuid) - tilt) < 1e-9);
        // Same identifier, same tilt; letter case of the text does not matter.
        QCOMPARE(BoardLogic::seededTilt(QUuid::fromString(id.toUpper())), BoardLogic::seededTilt(uuid));
    }

    void seededTiltStaysInRange()
    {
        // A fixed seed gives the same numbers on each run, so a failure can be repeated.
        QRandomGenerator rng(7);
        for (int i = 0; i < 20000; ++i) {
            const QUuid id(rng.generate(), quint16(rng.generate()), quint16(rng.generate()), quint8(rng.generate()),
                           quint8(rng.generate()), quint8(rng.generate()), quint8(rng.generate()),
                           quint8(rng.generate()), quint8(rng.generate()), quint8(rng.generate()),
                           quint8(rng.generate()));
            const double t = BoardLogic::seededTilt(id);
            // The range is half open: -4 may occur, 4 may not.
            QVERIFY2(t >= -4 && t < 4, qPrintable(id.toString()));
        }
    }

    void openSpot_data()
    {
        QTest::addColumn<Board>("board");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("empty board: the centre") << Board{} << QSizeF(280, 280) << QPointF(800, 500);
        // The canvas is 1600 by 1000 with its centre at (800, 500). Rings lie 96 apart, and a 280
        // box clears the note only when moved at least 280 along one axis. Rings 1 and 2 reach
        // just 96 and 192; ring 3 reaches 288, which gives 800 + 288 = 1088.
        QTest::newRow("note in the centre: first free ring") << boardOf({noteAt({800, 500})}) << QSizeF(280, 280)
                                                             << QPointF(1088, 500);
        // The rotation is ignored: the note occupies its unrotated box.
        QTest::newRow("rotated note in the centre") << boardOf({noteAt({800, 500}, uuidNumber(1), 1, 15)})
                                                    << QSizeF(280, 280) << QPointF(1088, 500);
        // The item is too large for the margin, so the bounds cross: x may be no less than 800 +
        // 24 = 824 and no more than 1600 - 800 - 24 = 776. The upper bound wins, and likewise 476
        // over 524 for y.
        QTest::newRow("canvas-sized item: upper bounds") << Board{} << QSizeF(1600, 1000) << QPointF(776, 476);
        // Everything overlaps the same amount, so the nearest candidate wins.
        BoardItem cover = test::placedItem(DoodlePayload{1600, 1000, {}, std::nullopt}, uuidNumber(2), {800, 500});
        QTest::newRow("everything overlaps: least cost") << boardOf({cover}) << QSizeF(280, 280) << QPointF(800, 500);
        // A NaN width makes the cost of a candidate NaN as well, so no candidate can win, and the
        // search must still return a usable point.
        QTest::newRow("no finite cost: the centre") << boardOf({noteAt({800, 500})})
                                                    << QSizeF(std::nan(""), 280) << QPointF(800, 500);
    }
    void openSpot()
    {
        QFETCH(Board, board);
        QFETCH(QSizeF, size);
        QFETCH(QPointF, expected);
        const QPointF spot = BoardLogic::openSpot(size, board);
        QCOMPARE(spot.x(), expected.x());
        QCOMPARE(spot.y(), expected.y());
    }

    void openSpotOfTheFirstFreeRingCostsItsDistance()
    {
        // (1088, 500) is ring 3 at angle 0: 288 from the centre and free, so no candidate of
        // rings 0 to 2 (all overlapping the note) nor any later one can undercut it.
        const QPointF spot = BoardLogic::openSpot({280, 280}, boardOf({noteAt({800, 500})}));
        QCOMPARE(std::hypot(spot.x() - 800, spot.y() - 500), 288.0);
    }

    void openSpotAvoidsScaledBox()
    {
        // At scale 2 the note covers 560 by 560, so a 280 box must be (280 + 560) / 2 = 420 away
        // on one axis. The 288 that was enough for the unscaled note is too little.
        const Board board = boardOf({noteAt({800, 500}, uuidNumber(1), 2)});
        const QPointF spot = BoardLogic::openSpot({280, 280}, board);
        QVERIFY(!boxesOverlap(spot, {280, 280}, {800, 500}, {560, 560}));
        QVERIFY(spot != QPointF(1088, 500)); // free of the unscaled box, not of the scaled one
    }

    void openSpotKeepsMargin()
    {
        // A crowded board: wherever the spot lands, the item stays 24 inside the canvas.
        std::vector<BoardItem> items;
        for (int i = 0; i < 12; ++i)
            items.push_back(noteAt({150.0 + 120 * i, 200.0 + 50 * (i % 3)}, uuidNumber(i + 1)));
        const QPointF spot = BoardLogic::openSpot({300, 88}, boardOf(items));
        // For a 300 by 88 item the centre must stay within 174 to 1426 across and 68 to 932 down.
        // Only these bounds are checked here, not whether the spot is free.
        QVERIFY(spot.x() >= 150 + 24 && spot.x() <= 1600 - 150 - 24);
        QVERIFY(spot.y() >= 44 + 24 && spot.y() <= 1000 - 44 - 24);
    }

    // The next z is the largest one plus 1. An empty board counts as having 0, but 0 is no floor
    // once there are items: a lone -5 gives -4. At the largest integer the value stays put, since
    // adding 1 would overflow.
    void nextZ_data()
    {
        QTest::addColumn<QList<qint64>>("zs");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("empty board") << QList<qint64>{} << qint64(1);
        QTest::newRow("largest plus one") << QList<qint64>{3, 7, 5} << qint64(8);
        QTest::newRow("negative") << QList<qint64>{-5} << qint64(-4);
        QTest::newRow("held at the largest integer") << QList<qint64>{std::numeric_limits<qint64>::max(), 2}
                                                     << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest integer") << QList<qint64>{std::numeric_limits<qint64>::min()}
                                          << std::numeric_limits<qint64>::min() + 1;
    }
    void nextZ()
    {
        QFETCH(QList<qint64>, zs);
        QFETCH(qint64, expected);
        std::vector<BoardItem> items;
        for (qsizetype i = 0; i < zs.size(); ++i)
            items.push_back(test::placedItem(sampleNote(), uuidNumber(int(i) + 1), {800, 500}, zs[i]));
        QCOMPARE(BoardLogic::nextZ(boardOf(items)), expected);
    }

    // The item goes one above the largest z of the others, and its own z is left out. Bumping can
    // therefore lower the number: 10 among 2 and 3 becomes 4, and a lone item at 5 becomes 1. When
    // another item already holds the largest integer, the two end up equal.
    void bumpingZ_data()
    {
        QTest::addColumn<qint64>("ownZ");
        QTest::addColumn<QList<qint64>>("otherZs");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("only item") << qint64(5) << QList<qint64>{} << qint64(1);
        QTest::newRow("own z not counted") << qint64(10) << QList<qint64>{2, 3} << qint64(4);
        QTest::newRow("below others") << qint64(1) << QList<qint64>{2, 9} << qint64(10);
        QTest::newRow("held at the largest integer") << qint64(0) << QList<qint64>{std::numeric_limits<qint64>::max()}
                                                     << std::numeric_limits<qint64>::max();
    }
    void bumpingZ()
    {
        QFETCH(qint64, ownZ);
        QFETCH(QList<qint64>, otherZs);
        QFETCH(qint64, expected);
        // Number 100 keeps this identifier apart from those of the other items, which are counted
        // from 1.
        const BoardItem item = test::placedItem(sampleNote(), uuidNumber(100), {800, 500}, ownZ);
        std::vector<BoardItem> items{item};
        for (qsizetype i = 0; i < otherZs.size(); ++i)
            items.push_back(test::placedItem(sampleNote(), uuidNumber(int(i) + 1), {800, 500}, otherZs[i]));
        const BoardItem bumped = BoardLogic::bumpingZ(item, boardOf(items));
        QCOMPARE(bumped.z, expected);
        BoardItem rest = bumped;
        // With the old z put back, a single comparison covers the rest of the fields.
        rest.z = item.z;
        QCOMPARE(rest, item); // nothing else changes, update time included
    }

    // A note is due when its expiry is at or before the current time rounded to the millisecond:
    // exact is due, later is 1 ms short of it. Kept notes and photos yield nothing. A removal is
    // stamped with the later of the rounded time and the item's own update time, so it is never
    // older than the item's last change. The removals come in the order the items were given.
    void expiryOps()
    {
        const Date now(1700000000.0004); // rounds to ...000.000
        const Date rounded(1700000000.0);
        BoardItem exact = test::placedItem(sampleNote(rounded), uuidNumber(1), {800, 500});
        BoardItem kept = test::placedItem(sampleNote(std::nullopt), uuidNumber(2), {800, 500});
        BoardItem later = test::placedItem(sampleNote(Date(1700000000.001)), uuidNumber(3), {800, 500});
        BoardItem newer = test::placedItem(sampleNote(Date(1600000000)), uuidNumber(4), {800, 500});
        // 500 seconds after the current time, so this item's own update time wins the stamp; the
        // one of old lies far back, and the rounded time wins there.
        newer.updatedAt = Date(1700000500);
        BoardItem photo = test::placedItem(PhotoPayload{uuidNumber(900), {}, std::nullopt, std::nullopt}, uuidNumber(5), {800, 500});
        BoardItem old = test::placedItem(sampleNote(Date(1600000000)), uuidNumber(6), {800, 500});
        old.updatedAt = Date(1500000000);

        const auto ops = BoardLogic::expiryOps(boardOf({exact, kept, later, newer, photo, old}), now);
        const std::vector<Op> expected{
            Op::remove(uuidNumber(1), std::max(exact.updatedAt, rounded)),
            Op::remove(uuidNumber(4), Date(1700000500)), // its own update time is later
            Op::remove(uuidNumber(6), rounded),
        };
        QCOMPARE(ops, expected);
        QVERIFY(BoardLogic::expiryOps(Board{}, now).empty());
    }

    // Filters a draft without reordering it. Only an upsert of an expired note is dropped; the
    // removal of the same identifier stays, as do the background change and the other upserts.
    void droppingExpired()
    {
        const Date now(1700000000.0004);
        // Expiry and current time are equal here, which already counts as expired.
        const BoardItem expired = test::placedItem(sampleNote(Date(1700000000.0004)), uuidNumber(1), {800, 500});
        // Not rounded here: a note due a fraction of a millisecond later stays.
        const BoardItem due = test::placedItem(sampleNote(Date(1700000000.0005)), uuidNumber(2), {800, 500});
        const BoardItem kept = test::placedItem(sampleNote(std::nullopt), uuidNumber(3), {800, 500});
        const std::vector<Op> draft{
            Op::upsert(expired),
            Op::setBackground(BackgroundID::oat),
            Op::upsert(due),
            Op::remove(uuidNumber(1), Date(1700000000)),
            Op::upsert(kept),
        };
        const std::vector<Op> expected{draft[1], draft[2], draft[3], draft[4]};
        QCOMPARE(BoardLogic::droppingExpired(draft, now), expected);
    }
};

QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
