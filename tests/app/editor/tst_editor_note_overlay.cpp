// The note-editing overlay in the editor: it shows over the board area while a note is written,
// follows the note as the draft changes, and goes when the edit ends: at once when its note is
// taken down or another note takes its place, after its closing motion otherwise.

#include "app/compose/note/NoteEditingOverlay.h"
#include "app/editor/BoardEditorView.h"
#include "app/model/AppModel.h"
#include "app/model/EditorModel.h"
#include "core/board/Board.h"
#include "fakes/app/EditorWindow.h"

#include <QPointer>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

struct Fixture {
    EditorWindow w;
    BoardEditor &editor = w.view.editor();

    Fixture() { editor.setClock(&w.e.clock); }

    // Runs the clock and then what was left for the end of the turn.
    void advance(double seconds)
    {
        w.e.clock.advance(seconds);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    void openExisting()
    {
        const std::optional<BoardItem> note = editor.projected().item(EditorHarness::noteId())
                                                  ? std::optional(*editor.projected().item(EditorHarness::noteId()))
                                                  : std::nullopt;
        QVERIFY(note);
        editor.openEditor(*note, false);
    }
};

} // namespace

class TestEditorNoteOverlay : public QObject {
    Q_OBJECT

private slots:
    void showsOverTheBoardArea()
    {
        Fixture f;
        QVERIFY(!f.w.view.noteOverlay());
        f.editor.openQuickNote();
        NoteEditingOverlay *overlay = f.w.view.noteOverlay();
        QVERIFY(overlay);
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->parentWidget(), f.w.view.noteLayer());
        QCOMPARE(overlay->geometry(), f.editor.boardFrame().toRect());
        QCOMPARE(overlay->session(), *f.editor.editing());
        QVERIFY(overlay->session().isNew);
        QVERIFY(overlay->isOpen());
        // The layer takes the pointer while the overlay shows, and only then.
        QVERIFY(!f.w.view.noteLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void followsTheNoteAsTheDraftChanges()
    {
        Fixture f;
        f.openExisting();
        NoteEditingOverlay *overlay = f.w.view.noteOverlay();
        QVERIFY(overlay);
        const QString before = overlay->item().payload.note()->paper;
        f.editor.cyclePaper(EditorHarness::noteId());
        // The board's own refresh at the end of the turn brings it.
        QTRY_VERIFY(overlay->item().payload.note()->paper != before);
        QCOMPARE(f.w.view.noteOverlay(), overlay);
        QCOMPARE(overlay->item(), *f.editor.projected().item(EditorHarness::noteId()));
    }

    void endings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("hiddenAtOnce");
        QTest::addColumn<bool>("goneAtOnce");
        QTest::newRow("a new note cancelled") << "cancel new" << true << false;
        QTest::newRow("a new note put up") << "commit new" << false << false;
        QTest::newRow("an existing note cancelled") << "cancel existing" << false << false;
        QTest::newRow("its note taken down meanwhile") << "orphan" << true << true;
        QTest::newRow("another note opened") << "replace" << true << true;
    }
    void endings()
    {
        QFETCH(QString, how);
        QFETCH(bool, hiddenAtOnce);
        QFETCH(bool, goneAtOnce);
        Fixture f;
        if (how.endsWith(QLatin1String("new")))
            f.editor.openQuickNote();
        else
            f.openExisting();
        QPointer<NoteEditingOverlay> overlay = f.w.view.noteOverlay();
        QVERIFY(overlay);
        f.advance(0.1);

        if (how.startsWith(QLatin1String("cancel")))
            f.editor.requestCloseEditor(false);
        else if (how.startsWith(QLatin1String("commit")))
            f.editor.requestCloseEditor(true);
        else if (how == QLatin1String("orphan"))
            f.w.e.s.m->editor()->stageDelete(EditorHarness::noteId(), UndoBarrier::push);
        else
            f.editor.openQuickNote();
        // The editor looks for the note again at the end of the turn.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        if (goneAtOnce) {
            QVERIFY(!overlay);
        } else {
            QVERIFY(overlay);
            QVERIFY(overlay->isClosing());
            QCOMPARE(overlay->isVisible(), !hiddenAtOnce);
        }
        if (how == QLatin1String("replace")) {
            QVERIFY(f.w.view.noteOverlay());
            QCOMPARE(f.w.view.noteOverlay()->session(), *f.editor.editing());
            return;
        }
        f.advance(NoteEditingOverlay::finishAfter);
        QVERIFY(!overlay);
        QVERIFY(!f.w.view.noteOverlay());
        QVERIFY(!f.editor.editing());
        QVERIFY(f.w.view.noteLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void closeRequestsReachTheOverlayOnce()
    {
        Fixture f;
        f.openExisting();
        QPointer<NoteEditingOverlay> overlay = f.w.view.noteOverlay();
        f.editor.requestCloseEditor(true);
        f.editor.requestCloseEditor(false);
        QVERIFY(overlay && overlay->isClosing());
        // The put-up edit stands: nothing of the note was restored by the later request.
        f.advance(NoteEditingOverlay::finishAfter);
        QVERIFY(!overlay);
        QVERIFY(f.editor.projected().item(EditorHarness::noteId()));
    }
};

QTEST_MAIN(TestEditorNoteOverlay)
#include "tst_editor_note_overlay.moc"
