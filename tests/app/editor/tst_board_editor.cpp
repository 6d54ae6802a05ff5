// The board editor's frame: points between the window and the canvas, the hooks on the model's
// requests, the decoration it hands the board, the hint line, and pictures pasted or dropped.

#include "fakes/app/EditorHarness.h"

#include "core/board/BoardSpec.h"
#include "core/board/Placement.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace plinket;
using namespace plinket::test;

namespace {
using OptPoint = std::optional<QPointF>;
}
// Test data columns store their values in QVariant, so the optional point has to be a metatype.
// The macro specializes a Qt template and must therefore stand at global scope, after the unnamed
// namespace that holds the alias.
Q_DECLARE_METATYPE(OptPoint)

class TestBoardEditor : public QObject {
    Q_OBJECT
private slots:
    void windowToBoard_data();
    void windowToBoard();
    void boardToWindow();
    void aDragsScreenPointerIsMappedFirst();

    void hooksAnswerChangesOnly();
    void pairingSetsTheAuthor();
    void decorationFollowsTheState();
    void coupleIdWithoutAToken();
    void hintLineSignalsOnlyOnChange();

    void dropLandsWhereItFell_data();
    void dropLandsWhereItFell();
    void pasteLandsOnTheOpenSpotWhenItArrives();
    void refusals_data();
    void refusals();
    void closeRequestCarriesItsChoice();
};

// The canvas is 1600 × 1000 board points, fitted whole into the frame at the smaller of the two
// ratios and centred, which leaves bands on the longer side. A window point maps to (window -
// frame origin - band) / scale; an empty optional in the last column means the point is not on the
// canvas.
void TestBoardEditor::windowToBoard_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QPointF>("window");
    QTest::addColumn<OptPoint>("board");

    const QRectF exact(0, 0, 800, 500); // scale 0.5, no bands
    QTest::newRow("unmeasured") << QRectF() << QPointF(0, 0) << OptPoint();
    QTest::newRow("centre") << exact << QPointF(400, 250) << OptPoint(QPointF(800, 500));
    QTest::newRow("origin") << exact << QPointF(0, 0) << OptPoint(QPointF(0, 0));
    // 800 / 0.5 = 1600 is the canvas's full width, and the range is half open: 0 belongs to the
    // canvas, 1600 does not. The bottom edge follows the same rule with 1000.
    QTest::newRow("right edge is off") << exact << QPointF(800, 250) << OptPoint();
    QTest::newRow("bottom edge is off") << exact << QPointF(400, 500) << OptPoint();
    QTest::newRow("left of the frame") << exact << QPointF(-1, 250) << OptPoint();
    // The frame's origin comes off first: (420 - 20) / 0.5 = 800 and (280 - 30) / 0.5 = 500.
    QTest::newRow("frame not at the origin") << QRectF(20, 30, 800, 500) << QPointF(420, 280)
                                             << OptPoint(QPointF(800, 500));
    // 1000 × 500: scale 0.5, bands of 100 at each side.
    QTest::newRow("left band") << QRectF(0, 0, 1000, 500) << QPointF(50, 250) << OptPoint();
    // The band comes off before scaling: (100 - 100) / 0.5 = 0, the first column that belongs to
    // the canvas.
    QTest::newRow("canvas edge beside the band") << QRectF(0, 0, 1000, 500) << QPointF(100, 250)
                                                 << OptPoint(QPointF(0, 500));
    // (900 - 100) / 0.5 = 1600, so the half-open rule holds at the canvas's edge and not at the
    // frame's, which is another 100 further right.
    QTest::newRow("right band's edge") << QRectF(0, 0, 1000, 500) << QPointF(900, 250) << OptPoint();
    // 800 × 1000: scale 0.5, bands of 250 above and below.
    QTest::newRow("top band") << QRectF(0, 0, 800, 1000) << QPointF(400, 100) << OptPoint();
    // (250 - 250) / 0.5 = 0, the canvas's first row; x has no band here, so 400 / 0.5 = 800.
    QTest::newRow("below the top band") << QRectF(0, 0, 800, 1000) << QPointF(400, 250) << OptPoint(QPointF(800, 0));
}

void TestBoardEditor::windowToBoard()
{
    QFETCH(QRectF, frame);
    QFETCH(QPointF, window);
    QFETCH(OptPoint, board);
    EditorHarness e;
    e.editor->setBoardFrame(frame);
    const OptPoint got = e.editor->virtualPoint(window);
    // Presence is compared first. QCOMPARE leaves the function on a mismatch, so the dereference
    // below is reached only when both sides hold a point or neither does.
    QCOMPARE(got.has_value(), board.has_value());
    if (board)
        QCOMPARE(*got, *board);
}

void TestBoardEditor::boardToWindow()
{
    EditorHarness e;
    // Before the first layout every board point shows at the window's origin.
    QCOMPARE(e.editor->globalPoint(QPointF(800, 500)), QPointF(0, 0));
    // A scale of zero is how the transform shows that no frame has been set; it is also why every
    // point falls together at the origin.
    QCOMPARE(e.editor->boardTransform().scale, 0.0);

    e.editor->setBoardFrame(QRectF(20, 30, 1000, 500));
    // Frame origin plus band plus scaled point: 20 + 100 + 0 = 120 across and 30 + 0 + 0 = 30
    // down.
    QCOMPARE(e.editor->globalPoint(QPointF(0, 0)), QPointF(120, 30));
    // 20 + 100 + 1600 × 0.5 = 920 and 30 + 1000 × 0.5 = 530. This direction has no half-open edge:
    // the far corner maps like any other point, though virtualPoint would refuse the result.
    QCOMPARE(e.editor->globalPoint(QPointF(1600, 1000)), QPointF(920, 530));
    // The canvas covers 120 to 920 across and 30 to 530 down in the window, so all three points
    // lie on it, the last one just inside the far corner.
    for (const QPointF p : {QPointF(130, 40), QPointF(500, 300), QPointF(919, 529)}) {
        const OptPoint v = e.editor->virtualPoint(p);
        QVERIFY(v);
        const QPointF back = e.editor->globalPoint(*v);
        // The way there and back divides and multiplies in floating point, so the result is held
        // to a tiny tolerance and not to exact equality.
        QVERIFY2(qAbs(back.x() - p.x()) < 1e-9 && qAbs(back.y() - p.y()) < 1e-9, qPrintable(QString::number(back.x())));
    }
}

void TestBoardEditor::aDragsScreenPointerIsMappedFirst()
{
    EditorHarness e;
    e.editor->setWellFrame(QRectF(300, 300, 56, 56)); // centre (328, 328)
    // The mapping turns a screen point into a window point for a window placed at (100, 200):
    // (428, 528) becomes (328, 328), the well's centre.
    e.editor->setGlobalMapping([](QPointF p) { return p - QPointF(100, 200); });
    const BoardCallbacks callbacks = e.editor->callbacks();
    callbacks.onDragBegan(EditorHarness::stickerId());
    // On the screen the pointer is at the well's window centre plus the window's place.
    callbacks.onDragChanged(EditorHarness::stickerId(), QPointF(1200, 300), QPointF(428, 528));
    QVERIFY(e.editor->isTrashHot());
    // The same numbers taken as window points would be far from the well.
    callbacks.onDragChanged(EditorHarness::stickerId(), QPointF(1200, 300), QPointF(328, 328));
    // Mapped, (328, 328) becomes (228, 128), which is 100 left of the well's centre and 200 above
    // it. The trash has to cool again as well, so the hot state follows each move and does not
    // stick.
    QVERIFY(!e.editor->isTrashHot());
}

void TestBoardEditor::hooksAnswerChangesOnly()
{
    ShellModel s;
    // Raised before the editor existed: never answered.
    s.m->setQuickNoteRequest(3);
    s.m->setMarkerRequest(2);
    // The editor is built on a reference to the hands, so they are declared first and, in reverse
    // order of destruction, go last.
    TrayHands hands;
    BoardEditor editor(*s.m, hands);
    // Each quick note opened is a session and a staged note.
    int quickNotes = 0;
    // The signal also comes when a session ends, so only an emission that finds a session open
    // counts as a note opened.
    connect(&editor, &BoardEditor::editingChanged, &editor, [&] { quickNotes += editor.editing() ? 1 : 0; });
    QCOMPARE(quickNotes, 0);
    // The counter was connected after construction and can't see a note opened by the constructor
    // itself; the empty draft and the empty hand are what show that the old requests 3 and 2 were
    // passed over.
    QVERIFY(s.m->editor()->draftOps().empty());
    QVERIFY(!editor.pen().tool());

    s.m->setQuickNoteRequest(4);
    QCOMPARE(quickNotes, 1);
    QCOMPARE(s.m->editor()->draftOps().size(), std::size_t(1));
    s.m->setQuickNoteRequest(4); // the same value again is no request
    QCOMPARE(quickNotes, 1);
    QCOMPARE(s.m->editor()->draftOps().size(), std::size_t(1));
    // The marker is not taken up while a note is open: close it first.
    editor.finishEdit(*editor.editing());

    // Twice: the marker in hand, then down again.
    s.m->setMarkerRequest(3);
    // Unlike a quick note, a marker request toggles: a new value takes the marker up when the hand
    // is empty and puts it down when it is held.
    QVERIFY(editor.pen().tool() == PenHands::Tool::marker);
    s.m->setMarkerRequest(4);
    QVERIFY(!editor.pen().tool());
}

void TestBoardEditor::pairingSetsTheAuthor()
{
    // The argument false starts the harness without a pairing, so the author is still the default,
    // partner a.
    EditorHarness e(false);
    QVERIFY(e.draft().author() == PartnerID::a);
    e.s.pair(PartnerID::b);
    QVERIFY(e.draft().author() == PartnerID::b);
    // Written only on becoming paired: the author set by hand stays while the token does.
    e.draft().setAuthor(PartnerID::a);
    // The same pairing receives a board again. Were the author written on each such arrival, it
    // would jump back to b here.
    e.s.welcome(EditorHarness::smallBoard());
    QVERIFY(e.draft().author() == PartnerID::a);
}

void TestBoardEditor::decorationFollowsTheState()
{
    EditorHarness e;
    QSignalSpy changed(e.editor.get(), &BoardEditor::decorationChanged);
    // The decoration is a copy of the state at this moment, so it has to be fetched again after
    // the changes below.
    BoardDecoration d = e.editor->decoration();
    QCOMPARE(d.selection, std::nullopt);
    QVERIFY(d.staged.isEmpty());
    QVERIFY(d.hidden.isEmpty());
    QCOMPARE(d.captionEditing, std::nullopt);

    e.editor->activate(EditorHarness::photoId()); // selects and opens the caption
    e.editor->rotate(EditorHarness::stickerId(), 5, true);
    e.editor->setLanding({EditorHarness::stickerId()});
    e.editor->setOpenNote(EditorHarness::noteId());
    // Four calls were made, and one of them changes both the selection and the caption. The test
    // asks for at least four signals and leaves open how many a single call may send.
    QVERIFY(changed.count() >= 4);

    d = e.editor->decoration();
    QCOMPARE(d.selection, EditorHarness::photoId());
    QCOMPARE(d.captionEditing, EditorHarness::photoId());
    // Only the rotated sticker is staged: selecting the photo and opening its caption write
    // nothing to the draft.
    QCOMPARE(d.staged, QSet<QUuid>{EditorHarness::stickerId()});
    QCOMPARE(d.landing, QSet<QUuid>{EditorHarness::stickerId()});
    // The note open in the note editor is hidden on the board, so it doesn't show twice; closing
    // it at the end of the test brings it back.
    QCOMPARE(d.hidden, QSet<QUuid>{EditorHarness::noteId()});
    QCOMPARE(d.dragging, std::nullopt);

    // Dragging never marks the item: the board view moves it itself.
    e.editor->pickUp(EditorHarness::stickerId());
    QCOMPARE(e.editor->decoration().dragging, std::nullopt);

    e.editor->setOpenNote(std::nullopt);
    QVERIFY(e.editor->decoration().hidden.isEmpty());
}

void TestBoardEditor::coupleIdWithoutAToken()
{
    EditorHarness unpaired(false);
    // Without a token there is no couple to name, so a fixed word stands in and callers get a
    // usable text in either state.
    QCOMPARE(unpaired.editor->coupleId(), QStringLiteral("plinket"));
    EditorHarness paired;
    QCOMPARE(paired.editor->coupleId(), ShellModel::couple);
}

void TestBoardEditor::hintLineSignalsOnlyOnChange()
{
    TrayHands hands;
    QSignalSpy changed(&hands, &TrayHands::labelChanged);
    // A fresh TrayHands has no label, so taking the label away changes nothing and must stay
    // silent.
    hands.setLabel(std::nullopt);
    QCOMPARE(changed.count(), 0);
    hands.setLabel(QStringLiteral("on your desktop"));
    QCOMPARE(changed.count(), 1);
    hands.setLabel(QStringLiteral("on your desktop"));
    QCOMPARE(changed.count(), 1);
    hands.setLabel(QStringLiteral("off your desktop"));
    QCOMPARE(changed.count(), 2);
    hands.setLabel(QString()); // an empty text is still a text
    QCOMPARE(changed.count(), 3);
    // The optional now holds an empty text, which is not equal to an optional holding nothing;
    // that is why the next call, which removes the text, counts as a fourth change.
    QCOMPARE(hands.label(), QString());
    hands.setLabel(std::nullopt);
    QCOMPARE(changed.count(), 4);
    QCOMPARE(hands.label(), std::nullopt);
}

// A drop differs from a pointer in two ways: its point is relative to the board view, so the
// frame's origin plays no part, and a point off the canvas is pulled to the nearest edge where
// virtualPoint would give nothing.
void TestBoardEditor::dropLandsWhereItFell_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QPointF>("dropped"); // board view points
    QTest::addColumn<QPointF>("landing");

    QTest::newRow("centre") << QRectF(0, 0, 800, 500) << QPointF(400, 250) << QPointF(800, 500);
    // 900 / 0.5 = 1800 is held to 1600, and 700 / 0.5 = 1400 is held to 1000.
    QTest::newRow("past the right and bottom") << QRectF(0, 0, 800, 500) << QPointF(900, 700) << QPointF(1600, 1000);
    // (40 - 100) / 0.5 = -120 is held to 0, while 100 / 0.5 = 200 stays as it is.
    QTest::newRow("left band: the canvas's edge") << QRectF(0, 0, 1000, 500) << QPointF(40, 100) << QPointF(0, 200);
    // Were the offset (50, 60) taken off, the result would be (700, 380) and not the centre.
    QTest::newRow("the frame's offset does not count") << QRectF(50, 60, 800, 500) << QPointF(400, 250)
                                                       << QPointF(800, 500);
    // With no frame there is no scale to divide by; the picture is still accepted and goes to the
    // canvas's origin.
    QTest::newRow("unmeasured") << QRectF() << QPointF(400, 250) << QPointF(0, 0);
}

void TestBoardEditor::dropLandsWhereItFell()
{
    QFETCH(QRectF, frame);
    QFETCH(QPointF, dropped);
    QFETCH(QPointF, landing);
    EditorHarness e;
    e.editor->setBoardFrame(frame);
    const auto data = EditorHarness::pngData();
    // The return value tells only that the data is worth reading. The harness keeps the reader's
    // callback in pendingRead, and the test plays the end of the read by calling it.
    QVERIFY(e.editor->dropPicture(*data, dropped));
    // Accepted before a byte is read.
    QCOMPARE(e.reads, 1);
    QVERIFY(e.chosen.empty());
    e.pendingRead(QByteArray("picture"));
    QCOMPARE(e.chosen.size(), std::size_t(1));
    QCOMPARE(e.chosen[0].bytes, QByteArray("picture"));
    QCOMPARE(e.chosen[0].at, landing);

    // No bytes: nothing goes up.
    QVERIFY(e.editor->dropPicture(*data, dropped));
    e.pendingRead(std::nullopt);
    // The count is still the one from the first drop, so a failed read ends quietly even though
    // the drop itself was accepted.
    QCOMPARE(e.chosen.size(), std::size_t(1));
}

void TestBoardEditor::pasteLandsOnTheOpenSpotWhenItArrives()
{
    EditorHarness e;
    const auto data = EditorHarness::pngData();
    e.editor->pastePicture(*data);
    QCOMPARE(e.reads, 1);
    // The board changes while the bytes are read: the spot is found on the board as it is then.
    BoardItem print = sampleItem(PhotoPayload{uuidNumber(950), QString(), std::nullopt, std::nullopt}, uuidNumber(951), 9);
    // The new print is laid exactly on the spot that was open when the paste began, so that spot
    // is taken by the time the bytes arrive.
    print.center = BoardLogic::openSpot(BoardSpec::printSize(std::nullopt), e.projected());
    e.draft().stageUpsert(print, UndoBarrier::push);
    const QPointF expected = BoardLogic::openSpot(BoardSpec::printSize(std::nullopt), e.projected());
    // This guards the test itself: if both spots were equal, it could not tell a place chosen at
    // paste time from one chosen on arrival.
    QVERIFY(expected != print.center);
    e.pendingRead(QByteArray("pasted"));
    QCOMPARE(e.chosen.size(), std::size_t(1));
    QCOMPARE(e.chosen[0].at, expected);
}

void TestBoardEditor::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("note open") << "note";
    QTest::newRow("picture pending") << "pending";
    QTest::newRow("only text") << "text";
    QTest::newRow("a web address") << "https";
}

void TestBoardEditor::refusals()
{
    QFETCH(QString, situation);
    EditorHarness e;
    e.editor->setBoardFrame(QRectF(0, 0, 800, 500));
    // The note and pending rows keep this good PNG data, so there the refusal comes from the
    // editor's state; the other two rows replace the data and leave the state free.
    auto data = EditorHarness::pngData();
    if (situation == u"note") {
        e.editor->setOpenNote(EditorHarness::noteId());
    } else if (situation == u"pending") {
        e.model().setPendingPicture(PendingPicture{uuidNumber(960), QByteArray("x"), QPointF(1, 1)});
    } else if (situation == u"text") {
        data = std::make_unique<QMimeData>();
        data->setText(QStringLiteral("hello"));
    } else {
        data = std::make_unique<QMimeData>();
        data->setUrls({QUrl(QStringLiteral("https://example.com/a.png"))});
    }
    QVERIFY(!e.editor->takesPicturesFrom(*data));
    QVERIFY(!e.editor->dropPicture(*data, QPointF(400, 250)));
    e.editor->pastePicture(*data);
    // pastePicture returns nothing, so a refused paste shows only in the count: no read was even
    // started by either way in.
    QCOMPARE(e.reads, 0);
    QVERIFY(e.chosen.empty());

    // A local file is a picture to try.
    if (situation == u"text" || situation == u"https") {
        // In the text row the data still carries its text beside the file, and one local file is
        // enough to make it acceptable.
        data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
        QVERIFY(e.editor->takesPicturesFrom(*data));
    }
}

void TestBoardEditor::closeRequestCarriesItsChoice()
{
    EditorHarness e;
    QSignalSpy closes(e.editor.get(), &BoardEditor::closeSignalChanged);
    // The signal is a counter and the choice is a separate flag, so two requests in a row stay
    // distinct. The flag belongs to the latest request: true goes with 1, false with 2.
    e.editor->requestCloseEditor(true);
    QCOMPARE(e.editor->closeSignal(), 1);
    QVERIFY(e.editor->closeSignalCommits());
    e.editor->requestCloseEditor(false);
    QCOMPARE(e.editor->closeSignal(), 2);
    QVERIFY(!e.editor->closeSignalCommits());
    QCOMPARE(closes.count(), 2);
}

QTEST_MAIN(TestBoardEditor)
#include "tst_board_editor.moc"
