// The room connection: building the sync client, reading its messages, and turning each message
// into changes of the model.

#include "app/model/AppModel.h"

#include "core/board/BoardLogic.h"
#include "app/services/DeviceIdentity.h"
#include "core/sync/DurableOutbox.h"

#include <QSettings>

namespace plinket {

namespace {

std::set<PartnerID> slotSet(const std::vector<PartnerID> &slotList)
{
    return std::set<PartnerID>(slotList.begin(), slotList.end());
}

} // namespace

void AppModel::connect()
{
    if (!m_token) {
        qCCritical(lcAppModel) << "connect: no token";
        return;
    }
    m_messageTask.cancel();
    if (m_syncClient) {
        // Its queue ends at once, so the old message loop stops without handing on anything more.
        std::shared_ptr<SyncClient> old = m_syncClient;
        m_outbox.reset();
        setSyncClient(nullptr);
        old->shutdown();
    }

    const QUrl url = serverURL();
    std::shared_ptr<SyncClient> client;
    std::shared_ptr<DurableOutbox> outbox;
    try {
        // The client's own check, made before the outbox folder exists, so that a refused address
        // leaves nothing on disk.
        SyncClient::checkServerURL(url);
        outbox = std::make_shared<DurableOutbox>(m_paths.outboxDirectory(m_token->coupleId()), m_env.outboxWorker);
        client = SyncClient::create(url, *m_token, DeviceIdentity::id(*m_env.settings), m_env.network, m_env.transport, outbox,
                                    m_env.syncConfiguration, m_env.sleeper);
    } catch (const std::exception &e) {
        qCCritical(lcAppModel, "connect: SyncClient init failed: %s", e.what());
        return;
    }
    const QString host = url.host(QUrl::FullyEncoded);
    qCInfo(lcAppModel, "connect: client created for %s", qUtf8Printable(host.isEmpty() ? QStringLiteral("?") : host));
    m_outbox = outbox;
    setSyncClient(client);

    // Edits that could not be stored before go into this couple's outbox first, ahead of the rest.
    if (!m_unstored.empty())
        awaitHeldSends(QPointer(this), storeInOrder({}));

    messageLoop(QPointer(this), client, m_messageTask.restart());
    fetchSnapshot(QPointer(this), client);
}

QCoro::Task<void> AppModel::messageLoop(QPointer<AppModel> model, std::shared_ptr<SyncClient> client, CancelToken cancel)
{
    client->connect();
    while (auto message = co_await client->nextMessage()) {
        // A replaced client still hands out what it had queued: none of it may reach the model.
        if (cancel.isCancelled() || !model)
            break;
        qCDebug(lcAppModel) << "app handling message";
        model->handle(*message);
    }
    qCInfo(lcAppModel) << "message stream finished";
}

QCoro::Task<void> AppModel::fetchSnapshot(QPointer<AppModel> model, std::shared_ptr<SyncClient> client)
{
    if (!model)
        co_return;
    model->refreshPendingCount();
    const quint64 changesBefore = model->m_boardChanges;
    Board board;
    try {
        board = co_await client->snapshot();
    } catch (...) {
        co_return; // the welcome brings the room's board as well
    }
    if (!model)
        co_return;
    // A board fetched before a newer change was handled would undo that change; one of a couple
    // this computer has left since is not its board at all.
    if (model->m_boardChanges != changesBefore) {
        qCDebug(lcAppModel) << "dropping a fetched board: newer changes arrived meanwhile";
        co_return;
    }
    if (!model->m_token || model->m_token->coupleId() != client->token().coupleId())
        co_return;
    model->adopt(std::move(board), BoardSource::room);
}

void AppModel::handle(const ServerMessage &message)
{
    if (const auto *welcome = message.as<ServerMessage::Welcome>()) {
        ++m_boardChanges;
        adopt(welcome->board, BoardSource::room);
        BoardPresence p = m_presence;
        p.online = slotSet(welcome->roster);
        setPresence(p);
        setConnection(SyncClient::ConnectionState::connected());
        adoptPaired(welcome->paired);
        adoptNames(welcome->names);
        republishPresence();
    } else if (const auto *roster = message.as<ServerMessage::Roster>()) {
        BoardPresence p = m_presence;
        p.online = slotSet(roster->online);
        setPresence(p);
        adoptPaired(roster->paired);
        adoptNames(roster->names);
    } else if (const auto *ops = message.as<ServerMessage::Ops>()) {
        ++m_boardChanges;
        apply(ops->ops, ops->author);
    } else if (message.as<ServerMessage::Ack>()) {
        refreshPendingCount();
    } else if (const auto *presence = message.as<ServerMessage::Presence>()) {
        BoardPresence p = m_presence;
        if (presence->nowPlaying)
            p.nowPlaying[presence->from] = *presence->nowPlaying;
        else
            p.nowPlaying.erase(presence->from);
        if (presence->here)
            p.here[presence->from] = *presence->here;
        else
            p.here.erase(presence->from);
        setPresence(p);
    } else if (const auto *calendar = message.as<ServerMessage::Calendar>()) {
        BoardPresence p = m_presence;
        p.calendarUnavailable = false;
        p.calendarStatus[calendar->slot] = calendar->status;
        if (calendar->day)
            p.calendar[calendar->slot] = *calendar->day;
        else
            p.calendar.erase(calendar->slot);
        setPresence(p);
    } else if (const auto *thread = message.as<ServerMessage::Thread>()) {
        ++m_boardChanges;
        Board board = m_board;
        board.threadTiedAt = thread->threadTiedAt;
        setBoard(std::move(board));
        saveSnapshot();
    } else if (const auto *error = message.as<ServerMessage::Error>()) {
        switch (error->code.kind()) {
        case ServerErrorCode::Kind::badMessage:
            qCCritical(lcAppModel, "the room could not read a frame: %s", qUtf8Printable(error->message));
            break;
        case ServerErrorCode::Kind::unauthorized: {
            qCCritical(lcAppModel) << "the room no longer knows this computer's token";
            setConnectionRejected(true);
            BoardPresence p = m_presence;
            p.online.clear();
            setPresence(p);
            break;
        }
        case ServerErrorCode::Kind::limitExceeded:
        case ServerErrorCode::Kind::other:
            qCCritical(lcAppModel, "room error %s: %s", qUtf8Printable(error->code.rawValue()), qUtf8Printable(error->message));
            break;
        }
    }
}

void AppModel::adopt(Board board, BoardSource source)
{
    if (source == BoardSource::room) {
        // The room greets a connection before it has the batches the client sends again on it,
        // and never echoes a batch to its sender: lay this computer's unacknowledged edits over
        // the room's board, or they would vanish here until the partner's next change.
        const Date at = now();
        if (m_outbox) {
            for (OutboxBatch &batch : m_outbox->pending())
                board = BoardLogic::apply(std::move(batch.ops), std::move(board), at).board;
        }
        for (const UnstoredBatch &held : m_unstored) {
            if (m_token && held.coupleId == m_token->coupleId())
                board = BoardLogic::apply(held.ops, std::move(board), at).board;
        }
    }
    setBoard(std::move(board));
    setLiveItemIds();
    saveSnapshot();
}

void AppModel::adoptPaired(const std::vector<PartnerID> &paired)
{
    const std::set<PartnerID> slotList = slotSet(paired);
    if (slotList == m_presence.paired)
        return;
    const PartnerID them = partner();
    const bool wasPaired = m_presence.isPaired(them);
    BoardPresence p = m_presence;
    p.paired = slotList;
    if (!slotList.contains(them)) {
        p.here.erase(them);
        p.nowPlaying.erase(them);
        p.calendar.erase(them);
        p.calendarStatus.erase(them);
        setPresence(p);
        m_names->forgetPartner(mySlot());
    } else {
        setPresence(p);
        if (!wasPaired) {
            setArrival(Arrival{QString(), PairingClient::Joined::Status::joined, now()});
            clearArrivalSoon();
            if (m_onboarding == OnboardingStep::bringThemOver)
                setOnboarding(OnboardingStep::makeItYours);
        }
    }
}

void AppModel::adoptNames(const SlotNames &names)
{
    if (!names.a && !names.b)
        return;
    const PartnerID me = mySlot();
    const PartnerID them = partner();
    if (m_names->mine().isEmpty()) {
        const std::optional<QString> &mine = names[me];
        if (mine && !mine->isEmpty())
            setMyDisplayName(*mine);
    }
    const std::optional<QString> &roomPartner = names[them];
    const QString partnerName = roomPartner ? *roomPartner : m_names->partners();
    const auto computed = AppModel::names(me, m_names->mine(), partnerName);
    if (roomPartner && !roomPartner->isEmpty()) {
        const auto shown = computed.find(them);
        if (shown != computed.end() && shown->second == *roomPartner && m_names->partners() != *roomPartner)
            m_names->remember(*roomPartner);
    }
    if (m_names->shown() != computed)
        m_names->setShown(computed);
}

void AppModel::refreshPendingCount()
{
    // The outbox is read in memory: the count is current without waiting for the client.
    setPendingBatches(m_syncClient && m_outbox ? m_outbox->count() : 0);
}

} // namespace plinket
