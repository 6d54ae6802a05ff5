// What the board's handlers do to the draft: each edit stages through the editor model, and how
// many undo snapshots it takes decides how many presses of undo take it back.

#include "app/editor/BoardEditor.h"

#include "app/editor/CountdownPopover.h"
#include "app/editor/TrayHands.h"
#include "app/model/AppModel.h"
#include "app/model/EditorModel.h"
#include "core/board/Board.h"
#include "core/board/BoardLogic.h"
#include "core/board/BoardSpec.h"
#include "core/board/Placement.h"
#include "widgets/support/Haptics.h"

#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace plinket {

// The first test also turns a negative zero into plain 0. Both limits are themselves allowed, so
// an item's centre may lie exactly on the canvas's edge.
QPointF BoardEditor::clampedIntoCanvas(QPointF p)
{
    const QSizeF bound = BoardSpec::canvasSize;
    auto clamp = [](double v, double max) { return v <= 0 ? 0.0 : (v > max ? max : v); };
    return {clamp(p.x(), bound.width()), clamp(p.y(), bound.height())};
}

void BoardEditor::select(const std::optional<QUuid> &id)
{
    m_model.editor()->setSelection(id);
    // Selecting the item whose caption is being edited leaves the field open; selecting another
    // item, or nothing, closes it.
    if (m_captionEditing != id)
        setCaptionEditing(std::nullopt);
}

void BoardEditor::pickUp(const QUuid &id)
{
    // The projected board is a temporary value and the item pointer points into it, so the board
    // is kept in a local for as long as the pointer is used.
    const Board board = projected();
    const BoardItem *item = board.item(id);
    if (!item)
        return;
    const BoardItem raised = BoardLogic::bumpingZ(*item, board);
    EditorModel *editor = m_model.editor();
    // The snapshot comes before the raise: the whole drag, raise included, is one undo step.
    editor->pushUndo();
    // No barrier here, because the snapshot was just taken; a second one would split the raise
    // from the rest of the drag. The move at the drop stages without a barrier for the same
    // reason.
    editor->stageUpsert(raised, UndoBarrier::none);
    editor->setSelection(id);
    setDragging(true);
}

void BoardEditor::dragChanged(const QUuid &, QPointF windowPointer)
{
    // Every pointer move comes here: nothing is projected or staged until the drop.
    setTrashHot(isNearWell(windowPointer));
}

void BoardEditor::drop(const QUuid &id, QPointF centre, QPointF windowPointer)
{
    // An item that vanished during the drag fails the lookup even over the well, so no deletion is
    // staged for it.
    if (isNearWell(windowPointer) && find(id)) {
        // This deletion takes its own snapshot on top of the one from the pick-up: the first undo
        // brings the item back, still raised, and the second takes back the raise.
        m_model.editor()->stageDelete(id, UndoBarrier::push);
        Haptics::perform(Haptics::Pattern::generic);
    } else {
        // An item gone meanwhile does not move, but the drop still lands with its tap.
        move(id, centre);
        Haptics::perform(Haptics::Pattern::alignment, Haptics::Time::drawCompleted);
    }
    setTrashHot(false);
    setDragging(false);
}

// Takes no snapshot of its own: it relies on the one pickUp pushed, so a caller outside a drag
// must push one first if the move is to be undone by itself.
void BoardEditor::move(const QUuid &id, QPointF centre)
{
    std::optional<BoardItem> item = find(id);
    if (!item)
        return;
    item->center = clampedIntoCanvas(centre);
    m_model.editor()->stageUpsert(*item, UndoBarrier::none);
}

void BoardEditor::rotate(const QUuid &id, double degrees, bool barrier)
{
    std::optional<BoardItem> item = find(id);
    if (!item)
        return;
    // As reported: the board view already limits turns.
    item->rotationDegrees = degrees;
    // With the barrier the turn is an undo step of its own; without it the turn joins whatever
    // step was last begun.
    m_model.editor()->stageUpsert(*item, barrier ? UndoBarrier::push : UndoBarrier::none);
}

void BoardEditor::rescale(const QUuid &id, double scale)
{
    std::optional<BoardItem> item = find(id);
    if (!item)
        return;
    const ItemKind kind = item->kind();
    if (kind == ItemKind::location || kind == ItemKind::doodle)
        return;
    // A scale out of range is ignored, not clamped: 2.0 is taken, 2.1 changes nothing. The finite
    // test is needed because NaN compares false with both limits. An unchanged scale stops here
    // too, so it leaves no empty undo step.
    if (!std::isfinite(scale) || scale < 0.5 || scale > 2.0 || scale == item->scale)
        return;
    item->scale = scale;
    item->center = clampedIntoCanvas(item->center);
    m_model.editor()->stageUpsert(*item, UndoBarrier::push);
}

void BoardEditor::activate(const QUuid &id)
{
    const std::optional<BoardItem> item = find(id);
    if (!item)
        return;
    m_model.editor()->setSelection(id);
    switch (item->kind()) {
    case ItemKind::note:
        // Passing false marks the note as an existing one, so a cancel restores its content
        // instead of taking it down.
        openEditor(*item, false, std::nullopt);
        break;
    case ItemKind::photo:
        setCaptionEditing(id);
        break;
    case ItemKind::countdown:
        setDatePopover(id);
        break;
    case ItemKind::doodle:
        pickUpMarker();
        break;
    // These kinds have nothing to open; activating them only selects them.
    case ItemKind::nowPlayingSlot:
    case ItemKind::location:
    case ItemKind::timezones:
    case ItemKind::calendar:
    case ItemKind::pomodoro:
    case ItemKind::sticker:
        break;
    }
}

void BoardEditor::replaceMedia(const QUuid &id)
{
    const std::optional<BoardItem> item = find(id);
    if (!item)
        return;
    // The photo stays; a picture picked now goes up as a new item where it stands.
    m_photoDropCentre = item->center;
    // Set before the picker is called, since a picker may answer at once, inside the call. Set
    // afterwards, the flag would stay true with no picker left to clear it.
    setPhotoPicker(true);
    // The answer may come after the editor is gone; the guarded pointer is then null and the
    // answer is dropped.
    const QPointer<BoardEditor> self(this);
    m_seams.pickPhoto([self](std::optional<QByteArray> bytes) {
        if (self)
            self->pickedPhoto(bytes);
    });
}

void BoardEditor::pickedPhoto(const std::optional<QByteArray> &bytes)
{
    setPhotoPicker(false);
    if (!bytes || !m_photoDropCentre)
        return;
    // The centre is copied out and cleared before the choice is asked for, so one pick uses it
    // once and a second answer finds none and stops above.
    const QPointF at = *m_photoDropCentre;
    m_photoDropCentre.reset();
    m_seams.choose(*bytes, at);
}

void BoardEditor::remove(const QUuid &id)
{
    // Checked first so that an id already gone neither pushes an undo step nor gives the tap.
    if (!find(id))
        return;
    m_model.editor()->stageDelete(id, UndoBarrier::push);
    Haptics::perform(Haptics::Pattern::generic);
}

void BoardEditor::beginCaption(const QUuid &id)
{
    setCaptionEditing(id);
}

void BoardEditor::endCaption(const QUuid &id, const QString &caption)
{
    commitCaption(id, caption);
    // Closes only its own field: if another item's caption has been opened meanwhile, that one
    // stays open.
    if (m_captionEditing == id)
        setCaptionEditing(std::nullopt);
}

bool BoardEditor::stageIfItFits(const BoardItem &edited, UndoBarrier barrier)
{
    // The projection and the rules on both computers refuse an item over the limit: staged, it
    // would look pinned and then vanish.
    const std::optional<std::int64_t> size = BoardLogic::encodedSize(edited);
    // An item whose size can't be determined is refused like one that is too large; one of exactly
    // the limit still fits.
    if (!size || *size > BoardSpec::maxItemJSONBytes) {
        m_hands.setLabel(tooLongHint());
        return false;
    }
    m_model.editor()->stageUpsert(edited, barrier);
    return true;
}

void BoardEditor::commitCaption(const QUuid &id, const QString &caption)
{
    std::optional<BoardItem> item = find(id);
    if (!item)
        return;
    PhotoPayload *photo = item->payload.photo();
    // An unchanged caption stops here, so closing the field without typing adds no undo step.
    if (!photo || photo->caption == caption)
        return;
    photo->caption = caption; // verbatim: spaces and all
    stageIfItFits(*item);
}

void BoardEditor::wipeInk(const QUuid &host)
{
    const Board board = projected();
    std::vector<QUuid> inks;
    for (const BoardItem &item : board.items) {
        const DoodlePayload *doodle = item.payload.doodle();
        if (doodle && doodle->on == host)
            inks.push_back(item.id);
    }
    if (inks.empty())
        return;
    EditorModel *editor = m_model.editor();
    // One snapshot covers all the deletions: with three strokes on a photo, three deletions are
    // staged without barriers and a single undo brings all three back.
    editor->pushUndo();
    for (const QUuid &ink : inks)
        editor->stageDelete(ink, UndoBarrier::none);
    Haptics::perform(Haptics::Pattern::generic);
}

void BoardEditor::commitCountdown(const QUuid &id, const std::optional<QString> &label, const std::optional<Date> &date)
{
    std::optional<BoardItem> item = find(id);
    if (!item)
        return;
    CountdownPayload *countdown = item->payload.countdown();
    if (!countdown)
        return;
    // Kept to compare against after the edits: values equal to the stored ones stage nothing and
    // add no undo step.
    const CountdownPayload stored = *countdown;
    if (label)
        countdown->label = *label;
    if (date)
        countdown->targetDate = *date;
    if (*countdown == stored)
        return;
    stageIfItFits(*item);
}

std::optional<QRectF> BoardEditor::datePopoverAnchor() const
{
    if (!m_datePopover)
        return std::nullopt;
    const std::optional<BoardItem> item = find(*m_datePopover);
    if (!item || !item->payload.countdown())
        return std::nullopt;
    return CountdownPopover::anchor(m_boardFrame.size(), item->center);
}

// --- Pictures ------------------------------------------------------------------------------

bool BoardEditor::takesPicturesFrom(const QMimeData &data) const
{
    if (isNoteOpen() || m_model.pendingPicture())
        return false;
    if (data.hasImage())
        return true;
    const QStringList formats = data.formats();
    // Catches data that offers an image format by its MIME type though hasImage says no.
    if (std::any_of(formats.cbegin(), formats.cend(), [](const QString &f) { return f.startsWith(u"image/"); }))
        return true;
    // Only the first item is read: a drop whose first is a web address would give nothing.
    const QList<QUrl> urls = data.urls();
    return !urls.isEmpty() && urls.front().isLocalFile();
}

QPointF BoardEditor::dropPoint(QPointF p) const
{
    return clampedIntoCanvas(boardTransform().virtualPoint(p));
}

bool BoardEditor::dropPicture(const QMimeData &data, QPointF boardViewPoint)
{
    if (!takesPicturesFrom(data))
        return false;
    // Worked out before the read starts, so a board resized while the bytes are loading doesn't
    // shift where the picture lands.
    const QPointF at = dropPoint(boardViewPoint);
    const QPointer<BoardEditor> self(this);
    m_seams.readPicture(data, [self, at](std::optional<QByteArray> bytes) {
        if (self && bytes)
            self->m_seams.choose(*bytes, at);
    });
    return true;
}

void BoardEditor::pastePicture(const QMimeData &data)
{
    if (!takesPicturesFrom(data))
        return;
    const QPointer<BoardEditor> self(this);
    m_seams.readPicture(data, [self](std::optional<QByteArray> bytes) {
        if (!self || !bytes)
            return;
        // The spot is found when the picture arrives, on the board as it is then.
        const QPointF at = BoardLogic::openSpot(BoardSpec::printSize(std::nullopt), self->projected());
        self->m_seams.choose(*bytes, at);
    });
}

} // namespace plinket
