// This computer's edits: the draft and operations sent at once go through Outgoing; keeping a note
// up or letting it come down is worked out here.

#include "app/model/AppModel.h"

#include "core/board/Placement.h"

#include <QTimer>

namespace plinket {

namespace {

constexpr double letGoAfterSeconds = 86400;

Date roundedToMilliseconds(Date t)
{
    return Wire::truncatedToMilliseconds(t);
}

} // namespace

QCoro::Task<void> AppModel::sendDraft()
{
    QPointer<AppModel> self(this);
    co_await m_outgoing->sendDraft(m_editor->takeDraft());
    // A picture whose upload failed goes up with the draft that may carry its item.
    if (self)
        self->retryUploads();
}

QCoro::Task<void> AppModel::sendNow(std::vector<Op> ops)
{
    return m_outgoing->sendNow(std::move(ops));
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
