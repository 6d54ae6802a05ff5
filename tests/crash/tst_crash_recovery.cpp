// Crashes of real processes: a plinket-room and the two partners' crash_client processes on
// loopback, each killed with SIGKILL at moments a seeded schedule picks (in the middle of an
// outbox write, between the outbox write and the room's acknowledgement, while the room holds a
// batch it has passed on but not stored) and started again. Once all are up and every outbox has
// drained, both partners' boards and the room's encode to the same JSON, every edit a partner
// had stored is there (or beaten by a later one), and nothing deleted has come back.
//
// PLINKET_CRASH_ROUNDS sets the number of rounds (20 by default); PLINKET_CRASH_SEED replays a
// schedule (the seed is printed at the start). A replay repeats the schedule's choices; the
// processes' timing is the machine's own.
//
// What the schedule never does, because the board's rules let two computers end apart there and
// no crash would be needed to tell them apart:
// - upsert an item after someone deleted it: a delete removes any version, and an upsert newer
//   than the delete brings the item back, so the two orders of a delete and a newer upsert end
//   differently. The schedule's times come from one clock, so every version written before a
//   delete is older than the delete, and nobody writes an item once someone has deleted it.
// - write two versions of one item with one author and one time: the one applied first stays.
//   Each author's times of one item only grow; the two authors may share a time (the rules settle
//   that tie the same way everywhere).
// - draw ink on an item: its takedown on the host's delete depends on which came first.
// - change the background: it takes each computer's own clock as its time, and two changes end
//   in arrival order.
// - fill the board: the item limit refuses whichever upsert arrives last.

#include "CrashProcesses.h"
#include "server/RoomTestSupport.h"

#include "core/board/BoardLogic.h"
#include "core/board/Wire.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <map>
#include <set>
#include <random>
#include <thread>

using namespace plinket;
using namespace plinket::test;

namespace {

// One version of an item that a partner asked to write.
struct Version {
    PartnerID author = PartnerID::a;
    std::int64_t ms = 0;
    std::string json;
};

struct ItemRecord {
    std::optional<PartnerID> owner; // who made it and goes on writing it; none for the shared items
    std::int64_t createdMs = 0;
    std::array<std::int64_t, 2> lastMs{0, 0}; // per author
    std::optional<PartnerID> deletedBy;       // once deleted, nobody writes it again
};

struct BatchRecord {
    PartnerID from = PartnerID::a;
    std::vector<std::pair<QUuid, Version>> upserts;
    std::vector<QUuid> deletes;
};

std::size_t index(PartnerID p)
{
    return p == PartnerID::a ? 0 : 1;
}

// Identifiers the schedule can replay: items "10000000-…-n", batches "b0000000-…-n".
QUuid numbered(char kind, int n)
{
    const QString prefix = kind == 'b' ? QStringLiteral("b0000000") : QStringLiteral("10000000");
    return QUuid::fromString(prefix + QStringLiteral("-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// The board's text with its items in identifier order: each computer keeps its items in the
// order they reached it.
std::string canonical(Board board)
{
    std::sort(board.items.begin(), board.items.end(),
              [](const BoardItem &x, const BoardItem &y) { return Wire::uuidText(x.id) < Wire::uuidText(y.id); });
    return Wire::dump(board.toJson());
}

std::optional<Board> boardFrom(const QByteArray &json)
{
    try {
        return Board::fromJson(Wire::parse(json.toStdString()));
    } catch (const WireError &) {
        return std::nullopt;
    }
}

// The items the three boards (partner a, partner b, the room) do not agree on, each by its author
// and time on each.
QString differences(const std::array<std::string, 3> &texts)
{
    std::array<std::optional<Board>, 3> boards;
    for (std::size_t i = 0; i < 3; ++i)
        boards[i] = boardFrom(QByteArray::fromStdString(texts[i]));
    std::set<QUuid> ids;
    for (const auto &board : boards)
        for (const BoardItem &item : board ? board->items : std::vector<BoardItem>())
            ids.insert(item.id);
    QString out;
    for (const QUuid &id : ids) {
        std::array<std::string, 3> items;
        for (std::size_t i = 0; i < 3; ++i)
            if (const BoardItem *item = boards[i] ? boards[i]->item(id) : nullptr)
                items[i] = Wire::dump(item->toJson());
        if (items[0] == items[2] && items[1] == items[2])
            continue;
        out += QStringLiteral("item %1:").arg(id.toString());
        for (std::size_t i = 0; i < 3; ++i) {
            const BoardItem *item = boards[i] ? boards[i]->item(id) : nullptr;
            out += QStringLiteral(" %1 %2;").arg(i == 0 ? QStringLiteral("a has") : i == 1 ? QStringLiteral("b has") : QStringLiteral("the room has"),
                                                 item ? toString(item->author) + u' ' + QString::number(Wire::milliseconds(item->updatedAt))
                                                      : QStringLiteral("none"));
        }
        out += u'\n';
    }
    return out.isEmpty() ? QStringLiteral("the boards differ beyond their items\n") : out;
}

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// The schedule and what it asked for.
class Schedule {
public:
    explicit Schedule(std::uint64_t seed)
        : m_random(seed)
        , m_clock(QDateTime::currentMSecsSinceEpoch() - 3'600'000)
    {
        for (int i = 0; i < sharedItems; ++i)
            m_shared.push_back(newShared());
    }

    int pick(int below) { return int(std::uniform_int_distribution<int>(0, below - 1)(m_random)); }
    bool chance(int percent) { return pick(100) < percent; }

    // A batch of one to three operations by `from`, with the deletes still owed in front.
    std::pair<QUuid, QByteArray> batch(PartnerID from, const std::function<bool(const QUuid &)> &deleteHeld)
    {
        const QUuid batchId = numbered('b', ++m_batches);
        BatchRecord record{from, {}, {}};
        std::vector<Op> ops;
        // A delete that never reached the disk would leave its item for good: say it again until one did.
        for (auto &[item, deletes] : m_deleteBatches)
            if (m_itemRecords[item].deletedBy == from
                && std::none_of(deletes.begin(), deletes.end(), [&](const QUuid &b) { return deleteHeld(b); }))
                ops.push_back(remove(item, from, record));
        const int count = 1 + pick(3);
        for (int i = 0; i < count; ++i) {
            const int kind = pick(100);
            std::vector<QUuid> own;
            std::vector<QUuid> theirs;
            for (const auto &[id, item] : m_itemRecords)
                if (item.owner && !item.deletedBy)
                    (*item.owner == from ? own : theirs).push_back(id);
            if (kind < 45) {
                ops.push_back(upsert(m_shared[std::size_t(pick(sharedItems))], from, record));
            } else if (kind < 80 || own.empty()) {
                QUuid id;
                if (own.empty() || (int(own.size()) < maxOwnItems && chance(40))) {
                    id = numbered('i', ++m_items);
                    m_itemRecords[id] = ItemRecord{from, m_clock, {0, 0}, std::nullopt};
                } else {
                    id = own[std::size_t(pick(int(own.size())))];
                }
                ops.push_back(upsert(id, from, record));
            } else if (const int whose = pick(4); whose == 0 || (whose == 1 && theirs.empty())) {
                // A shared item goes; another takes its place.
                const std::size_t slot = std::size_t(pick(sharedItems));
                ops.push_back(remove(m_shared[slot], from, record));
                m_shared[slot] = newShared();
            } else if (whose == 1) {
                ops.push_back(remove(theirs[std::size_t(pick(int(theirs.size())))], from, record));
            } else {
                ops.push_back(remove(own[std::size_t(pick(int(own.size())))], from, record));
            }
        }
        for (const QUuid &item : record.deletes)
            m_deleteBatches[item].push_back(batchId);
        m_records[batchId] = std::move(record);
        Json array = Json::array();
        for (const Op &op : ops)
            array.push_back(op.toJson());
        return {batchId, QByteArray::fromStdString(Wire::dump(array))};
    }

    // Whether the items of `board` are what the partners asked for: every item a version someone
    // wrote; every version a partner had stored there or beaten by a later one, unless someone
    // deleted the item; every item whose delete a partner had stored gone. The problems found.
    QStringList check(const Board &board, const std::function<bool(const QUuid &)> &held) const
    {
        QStringList problems;
        std::map<QUuid, std::vector<const Version *>> written;
        std::map<QUuid, std::vector<const Version *>> kept;
        std::map<QUuid, bool> deleteKept;
        std::map<QUuid, bool> deleteAsked;
        for (const auto &[batchId, record] : m_records) {
            const bool isHeld = held(batchId);
            for (const auto &[item, version] : record.upserts) {
                written[item].push_back(&version);
                if (isHeld)
                    kept[item].push_back(&version);
            }
            for (const QUuid &item : record.deletes) {
                deleteAsked[item] = true;
                deleteKept[item] = deleteKept[item] || isHeld;
            }
        }
        for (const BoardItem &item : board.items) {
            const std::string json = Wire::dump(item.toJson());
            const auto &versions = written[item.id];
            if (std::none_of(versions.begin(), versions.end(), [&](const Version *v) { return v->json == json; }))
                problems.append(QStringLiteral("item %1 is no version anyone wrote: %2").arg(item.id.toString(), QString::fromStdString(json)));
            if (deleteKept.count(item.id) && deleteKept.at(item.id))
                problems.append(QStringLiteral("item %1 came back after its stored delete").arg(item.id.toString()));
        }
        for (const auto &[id, versions] : kept) {
            if (deleteKept.count(id) && deleteKept.at(id))
                continue;
            const BoardItem *item = board.item(id);
            if (!item) {
                if (!deleteAsked.count(id))
                    problems.append(QStringLiteral("item %1 is missing: a stored version of it was lost").arg(id.toString()));
                continue;
            }
            for (const Version *v : versions)
                if (BoardLogic::wins(Wire::date(v->ms), v->author, item->updatedAt, item->author))
                    problems.append(QStringLiteral("item %1: the stored version of %2 at %3 was lost").arg(id.toString(), toString(v->author)).arg(v->ms));
        }
        return problems;
    }

    std::size_t batchCount() const { return m_records.size(); }

private:
    static constexpr int sharedItems = 4;
    static constexpr int maxOwnItems = 10;

    Op upsert(const QUuid &id, PartnerID author, BatchRecord &record)
    {
        ItemRecord &item = m_itemRecords[id];
        std::int64_t &own = item.lastMs[index(author)];
        const std::int64_t theirs = item.lastMs[index(other(author))];
        // Now and then the other author's time exactly, for the tie between the two.
        const std::int64_t ms = theirs > own && chance(30) ? theirs : ++m_clock;
        own = ms;
        BoardItem value;
        value.id = id;
        value.center = QPointF(100 + pick(1400), 100 + pick(800));
        value.rotationDegrees = -15 + 0.5 * pick(61);
        value.scale = 0.5 + 0.25 * pick(7);
        value.z = pick(1000);
        value.author = author;
        value.createdAt = Wire::date(item.createdMs);
        value.updatedAt = Wire::date(ms);
        const QString text = QStringLiteral("%1 %2").arg(toString(author)).arg(ms);
        const int kind = pick(100);
        if (kind < 55)
            value.payload = NotePayload{PMNode::doc({PMNode::paragraph({PMNode::textNode(text)})}), QStringLiteral("blush"),
                                        QStringLiteral("pin1"), std::nullopt};
        else if (kind < 80)
            value.payload = CountdownPayload{Wire::date(ms + 86'400'000), text};
        else // on the glass, where no delete of another item takes it down
            value.payload = DoodlePayload{300, 120, {InkStroke{QStringLiteral("red"), 4, {{10, 10}, {20.25, 15.5}, {30.0 + pick(200), 12}}}}, std::nullopt};
        record.upserts.emplace_back(id, Version{author, ms, Wire::dump(value.toJson())});
        return Op::upsert(value);
    }

    QUuid newShared()
    {
        const QUuid id = numbered('i', ++m_items);
        m_itemRecords[id] = ItemRecord{std::nullopt, m_clock, {0, 0}, std::nullopt};
        return id;
    }

    Op remove(const QUuid &id, PartnerID by, BatchRecord &record)
    {
        m_itemRecords[id].deletedBy = by;
        record.deletes.push_back(id);
        return Op::remove(id, Wire::date(++m_clock));
    }

    std::mt19937_64 m_random;
    std::int64_t m_clock;
    int m_items = 0;
    int m_batches = 0;
    std::vector<QUuid> m_shared;
    std::map<QUuid, ItemRecord> m_itemRecords;
    std::map<QUuid, BatchRecord> m_records;
    std::map<QUuid, std::vector<QUuid>> m_deleteBatches; // per retired item, the batches that delete it
};

} // namespace

class TestCrashRecovery : public QObject {
    Q_OBJECT

private slots:
    void killedProcessesComeBackToOneBoard();
    void aFrozenRoomIsLeftAndFoundAgain();
};

void TestCrashRecovery::killedProcessesComeBackToOneBoard()
{
    const int rounds = environmentNumber("PLINKET_CRASH_ROUNDS", 20);
    bool seeded = false;
    const std::uint64_t seed = qEnvironmentVariable("PLINKET_CRASH_SEED").toULongLong(&seeded);
    const std::uint64_t usedSeed = seeded ? seed : QRandomGenerator::system()->generate64();
    qInfo("crash test: seed %llu, %d rounds (PLINKET_CRASH_SEED=%llu replays the schedule)", (unsigned long long)usedSeed,
          rounds, (unsigned long long)usedSeed);
    Schedule schedule(usedSeed);
    int round = 0;
    const auto where = [&] { return QStringLiteral("seed %1, round %2: ").arg(usedSeed).arg(round); };

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A failed run keeps its folders: the logs of every process run, the outboxes, the room's data.
    struct KeepOnFailure {
        QTemporaryDir &dir;
        ~KeepOnFailure()
        {
            if (QTest::currentTestFailed()) {
                dir.setAutoRemove(false);
                qInfo("crash test: the processes' logs and folders are kept in %s", qPrintable(dir.path()));
            }
        }
    } keep{dir};
    RoomProcess room(QStringLiteral(PLINKET_ROOM_BINARY), dir.filePath(QStringLiteral("room")), dir.path());
    QVERIFY2(room.start(), qPrintable(room.child().logTail()));

    // Paired through the room's own endpoints, as the apps pair.
    HttpTestClient http(room.origin());
    const HttpResult created = http.post(QStringLiteral("/couples"), Json{{"deviceId", "device-a"}, {"name", "Ada"}});
    QCOMPARE(created.status, 201);
    const Json couple = created.json();
    const Member memberA{QString::fromStdString(couple["coupleId"].get<std::string>()),
                         QString::fromStdString(couple["token"].get<std::string>()), QStringLiteral("a"),
                         QString::fromStdString(couple["invite"]["id"].get<std::string>())};
    const HttpResult joined = http.post(QStringLiteral("/invites/") + memberA.inviteId + QStringLiteral("/claim"),
                                        Json{{"v", 2}, {"deviceId", "device-b"}, {"name", "Bo"}});
    QCOMPARE(joined.status, 200);
    const Member memberB = memberFrom(joined);
    QCOMPARE(memberB.slot, QStringLiteral("b"));

    std::array<std::unique_ptr<PartnerProcess>, 2> partners;
    std::array<QString, 2> tokens{memberA.token, memberB.token};
    for (PartnerID p : {PartnerID::a, PartnerID::b})
        partners[index(p)] = std::make_unique<PartnerProcess>(p, QStringLiteral(PLINKET_CRASH_CLIENT),
                                                              dir.filePath(QStringLiteral("partner-") + toString(p)), dir.path());
    const auto held = [&](const QUuid &batchId) { return partners[0]->holds(batchId) || partners[1]->holds(batchId); };
    const auto startPartner = [&](PartnerProcess &partner) {
        return partner.start(room.origin(), tokens[index(partner.slot())]) && partner.waitStarted();
    };
    const auto edit = [&](PartnerProcess &partner) {
        if (!partner.child().isRunning())
            return QUuid();
        const auto [batchId, ops] = schedule.batch(partner.slot(), held);
        partner.send(batchId, ops);
        return batchId;
    };
    const auto unexpected = [&] {
        QString out;
        for (Child *c : {&room.child(), &partners[0]->child(), &partners[1]->child()})
            out += c->unexpectedEnd();
        for (const auto &partner : partners)
            if (!partner->errors().isEmpty())
                out += partner->child().name() + QStringLiteral(" reported: ") + partner->errors().join(u'\n');
        return out;
    };
    for (const auto &partner : partners)
        QVERIFY2(startPartner(*partner), qPrintable(partner->child().logTail()));

    // Everything is up: the outboxes drain, then the three boards agree and hold what was asked.
    std::array<std::string, 3> boards;
    const auto readBoards = [&] {
        for (std::size_t i = 0; i < 2; ++i) {
            const auto text = partners[i]->board();
            const auto board = text ? boardFrom(*text) : std::nullopt;
            boards[i] = board ? canonical(*board) : "(no board)";
        }
        http.setBase(room.origin());
        const HttpResult snapshot = http.get(QStringLiteral("/couples/") + memberA.coupleId + QStringLiteral("/snapshot"), memberA.token);
        const auto board = snapshot.status == 200 ? boardFrom(snapshot.body) : std::nullopt;
        boards[2] = board ? canonical(*board) : "(no board)";
        return boards[0] == boards[2] && boards[1] == boards[2];
    };
    const auto settle = [&]() -> QString {
        for (const auto &partner : partners)
            if (!QTest::qWaitFor([&] { return partner->pending().value_or(-1) == 0; }, 30'000))
                return partner->child().name() + QStringLiteral(" still has batches for the room\n") + partner->child().logTail()
                    + QStringLiteral("\n") + room.child().logTail();
        const bool agree = QTest::qWaitFor(readBoards, 20'000);
        if (!unexpected().isEmpty())
            return unexpected();
        if (!agree) {
            QFile file(dir.filePath(QStringLiteral("boards-round-%1.txt").arg(round)));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray::fromStdString(boards[0] + "\n" + boards[1] + "\n" + boards[2] + "\n"));
            return QStringLiteral("the boards differ (all three in %1)\n").arg(file.fileName()) + differences(boards);
        }
        return schedule.check(Board::fromJson(Wire::parse(boards[2])), held).join(u'\n');
    };

    int betweenWriteAndAck = 0;
    for (round = 1; round <= rounds; ++round) {
        for (const auto &partner : partners)
            for (int n = schedule.pick(3); n > 0; --n)
                edit(*partner);
        QTest::qWait(schedule.pick(40));

        PartnerProcess &victim = *partners[std::size_t(schedule.pick(2))];
        switch (schedule.pick(6)) {
        case 0: // a partner at a moment of the schedule's choosing
            QTest::qWait(schedule.pick(30));
            victim.child().kill();
            break;
        case 1: { // a partner whose batch is on disk and cannot have been acknowledged: the room is frozen
            room.child().freeze();
            const QUuid batchId = edit(victim);
            // Watched on disk: the client's own report waits for the connection, which the frozen
            // room cannot open.
            bool stored = false;
            for (QDeadlineTimer deadline(10'000); !stored && !deadline.hasExpired();) {
                stored = victim.fileInOutbox(batchId);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            victim.child().kill();
            room.child().thaw();
            QVERIFY2(stored, qPrintable(where() + QStringLiteral("the batch was never stored\n") + victim.child().logTail()));
            ++betweenWriteAndAck;
            break;
        }
        case 2: // a partner in the middle of storing a batch
            edit(victim);
            std::this_thread::sleep_for(std::chrono::microseconds(schedule.pick(4000)));
            victim.child().kill();
            break;
        case 3: // the room in the middle of a burst of batches from both partners
            for (int n = 0; n < 4; ++n)
                for (const auto &partner : partners)
                    edit(*partner);
            std::this_thread::sleep_for(std::chrono::microseconds(schedule.pick(20'000)));
            room.child().kill();
            break;
        case 4: { // the room just after a batch went out, while it may hold it passed on but not stored
            const QUuid batchId = edit(victim);
            for (QDeadlineTimer deadline(10'000); !victim.fileInOutbox(batchId) && !deadline.hasExpired();)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::this_thread::sleep_for(std::chrono::microseconds(schedule.pick(3000)));
            room.child().kill();
            break;
        }
        default: // everything at once
            room.child().kill();
            for (const auto &partner : partners)
                partner->child().kill();
            break;
        }
        QVERIFY2(unexpected().isEmpty(), qPrintable(where() + unexpected()));

        // The survivors go on for a while before the rest comes back, or not.
        if (schedule.chance(50)) {
            for (const auto &partner : partners)
                if (partner->child().isRunning() && schedule.chance(60))
                    edit(*partner);
            QTest::qWait(schedule.pick(100));
        }
        if (!room.child().isRunning())
            QVERIFY2(room.start(), qPrintable(where() + QStringLiteral("the room did not start again\n") + room.child().logTail()));
        for (const auto &partner : partners)
            if (!partner->child().isRunning())
                QVERIFY2(startPartner(*partner), qPrintable(where() + partner->child().name() + QStringLiteral(" did not start again\n")
                                                            + partner->child().logTail()));
        // Now and then the whole check before the next round, while a lost edit is not yet
        // hidden under later ones.
        if (schedule.chance(35)) {
            const QString problems = settle();
            QVERIFY2(problems.isEmpty(), qPrintable(where() + problems));
        }
    }
    round = rounds + 1;
    QString problems = settle();
    QVERIFY2(problems.isEmpty(), qPrintable(where() + problems));
    const Board final = Board::fromJson(Wire::parse(boards[2]));
    qInfo("crash test: %zu batches, %zu items at the end, %d kills between an outbox write and its acknowledgement; "
          "runs: room %d, partner a %d, partner b %d",
          schedule.batchCount(), final.items.size(), betweenWriteAndAck, room.child().runs(), partners[0]->child().runs(),
          partners[1]->child().runs());

    // A clean end: the clients on the end of their input, the room on SIGTERM.
    for (const auto &partner : partners)
        QVERIFY2(partner->child().endCleanly(true), qPrintable(partner->child().logTail()));
    QVERIFY2(room.child().endCleanly(false), qPrintable(room.child().logTail()));
}

// A room that stops answering (frozen here; to a computer the same as a link left dead by a sleep
// or a change of network) is left once two heartbeats go unanswered, and what was sent to it goes
// again on the next connection.
void TestCrashRecovery::aFrozenRoomIsLeftAndFoundAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RoomProcess room(QStringLiteral(PLINKET_ROOM_BINARY), dir.filePath(QStringLiteral("room")), dir.path());
    QVERIFY2(room.start(), qPrintable(room.child().logTail()));
    HttpTestClient http(room.origin());
    const HttpResult created = http.post(QStringLiteral("/couples"), Json{{"deviceId", "device-a"}, {"name", "Ada"}});
    QCOMPARE(created.status, 201);
    const QString token = QString::fromStdString(created.json()["token"].get<std::string>());
    PartnerProcess partner(PartnerID::a, QStringLiteral(PLINKET_CRASH_CLIENT), dir.filePath(QStringLiteral("partner-a")), dir.path());
    QVERIFY2(partner.start(room.origin(), token) && partner.waitStarted(), qPrintable(partner.child().logTail()));
    QVERIFY2(QTest::qWaitFor([&] { return partner.welcomes() == 1; }, 20'000), qPrintable(partner.child().logTail()));

    room.child().freeze();
    const QUuid batchId = QUuid::createUuid();
    Json ops = Json::array();
    ops.push_back(Op::remove(QUuid::createUuid(), Wire::date(1'700'000'000'000)).toJson());
    partner.send(batchId, QByteArray::fromStdString(Wire::dump(ops)));
    // The client's heartbeat goes every second.
    const bool left = QTest::qWaitFor(
        [&] { return partner.child().logTail(400).contains(QStringLiteral("nothing heard from the room for 2 s")); }, 20'000);
    room.child().thaw();
    QVERIFY2(left, qPrintable(partner.child().logTail()));
    QVERIFY2(QTest::qWaitFor([&] { return partner.welcomes() >= 2 && partner.pending(2'000) == 0; }, 30'000),
             qPrintable(partner.child().logTail() + QStringLiteral("\n") + room.child().logTail()));
    QVERIFY(partner.holds(batchId));
    QVERIFY(partner.errors().isEmpty());
    QVERIFY2(partner.child().endCleanly(true), qPrintable(partner.child().logTail()));
    QVERIFY2(room.child().endCleanly(false), qPrintable(room.child().logTail()));
}

int main(int argc, char *argv[])
{
    // A long run by PLINKET_CRASH_ROUNDS outlasts the five minutes QtTest gives a test function.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "7200000");
    QCoreApplication app(argc, argv);
    TestCrashRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_recovery.moc"
