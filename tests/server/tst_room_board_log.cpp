// How the room keeps a couple's board on disk: checkpoints and the batches logged after them. A
// room that restarts, is killed, or opens a database written when boards were stored whole holds
// exactly the board it held before.

#include "RoomBoardLog.h"
#include "RoomTestSupport.h"
#include "SqliteRoomStorage.h"
#include "support/BoardSamples.h"
#include "core/sync/Messages.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

QString snapshotOf(RoomFixture &room, const Member &m)
{
    const HttpResult reply = room.http().get(QStringLiteral("/couples/") + m.coupleId + QStringLiteral("/snapshot"), m.token);
    return reply.status == 200 ? QString::fromUtf8(reply.body) : QStringLiteral("status %1").arg(reply.status);
}

BoardItem noteAt(int n, double at, double x = 400)
{
    BoardItem item = sampleItem(sampleNote(std::nullopt), uuidNumber(n), n, Date(at), PartnerID::a);
    item.center = QPointF(x, 300);
    return item;
}

// Both partners of a couple in a room, a and b, each greeted.
struct Partners {
    Partners(RoomFixture &room, const Member &ma, const Member &mb)
        : a(std::make_unique<RoomSocket>(room.url(), ma.coupleId, ma.token, QStringLiteral("device-a")))
        , b(std::make_unique<RoomSocket>(room.url(), mb.coupleId, mb.token, QStringLiteral("device-b")))
    {
        greeted = a->waitOpen() && a->take(QStringLiteral("welcome")) && b->waitOpen() && b->take(QStringLiteral("welcome"));
    }
    // Partner a sends the operations; true once they are acknowledged.
    bool send(const std::vector<Op> &ops, const QUuid &id = QUuid::createUuid())
    {
        a->send(ClientMessage::ops(id, ops).toJson());
        const auto ack = a->take(QStringLiteral("ack"));
        return ack && (*ack)["batchId"] == Wire::uuidText(id);
    }
    std::unique_ptr<RoomSocket> a;
    std::unique_ptr<RoomSocket> b;
    bool greeted = false;
};

} // namespace

class TestRoomBoardLog : public QObject {
    Q_OBJECT
private slots:
    // A history of one couple's board, step by step, with restarts (the room stops and starts
    // on the same data, storing nothing whole on its way out) and closes (both partners leave,
    // so the room stores a checkpoint). After each, the board is byte for byte what it was.
    void restartGivesTheBoardTheRoomHeld_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("checkpointEvery");
        QTest::newRow("after an upsert") << "note1 restart" << 256;
        QTest::newRow("after a move") << "note1 note2 move1 restart" << 256;
        QTest::newRow("after a deletion") << "note1 note2 delete1 restart stale1" << 256;
        QTest::newRow("after a background") << "note1 background restart" << 256;
        QTest::newRow("after a refused upsert") << "note1 delete1 stale1 restart" << 256;
        QTest::newRow("right after a checkpoint") << "note1 note2 restart" << 2;
        QTest::newRow("between a checkpoint and the log's trim") << "note1 note2 move1 background restart" << 2;
        QTest::newRow("after the room closed") << "note1 note2 close move2 restart" << 256;
        QTest::newRow("restarted twice, the first log read") << "note1 restart close note2 restart" << 256;
        QTest::newRow("restarted twice, the first log still unread") << "note1 restart note2 restart" << 256;
        QTest::newRow("restarted twice, the first log unfolded") << "note1 restart move1 restart delete1 restart stale1" << 256;
    }
    void restartGivesTheBoardTheRoomHeld()
    {
        QFETCH(QString, steps);
        QFETCH(int, checkpointEvery);
        RoomFixture room([&](RoomConfig &c) { c.checkpointEvery = checkpointEvery; });
        const auto [ma, mb] = room.pairedCouple();
        auto partners = std::make_unique<Partners>(room, ma, mb);
        QVERIFY(partners->greeted);
        double at = 1'750'000'000;
        for (const QString &step : steps.split(u' ')) {
            at += 1;
            const int n = step.back().isDigit() ? step.back().digitValue() : 0;
            if (step.startsWith(u"note")) {
                QVERIFY(partners->send({Op::upsert(noteAt(n, at))}));
            } else if (step.startsWith(u"move")) {
                QVERIFY(partners->send({Op::upsert(noteAt(n, at, 400 + at - 1'750'000'000))}));
            } else if (step.startsWith(u"delete")) {
                QVERIFY(partners->send({Op::remove(uuidNumber(n), Date(at))}));
            } else if (step == u"background") {
                room.clock().advance(1234);
                QVERIFY(partners->send({Op::setBackground(BackgroundID::sage)}));
            } else if (step.startsWith(u"stale")) {
                // An upsert older than the item's deletion stays down.
                while (partners->b->take(QStringLiteral("ops"), 200)) { }
                QVERIFY(partners->send({Op::upsert(noteAt(n, 1'750'000'000))}));
                QVERIFY(partners->b->noneOf(QStringLiteral("ops")));
            } else {
                const QString before = snapshotOf(room, ma);
                partners.reset();
                if (step == u"restart")
                    room.restart();
                else
                    QVERIFY(step == u"close");
                partners = std::make_unique<Partners>(room, ma, mb);
                QVERIFY(partners->greeted);
                QCOMPARE(snapshotOf(room, ma), before);
            }
        }
        const QString last = snapshotOf(room, ma);
        partners.reset();
        room.restart();
        QCOMPARE(snapshotOf(room, ma), last);
    }

    // Batches write the log, not the board: the board is written whole every few batches and
    // when the room closes, and the log before a checkpoint is not read again.
    void theBoardIsWrittenWholeOnlyAtCheckpoints()
    {
        RoomFixture room([](RoomConfig &c) { c.checkpointEvery = 4; });
        const auto [ma, mb] = room.pairedCouple();
        const auto stored = [&] {
            SqliteRoomStorage storage(room.dataDir() + QStringLiteral("/room.sqlite"));
            const StoredBoard board = *storage.board(ma.coupleId);
            return std::make_pair(Board::fromJson(Wire::parse(board.json)).items.size(),
                                  storage.loggedBatches(ma.coupleId, board.logAfter, true).size());
        };
        {
            Partners partners(room, ma, mb);
            QVERIFY(partners.greeted);
            for (int i = 1; i <= 3; ++i)
                QVERIFY(partners.send({Op::upsert(noteAt(i, 1'750'000'000 + i))}));
            QCOMPARE(stored(), std::make_pair(std::size_t(0), std::size_t(3)));
            QVERIFY(partners.send({Op::upsert(noteAt(4, 1'750'000'004))}));
            QTRY_COMPARE(stored(), std::make_pair(std::size_t(4), std::size_t(0)));
            QVERIFY(partners.send({Op::upsert(noteAt(5, 1'750'000'005))}));
            QCOMPARE(stored(), std::make_pair(std::size_t(4), std::size_t(1)));
        }
        QTRY_COMPARE(stored(), std::make_pair(std::size_t(5), std::size_t(0)));
    }

    // The log is trimmed only up to the oldest batch some couple's stored board does not hold: a
    // couple that has not had a checkpoint holds the trim back while a busy one writes on, and
    // lets it go once its board is stored.
    void aCoupleWithoutACheckpointHoldsBackTheTrim()
    {
        RoomFixture room([](RoomConfig &c) {
            c.checkpointEvery = 8;
            c.checkpointAfter = std::chrono::hours(1);
        });
        const auto [quietA, quietB] = room.pairedCouple();
        const auto [busyA, busyB] = room.pairedCouple();
        // The batches of the couple in the log, and of those the ones its stored board does not hold.
        const auto logged = [&](const QString &coupleId) {
            SqliteRoomStorage storage(room.dataDir() + QStringLiteral("/room.sqlite"));
            return storage.loggedBatches(coupleId, 0, true).size();
        };
        const auto unfolded = [&](const QString &coupleId) {
            SqliteRoomStorage storage(room.dataDir() + QStringLiteral("/room.sqlite"));
            return storage.loggedBatches(coupleId, storage.board(coupleId)->logAfter, true).size();
        };
        constexpr int kBatches = 1100; // more than the committer trims at once
        const auto writeOn = [&](int from) {
            Partners busy(room, busyA, busyB);
            if (!busy.greeted)
                return false;
            for (int i = from; i < from + kBatches; ++i)
                if (!busy.send({Op::upsert(noteAt(1, 1'750'000'000 + i))}))
                    return false;
            return true;
        };
        {
            Partners quiet(room, quietA, quietB);
            QVERIFY(quiet.greeted);
            QVERIFY(quiet.send({Op::upsert(noteAt(7, 1'750'000'000))}));
            QVERIFY(writeOn(0));
            QCOMPARE(unfolded(quietA.coupleId), std::size_t(1));
            QCOMPARE_GE(logged(busyA.coupleId), std::size_t(kBatches));
        }
        // The quiet couple's room closes with its board stored whole; now the busy one's log goes.
        QTRY_COMPARE(unfolded(quietA.coupleId), std::size_t(0));
        QVERIFY(writeOn(kBatches));
        QCOMPARE_LT(logged(busyA.coupleId), std::size_t(kBatches));
        QVERIFY(snapshotOf(room, quietA).contains(QString::fromStdString(Wire::uuidText(uuidNumber(7)))));
    }

    // The room is killed with SIGKILL after its acknowledgements: nothing acknowledged is lost,
    // and the board read again is the one it held.
    void aKilledRoomKeepsEveryAcknowledgedBatch()
    {
        QTemporaryDir dir;
        QProcess process;
        QUrl origin;
        const auto start = [&] {
            process.setProgram(QStringLiteral(PLINKET_ROOM_BINARY));
            process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.path()});
            process.start();
            QByteArray seen;
            const QRegularExpression listening(QStringLiteral("listening on (http://[^\\s]+)"));
            return waitUntil([&] {
                seen += process.readAllStandardError();
                const auto match = listening.match(QString::fromUtf8(seen));
                if (match.hasMatch())
                    origin = QUrl(match.captured(1));
                return match.hasMatch();
            }, 20'000);
        };
        QVERIFY(start());
        HttpTestClient http(origin);
        const Json created = http.post(QStringLiteral("/couples"), Json{{"deviceId", "device-a"}}).json();
        const Member a{QString::fromStdString(created["coupleId"].get<std::string>()),
                       QString::fromStdString(created["token"].get<std::string>()), QStringLiteral("a"), {}};
        const auto snapshot = [&] {
            http.setBase(origin);
            return QString::fromUtf8(http.get(QStringLiteral("/couples/") + a.coupleId + QStringLiteral("/snapshot"), a.token).body);
        };
        QString before;
        {
            RoomSocket socket(origin, a.coupleId, a.token, QStringLiteral("device-a"));
            QVERIFY(socket.waitOpen());
            QVERIFY(socket.take(QStringLiteral("welcome")));
            for (int i = 1; i <= 20; ++i) {
                const QUuid id = QUuid::createUuid();
                std::vector<Op> ops{Op::upsert(noteAt(i % 7, 1'750'000'000 + i, 300 + i))};
                if (i % 5 == 0)
                    ops.push_back(Op::remove(uuidNumber((i + 3) % 7), Date(1'750'000'000 + i)));
                socket.send(ClientMessage::ops(id, ops).toJson());
                const auto ack = socket.take(QStringLiteral("ack"));
                QVERIFY(ack && (*ack)["batchId"] == Wire::uuidText(id));
            }
            before = snapshot();
            process.kill();
            QVERIFY(process.waitForFinished(10'000));
        }
        QVERIFY(before.contains(QStringLiteral("\"items\"")));
        QVERIFY(start());
        QCOMPARE(snapshot(), before);
        process.kill();
        process.waitForFinished(10'000);
    }

    // A database written when every change stored the whole board opens: each board is its
    // couple's first checkpoint, its deletions and batch records still count, and it carries on.
    void aDatabaseOfBoardsStoredWholeCarriesOn()
    {
        RoomFixture room([](RoomConfig &c) {
            QFile::copy(QStringLiteral(PLINKET_TEST_DATA_DIR "/room/whole-boards.sqlite"), c.dataDir + QStringLiteral("/room.sqlite"));
            QFile::setPermissions(c.dataDir + QStringLiteral("/room.sqlite"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });
        const Member ma{QStringLiteral("b477643b-7995-4c4f-b0c5-1717492e8f59"),
                        QStringLiteral("pk1.b477643b-7995-4c4f-b0c5-1717492e8f59.a.3juer62x1w8ocrnkyxkqea05y3b2y9ws"),
                        QStringLiteral("a"), {}};
        const Member mb{ma.coupleId, QStringLiteral("pk1.b477643b-7995-4c4f-b0c5-1717492e8f59.b.h9behd5vwq0m4ugvl08ais2z2c940a9c"),
                        QStringLiteral("b"), {}};
        const QString stored = snapshotOf(room, ma);
        const Board board = Board::fromJson(Wire::parse(stored.toStdString()));
        QCOMPARE(board.items.size(), std::size_t(2));
        QVERIFY(board.item(QUuid(QStringLiteral("00000000-0000-4000-8000-000000000001"))));
        QVERIFY(board.item(QUuid(QStringLiteral("00000000-0000-4000-8000-000000000003"))));

        Partners partners(room, ma, mb);
        QVERIFY(partners.greeted);
        // The deletion batch, sent again, is known; the deleted note stays down.
        QVERIFY(partners.send({Op::remove(QUuid(QStringLiteral("00000000-0000-4000-8000-000000000003")), Date(1'750'000'500))},
                              QUuid(QStringLiteral("{d0b884ea-a7ed-42e1-b3fb-888f628291c5}"))));
        QVERIFY(partners.b->noneOf(QStringLiteral("ops")));
        BoardItem old = noteAt(2, 1'750'000'001);
        old.id = QUuid(QStringLiteral("00000000-0000-4000-8000-000000000002"));
        QVERIFY(partners.send({Op::upsert(old)}));
        QVERIFY(partners.b->noneOf(QStringLiteral("ops")));
        QCOMPARE(snapshotOf(room, ma), stored);

        BoardItem fresh = noteAt(9, 1'750'000'900);
        QVERIFY(partners.send({Op::upsert(fresh)}));
        const QString now = snapshotOf(room, ma);
        QCOMPARE(Board::fromJson(Wire::parse(now.toStdString())).items.size(), std::size_t(3));
        room.restart();
        QCOMPARE(snapshotOf(room, ma), now);
    }
};

QTEST_GUILESS_MAIN(TestRoomBoardLog)
#include "tst_room_board_log.moc"
