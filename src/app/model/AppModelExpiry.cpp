// Notes whose time is up come down on this computer by themselves, with the fall the partner's
// deletions use; the removal is never sent, since the partner's computer does the same.

#include "app/model/AppModel.h"

#include "core/board/Placement.h"

namespace plinket {

namespace {
constexpr double lookAgainSeconds = 60;
} // namespace

void AppModel::scheduleExpiry(std::optional<double> after)
{
    m_expiryTask.cancel();
    const std::optional<Date> next = m_board.nextExpiry();
    if (!next)
        return;
    const double delay = after ? *after : *next - now();
    expiryTask(QPointer(this), delay, m_expiryTask.restart());
}

QCoro::Task<void> AppModel::expiryTask(QPointer<AppModel> model, double delay, CancelToken cancel)
{
    // Named first (core/support/Coroutines.h).
    const std::shared_ptr<Sleeping> sleeper = model->m_env.sleeper;
    if (delay > 0)
        co_await sleptFully(sleeper, delay, cancel);
    if (cancel.isCancelled() || !model)
        co_return;
    co_await model->bringDownExpiredNotes(cancel);
}

QCoro::Task<void> AppModel::bringDownExpiredNotes(CancelToken cancel)
{
    const Date at = now();
    const std::optional<QUuid> writing = m_editor->writing();
    std::vector<Op> due;
    for (const Op &op : BoardLogic::expiryOps(m_board, at)) {
        const std::optional<QUuid> id = op.itemId();
        if (id && id != writing && !m_falling.contains(*id))
            due.push_back(op);
    }
    if (due.empty()) {
        scheduleExpiry(lookAgainSeconds);
        co_return;
    }
    const QPointer<AppModel> self(this);
    co_await fall(self, std::move(due), at, cancel);
}

} // namespace plinket
