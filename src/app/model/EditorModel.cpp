/*
 * Holds the unsent edits of the board as a list of operations, the draft, along with selection,
 * writing state and undo history. Staging methods build a new list and pass it to setDraftOps(),
 * which signals only a real difference. Undo and redo swap whole drafts between two stacks.
 * projected() lays the draft over a board for display, and takeDraft() hands it over for sending
 * and empties the history.
 */
#include "app/model/EditorModel.h"

#include "core/board/BoardLogic.h"
#include "core/board/BoardSpec.h"

#include <algorithm>

namespace plinket {

EditorModel::EditorModel(Clock clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
}

void EditorModel::setSelection(const std::optional<QUuid> &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void EditorModel::setWriting(const std::optional<QUuid> &writing)
{
    if (m_writing == writing)
        return;
    m_writing = writing;
    emit writingChanged();
}

void EditorModel::setAuthor(PartnerID author)
{
    if (m_author == author)
        return;
    m_author = author;
    emit authorChanged();
}

void EditorModel::setLiveItemIds(const QSet<QUuid> &ids)
{
    if (m_liveItemIds == ids)
        return;
    m_liveItemIds = ids;
    emit liveItemIdsChanged();
}

Board EditorModel::projected(const Board &board) const
{
    if (m_draftOps.empty())
        return board;
    // One reading of the clock serves all batches, so they are applied as of the same moment.
    const Date now = m_clock();
    // The app model sends a long draft as consecutive batches the rules accept; show the same.
    Board out = board;
    const auto batch = static_cast<std::size_t>(BoardSpec::maxOpsPerBatch);
    for (std::size_t start = 0; start < m_draftOps.size(); start += batch) {
        // The minimum keeps the last, shorter batch inside the list: five operations with a limit
        // of two would go as 0-1, 2-3 and 4.
        const auto end = m_draftOps.begin() + static_cast<std::ptrdiff_t>(std::min(start + batch, m_draftOps.size()));
        out = BoardLogic::apply(std::vector<Op>(m_draftOps.begin() + static_cast<std::ptrdiff_t>(start), end), std::move(out), now).board;
    }
    return out;
}

QSet<QUuid> EditorModel::stagedItemIds() const
{
    QSet<QUuid> ids;
    // Operations that concern no item, such as a background change, have no identifier and are
    // skipped; the set folds repeats into one.
    for (const Op &op : m_draftOps)
        if (const auto id = op.itemId())
            ids.insert(*id);
    return ids;
}

void EditorModel::stageUpsert(const BoardItem &item, UndoBarrier barrier)
{
    // The snapshot must be taken before the draft changes. A call without the push barrier adds no
    // snapshot, so its edit is undone together with the step before it.
    if (barrier == UndoBarrier::push)
        pushUndo();
    BoardItem stamped = item;
    stamped.updatedAt = stamp();
    stamped.author = m_author;
    std::vector<Op> ops = m_draftOps;
    const std::ptrdiff_t at = lastUpsertOf(item.id);
    // An item staged again replaces its last upsert in place: the draft does not grow with
    // repeated edits, and the order among the other operations holds.
    if (at >= 0)
        ops[static_cast<std::size_t>(at)] = Op::upsert(std::move(stamped));
    else
        ops.push_back(Op::upsert(std::move(stamped)));
    setDraftOps(std::move(ops));
}

void EditorModel::stageDelete(const QUuid &itemId, UndoBarrier barrier)
{
    if (barrier == UndoBarrier::push)
        pushUndo();
    std::vector<Op> ops = withoutUpserts(itemId);
    // An item that is not live has nothing to remove on the board, so dropping its upserts is
    // enough. A live one needs a remove operation too.
    if (m_liveItemIds.contains(itemId))
        ops.push_back(Op::remove(itemId, stamp()));
    setDraftOps(std::move(ops));
    if (m_selection == itemId)
        setSelection(std::nullopt);
}

void EditorModel::stageBackground(BackgroundID background)
{
    pushUndo();
    std::vector<Op> ops;
    ops.reserve(m_draftOps.size() + 1);
    // Earlier background changes are filtered out, so the draft holds at most the latest one.
    std::copy_if(m_draftOps.begin(), m_draftOps.end(), std::back_inserter(ops), [](const Op &op) { return !op.asSetBackground(); });
    ops.push_back(Op::setBackground(background));
    setDraftOps(std::move(ops));
}

void EditorModel::pushUndo()
{
    // The history is changed in place: copying and comparing 200 snapshots on every step would
    // cost more than the edit. Only a full history of snapshots all equal to the draft comes out
    // unchanged.
    const bool unchanged = m_undoStack.size() == maxUndoSteps
                           && std::all_of(m_undoStack.begin(), m_undoStack.end(), [&](const Snapshot &s) { return s == m_draftOps; });
    m_undoStack.push_back(m_draftOps);
    // The oldest snapshot gives way once the limit is passed.
    if (m_undoStack.size() > maxUndoSteps)
        m_undoStack.erase(m_undoStack.begin());
    if (!unchanged)
        emit undoStackChanged();
    // A new edit starts another line of history, and the undone steps no longer fit onto it.
    clearStack(m_redoStack, &EditorModel::redoStackChanged);
}

void EditorModel::undo()
{
    if (m_undoStack.empty())
        return;
    Snapshot previous = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    m_redoStack.push_back(m_draftOps);
    // The stack signals go out before the draft is replaced, so a slot reading the draft at this
    // point still sees the old one; draftOpsChanged follows.
    emit undoStackChanged();
    emit redoStackChanged();
    setDraftOps(std::move(previous));
}

void EditorModel::redo()
{
    if (m_redoStack.empty())
        return;
    Snapshot next = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    // No trimming: the history cannot outgrow the size it had before the steps being redone.
    m_undoStack.push_back(m_draftOps);
    emit redoStackChanged();
    emit undoStackChanged();
    setDraftOps(std::move(next));
}

// Clearing both stacks keeps undo from bringing back operations that were already handed over. The
// generation goes up on every call, even when the draft was empty.
std::vector<Op> EditorModel::takeDraft()
{
    std::vector<Op> taken = m_draftOps;
    setDraftOps({});
    clearStack(m_undoStack, &EditorModel::undoStackChanged);
    clearStack(m_redoStack, &EditorModel::redoStackChanged);
    ++m_sendGeneration;
    emit sendGenerationChanged();
    return taken;
}

void EditorModel::discardDraft()
{
    // The snapshot makes discarding undoable, unlike takeDraft().
    pushUndo();
    setDraftOps({});
}

// Replaces the staged version with `item` exactly as given: no new time or author, and no undo
// step. Does nothing if the item has no staged upsert.
void EditorModel::restage(const BoardItem &item)
{
    const std::ptrdiff_t at = lastUpsertOf(item.id);
    if (at < 0)
        return;
    std::vector<Op> ops = m_draftOps;
    ops[static_cast<std::size_t>(at)] = Op::upsert(item);
    setDraftOps(std::move(ops));
}

void EditorModel::dropStaged(const QUuid &itemId)
{
    // Remove operations for the item stay in the draft, and no undo step is recorded.
    setDraftOps(withoutUpserts(itemId));
}

Date EditorModel::stamp() const
{
    return Wire::truncatedToMilliseconds(m_clock());
}

void EditorModel::setDraftOps(std::vector<Op> ops)
{
    if (m_draftOps == ops)
        return;
    // Stored before the signal, so slots read the new draft.
    m_draftOps = std::move(ops);
    emit draftOpsChanged();
}

void EditorModel::clearStack(std::vector<Snapshot> &stack, void (EditorModel::*changed)())
{
    if (stack.empty())
        return;
    stack.clear();
    emit(this->*changed)();
}

std::vector<Op> EditorModel::withoutUpserts(const QUuid &itemId) const
{
    std::vector<Op> ops;
    ops.reserve(m_draftOps.size());
    std::copy_if(m_draftOps.begin(), m_draftOps.end(), std::back_inserter(ops), [&](const Op &op) {
        const UpsertOp *upsert = op.asUpsert();
        return !upsert || upsert->item.id != itemId;
    });
    return ops;
}

std::ptrdiff_t EditorModel::lastUpsertOf(const QUuid &itemId) const
{
    // The index is signed so that the loop can run below zero; with an empty draft it starts at -1
    // and the body is skipped. Searching from the back finds the upsert that takes effect last.
    for (auto i = static_cast<std::ptrdiff_t>(m_draftOps.size()) - 1; i >= 0; --i) {
        const UpsertOp *upsert = m_draftOps[static_cast<std::size_t>(i)].asUpsert();
        if (upsert && upsert->item.id == itemId)
            return i;
    }
    return -1;
}

} // namespace plinket
