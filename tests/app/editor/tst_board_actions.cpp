// What the board's handlers stage: drops into and beside the trash well, moves, turns, resizes,
// activation by kind, captions and their size limit, wiping ink, removals, and how many presses
// of undo each takes back.

#include "fakes/app/EditorHarness.h"
#include "fakes/widgets/RecordingHaptics.h"

#include "core/board/BoardSpec.h"

#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::test;

namespace {

// Looks at the staged operations, not at the projected board, and returns null when the item has
// no upsert. The pointer refers to the operation itself, so use it before the draft changes again.
const Op *stagedUpsertOf(const EditorModel &draft, const QUuid &id)
{
    for (const Op &op : draft.draftOps())
        if (const UpsertOp *upsert = op.asUpsert(); upsert && upsert->item.id == id)
            return &op;
    return nullptr;
}

// Not the same as the item being gone from the projection: an item that existed in the draft alone
// can vanish without any delete being staged.
bool stagesDeleteOf(const EditorModel &draft, const QUuid &id)
{
    for (const Op &op : draft.draftOps())
        if (const DeleteOp *del = op.asDelete(); del && del->itemId == id)
            return true;
    return false;
}

using Event = RecordingHaptics::Event;
using Pattern = Haptics::Pattern;
using Time = Haptics::Time;

} // namespace

// Each test starts from a fresh harness, so operations and undo steps count from zero unless the
// test stages something first. The checks compare up to three things: the staged operations, the
// undo stack and the item as projected onto the board.
class TestBoardActions : public QObject {
    Q_OBJECT
private slots:
    void dropNearOrFarFromTheWell_data();
    void dropNearOrFarFromTheWell();
    void dropCentreIsClamped_data();
    void dropCentreIsClamped();
    void aDraftOnlyItemDroppedInTheWellLeavesNoDelete();
    void aGoneItemDropsWithItsTap();
    void pickUpOfAMissingItemChangesNothing();
    void rescale_data();
    void rescale();
    void rotateStoresTheAngleAsReported();
    void activateByKind_data();
    void activateByKind();
    void selectingElsewhereClosesTheCaption();
    void captions_data();
    void captions();
    void wipe_data();
    void wipe();
    void removalOfAGoneItemDoesNothing();
    void replaceMediaAimsThePicker();
    void undoSteps_data();
    void undoSteps();
};

void TestBoardActions::dropNearOrFarFromTheWell_data()
{
    QTest::addColumn<QRectF>("well");
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("deleted");
    // The limit is a distance of 80 from the centre, inclusive, and not the well's own outline. At
    // 80 straight down the pointer is at (128, 208), well below the frame's bottom edge at 156,
    // and the drop still deletes.
    const QRectF well(100, 100, 56, 56); // centre (128, 128)
    QTest::newRow("at 80") << well << 80.0 << true;
    QTest::newRow("at 80.01") << well << 80.01 << false;
    QTest::newRow("on the centre") << well << 0.0 << true;
    QTest::newRow("well not measured") << QRectF() << 0.0 << false;
}

void TestBoardActions::dropNearOrFarFromTheWell()
{
    QFETCH(QRectF, well);
    QFETCH(double, distance);
    QFETCH(bool, deleted);
    EditorHarness e;
    RecordingHaptics haptics;
    e.editor->setWellFrame(well);
    const QUuid id = EditorHarness::stickerId();
    // Straight down from the centre the well would have (the zero well's is the origin).
    const QPointF pointer = (well.isNull() ? QPointF(128, 128) : well.center()) + QPointF(0, distance);

    // The same order as a real drag: pick up, move, drop. The well lights up during the move and
    // must be dark again after the drop, whichever way the drop ends.
    e.editor->pickUp(id);
    QVERIFY(e.editor->isDraggingItem());
    e.editor->dragChanged(id, pointer);
    QCOMPARE(e.editor->isTrashHot(), deleted);
    // The two points have separate jobs. The pointer decides whether the well takes the item; the
    // first point is the item's new centre. In the deleting rows that centre, (1000, 600), is far
    // from the well and makes no difference.
    e.editor->drop(id, QPointF(1000, 600), pointer);

    QCOMPARE(e.item(id) == nullptr, deleted);
    QCOMPARE(stagesDeleteOf(e.draft(), id), deleted);
    if (!deleted)
        QCOMPARE(e.item(id)->center, QPointF(1000, 600));
    // The whole list of events is compared, so picking up and moving must add no tap of their own.
    // A deletion is felt at once, a normal drop when the drawing is complete.
    const Event expected = deleted ? Event{Pattern::generic, Time::now} : Event{Pattern::alignment, Time::drawCompleted};
    QVERIFY(haptics.events() == std::vector<Event>{expected});
    QVERIFY(!e.editor->isTrashHot());
    QVERIFY(!e.editor->isDraggingItem());
}

void TestBoardActions::dropCentreIsClamped_data()
{
    // The board spans 0 to 1600 by 0 to 1000, edges included. Each axis is clamped on its own, so
    // (1700, -20) becomes (1600, 0), and a centre inside keeps its fraction: 999.5 is not rounded.
    QTest::addColumn<QPointF>("dropped");
    QTest::addColumn<QPointF>("centre");
    QTest::newRow("past right, above") << QPointF(1700, -20) << QPointF(1600, 0);
    QTest::newRow("left, below") << QPointF(-5, 1200) << QPointF(0, 1000);
    QTest::newRow("on the edges") << QPointF(1600, 1000) << QPointF(1600, 1000);
    QTest::newRow("inside") << QPointF(12.5, 999.5) << QPointF(12.5, 999.5);
}

void TestBoardActions::dropCentreIsClamped()
{
    QFETCH(QPointF, dropped);
    QFETCH(QPointF, centre);
    EditorHarness e;
    e.editor->pickUp(EditorHarness::noteId());
    // The pointer lies far off the board and still has no effect on where the note lands: the
    // centre comes from the dropped point alone.
    e.editor->drop(EditorHarness::noteId(), dropped, QPointF(5000, 5000));
    QCOMPARE(e.item(EditorHarness::noteId())->center, centre);
}

void TestBoardActions::aDraftOnlyItemDroppedInTheWellLeavesNoDelete()
{
    EditorHarness e;
    BoardItem fresh = sampleItem(CountdownPayload{Date(1800000000), QStringLiteral("new")}, uuidNumber(70), 20);
    // The board itself has no such item, so this upsert is its sole trace. Deleting it must drop
    // the upsert and stage nothing in its place, as there is nothing on the board to delete.
    e.draft().stageUpsert(fresh, UndoBarrier::push);
    e.editor->setWellFrame(QRectF(100, 100, 56, 56));
    e.editor->pickUp(fresh.id);
    e.editor->drop(fresh.id, QPointF(10, 10), QPointF(128, 128));
    QVERIFY(!e.item(fresh.id));
    QVERIFY(!stagedUpsertOf(e.draft(), fresh.id));
    QVERIFY(!stagesDeleteOf(e.draft(), fresh.id));
}

void TestBoardActions::aGoneItemDropsWithItsTap()
{
    EditorHarness e;
    RecordingHaptics haptics;
    e.editor->setWellFrame(QRectF(100, 100, 56, 56));
    const QUuid id = EditorHarness::stickerId();
    e.editor->pickUp(id);
    // The partner took it down meanwhile (here: its deletion is staged).
    e.draft().stageDelete(id, UndoBarrier::none);
    // Copied after the deletion, so it includes it. Equality below means the drop adds no second
    // delete and no upsert, which would bring the item back at (10, 10). The tap is that of an
    // ordinary drop, though the pointer is on the well's centre.
    const auto before = e.draft().draftOps();
    e.editor->drop(id, QPointF(10, 10), QPointF(128, 128)); // over the well
    QVERIFY(e.draft().draftOps() == before);
    QVERIFY((haptics.events() == std::vector<Event>{Event{Pattern::alignment, Time::drawCompleted}}));
    QVERIFY(!e.editor->isDraggingItem());
}

// None of the marks of a drag may appear for an unknown id: no dragging state, no operation, no
// undo step and no selection.
void TestBoardActions::pickUpOfAMissingItemChangesNothing()
{
    EditorHarness e;
    e.editor->pickUp(uuidNumber(999));
    QVERIFY(!e.editor->isDraggingItem());
    QVERIFY(e.draft().draftOps().empty());
    QVERIFY(e.draft().undoStack().empty());
    QCOMPARE(e.draft().selection(), std::nullopt);
}

void TestBoardActions::rescale_data()
{
    QTest::addColumn<QUuid>("id");
    // The range is 0.5 to 2.0 with both ends allowed. A scale outside it is refused, not clamped:
    // 2.01 stages nothing, where clamping would have staged 2.0.
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("staged");
    const QUuid sticker = EditorHarness::stickerId();
    QTest::newRow("2.0") << sticker << 2.0 << true;
    QTest::newRow("0.5") << sticker << 0.5 << true;
    QTest::newRow("1.3") << sticker << 1.3 << true;
    QTest::newRow("2.01") << sticker << 2.01 << false;
    QTest::newRow("0.49") << sticker << 0.49 << false;
    // Comparisons with NaN are false, so a check written as "too small or too large" would let it
    // through. It has to be refused like the infinite one.
    QTest::newRow("not a number") << sticker << std::nan("") << false;
    QTest::newRow("infinite") << sticker << HUGE_VAL << false;
    // No change, so no operation and no empty undo step. The next two rows use 1.5, a scale in
    // range, so it is the item's kind that refuses it.
    QTest::newRow("its own scale") << sticker << 1.0 << false;
    QTest::newRow("location card") << EditorHarness::locationId() << 1.5 << false;
    QTest::newRow("ink") << EditorHarness::inkOnGlassId() << 1.5 << false;
    QTest::newRow("gone") << uuidNumber(999) << 1.5 << false;
}

void TestBoardActions::rescale()
{
    QFETCH(QUuid, id);
    QFETCH(double, scale);
    QFETCH(bool, staged);
    EditorHarness e;
    e.editor->rescale(id, scale);
    QCOMPARE(stagedUpsertOf(e.draft(), id) != nullptr, staged);
    QCOMPARE(e.draft().undoStack().size(), std::size_t(staged ? 1 : 0));
    if (staged)
        QCOMPARE(e.item(id)->scale, scale);
}

void TestBoardActions::rotateStoresTheAngleAsReported()
{
    EditorHarness e;
    // Goes through the callback, so its connection to the editor is tested along with the staging.
    // The angle must arrive as 37, neither clamped nor dropped.
    e.editor->callbacks().onRotateEnded(EditorHarness::stickerId(), 37);
    // The projection refuses the angle, so the staged operation is what tells.
    const Op *op = stagedUpsertOf(e.draft(), EditorHarness::stickerId());
    QVERIFY(op);
    QCOMPARE(op->asUpsert()->item.rotationDegrees, 37.0);
    QCOMPARE(e.draft().undoStack().size(), std::size_t(1));
}

void TestBoardActions::activateByKind_data()
{
    QTest::addColumn<QUuid>("id");
    // Names the one thing that activation opens. Empty means that the item is selected and nothing
    // else happens.
    QTest::addColumn<QString>("effect");
    QTest::newRow("note") << EditorHarness::noteId() << "note editor";
    QTest::newRow("photo") << EditorHarness::photoId() << "caption";
    QTest::newRow("countdown") << EditorHarness::countdownId() << "popover";
    QTest::newRow("ink") << EditorHarness::inkOnGlassId() << "marker";
    QTest::newRow("sticker") << EditorHarness::stickerId() << "";
    QTest::newRow("location card") << EditorHarness::locationId() << "";
}

void TestBoardActions::activateByKind()
{
    QFETCH(QUuid, id);
    QFETCH(QString, effect);
    EditorHarness e;
    e.editor->activate(id);
    // Taking the marker up clears the selection it had.
    QCOMPARE(e.draft().selection(), effect == u"marker" ? std::nullopt : std::optional<QUuid>(id));
    // Every effect is checked in every row, so the photo's row also proves that no note editor,
    // popover or marker came up.
    QCOMPARE(e.openedNotes, effect == u"note editor" ? std::vector<QUuid>{id} : std::vector<QUuid>{});
    QCOMPARE(e.editor->captionEditing(), effect == u"caption" ? std::optional<QUuid>(id) : std::nullopt);
    QCOMPARE(e.editor->datePopover(), effect == u"popover" ? std::optional<QUuid>(id) : std::nullopt);
    QCOMPARE(e.editor->pen().tool() == PenHands::Tool::marker, effect == u"marker");
    QVERIFY(e.draft().draftOps().empty());

    // A gone item: nothing at all, not even the selection.
    EditorHarness gone;
    // A second harness, because the first already has a selection and could not show that this
    // call leaves none.
    gone.editor->activate(uuidNumber(999));
    QCOMPARE(gone.draft().selection(), std::nullopt);
}

void TestBoardActions::selectingElsewhereClosesTheCaption()
{
    EditorHarness e;
    const BoardCallbacks callbacks = e.editor->callbacks();
    callbacks.onCaptionBegin(EditorHarness::photoId());
    // Selecting the photo whose caption is open keeps it open. Selecting another item or nothing
    // closes it, as the next steps show.
    callbacks.onSelect(EditorHarness::photoId());
    QCOMPARE(e.editor->captionEditing(), EditorHarness::photoId());
    callbacks.onSelect(EditorHarness::noteId());
    QCOMPARE(e.editor->captionEditing(), std::nullopt);
    callbacks.onCaptionBegin(EditorHarness::photoId());
    callbacks.onSelect(std::nullopt);
    QCOMPARE(e.editor->captionEditing(), std::nullopt);
    // A commit for a caption no longer open leaves the one that is.
    callbacks.onCaptionBegin(EditorHarness::photoId());
    callbacks.onCaptionCommit(uuidNumber(999), QStringLiteral("x"));
    QCOMPARE(e.editor->captionEditing(), EditorHarness::photoId());
    // The commit closes the caption because the id matches the open one; the commit above, with
    // another id, did not.
    callbacks.onCaptionCommit(EditorHarness::photoId(), QStringLiteral("x"));
    QCOMPARE(e.editor->captionEditing(), std::nullopt);
}

void TestBoardActions::captions_data()
{
    QTest::addColumn<QUuid>("id");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("staged");
    QTest::addColumn<bool>("tooLong");
    const QUuid photo = EditorHarness::photoId();
    QTest::newRow("new words") << photo << "by the lake" << true << false;
    // The harness's photo already carries "the lake", so this row is a commit without a change.
    // The two after it show that spaces are not trimmed and that emptying a caption counts as a
    // change.
    QTest::newRow("the same words") << photo << "the lake" << false << false;
    QTest::newRow("two spaces stay") << photo << "  " << true << false;
    QTest::newRow("emptied") << photo << "" << true << false;
    QTest::newRow("not a photo") << EditorHarness::stickerId() << "hello" << false << false;
    // The room refuses items over 32768 bytes of JSON.
    QTest::newRow("over the size limit") << photo << QString(40000, u'a') << false << true;
}

void TestBoardActions::captions()
{
    QFETCH(QUuid, id);
    QFETCH(QString, caption);
    QFETCH(bool, staged);
    QFETCH(bool, tooLong);
    EditorHarness e;
    e.editor->commitCaption(id, caption);
    QCOMPARE(stagedUpsertOf(e.draft(), id) != nullptr, staged);
    QCOMPARE(e.draft().undoStack().size(), std::size_t(staged ? 1 : 0));
    if (staged)
        QCOMPARE(e.item(id)->payload.photo()->caption, caption);
    // The hint is for the size limit alone: an unchanged caption or an item that is not a photo is
    // passed over silently. 40000 letters take 40000 bytes by themselves, over the limit before
    // the rest of the item is counted.
    QCOMPARE(e.hands.label(), tooLong ? std::optional<QString>(BoardEditor::tooLongHint()) : std::nullopt);
    // The old caption stays whole; the long one is not cut to fit.
    if (tooLong)
        QCOMPARE(e.item(id)->payload.photo()->caption, QStringLiteral("the lake"));
}

void TestBoardActions::wipe_data()
{
    QTest::addColumn<int>("inks");
    QTest::newRow("three") << 3;
    QTest::newRow("none") << 0;
}

void TestBoardActions::wipe()
{
    QFETCH(int, inks);
    Board board = EditorHarness::smallBoard();
    // Only the ink on the note counts: the photo's and the glass's stay.
    std::vector<QUuid> onNote;
    // The inks are put on the board before the harness is built from it, so they are existing
    // items and wiping them has to stage deletes.
    for (int i = 0; i < inks; ++i) {
        onNote.push_back(uuidNumber(80 + i));
        board.items.push_back(sampleItem(sampleInk(EditorHarness::noteId()), onNote.back(), 30 + i));
    }
    EditorHarness e(true, board);
    RecordingHaptics haptics;
    e.editor->callbacks().onWipeInk(EditorHarness::noteId());
    for (const QUuid &id : onNote)
        QVERIFY(stagesDeleteOf(e.draft(), id));
    // One delete for each ink and no other operation, so the note itself is not rewritten.
    QCOMPARE(e.draft().draftOps().size(), std::size_t(inks));
    QVERIFY(e.item(EditorHarness::inkOnPhotoId()));
    QVERIFY(e.item(EditorHarness::inkOnGlassId()));
    QVERIFY(e.item(EditorHarness::noteId()));
    // The whole wipe is one undo step and one tap however many inks go: three inks give three
    // operations but a single step. With no ink there is neither, so undo never meets an empty
    // step.
    QCOMPARE(e.draft().undoStack().size(), std::size_t(inks ? 1 : 0));
    QCOMPARE(haptics.events().size(), std::size_t(inks ? 1 : 0));
    if (inks)
        QVERIFY((haptics.events()[0] == Event{Pattern::generic, Time::now}));
}

void TestBoardActions::removalOfAGoneItemDoesNothing()
{
    EditorHarness e;
    RecordingHaptics haptics;
    e.editor->callbacks().onDelete(uuidNumber(999));
    QVERIFY(e.draft().draftOps().empty());
    QVERIFY(haptics.events().empty());
    // The same call on an item that exists, to show that the silence above came from the missing
    // id. The single event in the list confirms that the first call added none.
    e.editor->callbacks().onDelete(EditorHarness::noteId());
    QVERIFY(stagesDeleteOf(e.draft(), EditorHarness::noteId()));
    QVERIFY((haptics.events() == std::vector<Event>{Event{Pattern::generic, Time::now}}));
}

void TestBoardActions::replaceMediaAimsThePicker()
{
    EditorHarness e;
    // The harness holds the picker's answer back in pendingPick, so the open sheet can be examined
    // before the test cancels or picks. The aim is the photo's own centre, (700, 400).
    e.editor->callbacks().onReplaceMedia(EditorHarness::photoId());
    QVERIFY(e.editor->isPhotoPickerPresented());
    QCOMPARE(e.editor->photoDropCentre(), QPointF(700, 400));
    // Cancelled: the sheet closes, the aim stays, the photo stays.
    e.pendingPick(std::nullopt);
    QVERIFY(!e.editor->isPhotoPickerPresented());
    QCOMPARE(e.editor->photoDropCentre(), QPointF(700, 400));
    QVERIFY(e.chosen.empty());
    // Picked: the picture goes up where the photo stands; the photo itself stays.
    e.editor->callbacks().onReplaceMedia(EditorHarness::photoId());
    e.pendingPick(QByteArray("new picture"));
    QCOMPARE(e.chosen.size(), std::size_t(1));
    QCOMPARE(e.chosen[0].at, QPointF(700, 400));
    // A successful pick uses up the aim, while a cancelled one leaves it in place.
    QCOMPARE(e.editor->photoDropCentre(), std::nullopt);
    QVERIFY(e.item(EditorHarness::photoId()));
    QVERIFY(e.draft().draftOps().empty());

    // The stand-in picker answers "no data" at once, which closes it.
    ShellModel s;
    s.pair();
    s.welcome(EditorHarness::smallBoard());
    TrayHands hands;
    // Built without the harness, so the editor keeps its default picker. That one answers inside
    // replaceMedia(), so the sheet is already closed when the call returns, and the aim stays as
    // it does after a cancel.
    BoardEditor plain(*s.m, hands);
    plain.replaceMedia(EditorHarness::photoId());
    QVERIFY(!plain.isPhotoPickerPresented());
    QCOMPARE(plain.photoDropCentre(), QPointF(700, 400));
}

void TestBoardActions::undoSteps_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("steps");
    QTest::newRow("drag elsewhere") << "drag" << 1;
    // Two steps, because raising the photo and deleting it are undone separately. In a drag
    // elsewhere the raise and the move share one step.
    QTest::newRow("drag into the well") << "well" << 2;
    QTest::newRow("menu removal") << "remove" << 1;
    QTest::newRow("turn") << "turn" << 1;
    QTest::newRow("resize") << "resize" << 1;
    QTest::newRow("caption") << "caption" << 1;
    QTest::newRow("wipe") << "wipe" << 1;
    QTest::newRow("select") << "select" << 0;
    QTest::newRow("activate") << "activate" << 0;
}

void TestBoardActions::undoSteps()
{
    QFETCH(QString, action);
    QFETCH(int, steps);
    EditorHarness e;
    e.editor->setWellFrame(QRectF(100, 100, 56, 56));
    // Something staged before, which undo must give back exactly.
    e.editor->rotate(EditorHarness::noteId(), 3, true);
    // A copy, since the draft changes below. The undo count is taken along with it so that the
    // earlier turn of the note is not counted as part of the action.
    const std::vector<Op> before = e.draft().draftOps();
    const std::size_t undosBefore = e.draft().undoStack().size();
    const QUuid photo = EditorHarness::photoId();

    if (action == u"drag" || action == u"well") {
        e.editor->pickUp(photo);
        // The well's centre, or a point far beyond its reach of 80. Both cases pass the same drop
        // centre, so the pointer alone makes the difference.
        const QPointF pointer = action == u"well" ? QPointF(128, 128) : QPointF(900, 900);
        e.editor->dragChanged(photo, pointer);
        e.editor->drop(photo, QPointF(1000, 700), pointer);
    } else if (action == u"remove") {
        e.editor->remove(photo);
    } else if (action == u"turn") {
        e.editor->rotate(photo, -8, true);
    } else if (action == u"resize") {
        e.editor->rescale(photo, 1.5);
    } else if (action == u"caption") {
        e.editor->commitCaption(photo, QStringLiteral("sunset"));
    } else if (action == u"wipe") {
        e.editor->wipeInk(photo);
    } else if (action == u"select") {
        e.editor->select(photo);
    } else {
        e.editor->activate(photo);
    }

    QCOMPARE(int(e.draft().undoStack().size() - undosBefore), steps);
    // Undoes exactly the expected number of steps. The comparison after it covers the full list,
    // so the earlier turn of the note must survive and nothing of the action may remain.
    for (int i = 0; i < steps; ++i)
        e.draft().undo();
    QVERIFY(e.draft().draftOps() == before);
    if (action == u"well") {
        // One undo brings the photo back raised above every other item.
        e.draft().redo();
        const Board board = e.projected();
        QVERIFY(board.item(photo));
        // Strictly above: a photo that merely shares the highest z would fail. The centre checked
        // below is the original one, so this first step raises the photo without moving it towards
        // (1000, 700).
        for (const BoardItem &other : board.items)
            if (other.id != photo)
                QVERIFY(board.item(photo)->z > other.z);
        QCOMPARE(board.item(photo)->center, QPointF(700, 400));
    }
}

QTEST_MAIN(TestBoardActions)
#include "tst_board_actions.moc"
