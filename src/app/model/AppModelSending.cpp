// This computer's edits: the draft, operations sent at once, and keeping a note up or letting it
// come down. Each is applied here first, saved, shown, and handed to the sync client.
//
// A batch the outbox could not store is not lost: it is kept here, in order, for the couple it was
// made for, and stored again (ahead of newer batches) at the next send and the next connection.

#include "app/model/AppModel.h"

#include "core/board/BoardLogic.h"
#include "core/board/Placement.h"

#include <QTimer>

namespace plinket {

namespace {

constexpr double letGoAfterSeconds = 86400;

std::vector<std::vector<Op>> inBatches(const std::vector<Op> &ops)
{
    std::vector<std::vector<Op>> batches;
    for (std::size_t start = 0; start < ops.size(); start += AppModel::maxOpsPerSend) {
        const std::size_t end = std::min(ops.size(), start + AppModel::maxOpsPerSend);
        batches.emplace_back(ops.begin() + std::ptrdiff_t(start), ops.begin() + std::ptrdiff_t(end));
    }
    return batches;
}

Date roundedToMilliseconds(Date t)
{
    return Wire::truncatedToMilliseconds(t);
}

} // namespace

Board AppModel::applyInBatches(const std::vector<Op> &ops, Board board, Date at) const
{
    for (std::vector<Op> &batch : inBatches(ops))
        board = BoardLogic::apply(std::move(batch), std::move(board), at).board;
    return board;
}

void AppModel::holdBack(std::vector<Op> ops, const QUuid &batchId)
{
    dropHeldBatchesOfOtherCouples();
    qCWarning(lcAppModel) << "send: no room connection to store the batch in; keeping it to store at the next connection";
    m_unstored.push_back(UnstoredBatch{m_token ? m_token->coupleId() : QString(), batchId, std::move(ops)});
    setLastSendFailed(true);
}

void AppModel::dropHeldBatchesOfOtherCouples()
{
    const QString couple = m_token ? m_token->coupleId() : QString();
    std::erase_if(m_unstored, [&](const UnstoredBatch &held) { return held.coupleId != couple || couple.isEmpty(); });
    setLastSendFailed(!m_unstored.empty());
}

std::vector<AppModel::StartedSend> AppModel::storeInOrder(std::vector<std::vector<Op>> batches)
{
    dropHeldBatchesOfOtherCouples();
    std::vector<UnstoredBatch> queue = std::move(m_unstored);
    m_unstored.clear();
    for (std::vector<Op> &ops : batches)
        queue.push_back(UnstoredBatch{m_token ? m_token->coupleId() : QString(), QUuid::createUuid(), std::move(ops)});

    std::vector<StartedSend> started;
    if (const std::shared_ptr<SyncClient> &client = m_session->client(); client && m_session->outbox()) {
        // The client queues each batch on the outbox before its first suspension, so they go to
        // disk, and then on the wire, in this order.
        for (UnstoredBatch &batch : queue) {
            auto task = client->send(batch.ops, batch.batchId);
            started.push_back(StartedSend{std::move(batch), std::move(task)});
        }
    } else {
        m_unstored = std::move(queue);
    }
    setLastSendFailed(!m_unstored.empty());
    return started;
}

QCoro::Task<std::optional<SyncClient::SendOutcome>> AppModel::finishSend(QPointer<AppModel> model, StartedSend send)
{
    try {
        SyncClient::SendOutcome outcome = co_await send.task;
        co_return outcome;
    } catch (const std::exception &e) {
        qCCritical(lcAppModel, "send: a batch could not be stored, keeping it to store again: %s", e.what());
    } catch (...) {
        qCCritical(lcAppModel) << "send: a batch could not be stored, keeping it to store again";
    }
    if (model) {
        model->m_unstored.push_back(std::move(send.batch));
        model->dropHeldBatchesOfOtherCouples();
    }
    co_return std::nullopt;
}

QCoro::Task<void> AppModel::awaitHeldSends(QPointer<AppModel> model, std::vector<StartedSend> sends)
{
    for (StartedSend &send : sends) {
        auto finished = finishSend(model, std::move(send));
        co_await finished;
    }
    if (model)
        model->m_session->refreshPendingCount();
}

QCoro::Task<AppModel::SendEnd> AppModel::applyAndSend(std::vector<Op> ops)
{
    m_session->noteBoardChange();
    setBoard(applyInBatches(ops, m_board, now()));
    setLiveItemIds();
    saveSnapshot();

    std::vector<std::vector<Op>> batches = inBatches(ops);
    if (!m_session->client()) {
        if (m_token) {
            for (std::vector<Op> &batch : batches)
                holdBack(std::move(batch), QUuid::createUuid());
        }
        co_return SendEnd::noClient;
    }

    std::vector<StartedSend> sends = storeInOrder(std::move(batches));
    bool queued = !m_unstored.empty();
    QPointer<AppModel> self(this);
    for (StartedSend &send : sends) {
        auto finished = finishSend(self, std::move(send));
        const std::optional<SyncClient::SendOutcome> outcome = co_await finished;
        if (!outcome || outcome->kind == SyncClient::SendOutcome::Kind::queued)
            queued = true;
    }
    if (!self)
        co_return SendEnd::gone;
    co_return queued ? SendEnd::queued : SendEnd::sent;
}

QCoro::Task<void> AppModel::sendDraft()
{
    std::vector<Op> draft = m_editor->takeDraft();
    std::vector<Op> ops = BoardLogic::droppingExpired(draft, now());
    if (ops.empty())
        co_return;
    auto sending = applyAndSend(std::move(ops));
    const SendEnd end = co_await std::move(sending);
    if (end == SendEnd::gone)
        co_return;
    setLastSendQueued(end != SendEnd::sent);
    if (end != SendEnd::noClient)
        m_session->refreshPendingCount();
}

QCoro::Task<void> AppModel::sendNow(std::vector<Op> ops)
{
    auto sending = applyAndSend(std::move(ops));
    const SendEnd end = co_await std::move(sending);
    if (end == SendEnd::sent || end == SendEnd::queued)
        m_session->refreshPendingCount();
}

void AppModel::keep(const QUuid &id, bool kept)
{
    const Date stamp = roundedToMilliseconds(now());
    const std::optional<Date> expiresAt = kept ? std::nullopt : std::optional(roundedToMilliseconds(stamp + letGoAfterSeconds));

    if (const BoardItem *live = m_board.item(id); live && live->payload.note()) {
        BoardItem copy = *live;
        copy.payload.note()->expiresAt = expiresAt;
        copy.updatedAt = stamp;
        copy.author = mySlot();
        // Sent in a task of its own, after keep() has returned.
        QTimer::singleShot(0, this, [this, copy] { sendNow({Op::upsert(copy)}); });

        if (m_editor->stagedItemIds().contains(id)) {
            const Board projected = m_editor->projected(m_board);
            if (const BoardItem *staged = projected.item(id); staged && staged->payload.note()) {
                BoardItem restaged = *staged;
                restaged.payload.note()->expiresAt = expiresAt;
                // A millisecond after the copy sent now, so the draft's upsert wins when it goes.
                restaged.updatedAt = stamp + 0.001;
                restaged.author = mySlot();
                m_editor->restage(restaged);
            }
        }
        return;
    }

    const Board projected = m_editor->projected(m_board);
    const BoardItem *drafted = projected.item(id);
    if (!drafted || !drafted->payload.note())
        return;
    BoardItem item = *drafted;
    item.payload.note()->expiresAt = expiresAt;
    item.updatedAt = stamp;
    item.author = mySlot();
    m_editor->stageUpsert(item, UndoBarrier::push);
}

} // namespace plinket
