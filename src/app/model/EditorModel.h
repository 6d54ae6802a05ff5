#pragma once

// The board editor's local draft: the operations staged but not yet sent, an undo and a redo
// history over them, the selected item and the note open for writing. It touches neither the
// network nor the disk. The editor shows projected(liveBoard); sending takes the draft
// out in one piece (takeDraft()).
//
// Main thread only. Every field has its own change signal, emitted after the field changed and
// never for an assignment of an equal value.

#include "core/board/Board.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace plinket {

// Whether a staging operation begins an undo step of its own (push) or joins the step before
// (none: an edit made of several operations calls pushUndo() once when it begins).
enum class UndoBarrier { push, none };

class EditorModel : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<Date()>;
    using Snapshot = std::vector<Op>;

    // The undo history keeps at most this many snapshots.
    static constexpr std::size_t maxUndoSteps = 200;

    // `clock` gives the current time; staged changes are stamped with it rounded to the
    // millisecond and the projection applies the draft at it unrounded.
    explicit EditorModel(Clock clock = &Date::now, QObject *parent = nullptr);

    // The staged operations in staging order: at most one upsert per item id, at most one
    // setBackground, deletes only of items that were live when staged.
    const std::vector<Op> &draftOps() const { return m_draftOps; }
    // Earlier drafts, oldest first; at most maxUndoSteps.
    const std::vector<Snapshot> &undoStack() const { return m_undoStack; }
    // Drafts that undo() replaced, the most recently undone last.
    const std::vector<Snapshot> &redoStack() const { return m_redoStack; }
    const std::optional<QUuid> &selection() const { return m_selection; }
    const std::optional<QUuid> &writing() const { return m_writing; }
    // How many drafts have been taken for sending.
    std::int64_t sendGeneration() const { return m_sendGeneration; }
    // The person whose edits are staged; written into every staged upsert.
    PartnerID author() const { return m_author; }
    // The ids of the live board's items (the app model's board without the draft); the app
    // model replaces it after every change of the live board.
    const QSet<QUuid> &liveItemIds() const { return m_liveItemIds; }

    void setSelection(const std::optional<QUuid> &selection);
    void setWriting(const std::optional<QUuid> &writing);
    void setAuthor(PartnerID author);
    void setLiveItemIds(const QSet<QUuid> &ids);

    // The board with the draft applied by the board rules at the current time (refused
    // operations simply do not show); the board itself for an empty draft. A draft of more than
    // one batch's worth of operations is applied as consecutive batches of at most 100, in order,
    // as it will be sent. Nothing is cached.
    Board projected(const Board &board) const;
    // The item ids of every staged upsert and delete (a background change adds none).
    QSet<QUuid> stagedItemIds() const;

    // Stages the item with updatedAt = now (rounded to the millisecond) and author = author(),
    // in place of an earlier staged upsert of the same id, else at the end. No limit is checked.
    void stageUpsert(const BoardItem &item, UndoBarrier barrier);
    // Drops the item's staged upserts, stages a delete stamped now when the item is live, and
    // clears the selection when it is this item. `writing` is left alone.
    void stageDelete(const QUuid &itemId, UndoBarrier barrier);
    void stageDelete(const BoardItem &item, UndoBarrier barrier) { stageDelete(item.id, barrier); }
    // One undo step of its own; the new background replaces any staged one, at the end.
    void stageBackground(BackgroundID background);

    // Records the current draft as an undo step (also an empty or repeated one), empties the redo
    // history and keeps the newest maxUndoSteps steps.
    void pushUndo();
    // Go back one step / forward one undone step; nothing happens when there is none. Neither
    // touches the selection, writing, author or live ids.
    void undo();
    void redo();

    // Hands the draft over for sending: returns it, empties it and both histories, and adds 1 to
    // sendGeneration (also for an empty draft).
    std::vector<Op> takeDraft();
    // Empties the draft as an undoable step.
    void discardDraft();
    // Replaces the item's last staged upsert with this exact item (no stamp, no undo step);
    // nothing when it has none.
    void restage(const BoardItem &item);
    // Removes the staged upserts of the id (its staged delete stays); no undo step.
    void dropStaged(const QUuid &itemId);

signals:
    void draftOpsChanged();
    void undoStackChanged();
    void redoStackChanged();
    void selectionChanged();
    void writingChanged();
    void sendGenerationChanged();
    void authorChanged();
    void liveItemIdsChanged();

private:
    Date stamp() const;
    void setDraftOps(std::vector<Op> ops);
    void clearStack(std::vector<Snapshot> &stack, void (EditorModel::*changed)());
    // The draft without the upserts of the id.
    std::vector<Op> withoutUpserts(const QUuid &itemId) const;
    // The position of the last staged upsert of the id, or -1.
    std::ptrdiff_t lastUpsertOf(const QUuid &itemId) const;

    Clock m_clock;
    std::vector<Op> m_draftOps;
    std::vector<Snapshot> m_undoStack;
    std::vector<Snapshot> m_redoStack;
    std::optional<QUuid> m_selection;
    std::optional<QUuid> m_writing;
    std::int64_t m_sendGeneration = 0;
    PartnerID m_author = PartnerID::a;
    QSet<QUuid> m_liveItemIds;
};

} // namespace plinket
