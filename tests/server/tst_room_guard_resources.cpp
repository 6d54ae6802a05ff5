// What one client may take of the room's resources: memory for a socket that stops reading,
// descriptors for requests that never finish and connections from one address, couples started
// and pictures kept. Each limit refuses the one who reaches it while another couple goes on.

#include "RoomTestSupport.h"
#include "support/BoardSamples.h"
#include "core/sync/Messages.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// A batch of 100 upserts of one large note (each a little later): about 3 MB on the wire.
Json largeBatch(int round)
{
    std::vector<Op> ops;
    NotePayload payload = sampleNote(std::nullopt);
    payload.pm = PMNode::doc({PMNode::paragraph({PMNode::textNode(QString(30'000, u'x'))})});
    for (int i = 0; i < 100; ++i)
        ops.push_back(Op::upsert(sampleItem(payload, uuidNumber(1), 1, Date(1'749'000'000 + round * 100 + i))));
    return ClientMessage::ops(QUuid::createUuid(), ops).toJson();
}

QByteArray png(int bytes)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    out.append(QByteArray(bytes - out.size(), 'p'));
    return out;
}

} // namespace

class TestRoomGuardResources : public QObject {
    Q_OBJECT
private slots:
    // A partner that never reads while the other sends large batches: what waits for it is
    // capped, its socket is closed, the sender goes on being acknowledged, and the partner has
    // everything again from the welcome when it comes back.
    void aSocketThatStopsReadingIsClosed()
    {
        RoomFixture room([](RoomConfig &c) { c.sendBufferBytes = 4 * 1024 * 1024; });
        const auto [a, b] = room.pairedCouple();
        RoomSocket sender(room.url(), a.coupleId, a.token);
        QVERIFY(sender.waitOpen());
        QVERIFY(sender.take(QStringLiteral("welcome")));
        RawConnection mute(room.server().port());
        mute.socket().setReadBufferSize(1); // the kernel's buffers fill, then the room's
        QVERIFY(mute.upgrade(b.coupleId, b.token));
        QVERIFY(sender.take(QStringLiteral("roster")));
        HealthyCouple healthy(room);

        bool muteGone = false;
        int round = 0;
        for (; round < 40 && !muteGone; ++round) {
            sender.send(largeBatch(round));
            QVERIFY(sender.take(QStringLiteral("ack"), 10'000));
            // The room tells the sender when its partner is gone.
            if (const auto roster = sender.take(QStringLiteral("roster"), 0))
                muteGone = (*roster)["online"].size() == 1;
        }
        QVERIFY(muteGone || waitUntil([&] {
            const auto roster = sender.take(QStringLiteral("roster"), 0);
            return roster && (*roster)["online"].size() == 1;
        }, 5000));
        QVERIFY2(round < 40, "the room kept queueing for a socket that does not read");
        QVERIFY(healthy.sendsAndIsAcknowledged());

        RoomSocket back(room.url(), b.coupleId, b.token, QStringLiteral("device-b"));
        QVERIFY(back.waitOpen());
        const auto welcome = back.take(QStringLiteral("welcome"));
        QVERIFY(welcome);
        const Board board = Board::fromJson((*welcome)["board"]);
        QCOMPARE(board.items.size(), std::size_t(1));
        QCOMPARE(board.items.front().updatedAt, Date(1'749'000'000 + (round - 1) * 100 + 99));
    }

    // One byte now and then keeps a connection from being idle, but not a request from its
    // deadline.
    void aRequestThatNeverFinishesIsCutOff()
    {
        RoomFixture room([](RoomConfig &c) { c.http.requestDeadline = std::chrono::milliseconds(400); });
        RawConnection slow(room.server().port());
        slow.write("POST /couples HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, [&] { slow.write("X-A: b\r\n"); });
        drip.start(100);
        QVERIFY(slow.waitClosed(5000));
        // A whole request on a connection kept open between requests meets no deadline.
        RawConnection kept(room.server().port());
        for (int i = 0; i < 3; ++i) {
            kept.write("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            QCOMPARE(kept.readAnswer(), 404);
            QTest::qWait(200);
        }
        QVERIFY(kept.isConnected());
    }

    // Connections of one address, WebSockets included, are capped; other addresses and the
    // healthy couple are not touched, and a closed connection makes room for another.
    void connectionsPerAddressAreCapped()
    {
        RoomFixture room([](RoomConfig &c) { c.connectionsPerAddress = 4; });
        const quint16 port = room.server().port();
        HealthyCouple healthy(room); // from 127.0.0.1
        const Member other = room.createCouple(QStringLiteral("device-x"));
        const QString greedy = QStringLiteral("127.0.0.5");
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<RawConnection>(port, greedy));
            if (i < 2) {
                QVERIFY(held.back()->upgrade(other.coupleId, other.token));
            } else {
                held.back()->write("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
                QCOMPARE(held.back()->readAnswer(), 404);
            }
        }
        RawConnection refused(port, greedy);
        refused.write("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QCOMPARE(refused.readAnswer(2000), 0);
        QVERIFY(refused.waitClosed());
        QCOMPARE(rawRequest(port, "GET", QStringLiteral("/nothing"), {}, QStringLiteral("127.0.0.6")).status, 404);
        QVERIFY(healthy.sendsAndIsAcknowledged());
        QVERIFY(healthy.reconnects());

        // A WebSocket that ends gives its place back.
        held.front()->socket().abort();
        QVERIFY(waitUntil([&] {
            return rawRequest(port, "GET", QStringLiteral("/nothing"), {}, greedy).status == 404;
        }, 5000));
    }

    void couplesStartedPerAddressAreLimited()
    {
        RoomFixture room([](RoomConfig &c) { c.couplesPerHour = 3; });
        const quint16 port = room.server().port();
        const QByteArray body = R"({"deviceId":"d"})";
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rawRequest(port, "POST", QStringLiteral("/couples"), body, QStringLiteral("127.0.0.7")).status, 201);
        const HttpResult refused = rawRequest(port, "POST", QStringLiteral("/couples"), body, QStringLiteral("127.0.0.7"));
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.code(), QStringLiteral("rate_limited"));
        QCOMPARE(rawRequest(port, "POST", QStringLiteral("/couples"), body, QStringLiteral("127.0.0.8")).status, 201);
        room.clock().advance(3'600'000);
        QCOMPARE(rawRequest(port, "POST", QStringLiteral("/couples"), body, QStringLiteral("127.0.0.7")).status, 201);
    }

    // A couple's pictures are capped (507 beyond), a picture replaced counts once, and another
    // couple's uploads are not touched.
    void picturesPerCoupleAreCapped()
    {
        RoomFixture room([](RoomConfig &c) { c.mediaBytesPerCouple = 1'000'000; });
        const Member a = room.createCouple(QStringLiteral("device-a"));
        const Member other = room.createCouple(QStringLiteral("device-o"));
        const auto put = [&](const Member &m, int n, int bytes) {
            return room.http().send("PUT", QStringLiteral("/couples/%1/media/%2").arg(m.coupleId, Wire::uuidText(uuidNumber(n)).c_str()),
                                    png(bytes), m.token, {{"content-type", "image/png"}});
        };
        QCOMPARE(put(a, 1, 400'000).status, 200);
        QCOMPARE(put(a, 2, 400'000).status, 200);
        const HttpResult full = put(a, 3, 400'000);
        QCOMPARE(full.status, 507);
        QCOMPARE(full.code(), QStringLiteral("media_quota"));
        QCOMPARE(put(a, 2, 500'000).status, 200); // replaces the 400,000 bytes of picture 2
        QCOMPARE(put(other, 1, 900'000).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestRoomGuardResources)
#include "tst_room_guard_resources.moc"
