#include "RoomHub.h"

#include "core/board/BoardLogic.h"
#include "core/board/BoardSpec.h"
#include "core/sync/Messages.h"

#include "RoomHttp.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <malloc.h>

namespace plinket {

Q_LOGGING_CATEGORY(lcHub, "com.vellumworks.plinket.room.ws")

namespace {

using SteadyClock = std::chrono::steady_clock;

QByteArray encode(const ServerMessage &message)
{
    return QByteArray::fromStdString(Wire::dump(message.toJson()));
}

QByteArray ackText(const QUuid &batchId)
{
    return encode(ServerMessage(ServerMessage::Ack{batchId}));
}

bool isLimitRejection(BoardLogic::RejectionReason reason)
{
    return reason != BoardLogic::RejectionReason::stale && reason != BoardLogic::RejectionReason::deleted;
}

// Whether an operation's times can be written back as whole milliseconds.
bool hasWritableTimes(const Op &op)
{
    const auto at = op.timestamp();
    if (!at)
        return true;
    try {
        Wire::milliseconds(*at);
        return true;
    } catch (const WireError &) {
        return false;
    }
}

QString endpointOf(const QHostAddress &address, quint16 port)
{
    return address.toString() + u' ' + QString::number(port);
}

} // namespace

class RoomHub::Connection : public QObject {
public:
    Connection(std::unique_ptr<QWebSocket> s, const RoomCaller &caller, qint64 sendLimit, QObject *parent)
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
        if (socket->bytesToWrite() + text.size() > sendLimit) {
            giveUp();
            return;
        }
        socket->sendTextMessage(QString::fromUtf8(text));
    }
    // The peer does not read what it is sent: what waits for it is dropped (it has it all again
    // from the welcome when it comes back), and the socket follows its close frame shortly.
    void giveUp()
    {
        qCWarning(lcHub) << "a socket that did not read was closed";
        close(QWebSocketProtocol::CloseCode(closeCodeTryAgainLater), QStringLiteral("too much waits to be sent; connect again"));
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
        closing = true;
        socket->close(code, reason);
    }

    QWebSocket *socket;
    QString coupleId;
    PartnerID slot;
    QByteArray tokenHash;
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
    connect(&m_committer, &RoomCommitter::committed, this, &RoomHub::onCommitted, Qt::QueuedConnection);
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(0);
    connect(&m_commitTimer, &QTimer::timeout, this, &RoomHub::commitPending);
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
    for (Connection *c : std::exchange(m_connections, {})) {
        c->socket->disconnect(c);
        c->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("the room is closing"));
        c->socket->flush();
        delete c;
    }
}

RoomHub::Room *RoomHub::loadRoom(const QString &coupleId)
{
    Room &room = m_rooms[coupleId];
    if (room.board)
        return &room;
    // After a failed commit, wait for the commits still on their way before reading the board.
    if (room.rounds > 0)
        return nullptr;
    try {
        const auto stored = m_storage.board(coupleId);
        if (!stored)
            throw RoomStorageError("no board is stored for this couple");
        Board board = Board::fromJson(Wire::parse(stored->json));
        board.tombstones.reserve(stored->tombstones.size());
        for (auto it = stored->tombstones.cbegin(); it != stored->tombstones.cend(); ++it)
            board.tombstones.insert(it.key(), Wire::date(it.value()));
        room.board = std::move(board);
        room.forgottenBefore = stored->forgottenBefore;
        return &room;
    } catch (const std::exception &error) {
        qCCritical(lcHub) << "a board could not be loaded:" << error.what();
        if (room.members.empty() && room.rounds == 0 && !m_dirty.contains(coupleId))
            m_rooms.remove(coupleId);
        return nullptr;
    }
}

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
    const QByteArray head = connection->peek(connection->bytesAvailable());
    QByteArray authorization;
    QString path;
    for (const QByteArray &line : head.left(head.indexOf("\r\n\r\n")).split('\n')) {
        if (path.isEmpty()) {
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
        if (segments.size() == 3)
            caller = PairingService::authenticate(m_storage, authorization, segments[1]);
    } catch (const RoomStorageError &error) {
        qCCritical(lcHub) << "a token could not be checked:" << error.what();
    }
    if (!caller) {
        connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
        connection->readAll();
        writeReply(connection,
                   HttpReply::error(401, "unauthorized", QStringLiteral("this token is not a current token of this board")),
                   true);
        return;
    }
    m_upgrading.insert(endpointOf(connection->peerAddress(), connection->peerPort()), connection);
    m_upgrades->handleConnection(connection);
    // The request is in the buffer already: the handshake must not wait for more to arrive.
    emit connection->readyRead();
}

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
        adopt(std::move(socket), *caller);
    }
    if (m_upgrading.size() > 256)
        m_upgrading.removeIf([](const auto &entry) { return entry.value().isNull(); });
}

void RoomHub::adopt(std::unique_ptr<QWebSocket> socket, const RoomCaller &caller)
{
    const QString coupleId = caller.coupleId;
    Room *room = loadRoom(coupleId);
    auto *c = new Connection(std::move(socket), caller, m_limits.sendBufferBytes, this);
    m_connections.insert(c);
    c->socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    c->socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
    connect(c->socket, &QWebSocket::textMessageReceived, c,
            [this, c](const QString &text) { guarded(c, [&] { onMessage(c, text.toUtf8()); }); });
    connect(c->socket, &QWebSocket::binaryMessageReceived, c,
            [this, c](const QByteArray &data) { guarded(c, [&] { onMessage(c, data); }); });
    connect(c->socket, &QWebSocket::pong, c, [c] { c->lastHeard = SteadyClock::now(); });
    connect(c->socket, &QWebSocket::disconnected, c, [this, c] { guarded(nullptr, [&] { onClosed(c); }); });
    if (!room) {
        c->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("the board could not be read"));
        return;
    }
    room->members.push_back(c);
    qCInfo(lcHub).noquote() << "a socket opened:" << describe(*c);
    guarded(c, [&] { welcome(c, *room); });
    // It may have closed on its way to this thread, before anyone listened.
    if (c->socket->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(c, [this, c] { guarded(nullptr, [&] { onClosed(c); }); }, Qt::QueuedConnection);
}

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
    const auto it = m_rooms.find(coupleId);
    if (it == m_rooms.end() || it->members.empty())
        return;
    const QByteArray text = encode(roster(coupleId));
    for (Connection *m : it->members)
        if (m != except)
            m->send(text);
}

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
    c->lastHeard = SteadyClock::now();
    if (text == "hb") {
        c->send(QByteArrayLiteral("hb-ack"));
        return;
    }
    if (text == "hb-ack")
        return;
    std::optional<ClientMessage> message;
    try {
        message = ClientMessage::fromJson(Wire::parse(std::string_view(text.constData(), std::size_t(text.size())),
                                                      maxObjectMembers));
    } catch (const WireError &error) {
        sendError(c, QStringLiteral("bad_message"),
                  QStringLiteral("the room could not read that message: ") + QString::fromStdString(error.description()));
        return;
    }
    if (const auto *ops = message->as<ClientMessage::Ops>()) {
        onOps(c, ops->batchId, std::move(ops->ops));
    } else if (const auto *presence = message->as<ClientMessage::Presence>()) {
        try {
            onPresence(c, encode(ServerMessage(
                              ServerMessage::Presence{c->slot, presence->nowPlaying, presence->here, presence->activity})));
        } catch (const WireError &) {
            sendError(c, QStringLiteral("bad_message"), QStringLiteral("that presence cannot be passed on"));
        }
    }
}

void RoomHub::onOps(Connection *c, const QUuid &batchId, std::vector<Op> ops)
{
    auto &inFlight = m_inFlight[c->coupleId];
    if (const auto it = inFlight.find(batchId); it != inFlight.end()) {
        it->push_back(c); // applied already; acknowledged once it is stored
        return;
    }
    if (m_storage.hasBatch(c->coupleId, batchId)) {
        c->send(ackText(batchId));
        return;
    }
    Room &room = m_rooms[c->coupleId];
    if (!room.board) {
        sendError(c, QStringLiteral("storage_failed"), QStringLiteral("the board is not available"));
        return;
    }
    const std::size_t count = ops.size();
    QStringList refused;
    // What the room refuses before the board's rules see it (a batch over the cap is refused
    // whole by those rules): times that could not be stored, and upserts of items whose deletion
    // the room no longer remembers. `positions` maps what is applied back to the batch.
    std::vector<std::int64_t> positions;
    if (std::int64_t(count) <= BoardSpec::maxOpsPerBatch) {
        std::vector<Op> kept;
        kept.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (!hasWritableTimes(ops[i])) {
                refused.append(QStringLiteral("#%1 unwritableTime").arg(i));
                continue;
            }
            if (const auto *u = ops[i].asUpsert(); u && room.forgottenBefore > 0
                && Wire::milliseconds(u->item.updatedAt) <= room.forgottenBefore
                && !room.board->tombstones.contains(u->item.id)
                && std::none_of(room.board->items.begin(), room.board->items.end(),
                                [&](const BoardItem &item) { return item.id == u->item.id; }))
                continue; // deleted long ago, as far as the room can tell: like a stale resend
            positions.push_back(std::int64_t(i));
            kept.push_back(std::move(ops[i]));
        }
        ops = std::move(kept);
    }
    BoardLogic::ApplyResult result = BoardLogic::apply(std::move(ops), std::move(*room.board), Wire::date(m_clock()));
    room.board = std::move(result.board);
    boundTombstones(room);
    if (!result.applied.empty())
        relay(room, c, encode(ServerMessage(ServerMessage::Ops{batchId, c->slot, result.applied})));
    inFlight[batchId].push_back(c);
    queueCommit(c->coupleId, batchId);

    for (const auto &rejected : result.rejected)
        if (isLimitRejection(rejected.reason))
            refused.append(QStringLiteral("#%1 %2")
                               .arg(positions.empty() ? rejected.index : positions[std::size_t(rejected.index)])
                               .arg(toString(rejected.reason)));
    if (!refused.isEmpty())
        sendError(c, QStringLiteral("limit_exceeded"),
                  QStringLiteral("%1 of %2 operations were refused: %3")
                      .arg(refused.size())
                      .arg(count)
                      .arg(refused.mid(0, 10).join(QStringLiteral(", "))));
}

void RoomHub::boundTombstones(Room &room)
{
    auto &tombstones = room.board->tombstones;
    const auto cap = qsizetype(m_limits.tombstones);
    if (tombstones.size() <= cap)
        return;
    // Keep the newest: find the time of the cap-th newest in linear time, forget what is older,
    // and remember up to when deletions were forgotten.
    std::vector<double> times;
    times.reserve(std::size_t(tombstones.size()));
    for (const Date at : std::as_const(tombstones))
        times.push_back(at.seconds);
    const auto nth = times.end() - cap;
    std::nth_element(times.begin(), nth, times.end());
    const double oldestKept = *nth;
    std::optional<double> newestForgotten;
    const auto forget = [&](auto &it) {
        newestForgotten = std::max(newestForgotten.value_or(it->seconds), it->seconds);
        it = tombstones.erase(it);
    };
    for (auto it = tombstones.begin(); it != tombstones.end();) {
        if (it->seconds < oldestKept)
            forget(it);
        else
            ++it;
    }
    // Ties at the boundary: any of them may go.
    for (auto it = tombstones.begin(); it != tombstones.end() && tombstones.size() > cap;) {
        if (it->seconds == oldestKept)
            forget(it);
        else
            ++it;
    }
    if (newestForgotten)
        room.forgottenBefore = std::max(room.forgottenBefore, Wire::milliseconds(Date(*newestForgotten)));
}

void RoomHub::onPresence(Connection *c, const QByteArray &relayed)
{
    Room &room = m_rooms[c->coupleId];
    room.presence[std::size_t(c->slot)] = relayed;
    relay(room, c, relayed);
}

void RoomHub::onClosed(Connection *c)
{
    if (!m_connections.contains(c))
        return; // told already
    qCInfo(lcHub).noquote().nospace() << "a socket closed: " << describe(*c) << ", code " << int(c->socket->closeCode());
    const QString coupleId = c->coupleId;
    const auto it = m_rooms.find(coupleId);
    if (it != m_rooms.end()) {
        Room &room = *it;
        const bool wasOnline = std::find(room.members.begin(), room.members.end(), c) != room.members.end();
        std::erase(room.members, c);
        const auto present = online(room);
        if (wasOnline && std::find(present.begin(), present.end(), c->slot) == present.end()) {
            room.presence[std::size_t(c->slot)].reset();
            sendRoster(coupleId);
        }
    }
    m_connections.remove(c);
    c->deleteLater();
    forgetRoomIfIdle(coupleId);
}

void RoomHub::forgetRoomIfIdle(const QString &coupleId)
{
    const auto it = m_rooms.constFind(coupleId);
    if (it != m_rooms.constEnd() && it->members.empty() && it->rounds == 0 && !m_dirty.contains(coupleId)) {
        m_rooms.erase(it);
        m_forgotten.append(coupleId);
    }
}

void RoomHub::queueCommit(const QString &coupleId, const std::optional<QUuid> &batchId)
{
    if (!m_dirty.contains(coupleId))
        m_dirty.append(coupleId);
    if (batchId)
        m_dirtyBatches[coupleId].push_back(*batchId);
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

void RoomHub::commitPending()
{
    if (m_dirty.isEmpty())
        return;
    RoomCommitter::Job job;
    job.forget = std::exchange(m_forgotten, {});
    job.round = m_committer.newRound();
    job.now = m_clock();
    job.tombstonesFrom = job.now - tombstoneLifetimeMs;
    Round round;
    for (const QString &id : std::exchange(m_dirty, {})) {
        Room &room = m_rooms[id];
        if (room.board)
            job.boards.push_back(RoomCommitter::CoupleBoard{id, *room.board, room.forgottenBefore});
        for (const QUuid &batch : m_dirtyBatches.take(id))
            job.batches.emplace_back(id, batch);
        ++room.rounds;
        round.couples.append(id);
    }
    round.batches = job.batches;
    m_rounds.insert(job.round, std::move(round));
    m_committer.submit(std::move(job));
}

void RoomHub::onCommitted(const QList<quint64> &rounds, const QStringList &failed)
{
    for (const quint64 id : rounds) {
        const auto mine = m_rounds.find(id);
        if (mine == m_rounds.end())
            continue; // another hub's
        const Round round = std::move(*mine);
        m_rounds.erase(mine);
        for (const auto &[coupleId, batch] : round.batches) {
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
                room.board.reset();
                for (Connection *m : room.members) {
                    sendError(m, QStringLiteral("storage_failed"), QStringLiteral("the room could not store the board"));
                    m->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("the board could not be stored"));
                }
            }
            forgetRoomIfIdle(coupleId);
        }
    }
}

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

void RoomHub::pairCompleted(const QString &coupleId)
{
    Room *room = loadRoom(coupleId);
    if (!room || room->board->threadTiedAt)
        return;
    const Date tiedAt = Wire::date(m_clock());
    room->board->threadTiedAt = tiedAt;
    queueCommit(coupleId);
    const QByteArray text = encode(ServerMessage(ServerMessage::Thread{tiedAt}));
    for (Connection *m : room->members)
        m->send(text);
}

std::optional<std::string> RoomHub::boardJson(const QString &coupleId)
{
    const auto it = m_rooms.constFind(coupleId);
    if (it != m_rooms.constEnd() && it->board)
        return Wire::dump(it->board->toJson());
    if (const auto stored = m_storage.board(coupleId))
        return stored->json;
    return std::nullopt;
}

void RoomHub::sweep()
{
    const auto now = SteadyClock::now();
    for (Connection *c : std::as_const(m_connections)) {
        if (c->closing)
            continue;
        const auto silent = now - c->lastHeard;
        if (silent >= m_limits.idleTimeout) {
            // Nothing came back, not even a pong: the peer is gone.
            c->closing = true;
            c->socket->abort();
        } else if (silent >= m_limits.pingInterval) {
            c->socket->ping();
        }
    }
}

} // namespace plinket
