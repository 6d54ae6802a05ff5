// Input a hostile client sends the room: requests framed so that a proxy could read them
// differently, a message built to be slow to read, and times and documents that cannot be
// stored. Each is
// refused on its own while another couple goes on working.

#include "RoomTestSupport.h"
#include "support/BoardSamples.h"
#include "core/sync/Messages.h"

#include <QElapsedTimer>
#include <QTest>

#include <limits>

using namespace plinket;
using namespace plinket::test;

namespace {

QString str(const Json &j, const char *key)
{
    return j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>()) : QString();
}

// A note document of `levels` nested paragraphs: readable up to the parser's limit, but written
// only as deep as still reads back inside a board.
std::string nestedNote(int levels)
{
    std::string pm;
    for (int i = 0; i < levels; ++i)
        pm += R"({"type":"paragraph","content":[)";
    pm += R"({"type":"text","text":"x"})";
    for (int i = 0; i < levels; ++i)
        pm += "]}";
    return R"({"type":"ops","batchId":"0f8fad5b-d9cb-469f-a165-70867728950e","ops":[{"op":"upsert","item":)"
           R"({"id":"00000000-0000-4000-8000-000000000005","kind":"note","center":{"x":1,"y":2},"rotationDegrees":0,)"
           R"("z":0,"author":"a","createdAt":0,"updatedAt":1749999000000,"payload":{"pm":)"
        + pm + R"(,"paper":"sky","pin":"pin1"}}}]})";
}

} // namespace

class TestRoomGuardInput : public QObject {
    Q_OBJECT
private slots:
    void requestFraming_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray start = "POST /couples HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        const QByteArray body = R"({"deviceId":"d"})";
        const QByteArray length = QByteArray::number(body.size());
        QTest::newRow("plain request") << start + "Content-Length: " + length + "\r\n\r\n" << body << 201;
        QTest::newRow("the same length twice") << start + "Content-Length: " + length + "\r\nContent-Length: " + length
                + "\r\n\r\n" << body << 201;
        QTest::newRow("two different lengths") << start + "Content-Length: " + length + "\r\nContent-Length: 2\r\n\r\n"
                                               << body << 400;
        QTest::newRow("negative length") << start + "Content-Length: -1\r\n\r\n" << body << 400;
        QTest::newRow("length list") << start + "Content-Length: " + length + ", " + length + "\r\n\r\n" << body << 400;
        QTest::newRow("chunks and a length") << start + "Transfer-Encoding: chunked\r\nContent-Length: " + length + "\r\n\r\n"
                                             << "10\r\n" + body + "\r\n0\r\n\r\n" << 400;
        QTest::newRow("chunks alone") << start + "Transfer-Encoding: chunked\r\n\r\n" << "10\r\n" + body + "\r\n0\r\n\r\n"
                                      << 400;
        QTest::newRow("space before the colon") << start + "Content-Length : " + length + "\r\n\r\n" << body << 400;
        QTest::newRow("folded header") << start + "X-Note: a\r\n b\r\nContent-Length: " + length + "\r\n\r\n" << body << 400;
        QTest::newRow("length beyond the limit") << start + "Content-Length: 100000000\r\n\r\n" << QByteArray() << 413;
    }
    void requestFraming()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        RoomFixture room;
        RawConnection connection(room.server().port());
        QVERIFY(connection.isConnected());
        connection.write(head + body);
        QCOMPARE(connection.readAnswer(), status);
        if (status == 201) {
            QVERIFY(!str(Wire::parse(connection.answerBody().toStdString()), "coupleId").isEmpty());
            return;
        }
        // Refused before any route: the connection is closed and nothing was made.
        QVERIFY(connection.waitClosed());
        QVERIFY(connection.answerHead().contains("Connection: close"));
        HealthyCouple healthy(room);
        QVERIFY(healthy.sendsAndIsAcknowledged());
    }

    // A message of 200,000 keys in one object (2.3 MB) is refused at once; another couple's batch
    // sent right after it is acknowledged meanwhile.
    void aMessageBuiltToBeSlowToReadIsRefusedAtOnce()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        RoomSocket attacker(room.url(), a.coupleId, a.token);
        QVERIFY(attacker.waitOpen());
        QVERIFY(attacker.take(QStringLiteral("welcome")));
        HealthyCouple healthy(room);

        std::string text = R"({"type":"ops","v":1,"batchId":"0f8fad5b-d9cb-469f-a165-70867728950e","ops":[],)";
        for (int i = 0; i < 200'000; ++i)
            text += "\"k" + std::to_string(i) + "\":1,";
        text.back() = '}';
        QVERIFY(text.size() > 2'000'000);
        QElapsedTimer clock;
        clock.start();
        attacker.send(QByteArray::fromStdString(text));
        QVERIFY(healthy.sendsAndIsAcknowledged());
        const auto error = attacker.take(QStringLiteral("error"));
        QVERIFY(error);
        QCOMPARE(str(*error, "code"), QStringLiteral("bad_message"));
        // Well under 100 ms on a quiet machine, and over 2 s seen on a loaded one running tests
        // side by side; reading it key by key (some 2·10¹⁰ comparisons) took half a minute.
        QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(attacker.isOpen());
    }

    // A delete whose time cannot be written back is refused alone (and the batch acknowledged
    // like any other with refusals); the board and every other couple go on.
    void aTimeThatCannotBeStoredIsRefused()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        RoomSocket attacker(room.url(), a.coupleId, a.token);
        QVERIFY(attacker.waitOpen());
        QVERIFY(attacker.take(QStringLiteral("welcome")));
        HealthyCouple healthy(room);

        const BoardItem item = sampleItem(sampleNote(std::nullopt), uuidNumber(5), 1, Date(1'749'999'000));
        Json message = ClientMessage::ops(QUuid::createUuid(), {Op::upsert(item), Op::remove(uuidNumber(6), Date(1'749'999'000))})
                           .toJson();
        message["ops"][1]["deletedAt"] = std::numeric_limits<std::int64_t>::max();
        attacker.send(message);
        const auto refused = attacker.take(QStringLiteral("error"));
        QVERIFY(refused);
        QCOMPARE(str(*refused, "code"), QStringLiteral("limit_exceeded"));
        QVERIFY(str(*refused, "message").contains(QStringLiteral("#1")));
        QVERIFY(attacker.take(QStringLiteral("ack")));
        QVERIFY(healthy.sendsAndIsAcknowledged());

        const HttpResult snapshot = room.http().get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot"), a.token);
        QCOMPARE(snapshot.status, 200);
        QCOMPARE(Board::fromJson(snapshot.json()).items.size(), std::size_t(1));
        room.restart();
        HttpTestClient http(room.url());
        QCOMPARE(http.get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot"), a.token).status, 200);
    }

    // A batch the room can read but not store is refused whole, before anything is applied or
    // passed on; the connection and every other couple go on.
    void aBatchThatCannotBeStoredIsRefusedWhole()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        RoomSocket attacker(room.url(), a.coupleId, a.token);
        QVERIFY(attacker.waitOpen());
        QVERIFY(attacker.take(QStringLiteral("welcome")));
        RoomSocket partner(room.url(), b.coupleId, b.token);
        QVERIFY(partner.waitOpen());
        QVERIFY(partner.take(QStringLiteral("welcome")));
        HealthyCouple healthy(room);

        attacker.send(QByteArray::fromStdString(nestedNote(245)));
        const auto refused = attacker.take(QStringLiteral("error"));
        QVERIFY(refused);
        QCOMPARE(str(*refused, "code"), QStringLiteral("bad_message"));
        QCOMPARE(str(*refused, "message"), QStringLiteral("that batch holds a value the room cannot store"));
        QVERIFY(healthy.sendsAndIsAcknowledged());
        QVERIFY(attacker.isOpen());
        QVERIFY(!partner.take(QStringLiteral("ops"), 300));
        QVERIFY(!attacker.take(QStringLiteral("ack"), 300));

        const HttpResult snapshot = room.http().get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot"), a.token);
        QCOMPARE(snapshot.status, 200);
        QVERIFY(Board::fromJson(snapshot.json()).items.empty());
        // The same note as deep as a board carries is taken.
        attacker.send(QByteArray::fromStdString(nestedNote(200)));
        QVERIFY(attacker.take(QStringLiteral("ack")));
        QVERIFY(partner.take(QStringLiteral("ops")));
    }
};

QTEST_GUILESS_MAIN(TestRoomGuardInput)
#include "tst_room_guard_input.moc"
