// Two partners' sync clients through a real plinket-room: what one sends the other receives, the
// boards end equal, and batches pending while the room restarts arrive once.

#include "RoomTestSupport.h"
#include "core/board/BoardLogic.h"
#include "fakes/FakeSleeper.h"
#include "fakes/TaskRunning.h"
#include "support/BoardSamples.h"
#include "core/sync/QtWebSocketTransport.h"
#include "core/sync/SyncClient.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// One partner's computer reduced to what the app model does with the room: keep a board, replace
// it with every welcome, apply every batch from the partner and every batch it sends itself.
class Computer {
public:
    Computer(const QUrl &server, const Member &member, const QString &outboxDir)
        : sleeper(std::make_shared<FakeSleeper>())
        , outbox(std::make_shared<DurableOutbox>(outboxDir))
    {
        SyncClient::Configuration configuration;
        configuration.heartbeatInterval = 0; // no timers but the reconnection wait, which the test moves
        client = SyncClient::create(server, CoupleToken(member.token), QStringLiteral("device-") + member.slot, nullptr,
                                    std::make_shared<QtWebSocketTransport>(), outbox, configuration, sleeper);
        consuming = consume();
        client->connect();
    }
    // Ends the client and lets its coroutines and this consumer run to their ends.
    ~Computer()
    {
        client->shutdown();
        waitUntil([this] { return consumed; }, 10'000);
        settleEvents();
    }

    QUuid send(std::vector<Op> ops)
    {
        board = BoardLogic::apply(ops, std::move(board), Date::now()).board;
        const QUuid id = QUuid::createUuid();
        runTask(client->send(std::move(ops), id));
        return id;
    }
    qsizetype pending() { return runTask(client->pendingCount()); }

    std::shared_ptr<FakeSleeper> sleeper;
    std::shared_ptr<DurableOutbox> outbox;
    std::shared_ptr<SyncClient> client;
    Board board;
    int welcomes = 0;
    QList<QUuid> received; // the batch identifiers of the partner's batches, in arrival order
    bool consumed = false;  // the message queue has ended

private:
    QCoro::Task<void> consume()
    {
        while (auto message = co_await client->nextMessage()) {
            if (const auto *welcome = message->as<ServerMessage::Welcome>()) {
                board = welcome->board;
                ++welcomes;
            } else if (const auto *ops = message->as<ServerMessage::Ops>()) {
                board = BoardLogic::apply(ops->ops, std::move(board), Date::now()).board;
                received.append(ops->batchId);
            }
        }
        consumed = true;
    }
    QCoro::Task<void> consuming;
};

// The board's text with its items in identifier order: each computer keeps items in the order
// they reached it, which differs between the two while the content is the same.
std::string text(Board board)
{
    std::sort(board.items.begin(), board.items.end(),
              [](const BoardItem &x, const BoardItem &y) { return Wire::uuidText(x.id) < Wire::uuidText(y.id); });
    return Wire::dump(board.toJson());
}

BoardItem noteBy(int n, PartnerID author)
{
    return sampleItem(sampleNote(std::nullopt), uuidNumber(n), n, Date(1749999000 + n), author);
}

} // namespace

class TestRoomEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void twoPartnersShareOneBoardThroughARestart()
    {
        RoomFixture room;
        const auto [ma, mb] = room.pairedCouple();
        QTemporaryDir dir;
        Computer a(room.url(), ma, dir.filePath(QStringLiteral("a")));
        Computer b(room.url(), mb, dir.filePath(QStringLiteral("b")));
        QVERIFY(waitUntil([&] { return a.welcomes == 1 && b.welcomes == 1; }, 10'000));

        // Both edit at once.
        QList<QUuid> fromA;
        QList<QUuid> fromB;
        for (int i = 1; i <= 3; ++i)
            fromA.append(a.send({Op::upsert(noteBy(i, PartnerID::a))}));
        fromB.append(b.send({Op::upsert(noteBy(10, PartnerID::b))}));
        fromB.append(b.send({Op::remove(uuidNumber(2), Date(1749999500))}));
        QVERIFY(waitUntil([&] { return a.pending() == 0 && b.pending() == 0; }, 10'000));
        QVERIFY(waitUntil([&] { return a.received.size() == 2 && b.received.size() == 3; }, 10'000));
        const auto snapshot = [&] {
            return Board::fromJson(room.http().get(QStringLiteral("/couples/") + ma.coupleId + QStringLiteral("/snapshot"), ma.token).json());
        };
        QCOMPARE(text(a.board), text(b.board));
        QCOMPARE(text(a.board), text(snapshot()));
        QCOMPARE(a.board.items.size(), std::size_t(3));

        // The room goes away; both keep editing; what they send waits in their outboxes.
        room.stop();
        QVERIFY(waitUntil([&] { return a.sleeper->pendingCount() > 0 && b.sleeper->pendingCount() > 0; }, 10'000));
        fromA.append(a.send({Op::upsert(noteBy(20, PartnerID::a))}));
        fromA.append(a.send({Op::remove(uuidNumber(10), Date(1749999600))}));
        fromB.append(b.send({Op::upsert(noteBy(21, PartnerID::b))}));
        QCOMPARE(a.pending(), 2);
        QCOMPARE(b.pending(), 1);

        // b comes back first, then a: a's pending batches reach b as batches, b's reach a inside
        // its welcome board.
        room.start();
        const auto reconnect = [&](Computer &c) {
            return waitUntil([&] {
                if (c.welcomes < 2)
                    c.sleeper->advanceToNextDeadline();
                return c.welcomes == 2 && c.pending() == 0;
            }, 20'000);
        };
        QVERIFY(reconnect(b));
        QVERIFY(reconnect(a));
        QVERIFY(waitUntil([&] { return b.received.size() == 5; }, 10'000));
        QTest::qWait(200); // room for a batch that would (wrongly) come twice

        // Every batch reached the partner exactly once.
        QCOMPARE(b.received, fromA);
        QCOMPARE(a.received, fromB.mid(0, 2));

        // The welcome on reconnecting came before the computer's own pending batches were sent
        // again, so each board is whole again at the next welcome; then all three agree.
        for (Computer *c : {&a, &b}) {
            c->client->disconnect();
            c->client->connect();
        }
        QVERIFY(waitUntil([&] { return a.welcomes == 3 && b.welcomes == 3; }, 10'000));
        QCOMPARE(text(a.board), text(b.board));
        QCOMPARE(text(a.board), text(snapshot()));
        QVERIFY(a.board.item(uuidNumber(20)) && a.board.item(uuidNumber(21)));
        QVERIFY(!a.board.item(uuidNumber(10)) && !a.board.item(uuidNumber(2)));
    }
};

QTEST_GUILESS_MAIN(TestRoomEndToEnd)
#include "tst_room_end_to_end.moc"
