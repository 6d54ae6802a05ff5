// The board's keys: what each press does in each state, the Escape ladder one step at a time,
// Delete, undo and redo, and nudges with their steps and the canvas's edges.

#include "fakes/app/EditorHarness.h"

#include <QKeyEvent>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

QKeyEvent press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
{
    return QKeyEvent(QEvent::KeyPress, key, modifiers, QString(), repeat);
}

// A harness with a measured board at scale 0.5. Keys go straight to handleKey, so no focus or
// event delivery takes part, and the returned bool is the editor's own answer: true when it used
// the key, false when the key travels on.
struct Keys : EditorHarness {
    Keys() { editor->setBoardFrame(QRectF(0, 0, 800, 500)); }
    bool key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        const QKeyEvent event = press(k, m);
        return editor->handleKey(event);
    }
};

} // namespace

// Each test builds its own Keys, so no selection, draft or undo stack carries over from one to the
// next.
class TestBoardKeys : public QObject {
    Q_OBJECT
private slots:
    void escapeStepsBackOneLayerAtATime();
    void aWaitingPictureSwallowsEveryKey_data();
    void aWaitingPictureSwallowsEveryKey();
    void withATool_data();
    void withATool();
    void theLadder_data();
    void theLadder();
    void aNoteOpenKeepsItsKeys();
    void deleteTakesTheSelectionDown();
    void undoAndRedo_data();
    void undoAndRedo();
    void nudges_data();
    void nudges();
    void nudgesStopAtTheEdge();
    void repeatsAreNotPresses();
};

void TestBoardKeys::escapeStepsBackOneLayerAtATime()
{
    Keys k;
    // The marker comes before the selection because picking it up clears the selection; in the
    // other order the third Escape would have nothing to clear.
    k.editor->pickUpMarker();
    k.draft().setSelection(EditorHarness::noteId());
    k.model().setPendingPicture(PendingPicture{uuidNumber(900), QByteArray("x"), QPointF(1, 1)});
    // The order of the ladder is picture, tool, selection. After each press the test also looks at
    // the next layer down, which must still be there.
    QVERIFY(k.key(Qt::Key_Escape));
    QVERIFY(!k.model().pendingPicture());
    QVERIFY(k.editor->pen().tool());
    QVERIFY(k.key(Qt::Key_Escape));
    QVERIFY(!k.editor->pen().tool());
    QCOMPARE(k.draft().selection(), EditorHarness::noteId());
    QVERIFY(k.key(Qt::Key_Escape));
    QCOMPARE(k.draft().selection(), std::nullopt);
    // Nothing open, nothing in hand: still handled, nothing changes.
    QVERIFY(k.key(Qt::Key_Escape));
    // None of the four presses may write to the draft: Escape lets go of things and changes no
    // item.
    QVERIFY(k.draft().draftOps().empty());
}

// The keys picked here would each do something, or travel on, were no picture waiting. Modifiers
// are stored as plain ints and turned back into flags in the test.
void TestBoardKeys::aWaitingPictureSwallowsEveryKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("delete") << int(Qt::Key_Delete) << int(Qt::NoModifier);
    QTest::newRow("arrow") << int(Qt::Key_Left) << int(Qt::NoModifier);
    QTest::newRow("undo") << int(Qt::Key_Z) << int(Qt::ControlModifier);
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier);
}

void TestBoardKeys::aWaitingPictureSwallowsEveryKey()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Keys k;
    k.editor->rotate(EditorHarness::noteId(), 3, true); // something to undo
    k.draft().setSelection(EditorHarness::noteId());
    const std::vector<Op> before = k.draft().draftOps();
    k.model().setPendingPicture(PendingPicture{uuidNumber(900), QByteArray("x"), QPointF(1, 1)});
    QVERIFY(k.key(key, Qt::KeyboardModifiers(modifiers)));
    // Comparing the whole list catches both directions: a delete or a nudge would add to the
    // staged work, an undo would take the rotation away.
    QVERIFY(k.draft().draftOps() == before);
    QVERIFY(k.model().pendingPicture());
}

// With the marker in hand, undo and redo still work, while keys that act on the selection are left
// unhandled.
void TestBoardKeys::withATool_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("undos"); // change in the undo stack
    // The rotation made before the marker was picked up is the one step on the stack, and undo
    // takes it off: 1 to 0, hence -1.
    QTest::newRow("undo") << int(Qt::Key_Z) << int(Qt::ControlModifier) << true << -1;
    // Nothing has been undone, so there is nothing to redo; the key counts as handled all the same
    // and the stack keeps its size.
    QTest::newRow("redo") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << true << 0;
    QTest::newRow("delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << false << 0;
    QTest::newRow("arrow") << int(Qt::Key_Right) << int(Qt::NoModifier) << false << 0;
}

void TestBoardKeys::withATool()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, handled);
    QFETCH(int, undos);
    Keys k;
    k.editor->rotate(EditorHarness::noteId(), 3, true);
    k.editor->pickUpMarker(); // clears the selection
    // With a note selected, Delete and the arrow have something to act on, so their refusal comes
    // from the tool and not from a missing selection.
    k.draft().setSelection(EditorHarness::noteId());
    // The sizes are made signed before subtracting; as std::size_t, the drop from 1 to 0 would
    // wrap to a huge number and never equal -1.
    const int before = int(k.draft().undoStack().size());
    QCOMPARE(k.key(key, Qt::KeyboardModifiers(modifiers)), handled);
    QCOMPARE(int(k.draft().undoStack().size()) - before, undos);
    QVERIFY(k.item(EditorHarness::noteId()));
}

void TestBoardKeys::theLadder_data()
{
    // The words are looked up by name in the test, so their order in the string is only for the
    // reader; which layer goes first is stated by the second column.
    QTest::addColumn<QString>("open"); // what is open, first in the ladder first
    QTest::addColumn<QString>("closed");
    QTest::newRow("a carried ghost goes home first") << "ghost caption note" << "ghost";
    QTest::newRow("then a caption") << "caption note" << "caption";
    QTest::newRow("then the note editor") << "note" << "note";
}

void TestBoardKeys::theLadder()
{
    QFETCH(QString, open);
    QFETCH(QString, closed);
    Keys k;
    k.draft().setSelection(EditorHarness::noteId());
    if (open.contains(u"ghost"))
        k.editor->lift(TrayPayload::of(TrayPayload::Kind::calendar), QRectF(10, 10, 40, 40), QPointF(30, 30));
    if (open.contains(u"caption"))
        k.editor->beginCaption(EditorHarness::photoId());
    if (open.contains(u"note"))
        k.editor->setOpenNote(EditorHarness::noteId());
    QVERIFY(k.key(Qt::Key_Escape));
    // Escape doesn't remove the ghost at once: it stays in the hands and is marked as going home.
    // In rows without a ghost both sides are false.
    QCOMPARE(k.hands.ghost() && k.hands.ghost()->goingHome, closed == u"ghost");
    // An open caption closes only in the row where its turn has come; in the first row it must
    // still be open after the ghost's turn. Where no caption was opened, there is none to find.
    QCOMPARE(!k.editor->captionEditing().has_value(), open.contains(u"caption") ? closed == u"caption" : true);
    // The note editor is asked to close, not closed directly, so its step shows as one count on
    // the signal: 1 in the last row, 0 where a layer above it took the key.
    QCOMPARE(k.editor->closeSignal(), closed == u"note" ? 1 : 0);
    QVERIFY(!k.editor->closeSignalCommits());
    // One step only: the selection stays.
    QCOMPARE(k.draft().selection(), EditorHarness::noteId());
}

void TestBoardKeys::aNoteOpenKeepsItsKeys()
{
    Keys k;
    // The sticker stays selected behind the open note, so a Delete or an arrow that slipped
    // through to the board would leave an op in the draft.
    k.draft().setSelection(EditorHarness::stickerId());
    k.editor->setOpenNote(EditorHarness::noteId());
    QVERIFY(!k.key(Qt::Key_Delete));
    QVERIFY(!k.key(Qt::Key_Left));
    QVERIFY(!k.key(Qt::Key_Z, Qt::ControlModifier));
    QVERIFY(k.draft().draftOps().empty());
    // Escape asks the note editor to close without keeping its edit.
    QVERIFY(k.key(Qt::Key_Escape));
    QCOMPARE(k.editor->closeSignal(), 1);
    QVERIFY(!k.editor->closeSignalCommits());
}

void TestBoardKeys::deleteTakesTheSelectionDown()
{
    Keys k;
    QVERIFY(!k.key(Qt::Key_Delete)); // nothing selected: the key travels on
    k.draft().setSelection(EditorHarness::stickerId());
    // Backspace does the same as Delete, and a held Alt makes no difference.
    QVERIFY(k.key(Qt::Key_Backspace, Qt::AltModifier));
    QVERIFY(!k.item(EditorHarness::stickerId()));
    QCOMPARE(k.draft().selection(), std::nullopt);
    // Taking an item down is a single undo step, and it clears the selection with it.
    QCOMPARE(k.draft().undoStack().size(), std::size_t(1));
    // The partner took the selected item down meanwhile: ignored.
    k.draft().setSelection(EditorHarness::noteId());
    k.draft().stageDelete(EditorHarness::noteId(), UndoBarrier::none);
    // The selection is set once more after the delete, so it now names an item that is no longer
    // on the board. Delete must then report the key as unused and not as a removal.
    k.draft().setSelection(EditorHarness::noteId());
    QVERIFY(!k.key(Qt::Key_Delete));
}

void TestBoardKeys::undoAndRedo_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("undoes");
    QTest::newRow("ctrl z") << int(Qt::ControlModifier) << true;
    QTest::newRow("ctrl alt z") << int(Qt::ControlModifier | Qt::AltModifier) << true;
    QTest::newRow("ctrl shift z") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
}

void TestBoardKeys::undoAndRedo()
{
    QFETCH(int, modifiers);
    QFETCH(bool, undoes);
    Keys k;
    // Empty stacks: handled all the same.
    QVERIFY(k.key(Qt::Key_Z, Qt::KeyboardModifiers(modifiers)));
    k.editor->rotate(EditorHarness::noteId(), 3, true);
    // Redo needs something that was undone, so in that row the rotation is taken back first and
    // the key brings it in again.
    if (!undoes)
        k.draft().undo();
    QVERIFY(k.key(Qt::Key_Z, Qt::KeyboardModifiers(modifiers)));
    // After undo the rotation is gone and the draft is empty, which matches true; after redo it is
    // staged again, so the draft is not empty and matches false.
    QCOMPARE(k.draft().draftOps().empty(), undoes);
    // Z alone is no command.
    QVERIFY(!k.key(Qt::Key_Z));
}

// A step is 4 board points, or 16 with Shift; Ctrl and Alt change nothing. y grows downwards, so
// up is negative.
void TestBoardKeys::nudges_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPointF>("offset");
    QTest::newRow("right") << int(Qt::Key_Right) << int(Qt::NoModifier) << QPointF(4, 0);
    QTest::newRow("shift right") << int(Qt::Key_Right) << int(Qt::ShiftModifier) << QPointF(16, 0);
    QTest::newRow("ctrl right") << int(Qt::Key_Right) << int(Qt::ControlModifier) << QPointF(4, 0);
    QTest::newRow("alt right") << int(Qt::Key_Right) << int(Qt::AltModifier) << QPointF(4, 0);
    QTest::newRow("left") << int(Qt::Key_Left) << int(Qt::NoModifier) << QPointF(-4, 0);
    QTest::newRow("up") << int(Qt::Key_Up) << int(Qt::NoModifier) << QPointF(0, -4);
    QTest::newRow("shift down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << QPointF(0, 16);
}

void TestBoardKeys::nudges()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPointF, offset);
    Keys k;
    // The same key without a selection goes unhandled, so that whatever else wants the arrows can
    // have them.
    QVERIFY(!k.key(key, Qt::KeyboardModifiers(modifiers))); // nothing selected
    k.draft().setSelection(EditorHarness::stickerId());
    const QPointF before = k.item(EditorHarness::stickerId())->center;
    QVERIFY(k.key(key, Qt::KeyboardModifiers(modifiers)));
    QCOMPARE(k.item(EditorHarness::stickerId())->center, before + offset);
    // Each press is its own undo step, so one undo takes back one nudge.
    QCOMPARE(k.draft().undoStack().size(), std::size_t(1));
}

void TestBoardKeys::nudgesStopAtTheEdge()
{
    Board board = EditorHarness::smallBoard();
    // The centre is 2 from the top, less than a step of 4, so a plain nudge would end at y = -2.
    board.item(EditorHarness::stickerId())->center = QPointF(1200, 2);
    Keys k;
    k.s.welcome(board);
    k.draft().setSelection(EditorHarness::stickerId());
    QVERIFY(k.key(Qt::Key_Up));
    // The limit applies to the item's centre, which stops at 0; the upper half of the item may
    // hang over the edge.
    QCOMPARE(k.item(EditorHarness::stickerId())->center, QPointF(1200, 0));
    // Stopped by the edge, the nudge is still a step of its own.
    QVERIFY(k.key(Qt::Key_Up));
    QCOMPARE(k.item(EditorHarness::stickerId())->center, QPointF(1200, 0));
    // Both presses count, the one that moved 2 and the one that moved nothing, so two undos are
    // needed to get back to the start.
    QCOMPARE(k.draft().undoStack().size(), std::size_t(2));
}

void TestBoardKeys::repeatsAreNotPresses()
{
    Keys k;
    k.draft().setSelection(EditorHarness::stickerId());
    // The last argument marks the event as auto-repeat, as sent while a key is held. With the
    // sticker selected, the same key as a fresh press would have nudged it by 4.
    const QKeyEvent held = press(Qt::Key_Right, Qt::NoModifier, true);
    QVERIFY(!k.editor->handleKey(held));
    QVERIFY(k.draft().draftOps().empty());
}

QTEST_MAIN(TestBoardKeys)
#include "tst_board_keys.moc"
