/*
 * Cuts edits into batches, lays them over the shown board and hands them to the session's client
 * to be stored and sent. sendDraft() and sendNow() both go through applyAndSend(), but only
 * sendDraft() drops expired operations and can raise the queued flag. The paths share m_unstored:
 * holdBack() and a failed finishSend() add to it, and storeInOrder() empties it ahead of newer
 * batches, also when storeHeld() retries without new edits. After a suspension, members are
 * touched only once a QPointer shows that the object still exists.
 */
#include "app/model/Outgoing.h"

#include "app/model/RoomSession.h"
#include "core/board/BoardLogic.h"
#include "core/board/Placement.h"
#include "core/sync/DurableOutbox.h"

#include <QLoggingCategory>

namespace plinket {

Q_DECLARE_LOGGING_CATEGORY(lcAppModel)

namespace {

// Keeps the order and cuts by position: 250 operations give 0 to 99, 100 to 199 and 200 to 249. An
// empty list gives no batch at all.
std::vector<std::vector<Op>> inBatches(const std::vector<Op> &ops)
{
    std::vector<std::vector<Op>> batches;
    for (std::size_t start = 0; start < ops.size(); start += Outgoing::maxOpsPerSend) {
        const std::size_t end = std::min(ops.size(), start + Outgoing::maxOpsPerSend);
        batches.emplace_back(ops.begin() + std::ptrdiff_t(start), ops.begin() + std::ptrdiff_t(end));
    }
    return batches;
}

Board applyInBatches(const std::vector<Op> &ops, Board board, Date at)
{
    for (std::vector<Op> &batch : inBatches(ops))
        board = BoardLogic::apply(std::move(batch), std::move(board), at).board;
    return board;
}

} // namespace

Outgoing::Outgoing(Host &host, RoomSession &session, std::function<Date()> now, QObject *parent)
    : QObject(parent), m_host(host), m_session(session), m_now(std::move(now))
{
    // A queued send is waiting only until the room has taken everything: once the outbox empties
    // (the connection came back and the room acknowledged it all), nothing waits any more.
    connect(&m_session, &RoomSession::pendingBatchesChanged, this, [this] {
        if (m_lastSendQueued && nothingWaits())
            setLastSendQueued(false);
    });
}

bool Outgoing::nothingWaits() const
{
    // Without a client or an outbox the answer is false. This matters because the session's
    // pending count also becomes 0 when its client is dropped, and that must not clear the queued
    // flag.
    return m_session.client() && m_session.outbox() && m_session.outbox()->count() == 0 && m_unstored.empty();
}

QString Outgoing::coupleId() const
{
    const std::optional<CoupleToken> &token = m_host.token();
    return token ? token->coupleId() : QString();
}

// Returns copies, so the batches stay held for a later store; RoomSession::adopt() lays them over
// a board that came from the room.
std::vector<std::vector<Op>> Outgoing::heldBatches() const
{
    const std::optional<CoupleToken> &token = m_host.token();
    std::vector<std::vector<Op>> out;
    for (const UnstoredBatch &held : m_unstored) {
        if (token && held.coupleId == token->coupleId())
            out.push_back(held.ops);
    }
    return out;
}

void Outgoing::holdBack(std::vector<Op> ops, const QUuid &batchId)
{
    dropHeldBatchesOfOtherCouples();
    qCWarning(lcAppModel) << "send: no room connection to store the batch in; keeping it to store at the next connection";
    m_unstored.push_back(UnstoredBatch{coupleId(), batchId, std::move(ops)});
    setLastSendFailed(true);
}

void Outgoing::dropHeldBatchesOfOtherCouples()
{
    const QString couple = coupleId();
    // Without a token the couple id is empty and everything is dropped, even a batch whose own id
    // is empty, which the comparison alone would keep.
    std::erase_if(m_unstored, [&](const UnstoredBatch &held) { return held.coupleId != couple || couple.isEmpty(); });
    setLastSendFailed(!m_unstored.empty());
}

std::vector<Outgoing::StartedSend> Outgoing::storeInOrder(std::vector<std::vector<Op>> batches)
{
    dropHeldBatchesOfOtherCouples();
    std::vector<UnstoredBatch> queue = std::move(m_unstored);
    m_unstored.clear();
    // Batches held earlier keep the id they were first given; only the new ones, placed behind
    // them, get a fresh one.
    for (std::vector<Op> &ops : batches)
        queue.push_back(UnstoredBatch{coupleId(), QUuid::createUuid(), std::move(ops)});

    std::vector<StartedSend> started;
    if (const std::shared_ptr<SyncClient> &client = m_session.client(); client && m_session.outbox()) {
        // The client queues each batch on the outbox before its first suspension, so they go to
        // disk, and then on the wire, in this order.
        for (UnstoredBatch &batch : queue) {
            // The batch travels beside its task so that finishSend() can hold it back under the
            // same id if storing fails.
            auto task = client->send(batch.ops, batch.batchId);
            started.push_back(StartedSend{std::move(batch), std::move(task)});
        }
    } else {
        m_unstored = std::move(queue);
    }
    // Started batches have left m_unstored, so this lowers the flag for them; finishSend() raises
    // it again if one comes back.
    setLastSendFailed(!m_unstored.empty());
    return started;
}

QCoro::Task<std::optional<SyncClient::SendOutcome>> Outgoing::finishSend(QPointer<Outgoing> self, StartedSend send)
{
    try {
        SyncClient::SendOutcome outcome = co_await send.task;
        co_return outcome;
    } catch (const std::exception &e) {
        qCCritical(lcAppModel, "send: a batch could not be stored, keeping it to store again: %s", e.what());
    } catch (...) {
        qCCritical(lcAppModel) << "send: a batch could not be stored, keeping it to store again";
    }
    if (self) {
        self->m_unstored.push_back(std::move(send.batch));
        // The couple may have changed during the wait: this removes the batch just added if it
        // belongs to another one, and sets the failed flag from what remains.
        self->dropHeldBatchesOfOtherCouples();
    }
    co_return std::nullopt;
}

QCoro::Task<void> Outgoing::awaitHeldSends(QPointer<Outgoing> self, std::vector<StartedSend> sends)
{
    for (StartedSend &send : sends) {
        auto finished = finishSend(self, std::move(send));
        // The sends are all started already; waiting for them one by one makes failed batches
        // return to m_unstored in their old order.
        co_await finished;
    }
    if (self)
        self->m_session.refreshPendingCount();
}

void Outgoing::storeHeld()
{
    // The task is not awaited: a QCoro task starts when called and runs on after its handle is
    // dropped.
    if (!m_unstored.empty())
        awaitHeldSends(QPointer(this), storeInOrder({}));
}

QCoro::Task<Outgoing::SendEnd> Outgoing::applyAndSend(std::vector<Op> ops)
{
    m_session.noteBoardChange();
    // Nothing has suspended yet, so the edit is on the board before the caller gets control back
    // and before the client is given a batch.
    m_host.showBoard(applyInBatches(ops, m_host.board(), m_now()));

    std::vector<std::vector<Op>> batches = inBatches(ops);
    if (!m_session.client()) {
        // Without a token there is no couple to hold the batches for.
        if (m_host.token()) {
            for (std::vector<Op> &batch : batches)
                holdBack(std::move(batch), QUuid::createUuid());
        }
        co_return SendEnd::noClient;
    }

    std::vector<StartedSend> sends = storeInOrder(std::move(batches));
    // Covers a client without an outbox: the batches then stayed in m_unstored and the loop below
    // has nothing to finish.
    bool queued = !m_unstored.empty();
    QPointer<Outgoing> self(this);
    for (StartedSend &send : sends) {
        auto finished = finishSend(self, std::move(send));
        const std::optional<SyncClient::SendOutcome> outcome = co_await finished;
        // One batch held back or queued marks the whole edit as queued, but the loop goes on so
        // that each later batch is finished too.
        if (!outcome || outcome->kind == SyncClient::SendOutcome::Kind::queued)
            queued = true;
    }
    if (!self)
        co_return SendEnd::gone;
    co_return queued ? SendEnd::queued : SendEnd::sent;
}

QCoro::Task<void> Outgoing::sendDraft(std::vector<Op> draft)
{
    std::vector<Op> ops = BoardLogic::droppingExpired(draft, m_now());
    // When every operation has expired, the board and the queued flag stay as they were.
    if (ops.empty())
        co_return;
    QPointer<Outgoing> self(this);
    auto sending = applyAndSend(std::move(ops));
    // An end of noClient also counts as queued below, since nothingWaits() is false without a
    // client.
    const SendEnd end = co_await std::move(sending);
    if (end == SendEnd::gone || !self)
        co_return;
    // The room may have acknowledged the batches while this send was still waiting on them.
    setLastSendQueued(end != SendEnd::sent && !nothingWaits());
    if (end != SendEnd::noClient)
        m_session.refreshPendingCount();
}

QCoro::Task<void> Outgoing::sendNow(std::vector<Op> ops)
{
    QPointer<Outgoing> self(this);
    auto sending = applyAndSend(std::move(ops));
    const SendEnd end = co_await std::move(sending);
    if (self && (end == SendEnd::sent || end == SendEnd::queued))
        m_session.refreshPendingCount();
}

void Outgoing::setLastSendQueued(bool value)
{
    if (m_lastSendQueued == value)
        return;
    // Set before the signal, so a slot that reads lastSendQueued() sees the new value.
    m_lastSendQueued = value;
    Q_EMIT lastSendQueuedChanged();
}

void Outgoing::setLastSendFailed(bool value)
{
    if (m_lastSendFailed == value)
        return;
    m_lastSendFailed = value;
    Q_EMIT lastSendFailedChanged();
}

} // namespace plinket
