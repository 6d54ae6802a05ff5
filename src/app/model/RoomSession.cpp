#include "app/model/RoomSession.h"

#include "app/model/AppModelEnvironment.h"
#include "app/services/AppPaths.h"
#include "app/services/DeviceIdentity.h"
#include "core/board/BoardLogic.h"
#include "core/sync/DurableOutbox.h"

#include <QLoggingCategory>
#include <QTimer>

#include <set>
#include <utility>

namespace plinket {

Q_DECLARE_LOGGING_CATEGORY(lcAppModel)

namespace {

std::set<PartnerID> sessionSlotSet(const std::vector<PartnerID> &slotList)
{
    return std::set<PartnerID>(slotList.begin(), slotList.end());
}

} // namespace

RoomSession::RoomSession(Host &host, const AppModelEnvironment &environment, const AppPaths &paths, QObject *parent)
    : QObject(parent), m_host(host), m_env(environment), m_paths(paths)
{
}

RoomSession::~RoomSession()
{
    end();
}

void RoomSession::end()
{
    m_messageTask.cancel();
    if (m_client && !std::exchange(m_ended, true))
        m_client->shutdown();
}

void RoomSession::dropClient()
{
    m_messageTask.cancel();
    if (std::shared_ptr<SyncClient> old = m_client) {
        // Its queue ends at once, so the old message loop stops without handing on anything more.
        m_outbox.reset();
        setClient(nullptr);
        old->shutdown();
    }
}

bool RoomSession::open(const QUrl &url, const CoupleToken &token)
{
    dropClient();
    std::shared_ptr<SyncClient> client;
    std::shared_ptr<DurableOutbox> outbox;
    try {
        // The client's own check, made before the outbox folder exists, so that a refused address
        // leaves nothing on disk.
        SyncClient::checkServerURL(url);
        outbox = std::make_shared<DurableOutbox>(m_paths.outboxDirectory(token.coupleId()), m_env.outboxWorker);
        client = SyncClient::create(url, token, DeviceIdentity::id(*m_env.settings), m_env.network, m_env.transport,
                                    outbox, m_env.syncConfiguration, m_env.sleeper);
    } catch (const std::exception &e) {
        qCCritical(lcAppModel, "connect: SyncClient init failed: %s", e.what());
        return false;
    }
    const QString host = url.host(QUrl::FullyEncoded);
    qCInfo(lcAppModel, "connect: client created for %s", qUtf8Printable(host.isEmpty() ? QStringLiteral("?") : host));
    m_outbox = outbox;
    setClient(client);
    return true;
}

void RoomSession::listen()
{
    if (!m_client)
        return;
    messageLoop(QPointer(this), m_client, m_messageTask.restart());
    fetchBoard(QPointer(this), m_client);
}

void RoomSession::close()
{
    dropClient();
    setConnection(SyncClient::ConnectionState::idle());
}

void RoomSession::shutDownLater()
{
    // Started, not awaited: the outbox stays on disk for the next launch.
    if (std::shared_ptr<SyncClient> client = m_client)
        QTimer::singleShot(0, [client] { client->shutdown(); });
}

QCoro::Task<void> RoomSession::messageLoop(QPointer<RoomSession> session, std::shared_ptr<SyncClient> client,
                                           CancelToken cancel)
{
    client->connect();
    while (auto message = co_await client->nextMessage()) {
        // A replaced client still hands out what it had queued: none of it may reach the model.
        if (cancel.isCancelled() || !session)
            break;
        qCDebug(lcAppModel) << "app handling message";
        session->handle(*message);
    }
    qCInfo(lcAppModel) << "message stream finished";
}

QCoro::Task<void> RoomSession::fetchBoard(QPointer<RoomSession> session, std::shared_ptr<SyncClient> client)
{
    if (!session)
        co_return;
    session->refreshPendingCount();
    const quint64 changesBefore = session->m_boardChanges;
    Board board;
    try {
        board = co_await client->snapshot();
    } catch (...) {
        co_return; // the welcome brings the room's board as well
    }
    if (!session)
        co_return;
    // A board fetched before a newer change was handled would undo that change; one of a couple
    // this computer has left since is not its board at all.
    if (session->m_boardChanges != changesBefore) {
        qCDebug(lcAppModel) << "dropping a fetched board: newer changes arrived meanwhile";
        co_return;
    }
    const std::optional<CoupleToken> &token = session->m_host.token();
    if (!token || token->coupleId() != client->token().coupleId())
        co_return;
    session->adopt(std::move(board));
}

void RoomSession::handle(const ServerMessage &message)
{
    if (const auto *welcome = message.as<ServerMessage::Welcome>()) {
        ++m_boardChanges;
        adopt(welcome->board);
        BoardPresence p = m_host.presence();
        p.online = sessionSlotSet(welcome->roster);
        m_host.setPresence(p);
        setConnection(SyncClient::ConnectionState::connected());
        m_host.adoptPaired(welcome->paired);
        m_host.adoptNames(welcome->names);
        m_host.republishPresence();
        m_host.welcomed();
        m_host.rosterHeard();
    } else if (const auto *roster = message.as<ServerMessage::Roster>()) {
        BoardPresence p = m_host.presence();
        p.online = sessionSlotSet(roster->online);
        m_host.setPresence(p);
        m_host.adoptPaired(roster->paired);
        m_host.adoptNames(roster->names);
        m_host.rosterHeard();
    } else if (const auto *ops = message.as<ServerMessage::Ops>()) {
        ++m_boardChanges;
        m_host.apply(ops->ops, ops->author);
    } else if (message.as<ServerMessage::Ack>()) {
        refreshPendingCount();
    } else if (const auto *presence = message.as<ServerMessage::Presence>()) {
        BoardPresence p = m_host.presence();
        if (presence->nowPlaying)
            p.nowPlaying[presence->from] = *presence->nowPlaying;
        else
            p.nowPlaying.erase(presence->from);
        if (presence->here)
            p.here[presence->from] = *presence->here;
        else
            p.here.erase(presence->from);
        m_host.setPresence(p);
    } else if (const auto *calendar = message.as<ServerMessage::Calendar>()) {
        BoardPresence p = m_host.presence();
        p.calendarUnavailable = false;
        p.calendarStatus[calendar->slot] = calendar->status;
        if (calendar->day)
            p.calendar[calendar->slot] = *calendar->day;
        else
            p.calendar.erase(calendar->slot);
        m_host.setPresence(p);
    } else if (const auto *thread = message.as<ServerMessage::Thread>()) {
        ++m_boardChanges;
        Board board = m_host.board();
        board.threadTiedAt = thread->threadTiedAt;
        m_host.replaceBoard(std::move(board));
    } else if (const auto *error = message.as<ServerMessage::Error>()) {
        switch (error->code.kind()) {
        case ServerErrorCode::Kind::badMessage:
            qCCritical(lcAppModel, "the room could not read a frame: %s", qUtf8Printable(error->message));
            break;
        case ServerErrorCode::Kind::unauthorized: {
            qCCritical(lcAppModel) << "the room no longer knows this computer's token";
            setRejected(true);
            BoardPresence p = m_host.presence();
            p.online.clear();
            m_host.setPresence(p);
            break;
        }
        case ServerErrorCode::Kind::limitExceeded:
        case ServerErrorCode::Kind::other:
            qCCritical(lcAppModel, "room error %s: %s", qUtf8Printable(error->code.rawValue()),
                       qUtf8Printable(error->message));
            break;
        }
    }
}

void RoomSession::adopt(Board board)
{
    // The room greets a connection before it has the batches the client sends again on it, and
    // never echoes a batch to its sender: lay this computer's unacknowledged edits over the room's
    // board, or they would vanish here until the partner's next change.
    const Date at = m_env.now();
    if (m_outbox) {
        for (OutboxBatch &batch : m_outbox->pending())
            board = BoardLogic::apply(std::move(batch.ops), std::move(board), at).board;
    }
    for (std::vector<Op> &held : m_host.heldBatches())
        board = BoardLogic::apply(std::move(held), std::move(board), at).board;
    m_host.showBoard(std::move(board));
}

void RoomSession::refreshPendingCount()
{
    // The outbox is read in memory: the count is current without waiting for the client.
    setPendingBatches(m_client && m_outbox ? m_outbox->count() : 0);
}

void RoomSession::setClient(std::shared_ptr<SyncClient> client)
{
    QObject::disconnect(m_clientState);
    m_client = std::move(client);
    if (m_client) {
        // Once the room has welcomed this computer, losing the socket is no longer "connected":
        // the model shows the client's state until the next welcome says connected again.
        m_clientState = connect(m_client.get(), &SyncClient::connectionStateChanged, this,
                                [this](const SyncClient::ConnectionState &state) {
                                    if (state.kind != SyncClient::ConnectionState::Kind::connected
                                        && m_connection.kind != SyncClient::ConnectionState::Kind::idle)
                                        setConnection(state);
                                });
    }
    Q_EMIT clientChanged();
}

void RoomSession::setConnection(const SyncClient::ConnectionState &value)
{
    if (m_connection == value)
        return;
    m_connection = value;
    Q_EMIT connectionChanged();
}

void RoomSession::setRejected(bool value)
{
    if (m_rejected == value)
        return;
    m_rejected = value;
    Q_EMIT rejectedChanged();
}

void RoomSession::setPendingBatches(qsizetype value)
{
    if (m_pendingBatches == value)
        return;
    m_pendingBatches = value;
    Q_EMIT pendingBatchesChanged();
}

} // namespace plinket
