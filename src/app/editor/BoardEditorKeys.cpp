// The board's keys: Escape steps back out of whatever is open, one layer at a time; Delete takes
// the selected item down; Ctrl+Z and Ctrl+Shift+Z undo and redo the draft; the arrows nudge.

#include "app/editor/BoardEditor.h"

#include "app/editor/TrayHands.h"
#include "app/model/AppModel.h"
#include "app/model/EditorModel.h"
#include "core/board/Board.h"

#include <QKeyEvent>

namespace plinket {

namespace {

using Action = BoardEditor::KeyDecision::Action;

bool isUndoKey(const QKeyEvent &event)
{
    // By the key, not the text: Ctrl+Z's text is a control character. Extra modifiers still match.
    return event.key() == Qt::Key_Z && event.modifiers().testFlag(Qt::ControlModifier);
}

std::optional<QPointF> arrowStep(const QKeyEvent &event)
{
    const qreal step = event.modifiers().testFlag(Qt::ShiftModifier) ? 16 : 4;
    switch (event.key()) {
    case Qt::Key_Left: return QPointF(-step, 0);
    case Qt::Key_Right: return QPointF(step, 0);
    case Qt::Key_Up: return QPointF(0, -step);
    case Qt::Key_Down: return QPointF(0, step);
    default: return std::nullopt;
    }
}

BoardEditor::KeyDecision decided(Action action, bool handled, QPointF offset = {})
{
    return {action, handled, offset};
}

} // namespace

BoardEditor::KeyDecision BoardEditor::decideKey(const QKeyEvent &event) const
{
    // A held key's repeats are not presses.
    if (event.isAutoRepeat())
        return {};
    const bool escape = event.key() == Qt::Key_Escape;
    if (m_model.pendingPicture())
        return escape ? decided(Action::clearPicture, true) : decided(Action::none, true);
    const bool undoKey = isUndoKey(event);
    if (isToolInHand()) {
        if (escape)
            return decided(Action::putDownMarker, true);
        if (!undoKey)
            return {};
    }
    // Past here with a tool in hand only for Ctrl+Z.
    if (escape)
        return decided(Action::escapeLadder, true);
    // The note editor has its own keys.
    if (isNoteOpen())
        return {};
    const std::optional<QUuid> selection = m_model.editor()->selection();
    const bool selectedIsUp = selection && find(*selection).has_value();
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete)
        return decided(Action::deleteSelection, selectedIsUp);
    if (undoKey)
        return decided(event.modifiers().testFlag(Qt::ShiftModifier) ? Action::redo : Action::undo, true);
    if (const std::optional<QPointF> step = arrowStep(event))
        return decided(Action::nudge, selectedIsUp, *step);
    return {};
}

bool BoardEditor::handleKey(const QKeyEvent &event)
{
    const KeyDecision decision = decideKey(event);
    if (!decision.handled)
        return false;
    EditorModel *editor = m_model.editor();
    switch (decision.action) {
    case Action::none:
        break;
    case Action::clearPicture:
        m_model.setPendingPicture(std::nullopt);
        break;
    case Action::putDownMarker:
        putDownMarker();
        break;
    case Action::escapeLadder:
        // One step back, the first that applies.
        if (m_hands.ghost())
            goHome();
        else if (m_captionEditing)
            setCaptionEditing(std::nullopt);
        else if (isNoteOpen())
            requestCloseEditor(false);
        else
            editor->setSelection(std::nullopt);
        break;
    case Action::deleteSelection:
        // The item menu's removal, without its tap.
        editor->stageDelete(*editor->selection(), UndoBarrier::push);
        break;
    case Action::undo:
        editor->undo();
        break;
    case Action::redo:
        editor->redo();
        break;
    case Action::nudge: {
        std::optional<BoardItem> item = find(*editor->selection());
        item->center = clampedIntoCanvas(item->center + decision.offset);
        // Every nudge is its own step, also one the edge stops.
        editor->stageUpsert(*item, UndoBarrier::push);
        break;
    }
    }
    return true;
}

} // namespace plinket
