// What the room makes of a text frame before a room or a socket is involved: heartbeats, messages
// and text it answers with "bad_message"; and the operations of a batch it drops before the
// board's rules see them.

#include "RoomBoardLog.h"
#include "RoomFrame.h"
#include "core/board/BoardSpec.h"
#include "support/BoardSamples.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

enum class Read { heartbeat, heartbeatAck, message, unreadable };

Read kindOf(const RoomFrame::Frame &frame)
{
    return Read(frame.index());
}

// A batch as a table column (no ordering, which the meta-type system would look for on a vector).
struct Batch {
    std::vector<Op> ops;
};

Op upsertAt(int n, double seconds)
{
    return Op::upsert(sampleItem(sampleNote(std::nullopt), uuidNumber(n), 0, Date(seconds), PartnerID::a));
}

} // namespace

Q_DECLARE_METATYPE(Read)
Q_DECLARE_METATYPE(Batch)
Q_DECLARE_METATYPE(std::vector<std::int64_t>)

class TestRoomFrame : public QObject {
    Q_OBJECT
private slots:
    void readsWhatAFrameAsks_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Read>("read");
        QTest::newRow("heartbeat") << QByteArray("hb") << Read::heartbeat;
        QTest::newRow("heartbeat's answer") << QByteArray("hb-ack") << Read::heartbeatAck;
        QTest::newRow("heartbeat in capitals") << QByteArray("HB") << Read::unreadable;
        QTest::newRow("heartbeat with a new line") << QByteArray("hb\n") << Read::unreadable;
        QTest::newRow("empty") << QByteArray() << Read::unreadable;
        QTest::newRow("presence")
            << QByteArray(R"({"v":1,"type":"presence","nowPlaying":null,"here":null,"activity":"idle"})") << Read::message;
        QTest::newRow("batch") << QByteArray(R"({"type":"ops","batchId":"0f8fad5b-d9cb-469f-a165-70867728950e","ops":[]})")
                               << Read::message;
        QTest::newRow("a server's message") << QByteArray(R"({"type":"ack","batchId":"0f8fad5b-d9cb-469f-a165-70867728950e"})")
                                            << Read::unreadable;
        QTest::newRow("message then a NUL and more")
            << QByteArray("{\"type\":\"presence\",\"activity\":\"idle\"}\0{", 40) << Read::unreadable;
        QByteArray wide("{\"type\":\"presence\",\"activity\":\"idle\"");
        for (std::size_t i = 0; i < RoomFrame::maxObjectMembers; ++i)
            wide += ",\"k" + QByteArray::number(qulonglong(i)) + "\":0";
        QTest::newRow("more members than any message has") << wide + '}' << Read::unreadable;
    }
    void readsWhatAFrameAsks()
    {
        QFETCH(QByteArray, text);
        QFETCH(Read, read);
        const RoomFrame::Frame frame = RoomFrame::read(text);
        QCOMPARE(kindOf(frame), read);
        if (const auto *unreadable = std::get_if<RoomFrame::Unreadable>(&frame))
            QVERIFY2(unreadable->message.startsWith(QStringLiteral("the room could not read that message: "))
                         && unreadable->message.size() > 40,
                     qPrintable(unreadable->message));
    }

    // The room remembers deletions up to a point; an upsert it cannot tell from one deleted long
    // ago is dropped quietly, and times it could not store are refused by their place.
    void keepsWhatTheRulesMaySee_data()
    {
        QTest::addColumn<Batch>("batch");
        QTest::addColumn<std::vector<std::int64_t>>("positions");
        QTest::addColumn<QStringList>("refused");
        const std::vector<Op> ordinary{upsertAt(10, 5), Op::remove(uuidNumber(11), Date(6)), Op::setBackground(BackgroundID::sage)};
        QTest::newRow("all kept") << Batch{ordinary} << std::vector<std::int64_t>{0, 1, 2} << QStringList();
        QTest::newRow("a time beyond 64-bit milliseconds")
            << Batch{{upsertAt(10, 5), upsertAt(12, 1e17), Op::remove(uuidNumber(13), Date(-1e17))}}
            << std::vector<std::int64_t>{0} << QStringList{QStringLiteral("#1 unwritableTime"), QStringLiteral("#2 unwritableTime")};
        QTest::newRow("an unknown item older than what was forgotten")
            << Batch{{upsertAt(20, 1), upsertAt(21, 2)}} << std::vector<std::int64_t>{} << QStringList();
        QTest::newRow("as old, but on the board or still remembered")
            << Batch{{upsertAt(1, 1), upsertAt(2, 2)}} << std::vector<std::int64_t>{0, 1} << QStringList();
        std::vector<Op> overCap(std::size_t(BoardSpec::maxOpsPerBatch + 1), upsertAt(20, 1));
        overCap.back() = upsertAt(12, 1e17);
        QTest::newRow("a batch over the cap is kept whole for the rules to refuse")
            << Batch{overCap} << std::vector<std::int64_t>{} << QStringList();
    }
    void keepsWhatTheRulesMaySee()
    {
        QFETCH(Batch, batch);
        const std::vector<Op> &ops = batch.ops;
        QFETCH(std::vector<std::int64_t>, positions);
        QFETCH(QStringList, refused);
        // Item 1 is on the board, item 2 deleted and remembered; what was deleted up to 3 s is forgotten.
        Board board;
        board.items.push_back(sampleItem(sampleNote(std::nullopt), uuidNumber(1), 0, Date(1), PartnerID::b));
        board.tombstones.insert(uuidNumber(2), Date(2.5));
        const RoomFrame::Kept kept = RoomFrame::keep(ops, board, 3000);
        QCOMPARE(kept.positions, positions);
        QCOMPARE(kept.refused, refused);
        if (std::int64_t(ops.size()) > BoardSpec::maxOpsPerBatch) {
            QVERIFY(kept.ops == ops);
        } else {
            QCOMPARE(kept.ops.size(), positions.size());
            for (std::size_t i = 0; i < positions.size(); ++i)
                QVERIFY(kept.ops[i] == ops[std::size_t(positions[i])]);
        }
    }

    // A batch passed on whole is sent from its logged encoding: the text must be the message's own,
    // byte for byte, whatever the operations hold.
    void encodesOpsFromTheirLoggedText_data()
    {
        QTest::addColumn<Batch>("batch");
        QTest::addColumn<int>("author");
        QTest::newRow("one upsert") << Batch{{upsertAt(10, 5)}} << int(PartnerID::a);
        std::vector<Op> everyKind;
        for (Payload &payload : samplePayloadsOfEveryKind()) {
            const int n = 30 + int(everyKind.size());
            everyKind.push_back(Op::upsert(sampleItem(std::move(payload), uuidNumber(n), n, Date(7.125), PartnerID::b)));
        }
        QTest::newRow("an item of every kind") << Batch{everyKind} << int(PartnerID::b);
        QTest::newRow("deletion, background and an upsert")
            << Batch{{Op::remove(uuidNumber(11), Date(6.5)), Op::setBackground(BackgroundID::sage), upsertAt(12, 1)}}
            << int(PartnerID::a);
        QTest::newRow("no operations") << Batch{} << int(PartnerID::b);
    }
    void encodesOpsFromTheirLoggedText()
    {
        QFETCH(Batch, batch);
        QFETCH(int, author);
        const QUuid batchId = uuidNumber(99);
        const QByteArray expected = RoomFrame::encode(ServerMessage(ServerMessage::Ops{batchId, PartnerID(author), batch.ops}));
        QCOMPARE(RoomFrame::encodeOps(batchId, PartnerID(author), RoomBoardLog::encode(batch.ops)), expected);
    }

    void nothingIsForgottenBeforeTheFirstDeletionIsDropped()
    {
        const std::vector<Op> ops{upsertAt(20, 1)};
        QCOMPARE(RoomFrame::keep(ops, Board{}, 0).ops.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestRoomFrame)
#include "tst_room_frame.moc"
