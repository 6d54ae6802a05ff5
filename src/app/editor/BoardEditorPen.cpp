// The marker and the eraser: taking the marker up and putting it down, and staging a finished
// stroke or rub in the draft as one undo step.

#include "app/editor/BoardEditor.h"

#include "app/editor/TrayHands.h"
#include "app/model/AppModel.h"
#include "app/model/EditorModel.h"
#include "core/board/Board.h"
#include "core/board/BoardSpec.h"
#include "core/board/InkPlacement.h"
#include "widgets/support/Haptics.h"

namespace plinket {

void BoardEditor::setImages(const BoardImageStore *images)
{
    m_images = images;
    m_surfaces.reset();
}

void BoardEditor::pickUpMarker()
{
    if (isNoteOpen() || m_model.pendingPicture())
        return;
    m_model.editor()->setSelection(std::nullopt);
    setCaptionEditing(std::nullopt);
    setDatePopover(std::nullopt);
    m_pen.setTool(PenHands::Tool::marker);
    Haptics::perform(Haptics::Pattern::generic);
    m_hands.setLabel(markerHint());
    after(markerHintSeconds, [this] {
        // Another hint shown meanwhile stays.
        if (m_hands.label() == markerHint())
            m_hands.setLabel(std::nullopt);
    });
}

void BoardEditor::putDownMarker()
{
    if (!isToolInHand())
        return;
    m_pen.setTool(std::nullopt);
    m_pen.setErasing({});
    m_hands.setLabel(std::nullopt);
    Haptics::perform(Haptics::Pattern::generic);
}

void BoardEditor::draw(const std::vector<QPointF> &points)
{
    if (!m_surfaces)
        m_surfaces.emplace(m_images);
    const Board board = projected();
    InkSurfaces &surfaces = *m_surfaces;
    const std::vector<BoardItem> items =
        InkPlacement::place(points, m_pen.ink(), m_pen.nib(), board, m_model.mySlot(), m_model.environment().now(),
                            [&surfaces](const BoardItem &item, QPointF local) { return surfaces.isOn(item, local); });
    if (items.empty())
        return;
    std::int64_t fresh = 0;
    for (const BoardItem &item : items)
        fresh += board.item(item.id) ? 0 : 1;
    // Refused whole: even the parts that would only grow ink already up.
    if (std::int64_t(board.items.size()) + fresh > BoardSpec::maxLiveItems) {
        m_hands.setLabel(fullHint());
        Haptics::perform(Haptics::Pattern::generic);
        return;
    }
    EditorModel *editor = m_model.editor();
    editor->pushUndo();
    for (const BoardItem &item : items)
        editor->stageUpsert(item, UndoBarrier::none);
}

void BoardEditor::rub(QSet<InkRef> touched)
{
    // By value: the caller may hand over the pen's own set, which is emptied first.
    m_pen.setErasing({});
    if (touched.isEmpty())
        return;
    const InkEraser::Erased erased = InkEraser::erasing(touched, projected(), m_model.environment().now());
    EditorModel *editor = m_model.editor();
    editor->pushUndo();
    for (const BoardItem &item : erased.kept)
        editor->stageUpsert(item, UndoBarrier::none);
    for (const BoardItem &item : erased.emptied)
        editor->stageDelete(item.id, UndoBarrier::none);
    Haptics::perform(Haptics::Pattern::generic);
}

} // namespace plinket
