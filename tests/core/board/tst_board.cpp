/*
 * Checks how a board and its ops are read from JSON and written back, and how a board orders and
 * finds its items. The helpers splice raw JSON text or build boards in memory, and the tests
 * compare exact output text, whole values, or the kind of WireError thrown. The tests share only
 * constant texts, so they can run in any order. Dates are built in seconds while the wire carries
 * milliseconds, which the expected texts rely on.
 */
#include "core/board/Board.h"
#include "support/BoardSamples.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

using namespace plinket;
using Kind = WireError::Kind;
using test::sampleItem;
using test::uuidWithPrefix;

namespace {

// A missing file ends the whole program through qFatal, since no test could say anything useful
// without it.
std::string fixture(const char *name)
{
    QFile f(QStringLiteral(PLINKET_TEST_DATA_DIR "/board/") + QLatin1StringView(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    // Trimmed so that a newline at the end of the file does not spoil the byte comparison with
    // Wire::dump(), which is compared whole.
    return f.readAll().trimmed().toStdString();
}

// Written exactly as the writer writes it, keys in its order and no scale: opsRoundTrip() expects
// this text back unchanged, so a reordered or added key here can fail that test.
const std::string noteText =
    R"({"id":"00000000-0000-4000-8000-000000000001","kind":"note","center":{"x":1,"y":2},"rotationDegrees":0,"z":0,)"
    R"("author":"a","createdAt":0,"updatedAt":0,"payload":{"pm":{"type":"doc"},"paper":"sky","pin":"pin1"}})";
const std::string photoText =
    R"({"id":"00000000-0000-4000-8000-000000000002","kind":"photo","center":{"x":1,"y":2},"rotationDegrees":0,"z":0,)"
    R"("author":"b","createdAt":0,"updatedAt":0,"payload":{"mediaId":"00000000-0000-4000-8000-000000000003","caption":""}})";

// Puts the text between the brackets as it is, unchecked, so a test can pass several elements
// joined by commas or elements that are malformed on purpose.
std::string boardWithItems(const std::string &items)
{
    return R"({"v":1,"background":"oat","updatedAt":5,"items":[)" + items + "]}";
}

// Parses and decodes in one go, so a test that expects a failure covers both steps and does not
// say which of them threw.
Board readBoard(const std::string &text)
{
    return Board::fromJson(Wire::parse(text));
}

// Background and time are fixed, so two boards built from the same items compare equal.
Board boardOf(std::vector<BoardItem> items)
{
    Board b;
    b.background = BackgroundID::lilac;
    b.updatedAt = Date(1700000000);
    b.items = std::move(items);
    return b;
}

// Keeps the order of the items, so a comparison checks the order and not just which items are
// there.
QList<QUuid> ids(const std::vector<BoardItem> &items)
{
    QList<QUuid> out;
    for (const auto &i : items)
        out << i.id;
    return out;
}

} // namespace

class TestBoard : public QObject {
    Q_OBJECT
private slots:
    void goldenBoardReproducesByteForByte()
    {
        const std::string text = fixture("board-every-kind.json");
        const Board board = readBoard(text);
        QCOMPARE(board.items.size(), std::size_t(10));
        QVERIFY(board.background == BackgroundID::sage);
        QCOMPARE(board.threadTiedAt, std::optional(Date(1700000001.234)));
        // Comparing text catches a changed key order or number format that reading back would
        // forgive; the comparison after it catches a field lost between writing and reading.
        QCOMPARE(Wire::dump(board.toJson()), text);
        QCOMPARE(readBoard(Wire::dump(board.toJson())), board);
    }

    // Tombstones live in memory only. A board that went through JSON has forgotten its deletions,
    // so whoever reloads one cannot rely on it to reject an old edit of a deleted item.
    void tombstonesAreNeverWritten()
    {
        Board board = boardOf({sampleItem(test::sampleNote())});
        const Board clean = board;
        board.tombstones.insert(test::uuidNumber(9), Date(3));
        const std::string text = Wire::dump(board.toJson());
        QCOMPARE(text, Wire::dump(clean.toJson()));
        const Board back = readBoard(text);
        QVERIFY(back.tombstones.isEmpty());
        QCOMPARE(back, clean);
        // Equality does count tombstones, so the board read back differs from the one written
        // although their texts are the same.
        QVERIFY(back != board);
    }

    // A missing key and an explicit null both mean untied, and an untied board is written without
    // the key, so null does not survive a round trip. The tied sample also leaves out v, which the
    // writer adds as 1.
    void threadTiedAt()
    {
        const Board absent = readBoard(boardWithItems(""));
        QVERIFY(!absent.isThreadTied());
        const Board null = readBoard(R"({"v":1,"background":"oat","threadTiedAt":null,"updatedAt":5,"items":[]})");
        QVERIFY(!null.isThreadTied());
        QCOMPARE(Wire::dump(null.toJson()), std::string(R"({"v":1,"background":"oat","updatedAt":5,"items":[]})"));
        const Board tied = readBoard(R"({"background":"oat","threadTiedAt":7,"updatedAt":5,"items":[]})");
        QVERIFY(tied.isThreadTied());
        QCOMPARE(Wire::dump(tied.toJson()),
                 std::string(R"({"v":1,"background":"oat","threadTiedAt":7,"updatedAt":5,"items":[]})"));
    }

    // A higher version, one of the wrong type and none at all must give the same board as version
    // 1; refusing any of them would make the reader depend on a field it ignores.
    void versionIsNeverRead()
    {
        const Board v1 = readBoard(boardWithItems(noteText));
        QCOMPARE(readBoard(R"({"v":2,"background":"oat","updatedAt":5,"items":[)" + noteText + "]}"), v1);
        QCOMPARE(readBoard(R"({"v":"x","background":"oat","updatedAt":5,"items":[)" + noteText + "]}"), v1);
        QCOMPARE(readBoard(R"({"background":"oat","updatedAt":5,"items":[)" + noteText + "]}"), v1);
    }

    void unknownKindsAreSkipped()
    {
        // Has no id, center or other item field, so it passes only if the reader looks at the kind
        // first and skips the element before decoding the rest.
        const std::string future = R"({"kind":"sculpture","anything":[1,2,{"deep":true}]})";
        const Board board = readBoard(boardWithItems(noteText + "," + future + "," + photoText));
        QCOMPARE(board.items.size(), std::size_t(2));
        QVERIFY(board.items[0].kind() == ItemKind::note);
        QVERIFY(board.items[1].kind() == ItemKind::photo);
        // Skipped elements are not kept aside: a board read and written again has lost them.
        QVERIFY(Wire::dump(board.toJson()).find("sculpture") == std::string::npos);
        QVERIFY(readBoard(boardWithItems(future)).items.empty());
    }

    // Only a kind that is text but unknown is forgiven. An element with no kind, or with one that
    // is not text, fails the whole board, and so does a known kind whose fields are incomplete. An
    // unknown background fails as well; it is not replaced by a default.
    void malformedBoardsFail_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("error");
        QTest::newRow("element without kind") << QString::fromStdString(boardWithItems(noteText + R"(,{"id":1})"))
                                              << int(Kind::keyNotFound);
        QTest::newRow("kind not text") << QString::fromStdString(boardWithItems(R"({"kind":4})")) << int(Kind::typeMismatch);
        QTest::newRow("element not object") << QString::fromStdString(boardWithItems("3")) << int(Kind::typeMismatch);
        // The note has a kind and an id but nothing else, so it gets past the skipping of unknown
        // kinds and fails on a missing key.
        QTest::newRow("known kind that fails")
            << QString::fromStdString(boardWithItems(R"({"kind":"note","id":"00000000-0000-4000-8000-000000000001"})"))
            << int(Kind::keyNotFound);
        QTest::newRow("no background") << R"({"updatedAt":5,"items":[]})" << int(Kind::keyNotFound);
        QTest::newRow("unknown background") << R"({"background":"teal","updatedAt":5,"items":[]})"
                                            << int(Kind::dataCorrupted);
        QTest::newRow("no updatedAt") << R"({"background":"oat","items":[]})" << int(Kind::keyNotFound);
        QTest::newRow("no items") << R"({"background":"oat","updatedAt":5})" << int(Kind::keyNotFound);
        QTest::newRow("items not array") << R"({"background":"oat","updatedAt":5,"items":{}})" << int(Kind::typeMismatch);
        QTest::newRow("not an object") << "[]" << int(Kind::typeMismatch);
    }
    void malformedBoardsFail()
    {
        QFETCH(QString, json);
        QFETCH(int, error);
        QVERIFY(test::throwsWire([&] { readBoard(json.toStdString()); }, Kind(error)));
    }

    // Input nested too deep must end in a WireError the caller can catch, not in an exhausted
    // stack.
    void deeplyNestedNoteFailsOnlyAsBadInput()
    {
        std::string doc;
        // Each round opens an object and an array, so 600 rounds nest 1200 levels. The second loop
        // closes them all, which leaves well-formed JSON whose only trouble is its depth.
        for (int i = 0; i < 600; ++i)
            doc += R"({"type":"paragraph","content":[)";
        for (int i = 0; i < 600; ++i)
            doc += "]}";
        std::string deepNote = noteText;
        const std::string flat = R"({"type":"doc"})";
        // Swaps the note's small document for the deep one, so the rest of the item stays valid.
        deepNote.replace(deepNote.find(flat), flat.size(), doc);
        QVERIFY(test::throwsWire([&] { readBoard(boardWithItems(deepNote)); }, Kind::dataCorrupted));
    }

    // The item with z 1 comes first although its identifier starts with ff, the highest here; the
    // three with z 3 follow as 0a, 1b, f0. Bytes compare unsigned: as a signed byte, f0 would be
    // negative and come before 0a.
    void itemsByZOrdersByZThenIdentifierBytes()
    {
        const BoardItem f0 = sampleItem(test::sampleNote(), uuidWithPrefix("f0"), 3);
        const BoardItem one = sampleItem(test::sampleNote(), uuidWithPrefix("1b"), 3);
        const BoardItem low = sampleItem(test::sampleNote(), uuidWithPrefix("ff"), 1);
        const BoardItem zero = sampleItem(test::sampleNote(), uuidWithPrefix("0a"), 3);
        const Board board = boardOf({f0, one, low, zero});
        QCOMPARE(ids(board.itemsByZ()), (QList<QUuid>{low.id, zero.id, one.id, f0.id}));
        // Sorting hands out a new list; the board's own order stays, and the lookups depend on it.
        QCOMPARE(ids(board.items), (QList<QUuid>{f0.id, one.id, low.id, zero.id}));
    }

    void itemsByZIgnoresTheUuidVariant()
    {
        // QUuid's operator< puts the variant first; byte order does not. The variant nibble of
        // c… is "Microsoft", of 8… is RFC 4122: 00…c000 sorts before 01…8000 by bytes only.
        const QUuid microsoft = QUuid::fromString(QStringLiteral("00000000-0000-4000-c000-000000000000"));
        const QUuid rfc = QUuid::fromString(QStringLiteral("01000000-0000-4000-8000-000000000000"));
        // Confirms by raw bytes that the two samples really are in the order the test claims.
        QVERIFY(microsoft.toRfc4122() < rfc.toRfc4122());
        // Given in the wrong order with equal z, so a sort that left ties alone would fail.
        const Board board = boardOf({sampleItem(test::sampleNote(), rfc, 0), sampleItem(test::sampleNote(), microsoft, 0)});
        QCOMPARE(ids(board.itemsByZ()), (QList<QUuid>{microsoft, rfc}));
    }

    // Lowercase hex digits sort as their values do and the dashes stand at fixed places, so text
    // order and byte order agree. Random identifiers all share one variant, which is why the test
    // above needs its fixed pair.
    void itemsByZMatchesCanonicalTextOrder()
    {
        std::vector<BoardItem> items;
        // Three values of z over 64 items put 21 or 22 items on each, so most neighbours are
        // decided by their identifiers.
        for (int i = 0; i < 64; ++i)
            items.push_back(sampleItem(test::sampleNote(), QUuid::createUuid(), i % 3));
        const auto sorted = boardOf(items).itemsByZ();
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            const auto &a = sorted[i - 1];
            const auto &b = sorted[i];
            QVERIFY(a.z < b.z || (a.z == b.z && a.id.toString() < b.id.toString()));
        }
    }

    // Two items with the same z and the same identifier tie completely, and then their order in
    // the list decides. The item with z 9 stands between them in the list and must move past the
    // second without swapping the pair.
    void itemsByZIsStable()
    {
        BoardItem first = sampleItem(test::sampleNote(), test::uuidNumber(1), 2);
        BoardItem second = first;
        second.payload = test::sampleNote(std::nullopt);
        const auto sorted = boardOf({first, sampleItem(test::sampleNote(), test::uuidNumber(0), 9), second}).itemsByZ();
        QCOMPARE(sorted[0], first);
        QCOMPARE(sorted[1], second);
    }

    // The first match in the list wins, whatever its z: of partner b's two slots, z 1 is found and
    // z 8 is not. Kind and partner must both match, so b's location window is found behind b's
    // slots, and a partner without a window gives a null pointer.
    void lookupsUseListOrder()
    {
        const BoardItem slotA = sampleItem(NowPlayingSlotPayload{PartnerID::a}, test::uuidNumber(1), 9);
        const BoardItem slotB1 = sampleItem(NowPlayingSlotPayload{PartnerID::b}, test::uuidNumber(2), 1);
        const BoardItem slotB2 = sampleItem(NowPlayingSlotPayload{PartnerID::b}, test::uuidNumber(3), 8);
        const BoardItem windowB = sampleItem(LocationPayload{PartnerID::b}, test::uuidNumber(4), 0);
        QCOMPARE(boardOf({slotA}).nowPlayingSlot(PartnerID::b), nullptr);
        const Board board = boardOf({slotA, slotB1, slotB2, windowB});
        QCOMPARE(board.nowPlayingSlot(PartnerID::b)->id, slotB1.id);
        QCOMPARE(board.nowPlayingSlot(PartnerID::a)->id, slotA.id);
        QCOMPARE(board.locationWindow(PartnerID::b)->id, windowB.id);
        QCOMPARE(board.locationWindow(PartnerID::a), nullptr);
        QCOMPARE(board.item(slotB2.id)->id, slotB2.id);
        QCOMPARE(board.item(test::uuidNumber(77)), nullptr);
        // Identifiers compare by value, so the case of the text they were read from does not
        // matter.
        QCOMPARE(board.item(QUuid::fromString(slotB2.id.toString().toUpper()))->id, slotB2.id);
    }

    // The later expiry, an hour after the other, stands first in the list, so returning the first
    // one found would fail. Items that never expire are passed over, and a board with nothing else
    // has no next expiry.
    void nextExpiry()
    {
        const Date nine(1700031600);
        const Date ten(1700035200);
        const Board board = boardOf({sampleItem(test::sampleNote(ten), test::uuidNumber(1)),
                                     sampleItem(test::sampleNote(std::nullopt), test::uuidNumber(2)),
                                     sampleItem(test::sampleNote(nine), test::uuidNumber(3)),
                                     sampleItem(test::sampleInk(), test::uuidNumber(4))});
        QCOMPARE(board.nextExpiry(), std::optional(nine));
        QCOMPARE(boardOf({sampleItem(test::sampleInk())}).nextExpiry(), std::nullopt);
        QCOMPARE(boardOf({sampleItem(test::sampleNote(std::nullopt))}).nextExpiry(), std::nullopt);
    }

    void opsRoundTrip_data()
    {
        // The position of the op among the variant's alternatives: 0 upsert, 1 delete, 2
        // setBackground. Reordering them breaks these rows.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("json");
        QTest::newRow("delete") << 1
                                << R"({"op":"delete","itemId":"0f8fad5b-d9cb-469f-a165-70867728950e","deletedAt":1700000000250})";
        QTest::newRow("setBackground") << 2 << R"({"op":"setBackground","background":"oat"})";
        QTest::newRow("upsert") << 0 << QString::fromStdString(R"({"op":"upsert","item":)" + noteText + "}");
    }
    void opsRoundTrip()
    {
        QFETCH(int, which);
        QFETCH(QString, json);
        const Op op = Op::fromJson(Wire::parse(json.toStdString()));
        QCOMPARE(int(op.index()), which);
        QCOMPARE(QString::fromStdString(Wire::dump(op.toJson())), json);
    }

    void opMembers()
    {
        const QUuid id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
        // A quarter of a second past the whole second is 1700000000250 on the wire, as the last
        // comparison in this test shows.
        const Op del = Op::remove(id, Date(1700000000.25));
        QCOMPARE(del.itemId(), std::optional(id));
        QCOMPARE(del.timestamp(), std::optional(Date(1700000000.25)));
        const Op bg = Op::setBackground(BackgroundID::oat);
        // A background change names no item and carries no time, so code that handles ops in
        // general has to cope with both being absent.
        QCOMPARE(bg.itemId(), std::nullopt);
        QCOMPARE(bg.timestamp(), std::nullopt);
        const BoardItem item = sampleItem(test::sampleNote());
        const Op up = Op::upsert(item);
        QCOMPARE(up.itemId(), std::optional(item.id));
        QCOMPARE(up.timestamp(), std::optional(item.updatedAt));
        // Same item and same time, yet not equal: the kind of op is part of the comparison.
        QVERIFY(up != Op::remove(item.id, item.updatedAt));
        // Identifiers in capitals are accepted when read, although the writer uses lowercase.
        QCOMPARE(Op::fromJson(Wire::parse(R"({"op":"delete","itemId":"0F8FAD5B-D9CB-469F-A165-70867728950E","deletedAt":1700000000250})")),
                 del);
    }

    void malformedOpsFail_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("error");
        QTest::newRow("other op") << R"({"op":"move","itemId":"0f8fad5b-d9cb-469f-a165-70867728950e"})"
                                  << int(Kind::dataCorrupted);
        // Op names must match in case too, as must background names in the last row.
        QTest::newRow("op case") << R"({"op":"Delete","itemId":"0f8fad5b-d9cb-469f-a165-70867728950e","deletedAt":1})"
                                 << int(Kind::dataCorrupted);
        QTest::newRow("no op") << R"({"itemId":"0f8fad5b-d9cb-469f-a165-70867728950e","deletedAt":1})"
                               << int(Kind::keyNotFound);
        QTest::newRow("bad item id") << R"({"op":"delete","itemId":"x","deletedAt":1})" << int(Kind::dataCorrupted);
        // Both fields are bad, and the failure expected is the identifier's, so itemId has to be
        // decoded before deletedAt.
        QTest::newRow("bad item id reported before bad time") << R"({"op":"delete","itemId":"x","deletedAt":"y"})"
                                                              << int(Kind::dataCorrupted);
        QTest::newRow("no deletedAt") << R"({"op":"delete","itemId":"0f8fad5b-d9cb-469f-a165-70867728950e"})"
                                      << int(Kind::keyNotFound);
        QTest::newRow("upsert without item") << R"({"op":"upsert"})" << int(Kind::keyNotFound);
        // The same unknown kind that a board skips is an error in an upsert. The 6 is the length
        // of the kind's text with its two quotes, and its first occurrence is the kind itself.
        std::string future = noteText;
        future.replace(future.find("\"note\""), 6, "\"sculpture\"");
        QTest::newRow("upsert of unknown kind") << QString::fromStdString(R"({"op":"upsert","item":)" + future + "}")
                                                << int(Kind::dataCorrupted);
        QTest::newRow("bad background") << R"({"op":"setBackground","background":"Oat"})" << int(Kind::dataCorrupted);
    }
    void malformedOpsFail()
    {
        QFETCH(QString, json);
        QFETCH(int, error);
        QVERIFY(test::throwsWire([&] { Op::fromJson(Wire::parse(json.toStdString())); }, Kind(error)));
    }

    // The message has to carry the rejected text, so that a failure can be traced to the value
    // that caused it.
    void badItemIdNamesTheText()
    {
        QVERIFY(test::throwsWire([] { Op::fromJson(Wire::parse(R"({"op":"delete","itemId":"nope","deletedAt":1})")); },
                                 Kind::dataCorrupted, "Not a UUID: nope"));
    }
};

QTEST_GUILESS_MAIN(TestBoard)
#include "tst_board.moc"
