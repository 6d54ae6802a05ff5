#include "ConvergenceRun.h"

#include "PairingService.h"
#include "RoomSecrets.h"
#include "SqliteRoomStorage.h"
#include "core/board/BoardLogic.h"
#include "core/board/BoardSpec.h"
#include "core/board/Placement.h"
#include "core/board/Wire.h"
#include "core/sync/SerialWorker.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace plinket::convergence {

namespace {

constexpr std::int64_t startMs = 1'750'000'000'000;
const QString coupleId = QStringLiteral("convergence");
// Well under the board's limit of live items, counting what both sides add at once.
constexpr int maxLiveItems = 40;
// The room's chances to take a duplicate of a message, in percent.
constexpr int duplicatePercent = 5;

// File calls on the calling thread: the harness decides when the outbox's work is handed back,
// never a thread's timing.
class InlineWorker final : public SerialWorker {
public:
    void post(std::function<void()> job) override { job(); }
};

QString tokenOf(PartnerID side)
{
    return QStringLiteral("pk1.%1.%2.convergence%2secret").arg(coupleId, toString(side));
}

QString shortId(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).left(8);
}

// The board's text with its items in identifier order: each computer keeps items in the order
// they reached it, which differs between them while the content is the same.
std::string canonicalText(Board board)
{
    std::sort(board.items.begin(), board.items.end(),
              [](const BoardItem &x, const BoardItem &y) { return Wire::uuidText(x.id) < Wire::uuidText(y.id); });
    return Wire::dump(board.toJson());
}

// Where two boards part: the identifiers of the items that differ, the background, the time.
QString difference(const Board &expected, const Board &actual)
{
    QStringList out;
    if (expected.background != actual.background)
        out.append(QStringLiteral("background %1, expected %2").arg(toString(actual.background), toString(expected.background)));
    if (expected.updatedAt != actual.updatedAt)
        out.append(QStringLiteral("updatedAt %1, expected %2")
                       .arg(Wire::milliseconds(actual.updatedAt))
                       .arg(Wire::milliseconds(expected.updatedAt)));
    for (const BoardItem &item : expected.items) {
        const BoardItem *other = actual.item(item.id);
        if (!other)
            out.append(QStringLiteral("missing %1").arg(shortId(item.id)));
        else if (!(*other == item))
            out.append(QStringLiteral("%1 at %2 by %3, expected at %4 by %5")
                           .arg(shortId(item.id))
                           .arg(Wire::milliseconds(other->updatedAt))
                           .arg(toString(other->author))
                           .arg(Wire::milliseconds(item.updatedAt))
                           .arg(toString(item.author)));
    }
    for (const BoardItem &item : actual.items)
        if (!expected.item(item.id))
            out.append(QStringLiteral("unexpected %1").arg(shortId(item.id)));
    return out.join(QStringLiteral("; "));
}

} // namespace

// ---- Computer

Computer::Computer(ConvergenceRun &run, PartnerID side, QString outboxFolder, CoupleToken token)
    : m_run(run)
    , m_side(side)
    , m_folder(std::move(outboxFolder))
    , m_token(std::move(token))
    , m_transport(std::make_shared<SimulatedTransport>(run.network(), side))
{
    Board board;
    board.background = BackgroundID::butter;
    board.updatedAt = Wire::date(startMs);
    m_board = board;
}

Computer::~Computer()
{
    if (m_client)
        stop();
}

void Computer::start()
{
    m_sleeper = std::make_shared<ManualSleeper>();
    m_outbox = std::make_shared<DurableOutbox>(m_folder, std::make_shared<InlineWorker>());
    SyncClient::Configuration configuration;
    configuration.heartbeatInterval = 0; // the heartbeat would only add frames the room answers
    m_client = SyncClient::create(QUrl(QStringLiteral("http://127.0.0.1:9")), m_token, QStringLiteral("device-") + toString(m_side),
                                  nullptr, m_transport, m_outbox, configuration, m_sleeper);
    m_consumerEnded = std::make_shared<bool>(false);
    consume(m_client, m_consumerEnded);
    m_client->connect();
}

void Computer::stop()
{
    std::weak_ptr<SyncClient> client = m_client;
    std::weak_ptr<DurableOutbox> outbox = m_outbox;
    m_client->shutdown();
    m_run.settle();
    if (!*m_consumerEnded)
        m_run.fail(QStringLiteral("the message queue of %1 did not end at shutdown").arg(toString(m_side)));
    m_client.reset();
    m_outbox.reset();
    m_run.settle();
    if (!client.expired() || !outbox.expired())
        m_run.fail(QStringLiteral("the client of %1 outlived its shutdown").arg(toString(m_side)));
    m_board = Board::fromJson(m_board.toJson());
}

void Computer::edit(std::vector<Op> ops, const QUuid &batchId)
{
    m_board = BoardLogic::apply(ops, std::move(m_board), ConvergenceRun::applyClock()).board;
    sendOne(m_client, std::move(ops), batchId);
}

QCoro::Task<void> Computer::sendOne(std::shared_ptr<SyncClient> client, std::vector<Op> ops, QUuid batchId)
{
    try {
        co_await client->send(std::move(ops), batchId);
    } catch (const std::exception &e) {
        m_run.fail(QStringLiteral("%1 could not store a batch: %2").arg(toString(m_side), QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> Computer::consume(std::shared_ptr<SyncClient> client, std::shared_ptr<bool> ended)
{
    while (auto message = co_await client->nextMessage()) {
        if (client == m_client)
            handle(*message);
    }
    *ended = true;
}

void Computer::handle(const ServerMessage &message)
{
    const Date at = ConvergenceRun::applyClock();
    if (const auto *welcome = message.as<ServerMessage::Welcome>()) {
        Board board = welcome->board;
        m_run.trace(QStringLiteral("%1 lays %2 pending batches over a welcome of %3 items")
                        .arg(toString(m_side))
                        .arg(m_outbox->count())
                        .arg(board.items.size()));
        for (OutboxBatch &batch : m_outbox->pending())
            board = BoardLogic::apply(std::move(batch.ops), std::move(board), at).board;
        m_board = std::move(board);
    } else if (const auto *ops = message.as<ServerMessage::Ops>()) {
        m_board = BoardLogic::apply(ops->ops, std::move(m_board), at).board;
    } else if (const auto *error = message.as<ServerMessage::Error>()) {
        m_run.fail(QStringLiteral("the room told %1: %2 %3").arg(toString(m_side), error->code.rawValue(), error->message));
    }
}

// ---- ConvergenceRun

ConvergenceRun::ConvergenceRun(quint64 seed, const QString &folder)
    : m_seed(seed)
    , m_folder(folder)
    , m_random(seed)
    , m_network(m_random)
    , m_coupleId(coupleId)
    , m_nowMs(startMs)
{
    m_network.trace = [this](const QString &what) { trace(what); };
    {
        SqliteRoomStorage storage(m_folder + QStringLiteral("/room.sqlite"));
        RoomCouple couple{coupleId, startMs, {}, {}};
        for (const PartnerID side : allCases<PartnerID>()) {
            couple.slot(side).tokenHash = RoomSecrets::digest(tokenOf(side));
            couple.slot(side).deviceId = QStringLiteral("device-") + toString(side);
        }
        storage.insertCouple(couple, PairingService::emptyBoard(startMs));
    }
    startRoom();
    for (const PartnerID side : allCases<PartnerID>()) {
        m_computers[std::size_t(side)] =
            std::make_unique<Computer>(*this, side, m_folder + QStringLiteral("/outbox-") + toString(side), CoupleToken(tokenOf(side)));
        computer(side).start();
    }
    settle();
}

ConvergenceRun::~ConvergenceRun()
{
    for (auto &c : m_computers)
        c.reset();
    stopRoom();
}

// Every computer and the room apply with one clock that stands still at the start, before every
// edit. A background change dates the board with the applying computer's own clock, and three
// computers' clocks never agree, so with running clocks the boards' times would part by design.
Date ConvergenceRun::applyClock()
{
    return Wire::date(startMs);
}

void ConvergenceRun::settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_hub) {
            m_hub->commitPending();
            m_committer->finishQueued();
        }
        QCoreApplication::sendPostedEvents();
    }
}

void ConvergenceRun::trace(const QString &what)
{
    static const bool on = qEnvironmentVariableIsSet("PLINKET_CONVERGENCE_TRACE");
    if (on)
        qInfo().noquote() << m_step << what;
}

void ConvergenceRun::fail(const QString &what)
{
    if (m_failure.isEmpty())
        m_failure = QStringLiteral("seed %1, step %2: %3").arg(m_seed).arg(m_step).arg(what);
}

void ConvergenceRun::startRoom()
{
    const QString path = m_folder + QStringLiteral("/room.sqlite");
    m_committer = std::make_unique<RoomCommitter>(std::make_unique<SqliteRoomStorage>(path));
    RoomHub::Limits limits;
    limits.pingInterval = std::chrono::hours(24);
    limits.idleTimeout = std::chrono::hours(48);
    // Checkpoints every few batches, so that restarts read boards from checkpoints and logs alike.
    limits.checkpointEvery = 5;
    m_hub = std::make_unique<RoomHub>(std::make_unique<SqliteRoomStorage>(path), *m_committer, [] { return startMs; }, limits);
    m_network.setRoom(m_hub.get(), m_coupleId);
}

void ConvergenceRun::stopRoom()
{
    if (!m_hub)
        return;
    m_network.setRoom(nullptr, m_coupleId);
    m_hub.reset();
    m_committer.reset();
    settle();
}

QUuid ConvergenceRun::nextId()
{
    const std::uint64_t high = m_random();
    const std::uint64_t low = m_random();
    // Version 4, variant 1, like the identifiers the apps make.
    return QUuid(uint(high >> 32), ushort(high >> 16), ushort((high & 0x0fff) | 0x4000), uchar(((low >> 56) & 0x3f) | 0x80),
                 uchar(low >> 48), uchar(low >> 40), uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
}

void ConvergenceRun::steps(int count)
{
    for (m_step = 1; m_step <= count && m_failure.isEmpty(); ++m_step) {
        step();
        settle();
        checkNoDeletedItemIsBack();
        if (m_step % 10'000 == 0)
            qInfo("seed %llu: %d of %d steps", static_cast<unsigned long long>(m_seed), m_step, count);
    }
    m_step = count;
}

QString ConvergenceRun::run(int count)
{
    steps(count);
    if (m_failure.isEmpty())
        drain();
    if (m_failure.isEmpty())
        checkConverged();
    return m_failure;
}

QString ConvergenceRun::runStacking(int count)
{
    steps(count);
    if (m_failure.isEmpty())
        stackingSteps();
    if (m_failure.isEmpty())
        drain();
    if (m_failure.isEmpty())
        checkConverged();
    if (m_failure.isEmpty())
        checkStackedAlike();
    return m_failure;
}

void ConvergenceRun::send(Computer &c, std::vector<Op> ops)
{
    const QUuid batchId = nextId();
    trace(QStringLiteral("%1 sends %2: %3 operations").arg(toString(c.side()), shortId(batchId)).arg(ops.size()));
    c.edit(std::move(ops), batchId);
    settle();
}

// A new note where the app puts one: over everything on that computer's board, the batch it is
// in included.
BoardItem ConvergenceRun::placed(Computer &c, std::int64_t z)
{
    const QUuid id = nextId();
    BoardItem item;
    item.id = id;
    item.center = QPointF(double(600 + below(400)), double(300 + below(400)));
    item.rotationDegrees = BoardLogic::seededTilt(id);
    item.scale = 1.0;
    item.z = z;
    item.author = c.side();
    item.updatedAt = stampFor(id, c.side(), std::nullopt);
    item.createdAt = item.updatedAt;
    item.payload = NotePayload{PMNode::doc({PMNode::paragraph({PMNode::textNode(QStringLiteral("note 0"))})}),
                               QStringLiteral("blush"), QStringLiteral("pin1"), std::nullopt};
    m_items[id].versions.push_back(item);
    m_itemOrder.push_back(id);
    ++m_live;
    return item;
}

void ConvergenceRun::stackingSteps()
{
    ++m_step;
    // Both computers are on the board and have everything, as the people are when they use it.
    drain();
    if (!m_failure.isEmpty())
        return;
    const PartnerID side = below(2) ? PartnerID::b : PartnerID::a;
    Computer &c = computer(side);
    const int room = BoardSpec::maxLiveItems - int(c.board().items.size()) - 2;
    const int many = std::min(9, room);
    if (many < 2) {
        fail(QStringLiteral("the board is too full to stack on"));
        return;
    }
    // Many in one batch, each over the ones before it; then one more on its own.
    Board staged = c.board();
    std::vector<Op> batch;
    std::vector<QUuid> made;
    for (int i = 0; i < many; ++i) {
        BoardItem item = placed(c, BoardLogic::nextZ(staged));
        made.push_back(item.id);
        staged = BoardLogic::apply({Op::upsert(item)}, std::move(staged), applyClock()).board;
        batch.push_back(Op::upsert(std::move(item)));
    }
    send(c, std::move(batch));
    send(c, {Op::upsert(placed(c, BoardLogic::nextZ(c.board())))});
    // One of the batch raised over all of them, as picking it up does.
    const BoardItem *first = c.board().item(made[std::size_t(below(std::uint64_t(made.size())))]);
    if (!first) {
        fail(QStringLiteral("%1 lost an item it had just put up").arg(toString(side)));
        return;
    }
    BoardItem raised = BoardLogic::bumpingZ(*first, c.board());
    raised.updatedAt = stampFor(raised.id, side, std::nullopt);
    m_items[raised.id].versions.push_back(raised);
    send(c, {Op::upsert(std::move(raised))});
    for (int n = 0; n < 4 && m_network.deliverOne(0); ++n)
        settle();
    replaceComputer(other(side));
}

void ConvergenceRun::replaceComputer(PartnerID side)
{
    trace(toString(side) + QStringLiteral(" leaves, and a new computer of theirs joins"));
    Computer &leaving = computer(side);
    // Leaving drops what the computer had not sent; here it has everything sent.
    if (!leaving.outbox().isEmpty()) {
        fail(QStringLiteral("%1 would leave with edits unsent").arg(toString(side)));
        return;
    }
    leaving.stop();
    m_network.cut(side);
    const QString folder = m_folder + QStringLiteral("/outbox-%1-%2").arg(toString(side)).arg(++m_replacedComputers);
    m_computers[std::size_t(side)] = std::make_unique<Computer>(*this, side, folder, CoupleToken(tokenOf(side)));
    computer(side).start();
    settle();
}

// Beyond holding the same items: the same drawing order, on every board and in what each computer
// would store.
void ConvergenceRun::checkStackedAlike()
{
    const auto order = [](const Board &board) {
        QStringList out;
        for (const BoardItem &item : board.itemsByZ())
            out << QStringLiteral("%1@%2").arg(shortId(item.id)).arg(item.z);
        return out.join(QLatin1Char(' '));
    };
    const auto room = roomBoard();
    if (!room) {
        fail(QStringLiteral("the room has no board"));
        return;
    }
    const QString want = order(*room);
    for (const PartnerID side : allCases<PartnerID>()) {
        const Board &board = computer(side).board();
        for (const auto &[what, got] : {std::pair{QStringLiteral("board"), order(board)},
                                        std::pair{QStringLiteral("stored board"), order(Board::fromJson(board.toJson()))}})
            if (got != want)
                fail(QStringLiteral("the %1 of %2 stacks %3, the room %4").arg(what, toString(side), got, want));
    }
}

void ConvergenceRun::step()
{
    const PartnerID side = below(2) ? PartnerID::b : PartnerID::a;
    Computer &c = computer(side);
    const auto roll = below(100);
    const QString who = toString(side);
    if (roll < 35) {
        editStep(c);
    } else if (roll < 72) {
        for (auto n = 1 + below(6); n > 0 && m_network.deliverOne(duplicatePercent); --n)
            settle();
    } else if (roll < 78) {
        // The computer leaves the network; whatever was on its way is lost.
        trace(who + QStringLiteral(" goes offline"));
        m_network.setOnline(side, false);
        m_network.cut(side);
    } else if (roll < 86) {
        trace(who + QStringLiteral(" comes online"));
        m_network.setOnline(side, true);
        c.wake();
    } else if (roll < 91) {
        // A reconnection attempt, online or not.
        trace(who + QStringLiteral(" tries again"));
        c.wake();
    } else if (roll < 95) {
        if (m_hub) {
            stopRoom();
            if (below(2) == 0)
                startRoom();
        } else {
            startRoom();
        }
        trace(m_hub ? QStringLiteral("the room restarts") : QStringLiteral("the room is down"));
    } else {
        trace(who + QStringLiteral(" restarts"));
        c.stop();
        c.start();
    }
}

void ConvergenceRun::editStep(Computer &c)
{
    const QUuid batchId = nextId();
    std::vector<Op> ops;
    for (auto n = 1 + below(4); n > 0; --n) {
        const auto roll = below(100);
        std::optional<Op> op;
        if (roll < 30)
            op = newItem(c.side());
        else if (roll < 70)
            op = editItem(c);
        else if (roll < 88)
            op = deleteItem(c, batchId);
        else
            op = changeBackground(c, batchId);
        if (op)
            ops.push_back(std::move(*op));
    }
    if (ops.empty())
        return;
    QStringList what;
    for (const Op &op : ops) {
        if (const auto *u = op.asUpsert())
            what.append(QStringLiteral("upsert %1@%2").arg(shortId(u->item.id)).arg(Wire::milliseconds(u->item.updatedAt)));
        else if (const auto id = op.itemId())
            what.append(QStringLiteral("delete %1@%2").arg(shortId(*id)).arg(Wire::milliseconds(*op.timestamp())));
        else
            what.append(QStringLiteral("background"));
    }
    trace(QStringLiteral("%1 sends %2: %3").arg(toString(c.side()), shortId(batchId), what.join(QStringLiteral(", "))));
    c.edit(std::move(ops), batchId);
}

// A time for a new version of an item by `author`: the one wanted when given (an earlier time,
// to meet another version at the same time), else the clock, which moves on by 0 to 2 ms so that
// edits of different items often share a time. A version never shares its time and author with
// another version of the same item: the board keeps whichever of two such versions came first.
Date ConvergenceRun::stampFor(const QUuid &id, PartnerID author, std::optional<std::int64_t> wanted)
{
    ItemRecord &record = m_items[id];
    std::int64_t ms = wanted.value_or(m_nowMs += std::int64_t(below(3)));
    if (record.stamps.contains({ms, int(author)})) {
        ms = ++m_nowMs;
        while (record.stamps.contains({ms, int(author)}))
            ms = ++m_nowMs;
    }
    record.stamps.insert({ms, int(author)});
    return Wire::date(ms);
}

std::optional<Op> ConvergenceRun::newItem(PartnerID side)
{
    // A deleted item still counts while some board may hold it: its deletion has not reached the
    // room and both computers yet.
    std::erase_if(m_dying, [&](const QUuid &id) {
        const auto deletions = m_items.constFind(id)->deletions;
        return std::any_of(deletions.begin(), deletions.end(), [&](const ItemRecord::Deletion &d) {
            return m_network.roomHad(d.batchId) && (d.side == PartnerID::a || m_network.told(PartnerID::a, d.batchId))
                && (d.side == PartnerID::b || m_network.told(PartnerID::b, d.batchId));
        });
    });
    if (m_live + int(m_dying.size()) >= maxLiveItems)
        return std::nullopt;
    const QUuid id = nextId();
    BoardItem item;
    item.id = id;
    item.center = QPointF(double(100 + below(1400)), double(100 + below(800)));
    item.rotationDegrees = double(below(21)) - 10;
    item.scale = 1.0;
    item.z = std::int64_t(below(50));
    item.author = side;
    item.updatedAt = stampFor(id, side, std::nullopt);
    item.createdAt = item.updatedAt;
    const auto kind = below(3);
    if (kind == 0) {
        item.payload = NotePayload{PMNode::doc({PMNode::paragraph({PMNode::textNode(QStringLiteral("note 0"))})}),
                                   QStringLiteral("blush"), QStringLiteral("pin1"), std::nullopt};
    } else if (kind == 1) {
        item.payload = CountdownPayload{Wire::date(startMs + 86'400'000), QStringLiteral("trip 0")};
    } else {
        // Ink on the glass, or on an item of this computer's board that nothing has deleted; that
        // item is then never deleted, see deleteItem().
        std::optional<QUuid> on;
        const Board &board = computer(side).board();
        if (!board.items.empty() && below(2) == 0) {
            const BoardItem &host = board.items[std::size_t(below(board.items.size()))];
            if (host.kind() != ItemKind::doodle && !m_items[host.id].dead) {
                on = host.id;
                m_items[host.id].holdsInk = true;
            }
        }
        item.payload = DoodlePayload{200, 100, {InkStroke{QStringLiteral("red"), 4, {{10, 10}, {20, 15}}}}, on};
    }
    m_items[id].versions.push_back(item);
    m_itemOrder.push_back(id);
    ++m_live;
    return Op::upsert(std::move(item));
}

std::optional<Op> ConvergenceRun::editItem(Computer &c)
{
    const Board &board = c.board();
    if (board.items.empty())
        return std::nullopt;
    BoardItem item = board.items[std::size_t(below(board.items.size()))];
    const ItemRecord &record = m_items[item.id];
    // Editing an item whose deletion was made brings it back where the edit lands after the
    // deletion and not where it lands before: the board lets the computers part there, so no
    // computer edits an item once it is deleted anywhere, known to it yet or not.
    if (record.dead)
        return std::nullopt;
    // Often the edit meets the partner's newest version at the same time.
    std::optional<std::int64_t> wanted;
    if (below(4) == 0) {
        for (auto it = record.versions.rbegin(); it != record.versions.rend(); ++it)
            if (it->author != c.side()) {
                wanted = Wire::milliseconds(it->updatedAt);
                break;
            }
    }
    item.author = c.side();
    item.updatedAt = stampFor(item.id, c.side(), wanted);
    item.center += QPointF(double(below(21)) - 10, double(below(21)) - 10);
    item.center = QPointF(std::clamp(item.center.x(), 0.0, 1600.0), std::clamp(item.center.y(), 0.0, 1000.0));
    item.z = std::int64_t(below(50));
    const int version = int(record.versions.size());
    if (auto *note = std::get_if<NotePayload>(&item.payload))
        note->pm = PMNode::doc({PMNode::paragraph({PMNode::textNode(QStringLiteral("note %1").arg(version))})});
    else if (auto *countdown = std::get_if<CountdownPayload>(&item.payload))
        countdown->label = QStringLiteral("trip %1").arg(version);
    else if (auto *ink = std::get_if<DoodlePayload>(&item.payload))
        ink->strokes.front().points.push_back(QPointF(10 + version % 180, 10 + version % 90));
    m_items[item.id].versions.push_back(item);
    return Op::upsert(std::move(item));
}

std::optional<Op> ConvergenceRun::deleteItem(Computer &c, const QUuid &batchId)
{
    const Board &board = c.board();
    if (board.items.empty())
        return std::nullopt;
    const BoardItem &item = board.items[std::size_t(below(board.items.size()))];
    ItemRecord &record = m_items[item.id];
    // Ink drawn on an item is taken down only by a deletion that finds it there: ink arriving after
    // the deletion stays on one computer and not on another, so an item that holds ink stays.
    if (record.holdsInk)
        return std::nullopt;
    if (!record.dead) {
        --m_live;
        m_dying.push_back(item.id);
    }
    record.dead = true;
    record.deletions.push_back({batchId, c.side()});
    // At or after every version so far, so that the deletion wins in every order.
    m_nowMs += std::int64_t(below(2));
    record.deletedAt = std::max(record.deletedAt, m_nowMs);
    return Op::remove(item.id, Wire::date(m_nowMs));
}

// A background change wins by being applied last, not by its time, so two changes on their way
// at once end in different orders on different computers. A computer changes the background only
// once every change of its partner's has reached the room, has been acknowledged to the partner
// (or the partner lays it over the next welcome again) and has reached this computer's board.
bool ConvergenceRun::mayChangeBackground(PartnerID side) const
{
    const PartnerID partner = other(side);
    const Computer &theirs = *m_computers[std::size_t(partner)];
    for (const BackgroundChange &change : m_backgrounds) {
        if (change.side != partner)
            continue;
        if (!m_network.roomHad(change.batchId) || !m_network.told(side, change.batchId) || theirs.outbox().contains(change.batchId))
            return false;
    }
    return true;
}

std::optional<Op> ConvergenceRun::changeBackground(Computer &c, const QUuid &batchId)
{
    if (!mayChangeBackground(c.side()))
        return std::nullopt;
    const auto all = allCases<BackgroundID>();
    const BackgroundID background = all[std::size_t(below(all.size()))];
    m_backgrounds.push_back({c.side(), batchId, background});
    return Op::setBackground(background);
}

std::optional<Board> ConvergenceRun::roomBoard()
{
    if (!m_hub)
        return std::nullopt;
    const auto json = m_hub->boardJson(m_coupleId);
    if (!json)
        return std::nullopt;
    return Board::fromJson(Wire::parse(*json));
}

void ConvergenceRun::checkNoDeletedItemIsBack()
{
    using Knows = std::function<bool(const ItemRecord::Deletion &)>;
    const auto check = [&](const Board &board, const QString &where, const Knows &knows) {
        for (const BoardItem &item : board.items) {
            const ItemRecord &record = m_items[item.id];
            for (const ItemRecord::Deletion &deletion : record.deletions)
                if (knows(deletion)) {
                    fail(QStringLiteral("%1 holds %2 after its deletion reached it").arg(where, shortId(item.id)));
                    return;
                }
        }
    };
    // Read as a computer's snapshot request reads it, which loads a room no one is in and lets it
    // close again: one more way through storing and reading boards.
    if (const auto board = roomBoard())
        check(*board, QStringLiteral("the room"), [&](const ItemRecord::Deletion &d) { return m_network.roomHad(d.batchId); });
    for (const PartnerID side : allCases<PartnerID>())
        check(computer(side).board(), QStringLiteral("computer ") + toString(side),
              [&](const ItemRecord::Deletion &d) { return d.side == side || m_network.told(side, d.batchId); });
}

void ConvergenceRun::drain()
{
    if (!m_hub)
        startRoom();
    for (const PartnerID side : allCases<PartnerID>())
        m_network.setOnline(side, true);
    for (int round = 0; round < 100; ++round) {
        while (m_network.deliverOne(0))
            settle();
        bool done = true;
        for (const PartnerID side : allCases<PartnerID>()) {
            Computer &c = computer(side);
            if (c.isWaiting()) {
                c.wake();
                done = false;
            } else if (!c.client().isConnected() || !c.outbox().isEmpty()) {
                done = false;
            }
        }
        settle();
        if (done && m_network.queued() == 0)
            return;
    }
    fail(QStringLiteral("the computers did not drain"));
}

// What the edits make, whatever order they arrived in: each item that no one deleted in the
// version that wins, the last background change, and the newest time of any edit.
Board ConvergenceRun::expectedBoard() const
{
    Board board;
    board.background = m_backgrounds.empty() ? BackgroundID::butter : m_backgrounds.back().background;
    std::int64_t newest = startMs;
    for (const QUuid &id : m_itemOrder) {
        const ItemRecord &record = *m_items.constFind(id);
        const BoardItem *winner = nullptr;
        for (const BoardItem &version : record.versions) {
            newest = std::max(newest, Wire::milliseconds(version.updatedAt));
            if (!winner || BoardLogic::wins(version.updatedAt, version.author, winner->updatedAt, winner->author))
                winner = &version;
        }
        newest = std::max(newest, record.deletedAt);
        if (!record.dead && winner)
            board.items.push_back(*winner);
    }
    board.updatedAt = Wire::date(newest);
    return board;
}

void ConvergenceRun::checkConverged()
{
    const Board expected = expectedBoard();
    const std::string want = canonicalText(expected);
    const auto room = roomBoard();
    if (!room) {
        fail(QStringLiteral("the room has no board"));
        return;
    }
    if (canonicalText(*room) != want)
        fail(QStringLiteral("the room's board is not the edits' board: ") + difference(expected, *room));
    for (const PartnerID side : allCases<PartnerID>()) {
        const Board &board = computer(side).board();
        if (canonicalText(board) != want)
            fail(QStringLiteral("the board of %1 is not the edits' board: ").arg(toString(side)) + difference(expected, board));
    }
}

} // namespace plinket::convergence
