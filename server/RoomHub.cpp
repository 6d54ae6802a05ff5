/*
 * Keeps the boards of couples in memory and serves the sockets of their partners. A connection
 * arrives through upgrade and adoptPending, or through join, is authenticated, and is adopted into
 * its couple's room with a welcome. Batches change the board in memory and are relayed to the
 * partner at once, while their acknowledgement waits for storage. commitPending gathers queued
 * batches and checkpoints into one job for the committer, and onCommitted then acknowledges them
 * or, after a failure, drops the board and closes the sockets. A room leaves memory when it has no
 * sockets, no queued or running commits and nothing left to fold.
 */
#include "RoomHub.h"

#include "core/board/BoardLogic.h"
#include "core/board/BoardSpec.h"
#include "core/sync/Messages.h"

#include "RoomFrame.h"
#include "RoomHttp.h"
#include "RoomPeer.h"

#include <QLoggingCategory>
#include <QSet>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <malloc.h>

namespace plinket {

Q_LOGGING_CATEGORY(lcHub, "com.vellumworks.plinket.room.ws")

namespace {

using SteadyClock = std::chrono::steady_clock;

using RoomFrame::encode;

QByteArray ackText(const QUuid &batchId)
{
    return encode(ServerMessage(ServerMessage::Ack{batchId}));
}

// Losing to a newer edit or to a deletion is a normal outcome between two partners. The other
// reasons are reported back to the sender as limit_exceeded.
bool isLimitRejection(BoardLogic::RejectionReason reason)
{
    return reason != BoardLogic::RejectionReason::stale && reason != BoardLogic::RejectionReason::deleted;
}

// The upserts of a batch, by item and time: enough to tell which of them lost to a deletion.
std::vector<std::pair<QUuid, Date>> upsertsOf(const std::vector<Op> &ops)
{
    std::vector<std::pair<QUuid, Date>> out;
    for (const Op &op : ops)
        if (const UpsertOp *u = op.asUpsert())
            out.emplace_back(u->item.id, u->item.updatedAt);
    return out;
}

// The deletions on `board` that beat these upserts. The sender may be showing those items still:
// the welcome's board carries no deletions, the sender laid its unacknowledged batches over it,
// and what the room refuses is passed on to nobody.
std::vector<Op> deletionsBeating(const Board &board, const std::vector<std::pair<QUuid, Date>> &upserts)
{
    std::vector<Op> out;
    QSet<QUuid> seen;
    for (const auto &[id, updatedAt] : upserts) {
        const auto tombstone = board.tombstones.constFind(id);
        // A deletion wins a tie: a tombstone at 500 is sent for an upsert at 500, but not for one
        // at 501. An item that is on the board again is left alone, and an item named twice yields
        // one deletion.
        if (tombstone == board.tombstones.cend() || *tombstone < updatedAt || board.item(id) || seen.contains(id))
            continue;
        seen.insert(id);
        out.push_back(Op::remove(id, *tombstone));
    }
    return out;
}

// Key under which upgrade() leaves a connection and adoptPending() finds it again; address and
// port together tell apart several connections from one address.
QString endpointOf(const QHostAddress &address, quint16 port)
{
    return address.toString() + u' ' + QString::number(port);
}

} // namespace

// One socket in a room, with the partner and the token hash it was admitted with. It owns its peer
// and belongs to the hub. Once closing is set, send() and close() do nothing, incoming messages
// are ignored and the partner no longer counts as online through this socket, although it stays a
// member until onClosed.
class RoomHub::Connection : public QObject {
public:
    Connection(std::unique_ptr<RoomPeer> s, const RoomCaller &caller, qint64 sendLimit, QObject *parent)
        : QObject(parent)
        , socket(s.release())
        , coupleId(caller.coupleId)
        , slot(caller.slot)
        , tokenHash(caller.tokenHash)
        , lastHeard(SteadyClock::now())
        , sendLimit(sendLimit)
    {
        socket->setParent(this);
    }

    void send(const QByteArray &text)
    {
        if (closing)
            return;
        // Counts the new text before it is queued, so the backlog cannot pass the limit. With a
        // limit of 16 MiB, 15 MiB waiting and a text of 2 MiB, the socket is given up and the text
        // is not sent.
        if (socket->bytesToWrite() + text.size() > sendLimit) {
            giveUp();
            return;
        }
        socket->sendText(text);
    }
    // The peer does not read what it is sent: what waits for it is dropped (it has it all again
    // from the welcome when it comes back), and the socket follows its close frame shortly.
    void giveUp()
    {
        qCWarning(lcHub) << "a socket that did not read was closed";
        close(QWebSocketProtocol::CloseCode(closeCodeTryAgainLater), QStringLiteral("too much waits to be sent; connect again"));
        // The socket is the timer's context, so if it is deleted within that second the lambda
        // does not run on a dead pointer.
        QTimer::singleShot(std::chrono::seconds(1), socket, [s = socket] {
            s->abort();
            // The dropped buffers were large: hand their memory back to the system.
            malloc_trim(0);
        });
    }
    void close(QWebSocketProtocol::CloseCode code, const QString &reason)
    {
        if (closing)
            return;
        // Set before the socket is told, so that a call made from within its signals finds the
        // flag already up.
        closing = true;
        socket->close(int(code), reason);
    }

    RoomPeer *socket;
    QString coupleId;
    PartnerID slot;
    QByteArray tokenHash;
    // Renewed by messages and pongs. It uses the steady clock, so a change of the system time
    // neither closes sockets nor keeps dead ones.
    SteadyClock::time_point lastHeard;
    qint64 sendLimit;
    bool closing = false;
};

// Which couple and partner a socket serves, for the log: the couple's short id only, never its
// token or a code.
QString RoomHub::describe(const Connection &c)
{
    return QStringLiteral("couple %1, partner %2").arg(c.coupleId.left(8), toString(c.slot));
}

// Takes ownership of the storage, while the committer is shared and must outlive the hub, whose
// destructor still calls it.
RoomHub::RoomHub(std::unique_ptr<RoomStorage> storage, RoomCommitter &committer, RoomClock clock, Limits limits,
                 QObject *parent)
    : QObject(parent)
    , m_ownStorage(std::move(storage))
    , m_storage(*m_ownStorage)
    , m_committer(committer)
    , m_clock(std::move(clock))
    , m_limits(limits)
    , m_upgrades(new QWebSocketServer(QStringLiteral("plinket-room"), QWebSocketServer::NonSecureMode, this))
    , m_commitTimer(this)
    , m_sweepTimer(this)
{
    // Queued, so that results are handled from the hub's own event loop and never in the middle of
    // another method that is changing a room.
    connect(&m_committer, &RoomCommitter::committed, this, &RoomHub::onCommitted, Qt::QueuedConnection);
    m_commitTimer.setSingleShot(true);
    // A timeout of zero fires when the event loop comes round again, so batches that are handled
    // in one pass share one job.
    m_commitTimer.setInterval(0);
    connect(&m_commitTimer, &QTimer::timeout, this, &RoomHub::commitPending);
    // Half the shorter interval: 30 and 90 seconds give a sweep every 15 seconds. The floor of 10
    // ms keeps very short limits from turning the sweep into a busy loop.
    m_sweepTimer.setInterval(std::max(std::chrono::milliseconds(10), std::min(m_limits.pingInterval, m_limits.idleTimeout) / 2));
    connect(&m_sweepTimer, &QTimer::timeout, this, &RoomHub::sweep);
    m_sweepTimer.start();
    m_upgrades->setMaxPendingConnections(1 << 20);
    connect(m_upgrades, &QWebSocketServer::newConnection, this, &RoomHub::adoptPending);
}

RoomHub::~RoomHub()
{
    commitPending();
    // What was handed over is stored before the sockets hear that the room goes away.
    m_committer.finishQueued();
    // The set is emptied and each socket disconnected from its Connection first, so closing does
    // not run onClosed on objects being deleted here. The flush pushes the close frame out, as no
    // event loop turn may follow for these sockets.
    for (Connection *c : std::exchange(m_connections, {})) {
        c->socket->disconnect(c);
        c->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("the room is closing"));
        c->socket->flush();
        delete c;
    }
}

// Returns the room with its board in memory, reading it from storage on first use, or null when it
// cannot be had now. While commits of a room without a board are still running, storage may yet
// change, so nothing is read.
RoomHub::Room *RoomHub::loadRoom(const QString &coupleId)
{
    Room &room = m_rooms[coupleId];
    if (room.board)
        return &room;
    // After a failed commit, wait for the commits still on their way before reading the board.
    if (room.rounds > 0)
        return nullptr;
    try {
        auto current = RoomBoardLog::read(m_storage, coupleId, m_committer.hasRecentLog(coupleId), m_limits.tombstones);
        if (!current)
            throw RoomStorageError("no board is stored for this couple");
        room.board = std::move(current->board);
        room.forgottenBefore = current->forgottenBefore;
        room.unfolded = std::move(current->unfolded);
        // Nothing read from storage is part of a checkpoint of this hub yet, so the whole list
        // counts as not handed over.
        room.folding = 0;
        return &room;
    } catch (const std::exception &error) {
        qCCritical(lcHub) << "a board could not be loaded:" << error.what();
        // Removes the entry that operator[] may just have made, but not while sockets, running
        // commits or queued batches still refer to the room.
        if (room.members.empty() && room.rounds == 0 && !m_dirty.contains(coupleId))
            m_rooms.remove(coupleId);
        return nullptr;
    }
}

// Keeps an exception from a handler from escaping into the Qt event loop. Callers pass null when
// there is nobody left to tell, as when a socket has closed.
void RoomHub::guarded(Connection *c, const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const std::exception &error) {
        qCCritical(lcHub) << "a room message failed:" << error.what();
        if (c)
            sendError(c, QStringLiteral("storage_failed"), QStringLiteral("the room failed to handle that; send it again"));
    }
}

void RoomHub::upgrade(QTcpSocket *connection)
{
    // Only peeked at, because QWebSocketServer has to read the same request again for its
    // handshake.
    const QByteArray head = connection->peek(connection->bytesAvailable());
    QByteArray authorization;
    QString path;
    for (const QByteArray &line : head.left(head.indexOf("\r\n\r\n")).split('\n')) {
        if (path.isEmpty()) {
            // The request line comes first: from "GET /a/b/c HTTP/1.1" the second word, /a/b/c, is
            // taken. Later lines are searched for the Authorization header.
            path = QString::fromLatin1(line.split(' ').value(1));
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization")
            authorization = line.mid(colon + 1).trimmed();
    }
    const QStringList segments = QUrl(path).path().split(u'/', Qt::SkipEmptyParts);
    std::optional<RoomCaller> caller;
    try {
        // The path must have exactly three segments, the middle one being the couple's id. Any
        // other path leaves caller empty and ends in the same 401 as a wrong token, as does a
        // storage error.
        if (segments.size() == 3)
            caller = PairingService::authenticate(m_storage, authorization, segments[1]);
    } catch (const RoomStorageError &error) {
        qCCritical(lcHub) << "a token could not be checked:" << error.what();
    }
    if (!caller) {
        // The HTTP server never received this connection, so its deletion is arranged here.
        connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
        connection->readAll();
        writeReply(connection,
                   HttpReply::error(401, "unauthorized", QStringLiteral("this token is not a current token of this board")),
                   true);
        return;
    }
    // Noted before the handshake starts, because the server later returns a QWebSocket that does
    // not tell which QTcpSocket lies under it.
    m_upgrading.insert(endpointOf(connection->peerAddress(), connection->peerPort()), connection);
    m_upgrades->handleConnection(connection);
    // The request is in the buffer already: the handshake must not wait for more to arrive.
    emit connection->readyRead();
}

// Takes each finished handshake and checks its token again, since the handshake takes time and the
// token may have changed. The connection noted by upgrade() is then tied to its WebSocket.
void RoomHub::adoptPending()
{
    while (m_upgrades->hasPendingConnections()) {
        std::unique_ptr<QWebSocket> socket(m_upgrades->nextPendingConnection());
        const QStringList path = socket->requestUrl().path().split(u'/', Qt::SkipEmptyParts);
        std::optional<RoomCaller> caller;
        try {
            if (path.size() == 3)
                caller = PairingService::authenticate(m_storage, socket->request().rawHeader("Authorization"), path[1]);
        } catch (const RoomStorageError &error) {
            qCCritical(lcHub) << "a token could not be checked:" << error.what();
        }
        if (!caller) {
            // The token was replaced during the handshake.
            QWebSocket *s = socket.release();
            connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
            s->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("this token was replaced"));
            continue;
        }
        // The WebSocket does not own the connection under it: let it go with the WebSocket.
        if (const QPointer<QTcpSocket> connection = m_upgrading.take(endpointOf(socket->peerAddress(), socket->peerPort())))
            connection->setParent(socket.get());
        adopt(std::make_unique<WebSocketPeer>(std::move(socket), maxMessageBytes), *caller);
    }
    // Handshakes that fail leave their entry behind. Once more than 256 have gathered, those whose
    // connection is already deleted are cleared out.
    if (m_upgrading.size() > 256)
        m_upgrading.removeIf([](const auto &entry) { return entry.value().isNull(); });
}

// Admits a peer that needs no WebSocket handshake, with the same token check. On false the peer is
// destroyed with the argument, so the caller has nothing to clean up.
bool RoomHub::join(std::unique_ptr<RoomPeer> peer, const QString &coupleId, QByteArrayView authorization)
{
    std::optional<RoomCaller> caller;
    try {
        caller = PairingService::authenticate(m_storage, authorization, coupleId);
    } catch (const RoomStorageError &error) {
        qCCritical(lcHub) << "a token could not be checked:" << error.what();
    }
    if (!caller)
        return false;
    adopt(std::move(peer), *caller);
    return true;
}

// Makes the Connection and wires its signals before anything is sent, so a close at any later
// point finds its way to onClosed.
void RoomHub::adopt(std::unique_ptr<RoomPeer> peer, const RoomCaller &caller)
{
    const QString coupleId = caller.coupleId;
    Room *room = loadRoom(coupleId);
    auto *c = new Connection(std::move(peer), caller, m_limits.sendBufferBytes, this);
    m_connections.insert(c);
    connect(c->socket, &RoomPeer::received, c, [this, c](const QByteArray &data) { guarded(c, [&] { onMessage(c, data); }); });
    connect(c->socket, &RoomPeer::pong, c, [c] { c->lastHeard = SteadyClock::now(); });
    connect(c->socket, &RoomPeer::disconnected, c, [this, c] { guarded(nullptr, [&] { onClosed(c); }); });
    // The disconnected signal is connected already, so this Connection is still cleaned up by
    // onClosed although it never became a member.
    if (!room) {
        c->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("the board could not be read"));
        return;
    }
    // Has to come before the welcome, whose roster is worked out from the members and should
    // include the newcomer.
    room->members.push_back(c);
    qCInfo(lcHub).noquote() << "a socket opened:" << describe(*c);
    guarded(c, [&] { welcome(c, *room); });
    // It may have closed on its way to this thread, before anyone listened.
    if (!c->socket->isOpen())
        QMetaObject::invokeMethod(c, [this, c] { guarded(nullptr, [&] { onClosed(c); }); }, Qt::QueuedConnection);
}

// Fills the two lists from the stored couple. When the couple is not found they stay as the caller
// made them, and a partner without a name gets no entry.
void RoomHub::describeCouple(const QString &coupleId, std::vector<PartnerID> &paired, SlotNames &names)
{
    const auto couple = m_storage.couple(coupleId);
    if (!couple)
        return;
    paired.clear();
    for (const PartnerID p : allCases<PartnerID>()) {
        if (couple->slot(p).isPaired())
            paired.push_back(p);
        if (!couple->slot(p).name.isEmpty())
            names.set(p, couple->slot(p).name);
    }
}

// Sends the whole board first, then the partner's last presence if there is one, and at the end
// tells the other sockets about the new roster. The newcomer is left out of that, as its welcome
// carried the same facts.
void RoomHub::welcome(Connection *c, Room &room)
{
    ServerMessage::Welcome greeting;
    greeting.partner = c->slot;
    greeting.board = *room.board;
    greeting.roster = online(room);
    describeCouple(c->coupleId, greeting.paired, greeting.names);
    c->send(encode(ServerMessage(std::move(greeting))));
    const PartnerID partner = other(c->slot);
    if (const auto &presence = room.presence[std::size_t(partner)])
        c->send(*presence);
    sendRoster(c->coupleId, c);
}

bool RoomHub::isOnline(const QString &coupleId, PartnerID slot) const
{
    const auto it = m_rooms.constFind(coupleId);
    if (it == m_rooms.constEnd())
        return false;
    const auto present = online(*it);
    return std::find(present.begin(), present.end(), slot) != present.end();
}

// Lists each partner at most once, however many sockets they have open. A socket that is closing
// does not count, so a roster sent right after a close is already correct.
std::vector<PartnerID> RoomHub::online(const Room &room) const
{
    std::vector<PartnerID> out;
    for (const PartnerID p : allCases<PartnerID>())
        for (const Connection *m : room.members)
            if (m->slot == p && !m->closing) {
                out.push_back(p);
                break;
            }
    return out;
}

ServerMessage RoomHub::roster(const QString &coupleId)
{
    ServerMessage::Roster roster;
    roster.online = online(m_rooms[coupleId]);
    describeCouple(coupleId, roster.paired, roster.names);
    return ServerMessage(std::move(roster));
}

void RoomHub::sendRoster(const QString &coupleId, const Connection *except)
{
    // Uses find so that a couple without a room does not get an empty one; roster() below indexes
    // m_rooms and would otherwise create it.
    const auto it = m_rooms.find(coupleId);
    if (it == m_rooms.end() || it->members.empty())
        return;
    const QByteArray text = encode(roster(coupleId));
    for (Connection *m : it->members)
        if (m != except)
            m->send(text);
}

// Chooses by partner, not by socket, so the sender's own other sockets do not get the text. The
// flush sends small changes on without waiting for the event loop.
void RoomHub::relay(Room &room, const Connection *from, const QByteArray &text)
{
    for (Connection *m : room.members)
        if (m->slot != from->slot) {
            m->send(text);
            m->socket->flush();
        }
}

void RoomHub::sendError(Connection *c, const QString &code, const QString &message)
{
    c->send(encode(ServerMessage(ServerMessage::Error{ServerErrorCode(code), message})));
}

void RoomHub::onMessage(Connection *c, const QByteArray &text)
{
    if (c->closing)
        return;
    // Any frame proves the peer is alive, even one that cannot be read.
    c->lastHeard = SteadyClock::now();
    RoomFrame::Frame frame = RoomFrame::read(text);
    if (std::holds_alternative<RoomFrame::Heartbeat>(frame)) {
        c->send(QByteArrayLiteral("hb-ack"));
        return;
    }
    if (const auto *unreadable = std::get_if<RoomFrame::Unreadable>(&frame)) {
        sendError(c, QStringLiteral("bad_message"), unreadable->message);
        return;
    }
    const auto *message = std::get_if<ClientMessage>(&frame);
    if (!message)
        return; // a heartbeat's answer
    if (const auto *ops = message->as<ClientMessage::Ops>()) {
        onOps(c, ops->batchId, std::move(ops->ops));
    } else if (const auto *presence = message->as<ClientMessage::Presence>()) {
        // Writing the presence out can fail on a value the wire format cannot hold. It is then
        // answered as a bad message rather than as a storage failure by guarded().
        try {
            onPresence(c, encode(ServerMessage(
                              ServerMessage::Presence{c->slot, presence->nowPlaying, presence->here, presence->activity})));
        } catch (const WireError &) {
            sendError(c, QStringLiteral("bad_message"), QStringLiteral("that presence cannot be passed on"));
        }
    }
}

// Handles a batch in one of three ways. One still on its way to storage gets this sender added to
// those waiting; one already logged is acknowledged at once; a new one is filtered, encoded,
// applied, relayed and queued. Only storage leads to an acknowledgement, so a sender that hears
// nothing can resend the same batchId without it being applied twice.
void RoomHub::onOps(Connection *c, const QUuid &batchId, std::vector<Op> ops)
{
    // Taken now, because ops is moved away below and the resend branches need the times as well.
    const std::vector<std::pair<QUuid, Date>> upserts = upsertsOf(ops);
    auto &inFlight = m_inFlight[c->coupleId];
    if (const auto it = inFlight.find(batchId); it != inFlight.end()) {
        if (const Room &room = m_rooms[c->coupleId]; room.board)
            sendDeletionsBeating(c, *room.board, upserts);
        it->push_back(c); // applied already; acknowledged once it is stored
        return;
    }
    Room &room = m_rooms[c->coupleId];
    if (!room.board) {
        sendError(c, QStringLiteral("storage_failed"), QStringLiteral("the board is not available"));
        return;
    }
    // The in-memory list is asked first, which spares a storage query for recent batches. No new
    // commit will follow for this batch, so the acknowledgement has to be sent here.
    if (std::any_of(room.unfolded.begin(), room.unfolded.end(), [&](const auto &u) { return u.batchId == batchId; })
        || m_storage.hasBatch(c->coupleId, batchId)) {
        sendDeletionsBeating(c, *room.board, upserts);
        c->send(ackText(batchId));
        return;
    }
    const std::size_t count = ops.size();
    RoomFrame::Kept kept = RoomFrame::keep(std::move(ops), *room.board, room.forgottenBefore);
    ops = std::move(kept.ops);
    QStringList &refused = kept.refused;
    const std::vector<std::int64_t> &positions = kept.positions;
    // What is logged is what is applied, encoded once; an operation that cannot be written
    // cannot be applied either.
    RoomCommitter::Logged logged{c->coupleId, batchId, m_clock(), {}};
    try {
        // Encoding comes before the board is touched: if it throws, the batch is refused and the
        // board is as it was.
        logged.ops = RoomBoardLog::encode(ops);
    } catch (const WireError &) {
        sendError(c, QStringLiteral("bad_message"), QStringLiteral("that batch holds a value the room cannot store"));
        return;
    }
    // The board is moved into apply and put back from the result on the next line, so nothing may
    // use room.board between the two. The time passed is the logged one, so the log entry and the
    // change agree on it.
    BoardLogic::ApplyResult result = RoomBoardLog::apply(std::move(ops), std::move(*room.board), logged.at,
                                                         room.forgottenBefore, m_limits.tombstones);
    room.board = std::move(result.board);
    // Nothing refused: what was applied is what was logged, already encoded.
    if (!result.applied.empty())
        relay(room, c,
              result.rejected.empty()
                  ? RoomFrame::encodeOps(batchId, c->slot, logged.ops)
                  : encode(ServerMessage(ServerMessage::Ops{batchId, c->slot, result.applied})));
    // Only upserts that lost to a deletion are answered with that deletion; one that was merely
    // stale is not.
    std::vector<std::pair<QUuid, Date>> lost;
    for (const auto &rejected : result.rejected)
        if (const UpsertOp *u = rejected.op.asUpsert(); u && rejected.reason == BoardLogic::RejectionReason::deleted)
            lost.emplace_back(u->item.id, u->item.updatedAt);
    sendDeletionsBeating(c, *room.board, lost);
    // Registered before the commit is queued, since onCommitted looks here for the sockets to
    // acknowledge.
    inFlight[batchId].push_back(c);
    room.unfolded.push_back(RoomBoardLog::Unfolded{batchId, logged.at});
    queueCommit(c->coupleId, std::move(logged));
    // Counts only batches that no handed-over checkpoint covers. With checkpointEvery at 256, 300
    // unfolded and 100 folding make 200, so none is queued yet; at 356 unfolded one is.
    if (room.unfolded.size() - room.folding >= std::size_t(std::max(1, m_limits.checkpointEvery)))
        queueCheckpoint(c->coupleId);

    // The rules number the filtered list, so positions leads back to the sender's numbering. If #0
    // of a batch was dropped before, a rejection at index 1 is reported as #2, because positions
    // holds 1, 2, and so on.
    for (const auto &rejected : result.rejected)
        if (isLimitRejection(rejected.reason))
            refused.append(QStringLiteral("#%1 %2")
                               .arg(positions.empty() ? rejected.index : positions[std::size_t(rejected.index)])
                               .arg(toString(rejected.reason)));
    // The count covers every refusal, but at most ten are spelled out: with 12 refused, the text
    // says 12 and lists the first 10.
    if (!refused.isEmpty())
        sendError(c, QStringLiteral("limit_exceeded"),
                  QStringLiteral("%1 of %2 operations were refused: %3")
                      .arg(refused.size())
                      .arg(count)
                      .arg(refused.mid(0, 10).join(QStringLiteral(", "))));
}

void RoomHub::sendDeletionsBeating(Connection *c, const Board &board, const std::vector<std::pair<QUuid, Date>> &upserts)
{
    // Passed on again as the partner's, under an identifier of their own: no batch carried them
    // this way before.
    std::vector<Op> deletions = deletionsBeating(board, upserts);
    if (!deletions.empty())
        c->send(encode(ServerMessage(ServerMessage::Ops{QUuid::createUuid(), other(c->slot), std::move(deletions)})));
}

void RoomHub::onPresence(Connection *c, const QByteArray &relayed)
{
    Room &room = m_rooms[c->coupleId];
    // Kept as finished text, so welcome() can send it to a partner who connects later without
    // encoding it again.
    room.presence[std::size_t(c->slot)] = relayed;
    relay(room, c, relayed);
}

// Takes a closed socket out of its room. It can be called twice for one Connection, by the
// disconnected signal and by the check at the end of adopt(), so the first test lets only one call
// through.
void RoomHub::onClosed(Connection *c)
{
    if (!m_connections.contains(c))
        return; // told already
    qCInfo(lcHub).noquote().nospace() << "a socket closed: " << describe(*c) << ", code " << int(c->socket->closeCode());
    const QString coupleId = c->coupleId;
    const auto it = m_rooms.find(coupleId);
    if (it != m_rooms.end()) {
        Room &room = *it;
        // A socket whose board could not be read was never a member, so its closing changes no
        // roster.
        const bool wasOnline = std::find(room.members.begin(), room.members.end(), c) != room.members.end();
        std::erase(room.members, c);
        const auto present = online(room);
        // While the same partner has another socket open, their presence stays and nobody is told
        // anything.
        if (wasOnline && std::find(present.begin(), present.end(), c->slot) == present.end()) {
            room.presence[std::size_t(c->slot)].reset();
            sendRoster(coupleId);
        }
    }
    m_connections.remove(c);
    // This may run inside a signal delivered to c, so it must not be deleted on the spot.
    c->deleteLater();
    forgetRoomIfIdle(coupleId);
}

// Drops a room nobody uses, but only when no queue or running round still refers to it. With
// unfolded batches it queues a checkpoint instead; when that is committed, onCommitted calls this
// again and the room can go.
void RoomHub::forgetRoomIfIdle(const QString &coupleId)
{
    const auto it = m_rooms.find(coupleId);
    if (it == m_rooms.end() || !it->members.empty() || it->rounds > 0 || it->checkpointQueued || m_dirty.contains(coupleId))
        return;
    // A room closes with its board stored whole, so that opening it again reads no log.
    if (it->board && (it->unfolded.size() > it->folding || it->changedOutsideBatches)) {
        queueCheckpoint(coupleId);
        return;
    }
    m_rooms.erase(it);
    // The committer hears of it with the next job. This alone does not start one.
    m_forgotten.append(coupleId);
}

// Notes the couple once, however many batches it has, and keeps the batches in the order of
// arrival. The timer is started only if it is not running, so steady traffic cannot keep pushing
// the commit back.
void RoomHub::queueCommit(const QString &coupleId, std::optional<RoomCommitter::Logged> batch)
{
    if (!m_dirty.contains(coupleId))
        m_dirty.append(coupleId);
    if (batch)
        m_dirtyBatches[coupleId].push_back(std::move(*batch));
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

void RoomHub::queueCheckpoint(const QString &coupleId)
{
    Room &room = m_rooms[coupleId];
    if (room.checkpointQueued)
        return;
    // Keeps the couple from being listed twice, and also keeps forgetRoomIfIdle from erasing the
    // room before its turn.
    room.checkpointQueued = true;
    m_checkpointsDue.append(coupleId);
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

// Builds one job from all queued batches and some of the checkpoints due, and notes under the
// round number what onCommitted will need. Checkpoints left over stay in the list, and onCommitted
// starts the timer for them.
void RoomHub::commitPending()
{
    // Checkpoints are handed over a few at a time, and only while few rounds of this hub are on
    // their way: they can always wait, the batches cannot.
    const bool checkpoints = !m_checkpointsDue.isEmpty() && m_rounds.size() < 2;
    if (m_dirty.isEmpty() && !checkpoints)
        return;
    RoomCommitter::Job job;
    job.forget = std::exchange(m_forgotten, {});
    job.round = m_committer.newRound();
    job.tombstonesFrom = m_clock() - tombstoneLifetimeMs;
    Round round;
    QSet<QString> couples;
    // The list is emptied as it is read, so a batch that arrives after this goes into the next
    // round.
    for (const QString &id : std::exchange(m_dirty, {})) {
        for (RoomCommitter::Logged &batch : m_dirtyBatches.take(id)) {
            round.batches.emplace_back(id, batch.batchId);
            job.batches.push_back(std::move(batch));
        }
        couples.insert(id);
    }
    // Only checkpoints really handed over count towards the limit; rooms that are gone or have no
    // board do not use up a place.
    for (int taken = 0; checkpoints && taken < m_limits.checkpointsPerJob && !m_checkpointsDue.isEmpty();) {
        const QString id = m_checkpointsDue.takeFirst();
        const auto it = m_rooms.find(id);
        if (it == m_rooms.end())
            continue;
        Room &room = *it;
        room.checkpointQueued = false;
        if (!room.board)
            continue; // failed meanwhile: it is read again from what is stored
        RoomCommitter::Checkpoint checkpoint{id, *room.board, room.forgottenBefore, {}};
        // Lists only what earlier checkpoints do not cover. With 5 unfolded and folding at 2,
        // entries 2 to 4 go in, the round notes 3, and folding becomes 5.
        for (std::size_t i = room.folding; i < room.unfolded.size(); ++i)
            checkpoint.folded.emplace_back(room.unfolded[i].batchId, room.unfolded[i].at);
        round.folded[id] += room.unfolded.size() - room.folding;
        room.folding = room.unfolded.size();
        room.changedOutsideBatches = false;
        job.checkpoints.push_back(std::move(checkpoint));
        couples.insert(id);
        ++taken;
    }
    for (const QString &id : std::as_const(couples)) {
        // Raised once per couple and job, whether it has batches, a checkpoint or both, and
        // lowered once in onCommitted. While it is above 0 the room is neither forgotten nor read
        // again after a failure.
        ++m_rooms[id].rounds;
        round.couples.append(id);
    }
    m_rounds.insert(job.round, std::move(round));
    m_committer.submit(std::move(job));
}

// Settles each finished round of this hub: first the acknowledgements, then the state of each
// couple's room. A failed couple gets no acknowledgements, and its senders are disconnected so
// that they start again from the stored board.
void RoomHub::onCommitted(const QList<quint64> &rounds, const QStringList &failed)
{
    for (const quint64 id : rounds) {
        const auto mine = m_rounds.find(id);
        if (mine == m_rounds.end())
            continue; // another hub's
        const Round round = std::move(*mine);
        m_rounds.erase(mine);
        for (const auto &[coupleId, batch] : round.batches) {
            // Taken out in either case. After a failure the batch must not look as if it were
            // still on its way, or a resend would wait for a commit that never comes.
            const auto waiting = m_inFlight[coupleId].take(batch);
            if (m_inFlight[coupleId].isEmpty())
                m_inFlight.remove(coupleId);
            if (failed.contains(coupleId))
                continue; // not acknowledged: the senders send it again
            const QByteArray ack = ackText(batch);
            for (const auto &sender : waiting)
                if (sender)
                    sender->send(ack);
        }
        for (const QString &coupleId : round.couples) {
            Room &room = m_rooms[coupleId];
            --room.rounds;
            if (failed.contains(coupleId)) {
                qCCritical(lcHub) << "a commit failed; the couple starts again from what is stored";
                // The board in memory holds changes that were not stored, so it cannot be kept.
                // loadRoom reads it again once no round of this room is running.
                room.board.reset();
                room.unfolded.clear();
                room.folding = 0;
                room.changedOutsideBatches = false;
                for (Connection *m : room.members) {
                    sendError(m, QStringLiteral("storage_failed"), QStringLiteral("the room could not store the board"));
                    m->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("the board could not be stored"));
                }
            } else if (const std::size_t folded = std::min(round.folded.value(coupleId), room.folding)) {
                // Folded batches lie at the front. With 7 unfolded, folding at 5 and 3 folded by
                // this round, the first 3 go, leaving 4 unfolded and folding at 2. If a failure
                // set folding to 0 in the meantime, the min above is 0 and nothing is erased.
                room.unfolded.erase(room.unfolded.begin(), room.unfolded.begin() + qsizetype(folded));
                room.folding -= folded;
            }
            forgetRoomIfIdle(coupleId);
        }
    }
    // Checkpoints that commitPending held back while two rounds were running get another chance
    // now.
    if (!m_checkpointsDue.isEmpty() && !m_commitTimer.isActive())
        m_commitTimer.start();
}

// Compares each open socket's token hash with the stored one and closes those that no longer
// match, including all sockets of a couple that is gone. The roster goes out afterwards, when the
// closing sockets no longer count as online.
void RoomHub::coupleChanged(const QString &coupleId)
{
    const auto it = m_rooms.find(coupleId);
    if (it == m_rooms.end())
        return;
    const auto couple = m_storage.couple(coupleId);
    for (Connection *m : it->members) {
        const auto &current = couple ? couple->slot(m->slot).tokenHash : std::nullopt;
        if (!current || *current != m->tokenHash)
            m->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("this token was replaced"));
    }
    sendRoster(coupleId);
}

// Sets the time only once; a later call finds it and changes nothing. Open sockets are told
// directly, because this change travels in no batch.
void RoomHub::pairCompleted(const QString &coupleId)
{
    Room *room = loadRoom(coupleId);
    if (!room || room->board->threadTiedAt)
        return;
    const Date tiedAt = Wire::date(m_clock());
    room->board->threadTiedAt = tiedAt;
    // The log has no entry for this change, so only a checkpoint can store it. The flag makes
    // forgetRoomIfIdle wait for one even when no batch is unfolded.
    room->changedOutsideBatches = true;
    queueCheckpoint(coupleId);
    const QByteArray text = encode(ServerMessage(ServerMessage::Thread{tiedAt}));
    for (Connection *m : room->members)
        m->send(text);
}

std::optional<std::string> RoomHub::boardJson(const QString &coupleId)
{
    if (const Room *room = loadRoom(coupleId)) {
        // The text is made before the next call, which may erase the room when it was loaded only
        // for this question.
        std::string json = Wire::dump(room->board->toJson());
        forgetRoomIfIdle(coupleId);
        return json;
    }
    // After a failed commit, until the commits on their way are reported.
    if (const auto stored = m_storage.board(coupleId))
        return stored->json;
    return std::nullopt;
}

// Pings quiet sockets, drops silent ones and queues checkpoints that are due by age.
void RoomHub::sweep()
{
    const auto now = SteadyClock::now();
    for (Connection *c : std::as_const(m_connections)) {
        if (c->closing)
            continue;
        const auto silent = now - c->lastHeard;
        // Tested before the ping, as the longer silence meets both conditions. With limits of 30
        // and 90 seconds, a socket silent for 45 is pinged, and its pong renews lastHeard; at 90
        // it is aborted.
        if (silent >= m_limits.idleTimeout) {
            // Nothing came back, not even a pong: the peer is gone.
            c->closing = true;
            c->socket->abort();
        } else if (silent >= m_limits.pingInterval) {
            c->socket->ping();
        }
    }
    const std::int64_t oldest = m_clock() - std::int64_t(m_limits.checkpointAfter.count());
    // Gathered first and queued afterwards, because queueCheckpoint indexes m_rooms and changes
    // the room, which should not happen during the walk.
    QStringList due;
    // The entry at folding is the oldest batch that no handed-over checkpoint covers; the size
    // test before it keeps the index in range. With checkpointAfter at 120 seconds, a batch logged
    // 120 seconds ago is due.
    for (auto it = m_rooms.cbegin(); it != m_rooms.cend(); ++it)
        if (it->board && !it->checkpointQueued && it->unfolded.size() > it->folding && it->unfolded[it->folding].at <= oldest)
            due.append(it.key());
    for (const QString &id : std::as_const(due))
        queueCheckpoint(id);
}

} // namespace plinket
