// The partner's batches on the live board: notes about to come down anyway fall first, the rest
// lands at once, and what the partner put up or moved is marked for a moment.

#include "app/model/AppModel.h"

#include "core/board/BoardLogic.h"

#include <QTimer>

#include <algorithm>

namespace plinket {

namespace {
constexpr double fallSoonSeconds = 30;
constexpr double noteFallSeconds = 0.85;
constexpr double arrivalMarkSeconds = 2;
} // namespace

void AppModel::apply(const std::vector<Op> &ops, PartnerID author)
{
    const Date start = now();
    const Date soon = start + fallSoonSeconds;

    std::vector<Op> falls;
    for (const Op &op : ops) {
        const DeleteOp *deletion = op.asDelete();
        if (!deletion || m_falling.contains(deletion->itemId))
            continue;
        const BoardItem *item = m_board.item(deletion->itemId);
        if (!item)
            continue;
        const NotePayload *note = item->payload.note();
        if (note && note->expiresAt && *note->expiresAt <= soon)
            falls.push_back(op);
    }
    if (!falls.empty()) {
        // Runs as a task of its own once this batch is on the board, stamped when it starts.
        QTimer::singleShot(0, this, [this, falls] { fall(QPointer(this), falls, now(), m_lifetime.token()); });
    }

    std::vector<Op> rest;
    for (const Op &op : ops) {
        if (std::find(falls.begin(), falls.end(), op) == falls.end())
            rest.push_back(op);
    }
    if (rest.empty())
        return;

    BoardLogic::ApplyResult result = BoardLogic::apply(std::move(rest), m_board, start);
    setBoard(std::move(result.board));
    setLiveItemIds();
    saveSnapshot();

    if (author != mySlot()) {
        std::vector<BoardItem> arrived;
        for (const Op &op : result.applied) {
            if (const UpsertOp *upsert = op.asUpsert())
                arrived.push_back(upsert->item);
        }
        if (!arrived.empty()) {
            QSet<QUuid> marks = m_arriving;
            for (const BoardItem &item : arrived)
                marks.insert(item.id);
            setArriving(marks);
            clearArrivingLater(QPointer(this), m_arrivalClearTask.restart());
            notify(arrived);
        }
    }
}

QCoro::Task<void> AppModel::clearArrivingLater(QPointer<AppModel> model, CancelToken cancel)
{
    const std::shared_ptr<Sleeping> sleeper = model->m_env.sleeper;
    const bool waited = co_await sleptFully(sleeper, arrivalMarkSeconds, cancel);
    if (waited && model)
        model->setArriving({});
}

QCoro::Task<void> AppModel::fall(QPointer<AppModel> model, std::vector<Op> ops, Date at, CancelToken cancel)
{
    if (!model)
        co_return;
    QSet<QUuid> ids;
    for (const Op &op : ops) {
        if (const auto id = op.itemId())
            ids.insert(*id);
    }
    model->setFalling(model->m_falling | ids);

    // A cancelled wait ends early; the notes still come down.
    const std::shared_ptr<Sleeping> sleeper = model->m_env.sleeper;
    co_await sleptFully(sleeper, noteFallSeconds, cancel);
    if (!model)
        co_return;

    for (const QUuid &id : ids)
        model->m_editor->dropStaged(id);
    model->setBoard(BoardLogic::apply(std::move(ops), model->m_board, at).board);
    model->setLiveItemIds();
    // Only after the board without them is set, so the views take them away without a vanish.
    model->setFalling(model->m_falling - ids);
    model->saveSnapshot();
}

} // namespace plinket
