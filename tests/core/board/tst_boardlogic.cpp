/*
 * Pins the rules by which a batch of operations changes a board. Each call of apply gets the
 * operations, a board and the caller's time, and returns a new board with the lists of applied and
 * rejected operations. Operations run in order, and each sees the board as the earlier ones left
 * it. Deletes leave tombstones, which hold back late versions of the same item. The helpers build
 * boards whose items have numbered ids and the time t0, so that a test can place versions before
 * or after one another by adding seconds.
 */
#include "core/board/BoardLogic.h"
#include "core/board/BoardSpec.h"
#include "support/BoardSamples.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;
using namespace plinket::BoardLogic;
using test::uuidNumber;

namespace {

const Date t0(1700000000);
// Lies 5000 seconds after t0, later than the times most tests give their operations, so an
// updatedAt wrongly taken from the caller's clock would stand out.
const Date now(1700005000);
constexpr double ms = 0.001;
constexpr double inf = std::numeric_limits<double>::infinity();

// Two notes with the same n share an id and so act as versions of one item; updatedAt and author
// then decide which one wins. They carry no expiry.
BoardItem note(int n, Date updatedAt = t0, PartnerID author = PartnerID::a)
{
    return test::sampleItem(test::sampleNote(std::nullopt), uuidNumber(n), n, updatedAt, author);
}

// The host is the number of the item the ink is drawn on, and nullopt means ink on the board
// itself. Deleting the host takes such ink down with it.
BoardItem inkOn(int n, std::optional<int> host, Date updatedAt = t0)
{
    return test::sampleItem(test::sampleInk(host ? std::optional(uuidNumber(*host)) : std::nullopt), uuidNumber(n), n,
                            updatedAt);
}

// A photo with an empty caption; padToSize then grows it to an exact JSON length.
BoardItem photo(int n, Date updatedAt = t0)
{
    return test::sampleItem(PhotoPayload{uuidNumber(900), {}, std::nullopt, std::nullopt}, uuidNumber(n), n, updatedAt);
}

// Lengthens the photo's caption so that the item's JSON is exactly `bytes` long.
BoardItem padToSize(BoardItem item, std::int64_t bytes)
{
    // Needs a photo with an empty caption, and a target no smaller than its present size. Each x
    // adds exactly one byte, as it needs no escaping, so the caption gets the missing bytes − base
    // characters. The item must be writable, because encodedSize gives nullopt otherwise.
    const std::int64_t base = *encodedSize(item);
    item.payload.photo()->caption = QString(bytes - base, u'x');
    return item;
}

Board boardOf(std::vector<BoardItem> items, Date updatedAt = t0)
{
    Board b;
    b.background = BackgroundID::butter;
    b.updatedAt = updatedAt;
    b.items = std::move(items);
    return b;
}

// A board holding notes 1…count.
Board boardWithNotes(int count)
{
    std::vector<BoardItem> items;
    for (int i = 1; i <= count; ++i)
        items.push_back(note(i));
    return boardOf(std::move(items));
}

QList<QUuid> ids(const Board &b)
{
    QList<QUuid> out;
    for (const auto &i : b.items)
        out << i.id;
    return out;
}

// Gives text such as "2:stale 4:stale", where the number is the operation's place in the batch and
// not in the rejected list. The result is empty when nothing was refused.
QString reasons(const ApplyResult &r)
{
    QStringList out;
    for (const auto &rej : r.rejected)
        out << QStringLiteral("%1:%2").arg(rej.index).arg(toString(rej.reason));
    return out.join(u' ');
}

} // namespace

class TestBoardLogic : public QObject {
    Q_OBJECT
private slots:
    void batchCap_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("refused");
        QTest::newRow("100 proceeds") << 100 << false;
        QTest::newRow("101 is refused whole") << 101 << true;
    }
    void batchCap()
    {
        QFETCH(int, count);
        QFETCH(bool, refused);
        const Board board = boardWithNotes(3);
        std::vector<Op> ops;
        // The ids from 1000 up are distinct and not on the board, so each delete adds one
        // tombstone and the tombstones can be counted against the batch.
        for (int i = 0; i < count; ++i)
            ops.push_back(Op::remove(uuidNumber(1000 + i), t0 + 10 + i));
        const ApplyResult r = apply(ops, board, now);
        if (!refused) {
            QCOMPARE(r.applied.size(), std::size_t(count));
            QVERIFY(r.rejected.empty());
            QCOMPARE(r.board.tombstones.size(), count);
            return;
        }
        // One operation too many refuses the whole batch: the first 100 are not applied either,
        // and each operation comes back with its own index and the same reason.
        QCOMPARE(r.board, board);
        QVERIFY(r.applied.empty());
        QCOMPARE(r.rejected.size(), std::size_t(count));
        for (int i = 0; i < count; ++i) {
            QCOMPARE(r.rejected[i].index, std::int64_t(i));
            QCOMPARE(r.rejected[i].op, ops[i]);
            QVERIFY(r.rejected[i].reason == RejectionReason::batchCapExceeded);
        }
    }

    void emptyBatchChangesNothing()
    {
        const Board board = boardWithNotes(2);
        const ApplyResult r = apply({}, board, now);
        // The extra parentheses keep the QCOMPARE macro from splitting the braces at their commas.
        QCOMPARE(r, (ApplyResult{board, {}, {}}));
    }

    // The checks of one upsert run in a fixed order; the first failure is the reason.
    void upsertCheckOrder_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("scale");
        QTest::addColumn<qint64>("bytes");    // 0: an ordinary note
        QTest::addColumn<QString>("existing"); // "none", "older", "newer" version on the board
        QTest::addColumn<bool>("tombstoned");  // deleted after this version was written
        // These 60 do not include an older or newer version of the item itself, so a full board
        // with an existing version holds 61.
        QTest::addColumn<bool>("full");        // the board already holds 60 other items
        QTest::addColumn<QString>("expected"); // reason, or "applied"

        QTest::newRow("plain new item") << 0.0 << 1.0 << 0ll << "none" << false << false << "applied";
        QTest::newRow("rotation 15") << 15.0 << 1.0 << 0ll << "none" << false << false << "applied";
        QTest::newRow("rotation -15") << -15.0 << 1.0 << 0ll << "none" << false << false << "applied";
        QTest::newRow("rotation 15.001") << 15.001 << 1.0 << 0ll << "none" << false << false << "invalidRotation";
        QTest::newRow("rotation nan") << qQNaN() << 1.0 << 0ll << "none" << false << false << "invalidRotation";
        QTest::newRow("rotation inf") << inf << 1.0 << 0ll << "none" << false << false << "invalidRotation";
        QTest::newRow("scale 0.5") << 0.0 << 0.5 << 0ll << "none" << false << false << "applied";
        QTest::newRow("scale 2") << 0.0 << 2.0 << 0ll << "none" << false << false << "applied";
        QTest::newRow("scale 0.49") << 0.0 << 0.49 << 0ll << "none" << false << false << "invalidScale";
        QTest::newRow("scale 2.01") << 0.0 << 2.01 << 0ll << "none" << false << false << "invalidScale";
        QTest::newRow("scale nan") << 0.0 << qQNaN() << 0ll << "none" << false << false << "invalidScale";
        QTest::newRow("scale inf") << 0.0 << inf << 0ll << "none" << false << false << "invalidScale";
        QTest::newRow("exactly 32768 bytes") << 0.0 << 1.0 << 32768ll << "none" << false << false << "applied";
        QTest::newRow("32769 bytes") << 0.0 << 1.0 << 32769ll << "none" << false << false << "itemTooLarge";
        // Rows named "before" break two rules at once, and the reason expected is that of the
        // earlier check. Together they give the order rotation, scale, size, stale, deleted, cap;
        // swapping two checks changes the reason that is reported.
        QTest::newRow("rotation before stale") << 20.0 << 1.0 << 0ll << "newer" << false << false << "invalidRotation";
        QTest::newRow("rotation before scale") << 20.0 << 9.0 << 0ll << "none" << false << false << "invalidRotation";
        QTest::newRow("scale before size") << 0.0 << 9.0 << 40000ll << "none" << false << false << "invalidScale";
        QTest::newRow("size before stale") << 0.0 << 1.0 << 40000ll << "newer" << false << false << "itemTooLarge";
        QTest::newRow("size before cap") << 0.0 << 1.0 << 40000ll << "none" << false << true << "itemTooLarge";
        QTest::newRow("newer replaces") << 0.0 << 1.0 << 0ll << "older" << false << false << "applied";
        QTest::newRow("older is stale") << 0.0 << 1.0 << 0ll << "newer" << false << false << "stale";
        // Replacing does not add an item, so the cap is not asked, even though this board already
        // holds 61.
        QTest::newRow("replacement ignores the cap") << 0.0 << 1.0 << 0ll << "older" << false << true << "applied";
        QTest::newRow("stale ignores the cap") << 0.0 << 1.0 << 0ll << "newer" << false << true << "stale";
        // The tombstone is five seconds newer than the upsert, yet it is not consulted while a
        // version of the item is still on the board.
        QTest::newRow("replacement ignores tombstones") << 0.0 << 1.0 << 0ll << "older" << true << false << "applied";
        QTest::newRow("not newer than tombstone") << 0.0 << 1.0 << 0ll << "none" << true << false << "deleted";
        QTest::newRow("deleted before cap") << 0.0 << 1.0 << 0ll << "none" << true << true << "deleted";
        QTest::newRow("61st item") << 0.0 << 1.0 << 0ll << "none" << false << true << "itemCapExceeded";
    }
    void upsertCheckOrder()
    {
        QFETCH(double, rotation);
        QFETCH(double, scale);
        QFETCH(qint64, bytes);
        QFETCH(QString, existing);
        QFETCH(bool, tombstoned);
        QFETCH(bool, full);
        QFETCH(QString, expected);

        // Lies beyond the ids 1 to 60 of the filler notes, so the item meets only the version that
        // the row asks for.
        const int id = 500;
        const Date version = t0 + 100;
        BoardItem x = bytes ? photo(id, version) : note(id, version);
        x.rotationDegrees = rotation;
        x.scale = scale;
        if (bytes)
            x = padToSize(x, bytes);

        Board board = boardWithNotes(full ? 60 : 3);
        if (existing != QLatin1String("none")) {
            // Both versions have the same author, so the one second between them decides alone.
            BoardItem e = note(id, existing == QLatin1String("older") ? version - 1 : version + 1);
            board.items.insert(board.items.begin() + 1, e);
        }
        if (tombstoned)
            board.tombstones.insert(x.id, version + 5);

        const ApplyResult r = apply({Op::upsert(x)}, board, now);
        if (expected == QLatin1String("applied")) {
            QVERIFY2(r.rejected.empty(), qPrintable(reasons(r)));
            QCOMPARE(r.applied, std::vector<Op>{Op::upsert(x)});
            QCOMPARE(*r.board.item(x.id), x);
            QCOMPARE(r.board.updatedAt, version);
            if (existing != QLatin1String("none")) {
                // A replacement keeps its place in the list.
                QCOMPARE(r.board.items.size(), board.items.size());
                QCOMPARE(r.board.items[1].id, x.id);
            }
        } else {
            QCOMPARE(reasons(r), QStringLiteral("0:") + expected);
            QVERIFY(r.applied.empty());
            QCOMPARE(r.rejected[0].op.itemId(), std::optional(x.id));
            // Holds for these rows because none joins a full board with a tombstone older than the
            // upsert. In that case the refusal does change the board, as
            // tombstoneGoesBeforeTheCapTest shows.
            QCOMPARE(r.board, board);
        }
    }

    void unwritableItemIsTooLarge()
    {
        BoardItem x = note(5);
        x.center.setX(qQNaN());
        // An item that cannot be written has no size, and apply treats that as too large. NaN in
        // the centre passes the rotation and scale checks, so the size check is the one that stops
        // it.
        QCOMPARE(encodedSize(x), std::nullopt);
        QCOMPARE(reasons(apply({Op::upsert(x)}, boardWithNotes(1), now)), QStringLiteral("0:itemTooLarge"));
        // Ink whose quarter points do not fit 64 bits cannot be written either.
        BoardItem ink = inkOn(6, std::nullopt);
        ink.payload.doodle()->strokes[0].points[0].setX(1e300);
        QCOMPARE(reasons(apply({Op::upsert(ink)}, boardWithNotes(1), now)), QStringLiteral("0:itemTooLarge"));
    }

    // The limit applies to the item's own JSON, not to the operation wrapped around it. Measuring
    // the operation would refuse an item of exactly 32768 bytes, which has to pass.
    void sizeIsTheItemsOwnText()
    {
        const BoardItem x = padToSize(photo(7), 32768);
        QCOMPARE(encodedSize(x), std::optional<std::int64_t>(32768));
        QCOMPARE(std::int64_t(Wire::encode(x).size()), std::int64_t(32768));
        // The operation's JSON is longer, and that does not count.
        QVERIFY(Wire::encode(Op::upsert(x)).size() > 32768);
        QVERIFY(apply({Op::upsert(x)}, boardWithNotes(0), now).rejected.empty());
    }

    void wins_data()
    {
        QTest::addColumn<double>("incomingAt");
        QTest::addColumn<PartnerID>("incoming");
        QTest::addColumn<double>("existingAt");
        QTest::addColumn<PartnerID>("existing");
        QTest::addColumn<bool>("wins");
        QTest::newRow("later wins") << 2.0 << PartnerID::b << 1.0 << PartnerID::a << true;
        QTest::newRow("earlier loses") << 1.0 << PartnerID::a << 2.0 << PartnerID::b << false;
        QTest::newRow("tie a over b") << 1.0 << PartnerID::a << 1.0 << PartnerID::b << true;
        QTest::newRow("tie b over a") << 1.0 << PartnerID::b << 1.0 << PartnerID::a << false;
        // A tie with the same author loses, so sending a version again is refused as stale instead
        // of being applied twice.
        QTest::newRow("tie a over a") << 1.0 << PartnerID::a << 1.0 << PartnerID::a << false;
        QTest::newRow("tie b over b") << 1.0 << PartnerID::b << 1.0 << PartnerID::b << false;
    }
    void wins()
    {
        QFETCH(double, incomingAt);
        QFETCH(PartnerID, incoming);
        QFETCH(double, existingAt);
        QFETCH(PartnerID, existing);
        QFETCH(bool, wins);
        // The qualifier is needed because the fetched variable and the slot, both called wins,
        // hide the function.
        QCOMPARE(BoardLogic::wins(Date(incomingAt), incoming, Date(existingAt), existing), wins);
    }

    void equalTimesConvergeInEitherOrder()
    {
        BoardItem byA = note(9, t0 + 1, PartnerID::a);
        BoardItem byB = note(9, t0 + 1, PartnerID::b);
        byB.center = QPointF(10, 10);
        const Board start = boardWithNotes(2);
        // Here b's version goes first and a's replaces it, as a wins ties; in the other order b's
        // version is refused as stale. Both ways must end in the same board, or two partners who
        // receive the operations in different order would drift apart.
        const Board one = apply({Op::upsert(byA)}, apply({Op::upsert(byB)}, start, now).board, now).board;
        const Board two = apply({Op::upsert(byB)}, apply({Op::upsert(byA)}, start, now).board, now).board;
        QCOMPARE(*one.item(byA.id), byA);
        QCOMPARE(one, two);
    }

    void sameNewItemTwiceInOneBatch()
    {
        const BoardItem x = note(9, t0 + 1);
        BoardItem y = x;
        y.center = QPointF(5, 5);
        const ApplyResult r = apply({Op::upsert(x), Op::upsert(y)}, boardWithNotes(1), now);
        // The second upsert meets the first one, already on the board, with the same time and
        // author. That is a tie it cannot win, so the first version stays although the contents
        // differ.
        QCOMPARE(reasons(r), QStringLiteral("1:stale"));
        QCOMPARE(*r.board.item(x.id), x);
    }

    // A delete does not compare times with the item: one at t0 + 10 removes a note last changed at
    // t0 + 50. Times matter for the tombstone, which keeps the latest deletion.
    void deleteWinsOverNewerVersions()
    {
        const Board board = boardOf({note(1), note(2, t0 + 50), note(3)});
        ApplyResult r = apply({Op::remove(uuidNumber(2), t0 + 10)}, board, now);
        QVERIFY(r.rejected.empty());
        QCOMPARE(ids(r.board), (QList<QUuid>{uuidNumber(1), uuidNumber(3)}));
        QCOMPARE(r.board.tombstones.value(uuidNumber(2)), t0 + 10);
        QCOMPARE(r.board.updatedAt, t0 + 10);
        // An older delete never moves a tombstone back.
        r = apply({Op::remove(uuidNumber(2), t0 + 5)}, r.board, now);
        QCOMPARE(r.board.tombstones.value(uuidNumber(2)), t0 + 10);
        // A delete that changes nothing is still listed as applied, not as stale.
        QCOMPARE(r.applied.size(), std::size_t(1));
        r = apply({Op::remove(uuidNumber(2), t0 + 20)}, r.board, now);
        QCOMPARE(r.board.tombstones.value(uuidNumber(2)), t0 + 20);
    }

    // A board may arrive with the same id twice. The delete must not stop at the first match, or
    // the second copy would stay behind beside its own tombstone.
    void deleteRemovesEveryCopy()
    {
        const Board board = boardOf({note(1), note(2), note(1, t0 + 1)});
        const ApplyResult r = apply({Op::remove(uuidNumber(1), t0)}, board, now);
        QCOMPARE(ids(r.board), QList<QUuid>{uuidNumber(2)});
    }

    void deleteOfUnknownItemLeavesATombstone()
    {
        const ApplyResult r = apply({Op::remove(uuidNumber(77), t0 + 3)}, boardWithNotes(1), now);
        QCOMPARE(r.applied.size(), std::size_t(1));
        // Recorded though the item was never here, so that an upsert arriving after its own delete
        // is refused.
        QCOMPARE(r.board.tombstones.value(uuidNumber(77)), t0 + 3);
        QCOMPARE(r.board.items.size(), std::size_t(1));
    }

    // A version returns only when it is strictly later than the deletion: one at the same instant
    // is refused, one a millisecond later goes through. The return clears the tombstone and puts
    // the item at the end of the list, not in its old place.
    void comingBackAfterADelete()
    {
        const Date deletedAt = t0 + 10;
        const Board gone = apply({Op::remove(uuidNumber(1), deletedAt)}, boardWithNotes(2), now).board;
        ApplyResult r = apply({Op::upsert(note(1, deletedAt))}, gone, now);
        QCOMPARE(reasons(r), QStringLiteral("0:deleted"));
        QVERIFY(r.board.tombstones.contains(uuidNumber(1)));
        r = apply({Op::upsert(note(1, deletedAt + ms))}, gone, now);
        QVERIFY(r.rejected.empty());
        QVERIFY(!r.board.tombstones.contains(uuidNumber(1)));
        QCOMPARE(r.board.items.back().id, uuidNumber(1));
    }

    void tombstoneGoesBeforeTheCapTest()
    {
        Board full = boardWithNotes(60);
        full.tombstones.insert(uuidNumber(99), t0 + 10);
        ApplyResult r = apply({Op::upsert(note(99, t0 + 11))}, full, now);
        QCOMPARE(reasons(r), QStringLiteral("0:itemCapExceeded"));
        // The upsert at t0 + 11 is newer than the deletion, so the tombstone is cleared before the
        // cap refuses the item. A caller must therefore not take a rejected operation to mean an
        // unchanged board.
        QVERIFY(!r.board.tombstones.contains(uuidNumber(99)));
        QVERIFY(r.board != full);
        // Afterwards only the cap limits even a version older than the old deletion.
        r = apply({Op::upsert(note(99, t0))}, r.board, now);
        QCOMPARE(reasons(r), QStringLiteral("0:itemCapExceeded"));
        r = apply({Op::remove(uuidNumber(1), t0 + 1), Op::upsert(note(99, t0))}, r.board, now);
        // The delete brings the board down to 59, so note 99 fits. Its time t0 lies before the old
        // deletion at t0 + 10, but no tombstone is left to hold it back.
        QVERIFY(r.rejected.empty());
        QVERIFY(r.board.item(uuidNumber(99)));
    }

    void capCountsEveryKindAndEarlierOpsOfTheBatch()
    {
        std::vector<BoardItem> items;
        for (int i = 1; i <= 58; ++i)
            items.push_back(i % 2 ? note(i) : inkOn(i, std::nullopt));
        // Traced from 58 items: 101 and 102 fill the board to 60, 103 is refused, the delete makes
        // room at 59, and 104 takes it back to 60. Refused operations do not stop those that
        // follow.
        const ApplyResult r = apply({Op::upsert(note(101)), Op::upsert(inkOn(102, std::nullopt)),
                                     Op::upsert(note(103)), Op::remove(uuidNumber(1), t0 + 1), Op::upsert(note(104))},
                                    boardOf(items), now);
        QCOMPARE(reasons(r), QStringLiteral("2:itemCapExceeded"));
        QCOMPARE(r.applied.size(), std::size_t(4));
        QCOMPARE(r.board.items.size(), std::size_t(60));
        QCOMPARE(r.board.items.back().id, uuidNumber(104));
    }

    // Deleting an item also removes the ink drawn on it, here doodles 2 and 4. Ink on the bare
    // board and ink on another host stay. The removed doodles get tombstones but are not listed as
    // operations of their own.
    void inkTakedown()
    {
        const Date deletedAt = t0 + 10;
        const Board board = boardOf({note(1), inkOn(2, 1, t0 + 5), inkOn(3, std::nullopt), inkOn(4, 1, t0 + 50),
                                     inkOn(5, 6)},
                                    t0);
        const Op del = Op::remove(uuidNumber(1), deletedAt);
        const ApplyResult r = apply({del}, board, now);
        QCOMPARE(ids(r.board), (QList<QUuid>{uuidNumber(3), uuidNumber(5)}));
        QCOMPARE(r.board.tombstones.value(uuidNumber(1)), deletedAt);
        QCOMPARE(r.board.tombstones.value(uuidNumber(2)), deletedAt);
        // A doodle's tombstone takes the later of the deletion and the doodle's own time. With t0
        // + 10 here, the same version from t0 + 50 would count as newer when sent again and would
        // come back without its host.
        QCOMPARE(r.board.tombstones.value(uuidNumber(4)), t0 + 50);
        QCOMPARE(r.board.tombstones.size(), 3);
        QCOMPARE(r.applied, std::vector<Op>{del});
        // The doodles' own times are not noted.
        QCOMPARE(r.board.updatedAt, deletedAt);
    }

    void takedownKeepsLaterTombstones()
    {
        Board board = boardOf({note(1), inkOn(2, 1, t0)});
        board.tombstones.insert(uuidNumber(2), t0 + 99);
        // Called directly, it changes the board it is given and leaves the host alone; removing
        // the host is left to the delete itself.
        takeDownDoodles(uuidNumber(1), t0 + 10, board);
        QCOMPARE(board.tombstones.value(uuidNumber(2)), t0 + 99);
        QCOMPARE(ids(board), QList<QUuid>{uuidNumber(1)});
    }

    // A background change carries no time, so the caller's clock is noted instead. A clock behind
    // the board, here by 100 seconds, still changes the colour but does not move updatedAt back.
    void setBackgroundNotesTheCallersTime()
    {
        const Board board = boardWithNotes(1);
        ApplyResult r = apply({Op::setBackground(BackgroundID::oat)}, board, t0 - 100);
        QVERIFY(r.board.background == BackgroundID::oat);
        QCOMPARE(r.board.updatedAt, t0);
        r = apply({Op::setBackground(BackgroundID::sky)}, board, now);
        QCOMPARE(r.board.updatedAt, now);
        QCOMPARE(r.applied, std::vector<Op>{Op::setBackground(BackgroundID::sky)});
    }

    void updatedAtTakesTheNewestNotedTime()
    {
        const Board board = boardWithNotes(3);
        const ApplyResult r = apply({Op::upsert(note(1, t0 + 30)), Op::remove(uuidNumber(2), t0 + 20),
                                     Op::upsert(note(3, t0 - 5)), Op::upsert(note(8, t0 + 99)),
                                     Op::upsert(note(8, t0 + 40))},
                                    board, now);
        // note 3 is stale; the second note 8 is stale too, after note 8 at t0 + 99 went up.
        QCOMPARE(reasons(r), QStringLiteral("2:stale 4:stale"));
        QCOMPARE(r.board.updatedAt, t0 + 99);
        // A newer version moves it; a refused one leaves it.
        Board later = board;
        later.updatedAt = t0 + 1000;
        const ApplyResult newer = apply({Op::upsert(note(1, t0 + 2000))}, later, now);
        QCOMPARE(newer.board.updatedAt, t0 + 2000);
        const ApplyResult refused = apply({Op::upsert(note(1, t0 - 1))}, later, now);
        QCOMPARE(refused.board.updatedAt, t0 + 1000);
    }

    // The board's time of t0 + 7 is later than anything on it, so it must be kept as a lower limit
    // and not worked out anew from the items and the delete.
    void neverMovesUpdatedAtBackwards()
    {
        const Board board = boardWithNotes(1);
        const ApplyResult r = apply({Op::remove(uuidNumber(1), t0 - 50)}, boardOf(board.items, t0 + 7), now);
        QCOMPARE(r.board.updatedAt, t0 + 7);
    }

    void threadIsNeverTouched()
    {
        Board board = boardWithNotes(1);
        board.threadTiedAt = t0 + 3;
        const ApplyResult r = apply({Op::setBackground(BackgroundID::sage), Op::remove(uuidNumber(1), t0 + 9)}, board, now);
        QCOMPARE(r.board.threadTiedAt, std::optional(t0 + 3));
    }

    void deterministic()
    {
        const Board board = boardOf({note(1), inkOn(2, 1), note(3)});
        const std::vector<Op> ops{Op::upsert(note(4, t0 + 1)), Op::remove(uuidNumber(1), t0 + 2),
                                  Op::upsert(note(2, t0 + 1)), Op::setBackground(BackgroundID::blush),
                                  Op::upsert(note(3, t0 - 1))};
        const ApplyResult first = apply(ops, board, now);
        QCOMPARE(apply(ops, board, now), first);
        // Deleting note 1 takes down ink 2 with a tombstone at t0 + 2, so the upsert of id 2 at t0
        // + 1 comes too late. Note 3 on the board has the time t0 and beats the version one second
        // older.
        QCOMPARE(reasons(first), QStringLiteral("2:deleted 4:stale"));
    }

    void rejectionReasonsTravelAsCaseNames()
    {
        QStringList names;
        for (auto r : allCases<RejectionReason>())
            names << toString(r);
        // These names are the text form of the reasons, and parsing is case-sensitive, so renaming
        // a case also changes what is sent.
        QCOMPARE(names.join(u' '),
                 QStringLiteral("stale deleted itemCapExceeded batchCapExceeded itemTooLarge invalidRotation invalidScale"));
        QVERIFY(enumFromString<RejectionReason>(u"Stale") == std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestBoardLogic)
#include "tst_boardlogic.moc"
