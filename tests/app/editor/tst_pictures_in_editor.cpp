// Pictures in the editor: which bytes are parked for the print-or-sticker choice and where they
// will land, the three doors (drop, paste, picker) through the real reading of what they carry,
// the choice's answers becoming a print or a sticker that settles, and the choice layer over the
// whole window.

#include "app/compose/pictures/PhotoPicker.h"
#include "app/compose/pictures/PictureChoice.h"
#include "app/compose/tray/TrayHandle.h"
#include "app/compose/tray/WidgetTray.h"
#include "app/editor/TrayHands.h"
#include "app/editor/BoardEditorView.h"
#include "app/editor/PictureLayer.h"
#include "app/model/BoardFeed.h"
#include "app/services/ProvidedItems.h"
#include "core/board/BoardSpec.h"
#include "core/board/Placement.h"
#include "fakes/app/EditorHarness.h"
#include "fakes/app/EditorWindow.h"
#include "fakes/app/FakeStickerCutter.h"
#include "fakes/app/PictureFixtures.h"
#include "fakes/widgets/RecordingHaptics.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

using Event = RecordingHaptics::Event;
using Pattern = Haptics::Pattern;
using Time = Haptics::Time;

// Both halves get the same colour, so this is a plain picture of the given size, encoded whole.
// Tests keep the bytes to compare with what was parked, or cut them short with left().
QByteArray png(QSize size = {40, 30}, QColor colour = Qt::red)
{
    return encoded(twoHalves(size, colour, colour), "png");
}

// The harness's editor with the real choose and the real reading of dropped and pasted data;
// `answered` counts the reads that have answered.
void realPictures(EditorHarness &e, std::shared_ptr<int> answered = std::make_shared<int>(0))
{
    // The function stored in the editor's own seams captures a bare pointer back to it, which
    // holds only as long as the seams are used by that editor and not copied to outlive it.
    BoardEditor *editor = e.editor.get();
    e.editor->seams().choose = [editor](const QByteArray &bytes, QPointF at) { editor->choose(bytes, at); };
    // The counter is shared because a read answers later, perhaps after the caller's own handle
    // has gone. It goes up in the same call that passes the bytes on, so a test that waits for the
    // count finds the outcome in place too.
    e.editor->seams().readPicture = [answered](const QMimeData &data, std::function<void(std::optional<QByteArray>)> then) {
        ProvidedItems::image(data, [answered, then = std::move(then)](std::optional<QByteArray> bytes) {
            ++*answered;
            then(std::move(bytes));
        });
    };
}

// A board of `count` countdowns.
Board boardOf(int count)
{
    std::vector<BoardItem> items;
    for (int i = 0; i < count; ++i) {
        // The ids start at 2000, clear of the 800s that the tests give to pictures and tray items.
        BoardItem item = sampleItem(CountdownPayload{Date(1710000000), QStringLiteral("trip")}, uuidNumber(2000 + i), i);
        // Ten to a row, 140 apart: item 23 is in column 3 of row 2 and gets its centre at (520,
        // 380).
        item.center = QPointF(100 + (i % 10) * 140, 100 + (i / 10) * 140);
        items.push_back(item);
    }
    return ShellModel::boardWith(std::move(items));
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    // The path is good only while the temporary directory lives, since that deletes its contents
    // when destroyed. The file is flushed and closed on return, so the caller can read it at once.
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The image and the PNG bytes show the same picture, so a size of 60 × 30 gives a sticker with an
// aspect of 2.
Sticker stickerOf(QSize size)
{
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::blue);
    return Sticker{image, encoded(image, "png")};
}

} // namespace

class TestPicturesInEditor : public QObject {
    Q_OBJECT

private slots:
    void chooseTakesOnlyPictures_data();
    void chooseTakesOnlyPictures();
    void chooseRules_data();
    void chooseRules();
    void tooLargeToOpenIsRefusedWithAHint_data();
    void tooLargeToOpenIsRefusedWithAHint();
    void dropsAndPastes_data();
    void dropsAndPastes();
    void pickerOutcomes_data();
    void pickerOutcomes();
    void theRealPickerOverTheWindow();
    void answers_data();
    void answers();
    void theChoiceLayer();
    void theTraysHintEndsUnderTheChoice();
    void fromDropToSticker();
};

void TestPicturesInEditor::chooseTakesOnlyPictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("parked");
    const QByteArray whole = png();
    QTest::newRow("PNG") << whole << true;
    QTest::newRow("JPEG") << encoded(twoHalves({40, 30}, Qt::red, Qt::blue), "jpeg") << true;
    QTest::newRow("BMP") << encoded(twoHalves({40, 30}, Qt::red, Qt::blue), "bmp") << true;
    // Its header names a picture: the choice finds out it cannot be made into one.
    QTest::newRow("PNG cut short after its header") << whole.left(40) << true;
    // A PNG signature is eight bytes and the header chunk ends at byte 33, so the 40 bytes of the
    // row above still tell the format and the size; five bytes tell neither.
    QTest::newRow("PNG cut inside its signature") << whole.left(5) << false;
    QTest::newRow("text") << QByteArray("a shopping list: eggs, bread") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPicturesInEditor::chooseTakesOnlyPictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, parked);
    EditorHarness e;
    RecordingHaptics haptics;
    // choose answers before it returns, so the model is checked straight away. It works on the
    // bytes alone: no file name or type comes with them.
    e.editor->choose(bytes, QPointF(321, 123));
    QCOMPARE(e.model().pendingPicture().has_value(), parked);
    if (parked) {
        const PendingPicture &p = *e.model().pendingPicture();
        QCOMPARE(p.data, bytes); // unchanged, not re-encoded
        QCOMPARE(p.centre, QPointF(321, 123));
        QVERIFY(!p.id.isNull());
    } else {
        // Refused in silence.
        QCOMPARE(e.hands.label(), std::nullopt);
        QVERIFY(haptics.events().empty());
    }
    // A parked picture is not an edit yet: the draft gets its first operation only when the choice
    // is answered.
    QVERIFY(e.draft().draftOps().empty());
}

void TestPicturesInEditor::chooseRules_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("parked");
    QTest::newRow("a second picture while one waits") << "waiting" << false;
    QTest::newRow("a note open meanwhile does not stop it") << "note" << true;
    QTest::newRow("the marker in hand goes down first") << "marker" << true;
    QTest::newRow("the board holds as many items as the room takes") << "full" << false;
    QTest::newRow("one short of that") << "almost" << true;
}

void TestPicturesInEditor::chooseRules()
{
    QFETCH(QString, situation);
    QFETCH(bool, parked);
    // Zero stands for the harness's small board, not an empty one. With one item short of the
    // limit the picture still has a place, so that row pins the limit exactly.
    const int count = situation == u"full" ? int(BoardSpec::maxLiveItems) : situation == u"almost" ? int(BoardSpec::maxLiveItems) - 1 : 0;
    EditorHarness e(true, count > 0 ? boardOf(count) : EditorHarness::smallBoard());
    // Set on the model directly, this passes no check, so its bytes need not be a picture.
    // Comparing the whole value later shows that id, bytes and centre all survived the second one.
    const PendingPicture first{uuidNumber(800), QByteArray("first"), QPointF(5, 5)};
    if (situation == u"waiting")
        e.model().setPendingPicture(first);
    else if (situation == u"note")
        e.editor->setOpenNote(EditorHarness::noteId());
    else if (situation == u"marker")
        e.editor->pickUpMarker();
    // The recorder starts after the situation is set up, so that a tap from picking up the marker
    // cannot be taken for one made by choose.
    RecordingHaptics haptics;
    const QByteArray bytes = png();
    e.editor->choose(bytes, QPointF(700, 300));

    if (parked) {
        QVERIFY(e.model().pendingPicture());
        QCOMPARE(e.model().pendingPicture()->data, bytes);
    }
    // The refusals differ: a waiting picture turns the new one away without a tap, a full board
    // gives its hint and one tap. The marker's tap comes with a picture that is parked, and the
    // last branch, for the note and the almost full board, expects none.
    if (situation == u"waiting") {
        QCOMPARE(e.model().pendingPicture(), first);
        QVERIFY(haptics.events().empty());
    } else if (situation == u"marker") {
        QVERIFY(!e.editor->isToolInHand());
        QVERIFY((haptics.events() == std::vector<Event>{Event{Pattern::generic, Time::now}}));
    } else if (situation == u"full") {
        QVERIFY(!e.model().pendingPicture());
        QCOMPARE(e.hands.label(), BoardEditor::fullHint());
        QVERIFY((haptics.events() == std::vector<Event>{Event{Pattern::generic, Time::now}}));
    } else {
        QVERIFY(haptics.events().empty());
    }
}

void TestPicturesInEditor::tooLargeToOpenIsRefusedWithAHint_data()
{
    // Under a limit of 4 MiB, a picture of 1200 × 1000 needs 4.6 MiB whole.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("parked");
    const QImage big = twoHalves({1200, 1000}, Qt::red, Qt::blue);
    QTest::newRow("BMP: read only whole") << encoded(big, "bmp") << false;
    QTest::newRow("PNG: read a row at a time") << encoded(big, "png") << true;
    QTest::newRow("JPEG: decoded small") << encoded(big, "jpeg") << true;
    // At four bytes a pixel 600 × 500 takes 1.2 million bytes, well under 4 MiB, while 1200 × 1000
    // takes 4.8 million. So it is the size that refuses the large BMP, not its format.
    QTest::newRow("a small BMP") << encoded(twoHalves({600, 500}, Qt::red, Qt::blue), "bmp") << true;
}

void TestPicturesInEditor::tooLargeToOpenIsRefusedWithAHint()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, parked);
    const int limit = QImageReader::allocationLimit();
    // The limit belongs to the whole process, in MiB. The guard puts the old one back even when a
    // comparison fails and returns early; otherwise later tests would read their pictures under
    // it. The rows were encoded before this, when the data function ran.
    QImageReader::setAllocationLimit(4);
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    EditorHarness e;
    RecordingHaptics haptics;
    e.editor->choose(bytes, QPointF(300, 200));
    QCOMPARE(e.model().pendingPicture().has_value(), parked);
    if (parked) {
        QCOMPARE(e.hands.label(), std::nullopt);
        QVERIFY(haptics.events().empty());
    } else {
        QCOMPARE(e.hands.label(), std::optional<QString>(BoardEditor::tooLargeHint()));
        QVERIFY((haptics.events() == std::vector<Event>{Event{Pattern::generic, Time::now}}));
    }
}

void TestPicturesInEditor::dropsAndPastes_data()
{
    QTest::addColumn<QString>("carried");
    QTest::addColumn<bool>("taken"); // accepted at once
    // The two columns can disagree: a drop is accepted on what it carries, before anything is
    // read. A text file, a missing file and a picture for a full board are therefore taken, and
    // come to nothing only after the read.
    QTest::addColumn<QString>("parks"); // the bytes parked: "a", "b", or none
    QTest::newRow("a local picture file") << "file" << true << "a";
    QTest::newRow("image data") << "data" << true << "a";
    QTest::newRow("a web address") << "remote" << false << "";
    QTest::newRow("two files: the first only") << "two" << true << "a";
    QTest::newRow("a web address, then a file: the first decides") << "remoteFirst" << false << "";
    QTest::newRow("a text file: read, then let go") << "text" << true << "";
    QTest::newRow("a missing file") << "missing" << true << "";
    QTest::newRow("while a picture waits") << "waiting" << false << "";
    QTest::newRow("at 60 items") << "full" << true << "";
}

void TestPicturesInEditor::dropsAndPastes()
{
    QFETCH(QString, carried);
    QFETCH(bool, taken);
    QFETCH(QString, parks);
    QTemporaryDir dir;
    const QByteArray a = png({40, 30}, Qt::red);
    const QByteArray b = png({30, 40}, Qt::green);
    const QString fileA = writeFile(dir, QStringLiteral("a.png"), a);
    const QString fileB = writeFile(dir, QStringLiteral("b.png"), b);
    const QString text = writeFile(dir, QStringLiteral("list.txt"), "eggs");

    // Each row goes through both doors, every time with a new harness, so that nothing parked by
    // the drop is there for the paste.
    for (const bool paste : {false, true}) {
        const QString door = paste ? QStringLiteral("paste") : QStringLiteral("drop");
        EditorHarness e(true, carried == u"full" ? boardOf(int(BoardSpec::maxLiveItems)) : EditorHarness::smallBoard());
        const auto answered = std::make_shared<int>(0);
        realPictures(e, answered);
        // In this frame the board is drawn at half its size, so a drop at (200, 125) must be
        // parked at (400, 250).
        e.editor->setBoardFrame(QRectF(0, 0, 800, 500));
        const PendingPicture waiting{uuidNumber(801), QByteArray("waiting"), QPointF(9, 9)};
        if (carried == u"waiting")
            e.model().setPendingPicture(waiting);
        QMimeData data;
        if (carried == u"file" || carried == u"waiting" || carried == u"full")
            data.setUrls({QUrl::fromLocalFile(fileA)});
        else if (carried == u"data")
            data.setData(QStringLiteral("image/png"), a);
        else if (carried == u"remote")
            data.setUrls({QUrl(QStringLiteral("https://example.com/a.png"))});
        else if (carried == u"two")
            data.setUrls({QUrl::fromLocalFile(fileA), QUrl::fromLocalFile(fileB)});
        else if (carried == u"remoteFirst")
            data.setUrls({QUrl(QStringLiteral("https://example.com/a.png")), QUrl::fromLocalFile(fileB)});
        else if (carried == u"text")
            data.setUrls({QUrl::fromLocalFile(text)});
        else if (carried == u"missing")
            data.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png")))});

        // Worked out before the paste, from the board as it then stands, since that is what the
        // paste chooses its place on.
        const QPointF spot = BoardLogic::openSpot(BoardSpec::printSize(std::nullopt), e.projected());
        QCOMPARE(e.editor->takesPicturesFrom(data), taken);
        if (paste)
            e.editor->pastePicture(data);
        else
            QCOMPARE(e.editor->dropPicture(data, QPointF(200, 125)), taken);
        // Whatever comes, comes later, once the read has answered.
        if (taken)
            QTRY_COMPARE(*answered, 1);
        else
            QCOMPARE(*answered, 0);
        // The wait above is what gives these checks their worth: without it an empty model could
        // mean only that the read had not answered yet.
        if (parks.isEmpty()) {
            QVERIFY2(!e.model().pendingPicture() || carried == u"waiting", qPrintable(door));
            if (carried == u"waiting")
                QCOMPARE(e.model().pendingPicture(), waiting);
            if (carried == u"full")
                QCOMPARE(e.hands.label(), std::optional<QString>(BoardEditor::fullHint()));
            else
                QCOMPARE(e.hands.label(), std::nullopt);
            QVERIFY(!e.model().pendingPicture() || carried == u"waiting");
            continue;
        }
        QVERIFY2(e.model().pendingPicture(), qPrintable(door));
        QCOMPARE(e.model().pendingPicture()->data, parks == u"a" ? a : b);
        // A drop lands where it fell; a paste on the open spot for a default print.
        QCOMPARE(e.model().pendingPicture()->centre, paste ? spot : QPointF(400, 250));
    }
}

void TestPicturesInEditor::pickerOutcomes_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("parked");
    QTest::newRow("tray: a picture") << "tray" << "picture" << true;
    QTest::newRow("tray: cancelled") << "tray" << "none" << false;
    QTest::newRow("tray: not a picture") << "tray" << "text" << false;
    QTest::newRow("replace: a picture, beside the old photo") << "replace" << "picture" << true;
    QTest::newRow("replace: cancelled") << "replace" << "none" << false;
}

void TestPicturesInEditor::pickerOutcomes()
{
    QFETCH(QString, opener);
    QFETCH(QString, answer);
    QFETCH(bool, parked);
    EditorHarness e;
    realPictures(e);
    // The tray names its own spot; a replacement takes the centre of the photo it replaces, which
    // the harness's board has at (700, 400).
    const QPointF centre = opener == u"tray" ? QPointF(1000, 640) : QPointF(700, 400);
    if (opener == u"tray")
        QVERIFY(e.editor->put(TrayPayload::of(TrayPayload::Kind::photo), uuidNumber(850), centre));
    else
        e.editor->replaceMedia(EditorHarness::photoId());
    QVERIFY(e.editor->isPhotoPickerPresented());
    QCOMPARE(e.editor->photoDropCentre(), centre);
    // The tray's photo makes no item of its own.
    QVERIFY(e.draft().draftOps().empty());

    const QByteArray bytes = answer == u"picture" ? png() : QByteArray("notes");
    // This plays the picker's answer. Nothing stands for a cancelled picker, while "notes" is an
    // answer that choose then refuses.
    e.pendingPick(answer == u"none" ? std::nullopt : std::optional<QByteArray>(bytes));
    QVERIFY(!e.editor->isPhotoPickerPresented());
    QCOMPARE(e.model().pendingPicture().has_value(), parked);
    if (parked) {
        QCOMPARE(e.model().pendingPicture()->centre, centre);
        QCOMPARE(e.model().pendingPicture()->data, bytes);
        QCOMPARE(e.editor->photoDropCentre(), std::nullopt);
    }
    if (answer == u"none")
        QCOMPARE(e.editor->photoDropCentre(), centre); // the next opener sets its own
    // The replaced photo stays where it was.
    QVERIFY(e.item(EditorHarness::photoId()));
    QVERIFY(e.draft().draftOps().empty());
}

void TestPicturesInEditor::theRealPickerOverTheWindow()
{
    QTemporaryDir dir;
    const QByteArray bytes = png({50, 50}, Qt::blue);
    const QString path = writeFile(dir, QStringLiteral("IMG_0001.PNG"), bytes);
    EditorHarness e;
    BoardFeed feed{e.s.m, BoardSurfaceContext{}};
    // The harness's seams are copied and the two for picking and choosing emptied, so the view has
    // to use its own dialog and its own choose.
    BoardEditor::Seams seams = e.seams();
    seams.pickPhoto = nullptr;
    seams.choose = nullptr;
    BoardEditorView view(*e.s.m, feed, seams);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(980, 640);
    view.show();

    view.editor().replaceMedia(EditorHarness::photoId());
    QVERIFY(view.editor().isPhotoPickerPresented());
    auto *dialog = view.findChild<QFileDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    dialog->selectFile(path);
    // accept() is protected in QFileDialog and public in QDialog. The cast only gets past the
    // access rule; the call is virtual and still runs the file dialog's version.
    static_cast<QDialog *>(dialog)->accept();
    QTRY_VERIFY(e.model().pendingPicture());
    QVERIFY(!view.editor().isPhotoPickerPresented());
    QCOMPARE(e.model().pendingPicture()->data, bytes);
    QCOMPARE(e.model().pendingPicture()->centre, QPointF(700, 400));
    e.model().setPendingPicture(std::nullopt);
    QTRY_VERIFY(!view.findChild<QFileDialog *>());
}

void TestPicturesInEditor::answers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("staged");
    QTest::newRow("a print") << "print" << true;
    QTest::newRow("a print that cannot be made") << "brokenPrint" << false;
    QTest::newRow("a sticker") << "sticker" << true;
    QTest::newRow("not now") << "cancel" << false;
}

void TestPicturesInEditor::answers()
{
    QFETCH(QString, answer);
    QFETCH(bool, staged);
    EditorHarness e;
    RecordingHaptics haptics;
    // Both kinds get parked, since 40 bytes still hold the PNG header; the cut one fails only when
    // the print is made. The whole one is 80 × 40, which gives the aspect of 2 checked below.
    const QByteArray bytes = answer == u"brokenPrint" ? png().left(40) : png({80, 40});
    e.editor->choose(bytes, QPointF(1111, 555));
    QVERIFY(e.model().pendingPicture());
    const PendingPicture picture = *e.model().pendingPicture();
    const Sticker sticker = stickerOf({60, 30});

    auto done = std::make_shared<bool>(false);
    if (answer == u"print" || answer == u"brokenPrint") {
        // The task is awaited in a small coroutine so that the test can poll a flag. It takes the
        // task and the flag as parameters, which live in its frame; captures would be gone with
        // the temporary lambda once it suspends.
        [](QCoro::Task<void> printing, std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await printing;
            *d = true;
        }(e.editor->putUpPrint(picture), done);
    } else {
        if (answer == u"sticker")
            e.editor->putUpSticker(picture, sticker);
        else
            e.editor->letPictureGo();
        *done = true;
    }
    // The choice goes first, whatever follows.
    QVERIFY(!e.model().pendingPicture());
    QTRY_VERIFY(*done);

    // A failed print and a cancelled choice must look alike: no operation, nothing landing and no
    // tap.
    if (!staged) {
        QVERIFY(e.draft().draftOps().empty());
        QVERIFY(e.editor->landing().isEmpty());
        QVERIFY(haptics.events().empty());
        return;
    }
    QCOMPARE(e.draft().draftOps().size(), std::size_t(1));
    const std::optional<QUuid> id = e.draft().selection();
    QVERIFY(id);
    const BoardItem *item = e.item(*id);
    QVERIFY(item);
    QCOMPARE(item->center, QPointF(1111, 555));
    if (answer == u"print") {
        QVERIFY(item->payload.photo());
        QCOMPARE(*item->payload.photo()->aspect, 2.0);
    } else {
        QVERIFY(item->payload.sticker());
        QCOMPARE(item->payload.sticker()->aspect, 2.0);
    }
    // Settled: marked as landing, with the landing's tap.
    QVERIFY(e.editor->landing().contains(*id));
    QVERIFY((haptics.events() == std::vector<Event>{Event{Pattern::alignment, Time::drawCompleted}}));
}

void TestPicturesInEditor::theChoiceLayer()
{
    EditorWindow w;
    auto cutter = std::make_shared<FakeStickerCutter>();
    // The cutter has to be in place before a picture is parked, as the choice made for that
    // picture uses it.
    w.view.pictureLayer()->setCutter(cutter);
    PictureLayer &layer = *w.view.pictureLayer();
    QVERIFY(!layer.choice());
    // With no choice up the layer lets the pointer through, so that the editor beneath stays
    // usable.
    QVERIFY(layer.testAttribute(Qt::WA_TransparentForMouseEvents));

    const PendingPicture picture{uuidNumber(820), png(), QPointF(300, 200)};
    w.e.model().setPendingPicture(picture);
    // A QPointer turns null when its widget is deleted, so it can follow the choice through the
    // fade to its end.
    QPointer<PictureChoice> choice = layer.choice();
    QVERIFY(choice);
    QCOMPARE(choice->picture(), picture);
    // Over everything, the whole window, taking the pointer and the keys.
    QCOMPARE(layer.geometry(), w.view.rect());
    QCOMPARE(choice->geometry(), layer.rect());
    QVERIFY(!layer.testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(w.view.childAt(QPoint(5, 5)), choice.data());
    QCOMPARE(w.view.childAt(w.view.rect().bottomRight() - QPoint(5, 5)), choice.data());
    QCOMPARE(w.view.focusWidget(), choice.data());
    // Its glass frosts the window beneath, taken again when the board changes under it.
    const qint64 taken = choice->backdrop().image.cacheKey();
    QVERIFY(!choice->backdrop().image.isNull());
    QCOMPARE(choice->backdrop().rect, QRectF(w.view.rect()));
    emit w.e.model().boardChanged();
    // A cache key belongs to one image's contents, so a different key means the window was grabbed
    // anew. That happens after the signal, hence the wait.
    QTRY_VERIFY(choice->backdrop().image.cacheKey() != taken);

    // The window's shortcuts do not act behind it.
    QAction undo(&w.view);
    undo.setShortcut(QKeySequence::Undo);
    undo.setShortcutContext(Qt::WindowShortcut);
    w.view.addAction(&undo);
    QSignalSpy undone(&undo, &QAction::triggered);
    // Window shortcuts answer only in the active window.
    QApplication::setActiveWindow(&w.view);
    QTest::keyClick(choice.data(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(undone.count(), 0);
    QVERIFY(w.e.model().pendingPicture());

    // Escape lets it go: the waiting picture is cleared and the choice fades away.
    QTest::keyClick(choice.data(), Qt::Key_Escape);
    QVERIFY(!w.e.model().pendingPicture());
    QVERIFY(!layer.choice());
    // Clearing the model lets go of the choice at once, but the widget lives on until its fade
    // ends; only then does the pointer turn null.
    QVERIFY(choice && choice->isDismissed());
    QVERIFY(layer.testAttribute(Qt::WA_TransparentForMouseEvents));
    QTRY_VERIFY(!choice);
    QCOMPARE(w.view.focusWidget(), w.view.boardView());

    // A new picture while the last one fades gets a choice of its own.
    w.e.model().setPendingPicture(picture);
    QPointer<PictureChoice> first = layer.choice();
    // The second picture is set while the first choice is still up, so two choices exist for a
    // moment: the old one dismissed and fading, the new one the layer's current.
    w.e.model().setPendingPicture(PendingPicture{uuidNumber(821), png(), QPointF(1, 1)});
    QVERIFY(first && first->isDismissed());
    QVERIFY(layer.choice() && layer.choice() != first);
    QCOMPARE(layer.choice()->picture().id, uuidNumber(821));
    w.e.model().setPendingPicture(std::nullopt);
    QTRY_VERIFY(!first);
    // Cuts still waiting are answered with a failure, so that none is left open when the window
    // goes.
    cutter->failAll();
}

void TestPicturesInEditor::theTraysHintEndsUnderTheChoice()
{
    EditorWindow w;
    w.view.pictureLayer()->setCutter(std::make_shared<FakeStickerCutter>());
    TrayHandle *photo = w.view.widgetTray()->handle(WidgetIcon::photo);
    QVERIFY(photo);
    // The pointer rests on the photo's icon; the picture it asked for comes to be chosen over it,
    // the pointer never moving.
    QEvent enter(QEvent::Enter);
    // Only these sent events tell the icon about the pointer. No leave is sent before the choice
    // opens, so the hint has to be ended by the choice itself.
    QCoreApplication::sendEvent(photo, &enter);
    QCOMPARE(w.view.hands().label(), std::optional<QString>(WidgetTray::placeableHint()));
    w.e.model().setPendingPicture(PendingPicture{uuidNumber(830), png(), QPointF(300, 200)});
    QVERIFY(w.view.pictureLayer()->choice());
    QCOMPARE(w.view.hands().label(), std::nullopt);
    QVERIFY(!photo->isHovering());
    // Once the choice goes, the tray takes the pointer again.
    w.e.model().setPendingPicture(std::nullopt);
    QVERIFY(!w.view.widgetTray()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCoreApplication::sendEvent(photo, &enter);
    QCOMPARE(w.view.hands().label(), std::optional<QString>(WidgetTray::placeableHint()));
}

void TestPicturesInEditor::fromDropToSticker()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("cat.png"), png({90, 60}, Qt::darkYellow));
    EditorWindow w;
    // The view's own editor, with the real reading and choose.
    BoardEditor &editor = w.view.editor();
    editor.seams().choose = [&editor](const QByteArray &bytes, QPointF at) { editor.choose(bytes, at); };
    editor.seams().readPicture = &ProvidedItems::image;
    auto cutter = std::make_shared<FakeStickerCutter>();
    w.view.pictureLayer()->setCutter(cutter);
    editor.pickUpMarker();
    QVERIFY(editor.isToolInHand());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The drop point counts from the frame's corner, not the view's. The middle of the frame is
    // the middle of the board, (800, 500), where the sticker is expected in the end.
    const QPointF at = editor.boardFrame().center() - editor.boardFrame().topLeft();
    QVERIFY(editor.dropPicture(data, at));
    QTRY_VERIFY(w.view.pictureLayer()->choice());
    QVERIFY(!editor.isToolInHand());
    PictureChoice &choice = *w.view.pictureLayer()->choice();
    // Another drop is refused while it waits.
    QVERIFY(!editor.dropPicture(data, at));
    // The choice asks for one cut of its picture; call 0 is then answered by hand with a sticker,
    // and the test waits for the option to open.
    QTRY_COMPARE(cutter->calls(), std::size_t(1));
    cutter->release(0, stickerOf({120, 60}));
    QTRY_VERIFY(choice.isOptionEnabled(PictureChoice::Option::sticker));
    // The previews may still be moving; ending the motion puts them at their final places, so that
    // the click at the middle of the second one hits it.
    choice.finishMotion();
    QTest::mouseClick(&choice, Qt::LeftButton, {}, choice.currentLayout().previews[1].center().toPoint());
    QVERIFY(!w.e.model().pendingPicture());
    const std::optional<QUuid> id = w.e.draft().selection();
    QVERIFY(id);
    const BoardItem *item = w.e.item(*id);
    QVERIFY(item && item->payload.sticker());
    QCOMPARE(item->center, QPointF(800, 500));
    QVERIFY(editor.landing().contains(*id));
}

QTEST_MAIN(TestPicturesInEditor)
#include "tst_pictures_in_editor.moc"
