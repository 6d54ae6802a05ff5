// The note-editing overlay in the editor: it shows over the board area while a note is written,
// follows the note as the draft changes, and goes when the edit ends: at once when its note is
// taken down or another note takes its place, after its closing motion otherwise.

#include "app/compose/note/NoteEditingOverlay.h"
#include "app/editor/BoardEditorView.h"
#include "app/model/AppModel.h"
#include "app/model/EditorModel.h"
#include "core/board/Board.h"
#include "design/ImageProbe.h"
#include "fakes/app/EditorWindow.h"
#include "widgets/board/BoardView.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/board/ItemReach.h"
#include "widgets/items/CountdownView.h"
#include "widgets/support/BoardBackdrop.h"
#include "widgets/support/PaperEffectItems.h"

#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

// The note's page loads as a note opens: the web engine's own prebuilt code frees some objects
// through a base of another size; the sanitizer looks at our code, not at the engine's.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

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

// The window behind the board as one colour: what changes on its own here is the cards.
class PlainBackdrop final : public BoardBackdrop {
public:
    void setInputs(const Inputs &) override {}
    void paint(QPainter &painter, QSizeF viewSize) override
    {
        painter.fillRect(QRectF(QPointF(), viewSize), QColor(214, 196, 170));
    }
};

// A note to open, away from the live cards; a countdown under another note, a running pomodoro
// block under a record, as the partner left them: the cards went up last, then the partner raised
// the note and the record over them (so the window made the cards' layers after theirs). The window
// on the screen; the cards on a clock of their own, so that they tick while the editor's stays
// where the note is open and its composer page never loads.
struct LiveCards {
    static QUuid openedId() { return uuidNumber(21); }
    static QUuid countdownId() { return uuidNumber(22); }
    static QUuid noteOverCountdownId() { return uuidNumber(23); }
    static QUuid blockId() { return uuidNumber(24); }
    static QUuid recordId() { return uuidNumber(25); }
    static Board board(bool raised)
    {
        const auto at = [](Payload payload, QUuid id, QPointF centre, std::int64_t z) {
            BoardItem item = sampleItem(std::move(payload), id);
            item.center = centre;
            item.z = z;
            return item;
        };
        const std::int64_t over = raised ? 4 : 0;
        return ShellModel::boardWith({
            at(sampleNote(), openedId(), {800, 780}, 1),
            at(sampleNote(), noteOverCountdownId(), {470, 450}, 2 + over),
            at(NowPlayingSlotPayload{PartnerID::b}, recordId(), {1290, 500}, 3 + over),
            at(CountdownPayload{Date(harnessEpoch + 30 * 86400.0), QStringLiteral("trip")}, countdownId(), {330, 450}, 4),
            at(PomodoroPayload{180, PomodoroPhase::block, Date(harnessEpoch - 30), PartnerID::a, std::nullopt}, blockId(),
               {1150, 450}, 5),
        });
    }

    FakeViewClock cards{Date(harnessEpoch)};
    EditorHarness e{true, board(false)};
    BoardFeed feed{e.s.m, context()};
    BoardEditorView view{*e.s.m, feed, e.seams()};
    BoardEditor &editor = view.editor();

    BoardSurfaceContext context()
    {
        BoardSurfaceContext out;
        out.makeBackdrop = [] { return std::make_unique<PlainBackdrop>(); };
        out.environment = [this] {
            BoardEnvironment environment;
            environment.clock = &cards;
            environment.timeZone = QTimeZone::utc();
            environment.ambientEnabled = false;
            return environment;
        };
        return out;
    }
    LiveCards()
    {
        editor.setClock(&e.clock);
        view.resize(980, 640);
        view.show();
    }
    // The partner's raise, as the room's welcome brings it after a reconnection.
    void raise() { e.s.welcome(board(true)); }
    // Every motion run to its end, as on screen, and what it left painted.
    bool settle()
    {
        QCoreApplication::processEvents();
        const auto moving = [this] {
            std::vector<AnimatedValue *> values{&view.saturation(), &view.controlsOpacity()};
            if (NoteEditingOverlay *overlay = view.noteOverlay())
                values.insert(values.end(), {&overlay->motion(), &overlay->scrim(), &overlay->companions()});
            return std::any_of(values.begin(), values.end(), [](AnimatedValue *v) { return v->isMoving(); });
        };
        const bool ended = QTest::qWaitFor([&] { return !moving(); }, 5000);
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return ended;
    }
    // A second of the cards, their digits' roll to its end.
    bool tick()
    {
        cards.advance(1);
        auto *countdown = dynamic_cast<CountdownView *>(view.boardView()->layer(countdownId())->content());
        const bool rolled = countdown && QTest::qWaitFor([countdown] {
            for (int field = 0; field < 4; ++field)
                if (countdown->rollProgress(field).isMoving())
                    return false;
            return true;
        });
        return settle() && rolled;
    }
    // The board as a view made now draws it from the window's inputs, in the board's order, graded
    // as the window dims it, with the overlay's scrim and note over it while there is one.
    QImage drawnAfresh()
    {
        BoardView &shown = *view.boardView();
        BoardViewInputs inputs = feed.state()->viewInputs(BoardMode::editor, editor.coupleId(), true);
        inputs.board = editor.projected();
        inputs.decoration = editor.decoration();
        BoardView fresh(std::make_unique<PlainBackdrop>());
        fresh.setAttribute(Qt::WA_DontShowOnScreen);
        fresh.resize(shown.size());
        fresh.setInputs(inputs);
        fresh.show();
        QImage drawn(shown.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::black);
        {
            QPainter painter(&drawn);
            fresh.paintBoard(painter);
        }
        if (const qreal saturation = view.saturation().value(); saturation != 1)
            drawn = DevelopEffect::graded(drawn, {saturation, 1, 0});
        if (NoteEditingOverlay *overlay = view.noteOverlay(); overlay && overlay->isVisible()) {
            QPainter painter(&drawn);
            painter.translate(overlay->mapTo(&view, QPoint(0, 0)) - shown.viewport()->mapTo(&view, QPoint(0, 0)));
            overlay->paintOverlay(painter);
        }
        return drawn.convertToFormat(QImage::Format_RGB32);
    }
    // Where the window's board shows other pixels than drawnAfresh() around the live cards and the
    // items over them: what its repaints left out of order or behind.
    QRect leftOver()
    {
        BoardView &shown = *view.boardView();
        const QRect board(shown.viewport()->mapTo(&view, QPoint(0, 0)), shown.viewport()->size());
        const QImage screen =
            view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(board);
        const QImage fresh = drawnAfresh();
        QRect around;
        for (const QUuid &id : {countdownId(), noteOverCountdownId(), blockId(), recordId()}) {
            const QRect reach = shown.viewportTransform().mapRect(reachOf(*shown.layer(id))).toAlignedRect() & screen.rect();
            if (const QRect differs = differing(screen.copy(reach), fresh.copy(reach), 2); !differs.isNull())
                around |= differs.translated(reach.topLeft());
        }
        return around;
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

    // While a note is open, the board behind it ticks: its live cards stay under the items over
    // them, graded and under the scrim like the rest, with the open note hidden from its place; and
    // however the note closes, once its closing motion is over, the window shows the board as a
    // fresh drawing of it shows, through the cards' seconds after.
    void liveCardsStayInOrder_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Ctrl+Return, as the page puts it up") << "commit";
        QTest::newRow("a click on the scrim") << "scrim";
    }
    void liveCardsStayInOrder()
    {
        QFETCH(QString, how);
        LiveCards f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QVERIFY(f.settle());
        f.raise();
        QVERIFY(f.settle());
        QVERIFY(f.tick());
        QCOMPARE(f.leftOver(), QRect());

        f.editor.openEditor(*f.editor.projected().item(LiveCards::openedId()), false);
        f.e.clock.advance(NoteEditingOverlay::launchAfter);
        QVERIFY(f.settle());
        NoteEditingOverlay *overlay = f.view.noteOverlay();
        QVERIFY(overlay && overlay->isOpen());
        QCOMPARE(f.view.saturation().value(), BoardEditorView::noteOpenSaturation);
        for (int second = 0; second < 3; ++second) {
            QVERIFY(f.tick());
            QCOMPARE(f.leftOver(), QRect());
        }

        if (how == QLatin1String("escape"))
            QTest::keyClick(overlay, Qt::Key_Escape);
        else if (how == QLatin1String("commit"))
            f.editor.requestCloseEditor(true);
        else
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(20, overlay->height() - 20));
        QVERIFY(overlay->isClosing());
        QVERIFY(f.settle());
        f.e.clock.advance(NoteEditingOverlay::finishAfter);
        QVERIFY(f.settle());
        QVERIFY(!f.view.noteOverlay());
        QCOMPARE(f.leftOver(), QRect());
        for (int second = 0; second < 3; ++second) {
            QVERIFY(f.tick());
            QCOMPARE(f.leftOver(), QRect());
        }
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
