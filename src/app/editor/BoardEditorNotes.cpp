// Writing a note: a quick note or a note opened from the board or the tray becomes a session; every
// change of its document or paper is staged the moment it comes; a commit leaves the draft as it is
// and a cancel takes a new note down or puts an existing one back as it was.

#include "app/editor/BoardEditor.h"

#include "app/editor/TrayHands.h"
#include "app/model/AppModel.h"
#include "app/model/EditorModel.h"
#include "core/board/Board.h"
#include "core/board/BoardLogic.h"
#include "core/board/Placement.h"
#include "core/board/Wire.h"
#include "design/DesignPaper.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace plinket {

namespace {

// A quick note lands on the diagonal through the canvas's centre, this far either way at most.
constexpr double quickNoteSpread = 90;
// The width of a note's face before scaling.
constexpr double noteWidth = 280;

// Uniform over the closed range [-spread, spread]: 53 random bits over their largest value, so
// both ends can come up.
double quickNoteOffset()
{
    constexpr quint64 top = (quint64(1) << 53) - 1;
    const quint64 bits = QRandomGenerator::global()->generate64() >> 11;
    return -quickNoteSpread + 2 * quickNoteSpread * double(bits) / double(top);
}

} // namespace

void BoardEditor::openQuickNote()
{
    const Board board = projected();
    // Staged onto a full board it would be refused by the projection and never show.
    if (refusedAsFull(board))
        return;
    const double r = quickNoteOffset();
    const Date now = m_model.environment().now();
    const Date stamp = Wire::truncatedToMilliseconds(now);
    BoardItem note;
    note.id = QUuid::createUuid();
    note.center = QPointF(800 + r, 500 + r);
    note.rotationDegrees = BoardLogic::seededTilt(note.id);
    note.scale = 1;
    note.z = BoardLogic::nextZ(board);
    note.author = m_model.mySlot();
    note.createdAt = stamp;
    note.updatedAt = stamp;
    PMNode pm = PMNode::emptyDoc();
    // The text as it came: one paragraph, line breaks and spaces kept.
    if (const std::optional<QString> &text = m_model.quickNoteText(); text && !text->isEmpty())
        pm = PMNode::doc({PMNode::paragraph({PMNode::textNode(*text)})});
    note.payload = NotePayload{pm, QStringLiteral("blush"), QStringLiteral("pin1"),
                               Wire::truncatedToMilliseconds(Date(now.seconds + 86400))};
    m_model.editor()->stageUpsert(note, UndoBarrier::push);
    m_model.editor()->setSelection(note.id);
    openEditor(note, true, std::nullopt);
}

void BoardEditor::openEditor(const BoardItem &item, bool isNew, std::optional<QRectF> from)
{
    const NotePayload *note = item.payload.note();
    if (!note)
        return;
    // The format bar starts clear.
    m_composer.setMarks(ActiveMarks{});
    // The model's local expiry leaves the note up while it is written.
    m_model.editor()->setWriting(item.id);

    const CanvasTransform t = boardTransform();
    NoteEditSession session;
    session.id = item.id;
    session.boardCentre = QPointF(t.offset.x() + t.scale * item.center.x(), t.offset.y() + t.scale * item.center.y());
    session.rotation = item.rotationDegrees;
    session.boardScale = t.scale * item.scale;
    session.writingScale = t.scale;
    session.originalDocument = note->pm;
    session.originalPaper = note->paper;
    session.isNew = isNew;
    if (from) {
        session.openFrom = from->center() - m_boardFrame.topLeft();
        session.openScale = from->width() / noteWidth;
    }
    m_changedNotes.remove(item.id);
    m_editing = session;
    setOpenNote(item.id);
    emit editingChanged();
    // Opened onto a board that cannot show it: no session stays without its note.
    lookForTheOpenNote();
}

std::optional<BoardEditor::NoteEditor> BoardEditor::noteEditor()
{
    if (!m_editing)
        return std::nullopt;
    const Board board = projected();
    const BoardItem *item = board.item(m_editing->id);
    if (!item)
        return std::nullopt;
    NoteEditor e;
    e.session = *m_editing;
    e.item = *item;
    for (const BoardItem &other : board.items) {
        const DoodlePayload *ink = other.payload.doodle();
        if (ink && ink->on == item->id)
            e.ink.push_back(other);
    }
    const QPointer<BoardEditor> self(this);
    const NoteEditSession session = *m_editing;
    e.onDocChanged = [self, id = session.id](const PMNode &document) {
        return self ? self->storeDocument(id, document) : true;
    };
    e.onCyclePaper = [self, id = session.id] {
        if (self)
            self->cyclePaper(id);
    };
    e.onKeep = [self, id = session.id](bool kept) {
        if (self)
            self->m_model.keep(id, kept);
    };
    e.onResolve = [self, session](bool commit) {
        if (self)
            self->resolveEdit(session, commit);
    };
    e.onFinished = [self, session] {
        if (self)
            self->finishEdit(session);
    };
    return e;
}

bool BoardEditor::storeDocument(const QUuid &id, const PMNode &document)
{
    std::optional<BoardItem> item = find(id);
    NotePayload *note = item ? item->payload.note() : nullptr;
    // Nothing to give back: the note is gone and its session ends with it.
    if (!note)
        return true;
    if (note->pm == document)
        return true;
    note->pm = document;
    // One operation per note however long the writing: each change replaces the last in place.
    if (!stageIfItFits(*item, UndoBarrier::none))
        return false;
    m_changedNotes.insert(id);
    return true;
}

void BoardEditor::cyclePaper(const QUuid &id)
{
    std::optional<BoardItem> item = find(id);
    NotePayload *note = item ? item->payload.note() : nullptr;
    if (!note)
        return;
    note->paper = Paper::next(note->paper);
    // A longer paper name can tip a note at the limit over it.
    if (stageIfItFits(*item, UndoBarrier::none))
        m_changedNotes.insert(id);
}

void BoardEditor::resolveEdit(const NoteEditSession &session, bool commit)
{
    // A commit: everything is staged already, also an emptied document.
    if (commit) {
        m_changedNotes.remove(session.id);
        return;
    }
    EditorModel *editor = m_model.editor();
    if (session.isNew) {
        m_changedNotes.remove(session.id);
        // Its own undo step, so undo brings the note back as it was before the cancel.
        if (find(session.id))
            editor->stageDelete(session.id, UndoBarrier::push);
        editor->setSelection(std::nullopt);
        return;
    }
    // Restaging an untouched note would write this computer's copy over the partner's newer one.
    if (!m_changedNotes.remove(session.id))
        return;
    std::optional<BoardItem> item = find(session.id);
    NotePayload *note = item ? item->payload.note() : nullptr;
    if (!note)
        return;
    note->pm = session.originalDocument.value_or(PMNode::emptyDoc());
    note->paper = session.originalPaper;
    // The expiry stays: a keep chosen while writing outlives the cancel.
    editor->stageUpsert(*item, UndoBarrier::none);
}

void BoardEditor::finishEdit(const NoteEditSession &session)
{
    // A note opened while this one was closing keeps its session.
    if (!m_editing || !(*m_editing == session))
        return;
    m_editing.reset();
    m_model.editor()->setWriting(std::nullopt);
    setOpenNote(std::nullopt);
    emit editingChanged();
}

void BoardEditor::lookForTheOpenNote()
{
    if (m_lookingForTheOpenNote)
        return;
    m_lookingForTheOpenNote = true;
    QTimer::singleShot(0, this, [this] {
        m_lookingForTheOpenNote = false;
        endOrphanedEdit();
    });
}

void BoardEditor::endOrphanedEdit()
{
    if (!m_editing || find(m_editing->id))
        return;
    const NoteEditSession gone = *m_editing;
    m_editing.reset();
    m_changedNotes.remove(gone.id);
    EditorModel *editor = m_model.editor();
    editor->setWriting(std::nullopt);
    editor->setSelection(std::nullopt);
    // A new note the projection refused would otherwise wait in the draft and show up later.
    if (gone.isNew)
        editor->dropStaged(gone.id);
    setOpenNote(std::nullopt);
    emit editingChanged();
}

} // namespace plinket
