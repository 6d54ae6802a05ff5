// Writing a note in the editor: quick notes, the session a note opens with, the document and paper
// staged while writing, commit and cancel (of a new note, of a changed, an untouched note and one
// the partner wrote meanwhile), undo after a cancelled quick note, a session whose note leaves the
// board, the full board and a document too long to pin up.

#include "fakes/app/EditorHarness.h"
#include "fakes/widgets/RecordingHaptics.h"

#include "core/board/BoardLogic.h"
#include "core/board/Placement.h"
#include "core/board/BoardSpec.h"
#include "core/board/Wire.h"
#include "design/DesignPaper.h"

#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::test;

namespace {

using Event = RecordingHaptics::Event;
using Doc = std::optional<PMNode>;

const QUuid kNote = uuidNumber(21);
const QUuid kInkOnNote = uuidNumber(22);
const QUuid kPhoto = uuidNumber(23);
const QUuid kInkOnGlass = uuidNumber(24);
const QUuid kInkOnPhoto = uuidNumber(25);
const QUuid kSecondInkOnNote = uuidNumber(26);

PMNode text(const QString &words)
{
    return PMNode::doc({PMNode::paragraph({PMNode::textNode(words)})});
}

// The note everyone starts with: "as it was", on sage, up for a day from well after now.
BoardItem existingNote()
{
    BoardItem item = sampleItem(NotePayload{text(QStringLiteral("as it was")), QStringLiteral("sage"),
                                            QStringLiteral("pin2"), Date(harnessEpoch + 40000)},
                                kNote, 3, Date(harnessEpoch - 100), PartnerID::b);
    item.center = QPointF(800, 500);
    item.scale = 1.2;
    item.rotationDegrees = 3;
    return item;
}

BoardItem at(BoardItem item, QPointF centre)
{
    item.center = centre;
    return item;
}

// An editor in a 1200 × 750 board area (scale 0.75, no bands) over the note, ink on it twice,
// a photo with its own ink and ink on the glass.
struct Notes : EditorHarness {
    explicit Notes(const Board &board = defaultBoard()) : EditorHarness(true, board)
    {
        editor->setBoardFrame(QRectF(0, 0, 1200, 750));
    }

    static Board defaultBoard()
    {
        return ShellModel::boardWith({
            at(sampleItem(sampleInk(kNote), kInkOnNote, 4), {800, 480}),
            existingNote(),
            at(sampleItem(samplePayloadsOfEveryKind()[1], kPhoto, 5), {300, 300}),
            at(sampleItem(sampleInk(), kInkOnGlass, 6), {200, 800}),
            at(sampleItem(sampleInk(kPhoto), kInkOnPhoto, 7), {300, 320}),
            at(sampleItem(sampleInk(kNote), kSecondInkOnNote, 8), {820, 520}),
        });
    }

    // A board of `count` notes kept up, none of them the one above.
    static Board fullOf(int count)
    {
        std::vector<BoardItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back(at(sampleItem(sampleNote(std::nullopt), uuidNumber(1000 + i), i),
                               QPointF(20 + (i % 10) * 150, 20 + (i / 10) * 150)));
        return ShellModel::boardWith(items);
    }

    const NotePayload *note(const QUuid &id) const
    {
        const BoardItem *i = item(id);
        return i ? i->payload.note() : nullptr;
    }
    // The staged upserts of an id.
    std::vector<BoardItem> staged(const QUuid &id) const
    {
        std::vector<BoardItem> out;
        for (const Op &op : s.m->editor()->draftOps())
            if (const auto *up = op.asUpsert(); up && up->item.id == id)
                out.push_back(up->item);
        return out;
    }
    // The partner's change, as the room relays it.
    void partnerWrites(const QString &words)
    {
        BoardItem changed = *s.m->board().item(kNote);
        changed.payload.note()->pm = text(words);
        changed.updatedAt = Date(s.h.now().seconds - 1);
        s.h.deliver(ServerMessage::Ops{QUuid::createUuid(), PartnerID::b, {Op::upsert(changed)}});
    }
    void openTheNote() { editor->activate(kNote); }
    BoardEditor::NoteEditor overlay()
    {
        std::optional<BoardEditor::NoteEditor> e = editor->noteEditor();
        if (!e)
            qFatal("no note is open");
        return *e;
    }
    QUuid quickNote()
    {
        s.m->setQuickNoteRequest(s.m->quickNoteRequest() + 1);
        return editor->editing() ? editor->editing()->id : QUuid();
    }
};

} // namespace

class TestNoteEditing : public QObject {
    Q_OBJECT
private slots:
    void quickNote_data();
    void quickNote();
    void quickNotesLandOnTheDiagonal();
    void openingFillsTheSession_data();
    void openingFillsTheSession();
    void onlyNotesOpen();
    void aSecondOpeningReplacesTheFirst();
    void theOverlayIsGivenTheNoteAndItsInk();
    void writingStagesOneOperation();
    void resolving_data();
    void resolving();
    void aKeepChosenWhileWritingOutlivesTheCancel();
    void cancellingANewNote_data();
    void cancellingANewNote();
    void finishingClosesOnlyItsOwnSession();
    void anOrphanedSessionEnds_data();
    void anOrphanedSessionEnds();
    void sendingKeepsTheNoteOpen();
    void aFullBoardRefusesAQuickNote();
    void tooLongToPinUp();
};

void TestNoteEditing::quickNote_data()
{
    QTest::addColumn<std::optional<QString>>("words");
    QTest::addColumn<PMNode>("document");
    QTest::newRow("no text") << std::optional<QString>() << PMNode::emptyDoc();
    QTest::newRow("empty text counts as none") << std::optional<QString>(QString()) << PMNode::emptyDoc();
    // Whole: not split at the line break, not trimmed.
    QTest::newRow("a link's text") << std::optional<QString>(QStringLiteral(" milk\n eggs ")) << text(QStringLiteral(" milk\n eggs "));
}

void TestNoteEditing::quickNote()
{
    QFETCH(std::optional<QString>, words);
    QFETCH(PMNode, document);
    Notes n;
    RecordingHaptics haptics;
    n.model().setQuickNoteText(words);
    ActiveMarks leftOver;
    leftOver.bold = true;
    leftOver.color = QStringLiteral("#c94a66");
    n.editor->composer().setMarks(leftOver);
    const std::int64_t z = BoardLogic::nextZ(n.projected());

    const QUuid id = n.quickNote();
    QVERIFY(!id.isNull());
    const std::vector<BoardItem> staged = n.staged(id);
    QCOMPARE(staged.size(), std::size_t(1));
    QCOMPARE(n.draft().draftOps().size(), std::size_t(1));
    const BoardItem &item = staged[0];
    const NotePayload *note = item.payload.note();
    QVERIFY(note);
    QCOMPARE(note->pm, document);
    QCOMPARE(note->paper, QStringLiteral("blush"));
    QCOMPARE(note->pin, QStringLiteral("pin1"));
    QCOMPARE(item.z, z);
    QCOMPARE(item.scale, 1.0);
    QCOMPARE(item.rotationDegrees, BoardLogic::seededTilt(id));
    QVERIFY(item.author == PartnerID::a);
    // Whole milliseconds, and a day to live.
    QCOMPARE(Wire::date(Wire::milliseconds(item.createdAt)), item.createdAt);
    QVERIFY(note->expiresAt);
    QCOMPARE(Wire::date(Wire::milliseconds(*note->expiresAt)), *note->expiresAt);
    QCOMPARE(Wire::milliseconds(*note->expiresAt) - Wire::milliseconds(item.createdAt), std::int64_t(86'400'000));
    QCOMPARE(item.createdAt, Wire::date(Wire::milliseconds(n.s.h.now())));
    // Its own undo step, selected, open as a new note, being written, the marks cleared.
    QCOMPARE(n.draft().undoStack().size(), std::size_t(1));
    QCOMPARE(n.draft().selection(), id);
    QVERIFY(n.editor->editing());
    QVERIFY(n.editor->editing()->isNew);
    QCOMPARE(n.editor->editing()->openFrom, std::nullopt);
    QCOMPARE(n.editor->editing()->openScale, std::nullopt);
    QCOMPARE(n.draft().writing(), id);
    QCOMPARE(n.editor->openNote(), id);
    QCOMPARE(n.editor->composer().marks(), ActiveMarks{});
    QVERIFY(haptics.events().empty());
    // The text is only read.
    QCOMPARE(n.model().quickNoteText(), words);
}

void TestNoteEditing::quickNotesLandOnTheDiagonal()
{
    Notes n;
    double least = 90;
    double most = -90;
    for (int i = 0; i < 40; ++i) {
        const QUuid id = n.quickNote();
        const BoardItem *item = n.item(id);
        QVERIFY(item);
        const double r = item->center.x() - 800;
        // Within rounding: near 0 the two differences part in their last digits, past any relative
        // comparison.
        QVERIFY2(std::abs((item->center.y() - 500) - r) < 1e-9,
                 qPrintable(QStringLiteral("%1 off the diagonal at %2").arg(item->center.y() - 500 - r).arg(r)));
        QVERIFY(r >= -90 && r <= 90);
        least = std::min(least, r);
        most = std::max(most, r);
        // Each replaces the one before; the earlier notes stay staged as they were.
        QCOMPARE(n.editor->editing()->id, id);
        QCOMPARE(n.staged(id).size(), std::size_t(1));
    }
    QCOMPARE(n.draft().draftOps().size(), std::size_t(40));
    // Spread over the range, not stuck at one point.
    QVERIFY(most - least > 60);
}

void TestNoteEditing::openingFillsTheSession_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<std::optional<QRectF>>("from");
    QTest::addColumn<QPointF>("boardCentre");
    QTest::addColumn<double>("boardScale");
    QTest::addColumn<double>("writingScale");
    QTest::addColumn<std::optional<QPointF>>("openFrom");
    QTest::addColumn<std::optional<double>>("openScale");

    // The note sits at (800, 500) at 1.2.
    QTest::newRow("from the board") << QRectF(0, 0, 1200, 750) << std::optional<QRectF>() << QPointF(600, 375)
                                    << 0.9 << 0.75 << std::optional<QPointF>() << std::optional<double>();
    QTest::newRow("from a tray icon 70 wide")
        << QRectF(20, 30, 1200, 750) << std::optional<QRectF>(QRectF(100, 50, 70, 90)) << QPointF(600, 375) << 0.9
        << 0.75 << std::optional<QPointF>(QPointF(115, 65)) << std::optional<double>(0.25);
    // Bands beside the canvas: 800 wide at 0.5 in 1200 leaves 200 each side.
    QTest::newRow("a wide area") << QRectF(0, 0, 1200, 500) << std::optional<QRectF>() << QPointF(600, 250) << 0.6
                                 << 0.5 << std::optional<QPointF>() << std::optional<double>();
}

void TestNoteEditing::openingFillsTheSession()
{
    QFETCH(QRectF, frame);
    QFETCH(std::optional<QRectF>, from);
    QFETCH(QPointF, boardCentre);
    QFETCH(double, boardScale);
    QFETCH(double, writingScale);
    QFETCH(std::optional<QPointF>, openFrom);
    QFETCH(std::optional<double>, openScale);
    Notes n;
    n.editor->setBoardFrame(frame);
    n.editor->composer().setMarks(ActiveMarks{true, true, false, false, QStringLiteral("#2f6f9b")});
    n.editor->openEditor(*n.item(kNote), false, from);

    const std::optional<NoteEditSession> &s = n.editor->editing();
    QVERIFY(s);
    QCOMPARE(s->id, kNote);
    QCOMPARE(s->boardCentre, boardCentre);
    QCOMPARE(s->rotation, 3.0);
    QVERIFY(qFuzzyCompare(s->boardScale, boardScale));
    QCOMPARE(s->writingScale, writingScale);
    QCOMPARE(s->originalDocument, Doc(text(QStringLiteral("as it was"))));
    QCOMPARE(s->originalPaper, QStringLiteral("sage"));
    QVERIFY(!s->isNew);
    QCOMPARE(s->openFrom, openFrom);
    QCOMPARE(s->openScale, openScale);
    QCOMPARE(n.draft().writing(), kNote);
    QCOMPARE(n.editor->openNote(), kNote);
    QVERIFY(n.editor->decoration().hidden.contains(kNote));
    QCOMPARE(n.editor->composer().marks(), ActiveMarks{});
    // Opening an existing note stages nothing and takes no undo step.
    QVERIFY(n.draft().draftOps().empty());
    QVERIFY(n.draft().undoStack().empty());
}

void TestNoteEditing::onlyNotesOpen()
{
    Notes n;
    const ActiveMarks marks{true, false, false, false, std::nullopt};
    n.editor->composer().setMarks(marks);
    n.editor->openEditor(*n.item(kPhoto), false, std::nullopt);
    QVERIFY(!n.editor->editing());
    QCOMPARE(n.draft().writing(), std::nullopt);
    QCOMPARE(n.editor->composer().marks(), marks);
    QVERIFY(!n.editor->noteEditor());
    QVERIFY(n.opened.empty());
}

void TestNoteEditing::aSecondOpeningReplacesTheFirst()
{
    Notes n;
    n.openTheNote();
    n.overlay().onDocChanged(text(QStringLiteral("half written")));
    const QUuid quick = n.quickNote();
    // The first is neither committed nor cancelled: what was staged for it stays.
    QCOMPARE(n.editor->editing()->id, quick);
    QCOMPARE(n.note(kNote)->pm, text(QStringLiteral("half written")));
    QCOMPARE(n.draft().writing(), quick);
    QCOMPARE(n.openedNotes, (std::vector<QUuid>{kNote, quick}));
}

void TestNoteEditing::theOverlayIsGivenTheNoteAndItsInk()
{
    Notes n;
    QVERIFY(!n.editor->noteEditor());
    n.openTheNote();
    n.editor->cyclePaper(kNote);
    const BoardEditor::NoteEditor e = n.overlay();
    QCOMPARE(e.session, *n.editor->editing());
    // Staged changes included.
    QCOMPARE(e.item.payload.note()->paper, QStringLiteral("sky"));
    // Only the ink drawn on this note, in board order.
    std::vector<QUuid> ink;
    for (const BoardItem &i : e.ink)
        ink.push_back(i.id);
    QCOMPARE(ink, (std::vector<QUuid>{kInkOnNote, kSecondInkOnNote}));
}

void TestNoteEditing::writingStagesOneOperation()
{
    Notes n;
    n.openTheNote();
    const BoardEditor::NoteEditor e = n.overlay();
    for (const QString &words : {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")})
        QVERIFY(e.onDocChanged(text(words)));
    e.onCyclePaper();
    e.onCyclePaper();
    QCOMPARE(n.staged(kNote).size(), std::size_t(1));
    QCOMPARE(n.draft().draftOps().size(), std::size_t(1));
    QCOMPARE(n.note(kNote)->pm, text(QStringLiteral("abc")));
    QCOMPARE(n.note(kNote)->paper, QStringLiteral("lilac")); // sage, sky, lilac
    QVERIFY(n.draft().undoStack().empty());
    // A document the page reports again unchanged stages nothing new.
    const Date stamped = n.staged(kNote)[0].updatedAt;
    n.s.h.advance(1);
    QVERIFY(e.onDocChanged(text(QStringLiteral("abc"))));
    QCOMPARE(n.staged(kNote)[0].updatedAt, stamped);
    // An unknown paper goes to butter.
    BoardItem odd = *n.item(kNote);
    odd.payload.note()->paper = QStringLiteral("plum");
    n.draft().stageUpsert(odd, UndoBarrier::none);
    e.onCyclePaper();
    QCOMPARE(n.note(kNote)->paper, QStringLiteral("butter"));
}

void TestNoteEditing::resolving_data()
{
    QTest::addColumn<Doc>("written");        // what the person wrote, if anything
    QTest::addColumn<bool>("paper");         // whether the paper was changed (twice)
    QTest::addColumn<QString>("partner");    // what the partner wrote meanwhile, if anything
    QTest::addColumn<bool>("commit");
    QTest::addColumn<Doc>("staged");         // the note's staged document afterwards, if any
    QTest::addColumn<QString>("stagedPaper");
    QTest::addColumn<PMNode>("shown");       // the note's document on the projected board

    const PMNode was = text(QStringLiteral("as it was"));
    const PMNode mine = text(QStringLiteral("mine"));
    const PMNode theirs = text(QStringLiteral("theirs"));
    QTest::newRow("changed, cancelled: put back as it was")
        << Doc(mine) << true << QString() << false << Doc(was) << "sage" << was;
    QTest::newRow("paper only, cancelled") << Doc() << true << QString() << false << Doc(was) << "sage" << was;
    QTest::newRow("untouched, cancelled: nothing staged") << Doc() << false << QString() << false << Doc() << "" << was;
    QTest::newRow("untouched, cancelled after the partner wrote: theirs stays")
        << Doc() << false << "theirs" << false << Doc() << "" << theirs;
    QTest::newRow("changed, cancelled after the partner wrote: put back over theirs")
        << Doc(mine) << false << "theirs" << false << Doc(was) << "sage" << was;
    QTest::newRow("changed, committed") << Doc(mine) << true << QString() << true << Doc(mine) << "lilac" << mine;
    QTest::newRow("emptied, committed: stays up empty")
        << Doc(PMNode::emptyDoc()) << false << QString() << true << Doc(PMNode::emptyDoc()) << "sage"
        << PMNode::emptyDoc();
    QTest::newRow("untouched, committed") << Doc() << false << QString() << true << Doc() << "" << was;
}

void TestNoteEditing::resolving()
{
    QFETCH(Doc, written);
    QFETCH(bool, paper);
    QFETCH(QString, partner);
    QFETCH(bool, commit);
    QFETCH(Doc, staged);
    QFETCH(QString, stagedPaper);
    QFETCH(PMNode, shown);
    Notes n;
    n.draft().setSelection(kNote);
    n.openTheNote();
    const BoardEditor::NoteEditor e = n.overlay();
    if (written)
        QVERIFY(e.onDocChanged(*written));
    if (paper) {
        e.onCyclePaper();
        e.onCyclePaper();
    }
    if (!partner.isEmpty())
        n.partnerWrites(partner);
    const std::size_t undoSteps = n.draft().undoStack().size();
    e.onResolve(commit);

    const std::vector<BoardItem> ops = n.staged(kNote);
    QCOMPARE(ops.size(), staged ? std::size_t(1) : std::size_t(0));
    if (staged) {
        QCOMPARE(ops[0].payload.note()->pm, *staged);
        QCOMPARE(ops[0].payload.note()->paper, stagedPaper);
        // The expiry is left as it was.
        QCOMPARE(ops[0].payload.note()->expiresAt, std::optional<Date>(Date(harnessEpoch + 40000)));
    }
    QCOMPARE(n.note(kNote)->pm, shown);
    QCOMPARE(n.draft().undoStack().size(), undoSteps);
    // The selection is left alone; the session stays until its overlay has finished.
    QCOMPARE(n.draft().selection(), kNote);
    QVERIFY(n.editor->editing());
    e.onFinished();
    QVERIFY(!n.editor->editing());
    QCOMPARE(n.draft().writing(), std::nullopt);
    QCOMPARE(n.editor->openNote(), std::nullopt);
    QVERIFY(n.editor->decoration().hidden.isEmpty());
}

void TestNoteEditing::aKeepChosenWhileWritingOutlivesTheCancel()
{
    Notes n;
    n.openTheNote();
    const BoardEditor::NoteEditor e = n.overlay();
    QVERIFY(e.onDocChanged(text(QStringLiteral("mine"))));
    e.onKeep(true);
    n.s.h.settle();
    // Sent at once: the live note is kept already.
    QVERIFY(n.s.m->board().item(kNote)->payload.note()->isKept());
    e.onResolve(false);
    const std::vector<BoardItem> ops = n.staged(kNote);
    QCOMPARE(ops.size(), std::size_t(1));
    QCOMPARE(ops[0].payload.note()->pm, text(QStringLiteral("as it was")));
    QVERIFY(ops[0].payload.note()->isKept());
}

void TestNoteEditing::cancellingANewNote_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a quick note") << "quick";
    QTest::newRow("a note from the tray") << "tray";
}

void TestNoteEditing::cancellingANewNote()
{
    QFETCH(QString, how);
    Notes n;
    QUuid id;
    if (how == u"quick") {
        id = n.quickNote();
    } else {
        n.editor->place(TrayPayload::of(TrayPayload::Kind::note), QRectF(10, 700, 40, 40));
        id = n.editor->editing()->id;
    }
    const BoardEditor::NoteEditor e = n.overlay();
    QVERIFY(e.onDocChanged(text(QStringLiteral("never mind"))));
    e.onCyclePaper();
    const std::vector<Op> before = n.draft().draftOps();
    e.onResolve(false);

    // Out of the draft, nothing deleted on the board, the selection cleared.
    QVERIFY(n.draft().draftOps().empty());
    QVERIFY(!n.item(id));
    QCOMPARE(n.draft().selection(), std::nullopt);
    // Nothing left to show at once; the session ends with the turn, and its overlay's end later
    // changes nothing.
    QVERIFY(!n.editor->noteEditor());
    QCoreApplication::processEvents();
    QVERIFY(!n.editor->editing());
    QCOMPARE(n.draft().writing(), std::nullopt);
    QCOMPARE(n.editor->openNote(), std::nullopt);
    e.onFinished();
    QVERIFY(!n.editor->editing());

    // Undo brings it back as it was just before the cancel; once more and it is gone again.
    n.draft().undo();
    QCOMPARE(n.draft().draftOps(), before);
    QCOMPARE(n.note(id)->pm, text(QStringLiteral("never mind")));
    QVERIFY(!n.editor->editing());
    n.draft().undo();
    QVERIFY(n.draft().draftOps().empty());
}

void TestNoteEditing::finishingClosesOnlyItsOwnSession()
{
    Notes n;
    n.openTheNote();
    const BoardEditor::NoteEditor first = n.overlay();
    first.onResolve(true);
    // A quick note while the first is still closing.
    const QUuid quick = n.quickNote();
    first.onFinished();
    QVERIFY(n.editor->editing());
    QCOMPARE(n.editor->editing()->id, quick);
    QCOMPARE(n.draft().writing(), quick);
    n.overlay().onFinished();
    QVERIFY(!n.editor->editing());
    QCOMPARE(n.draft().writing(), std::nullopt);
}

void TestNoteEditing::anOrphanedSessionEnds_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("the partner takes the open note down") << "partner deletes";
    QTest::newRow("undo takes a new note back") << "undo";
    QTest::newRow("the board fills under a new note") << "board fills";
}

void TestNoteEditing::anOrphanedSessionEnds()
{
    QFETCH(QString, what);
    // The last case needs a board one short of full.
    Notes n(what == u"board fills" ? Notes::fullOf(int(BoardSpec::maxLiveItems) - 1) : Notes::defaultBoard());
    QUuid id;
    if (what == u"partner deletes") {
        n.draft().setSelection(kNote);
        n.openTheNote();
        id = kNote;
    } else {
        id = n.quickNote();
    }
    QVERIFY(n.editor->editing());
    const BoardEditor::NoteEditor e = n.overlay();
    QSignalSpy ended(n.editor.get(), &BoardEditor::editingChanged);

    if (what == u"partner deletes") {
        n.s.h.deliver(ServerMessage::Ops{QUuid::createUuid(), PartnerID::b, {Op::remove(kNote, n.s.h.now())}});
    } else if (what == u"undo") {
        n.draft().undo();
    } else {
        // The partner's item takes the last place: the projection has no room left for the new note.
        BoardItem theirs = at(sampleItem(sampleNote(std::nullopt), uuidNumber(5000), 90), {1500, 900});
        theirs.updatedAt = n.s.h.now();
        n.s.h.deliver(ServerMessage::Ops{QUuid::createUuid(), PartnerID::b, {Op::upsert(theirs)}});
    }

    QVERIFY(!n.item(id));
    QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 1);
    QVERIFY(!n.editor->editing());
    QVERIFY(!n.editor->noteEditor());
    QCOMPARE(n.draft().writing(), std::nullopt);
    QCOMPARE(n.draft().selection(), std::nullopt);
    QCOMPARE(n.editor->openNote(), std::nullopt);
    // A refused new note leaves nothing in the draft to show up once there is room again.
    QVERIFY(n.staged(id).empty());
    // The overlay's late callbacks do nothing to the board.
    const std::vector<Op> draft = n.draft().draftOps();
    e.onResolve(false);
    e.onFinished();
    QCOMPARE(n.draft().draftOps(), draft);
    QVERIFY(!n.editor->editing());
}

void TestNoteEditing::sendingKeepsTheNoteOpen()
{
    // Sending takes the draft before the live board has the new note: for a moment it is on
    // neither, which is no reason to close it.
    Notes n;
    const QUuid id = n.quickNote();
    QVERIFY(n.overlay().onDocChanged(text(QStringLiteral("sent while open"))));
    n.s.h.runAdvancing(n.s.m->sendDraft());
    QCoreApplication::processEvents();
    QVERIFY(n.draft().draftOps().empty());
    QVERIFY(n.s.m->board().item(id));
    QVERIFY(n.editor->editing());
    QCOMPARE(n.editor->editing()->id, id);
    QCOMPARE(n.draft().writing(), id);
    // Writing goes on in the draft, over the sent note.
    QVERIFY(n.overlay().onDocChanged(text(QStringLiteral("and more"))));
    QCOMPARE(n.staged(id).size(), std::size_t(1));
}

void TestNoteEditing::aFullBoardRefusesAQuickNote()
{
    for (const int count : {int(BoardSpec::maxLiveItems) - 1, int(BoardSpec::maxLiveItems)}) {
        const bool full = count == BoardSpec::maxLiveItems;
        Notes n(Notes::fullOf(count));
        RecordingHaptics haptics;
        const QUuid id = n.quickNote();
        QCOMPARE(id.isNull(), full);
        QCOMPARE(n.draft().draftOps().size(), full ? std::size_t(0) : std::size_t(1));
        QCOMPARE(n.draft().undoStack().size(), full ? std::size_t(0) : std::size_t(1));
        QCOMPARE(n.editor->editing().has_value(), !full);
        QCOMPARE(n.draft().writing().has_value(), !full);
        QCOMPARE(n.hands.label(), full ? std::optional<QString>(BoardEditor::fullHint()) : std::nullopt);
        QVERIFY((haptics.events()
                 == (full ? std::vector<Event>{{Haptics::Pattern::generic, Haptics::Time::now}} : std::vector<Event>{})));
        if (!full)
            QVERIFY(n.item(id)); // the sixtieth shows
    }
}

void TestNoteEditing::tooLongToPinUp()
{
    Notes n;
    n.openTheNote();
    const BoardEditor::NoteEditor e = n.overlay();
    QVERIFY(e.onDocChanged(text(QStringLiteral("short"))));

    // A paste that takes the note past the room's limit is refused: nothing staged, a hint, and
    // the page is told to take the last accepted document back.
    const PMNode pasted = text(QString(40000, u'x'));
    QVERIFY(!e.onDocChanged(pasted));
    QCOMPARE(n.hands.label(), std::optional<QString>(BoardEditor::tooLongHint()));
    QCOMPARE(n.note(kNote)->pm, text(QStringLiteral("short")));
    QCOMPARE(n.staged(kNote).size(), std::size_t(1));

    // Exactly at the limit is accepted.
    BoardItem probe = *n.item(kNote);
    probe.payload.note()->pm = text(QString());
    const std::int64_t base = *BoardLogic::encodedSize(probe);
    const PMNode atTheLimit = text(QString(int(BoardSpec::maxItemJSONBytes - base), u'x'));
    n.hands.setLabel(std::nullopt);
    QVERIFY(e.onDocChanged(atTheLimit));
    QCOMPARE(n.hands.label(), std::nullopt);
    probe = *n.item(kNote);
    QCOMPARE(*BoardLogic::encodedSize(probe), BoardSpec::maxItemJSONBytes);
    // A longer paper name would tip it over: the paper stays.
    e.onCyclePaper(); // sage → sky, one shorter
    QCOMPARE(n.note(kNote)->paper, QStringLiteral("sky"));
    e.onCyclePaper(); // sky → lilac, two longer
    QCOMPARE(n.note(kNote)->paper, QStringLiteral("sky"));
    QCOMPARE(n.hands.label(), std::optional<QString>(BoardEditor::tooLongHint()));

    // A refused document is no change: a cancel of a note whose only change was refused stages nothing.
    Notes m;
    m.openTheNote();
    QVERIFY(!m.overlay().onDocChanged(pasted));
    m.overlay().onResolve(false);
    QVERIFY(m.draft().draftOps().empty());
}

QTEST_MAIN(TestNoteEditing)
#include "tst_note_editing.moc"
