// The board window's main menus over a model: enabled and checked states per model state, each
// command's effect, the exact shortcuts, the shortcuts pressed in the window, and Paste, which is
// the board's own Ctrl+V.

#include "app/editor/BoardEditorView.h"
#include "app/editor/EditorCorner.h"
#include "app/shell/BoardCommands.h"
#include "app/shell/BoardWindow.h"

#include "fakes/app/ShellModel.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Lists a menu's entries in their order, with a dash for each separator, so one comparison checks
// wording, order and grouping together. The Edit menu reads as Undo, Redo, dash, Paste.
QStringList titles(const QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return out;
}

// The window's states the commands tell apart.
// `writing`: a change staged and a note open for writing.
enum class Draft { none, staged, undone, writing };

// Brings the model into one row's state. Pairing comes before any staging, and the drafts build on
// each other: `undone` and `writing` both start from the one staged change, so `undone` ends with
// nothing to undo and one step to redo, while `writing` still has its step to undo.
void prepare(ShellModel &s, bool token, Draft draft)
{
    if (token) {
        s.pair();
        s.welcome();
    }
    if (draft != Draft::none)
        s.m->editor()->stageBackground(BackgroundID::sky);
    if (draft == Draft::undone)
        s.m->editor()->undo();
    // A fresh random id is enough here: the editor only has to hold that some note is being
    // written, and no note with that id is staged.
    if (draft == Draft::writing)
        s.m->editor()->setWriting(QUuid::createUuid());
}

} // namespace

// Lets Qt Test keep a Draft in its data tables. It has to stand at global scope and ahead of the
// first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Draft)

class TestBoardCommands : public QObject {
    Q_OBJECT

private slots:
    void menusInOrder();
    // Qt Test runs a slot ending in _data first to fill the table, then the slot of the same name
    // once per row. Renaming one of a pair without the other breaks the link.
    void shortcuts_data();
    void shortcuts();
    void enabledStates_data();
    void enabledStates();
    void effects_data();
    void effects();
    void sendDisablesUndoRedoAndSend();
    void desktopToggleFollowsTheModel();
    void keysInTheWindow_data();
    void keysInTheWindow();
    void pasteIsTheBoardsCtrlV_data();
    void pasteIsTheBoardsCtrlV();
};

void TestBoardCommands::menusInOrder()
{
    ShellModel s;
    QMenuBar bar;
    BoardCommands commands(*s.m, &bar, [] {});
    QStringList menus;
    for (const QAction *action : bar.actions())
        menus << action->text();
    // The raw action texts are compared, so a mnemonic ampersand added to a title would fail here,
    // and so would a menu added or moved.
    QCOMPARE(menus, (QStringList{"Plinket", "Edit", "Board"}));
    QCOMPARE(titles(commands.plinketMenu()), QStringList{"Quit Plinket"});
    QCOMPARE(titles(commands.editMenu()), (QStringList{"Undo", "Redo", "—", "Paste"}));
    QCOMPARE(titles(commands.boardMenu()),
             (QStringList{"Send", "Quick Note", "Draw", "—", "Show Board on Desktop", "The Two of You…"}));
    QVERIFY(commands.showOnDesktopAction()->isCheckable());
}

void TestBoardCommands::shortcuts_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("keys");
    QTest::newRow("quit") << "Quit Plinket" << "Ctrl+Q";
    QTest::newRow("undo") << "Undo" << "Ctrl+Z";
    QTest::newRow("redo") << "Redo" << "Ctrl+Shift+Z";
    QTest::newRow("send") << "Send" << "Ctrl+Return";
    QTest::newRow("quick note") << "Quick Note" << "Ctrl+Alt+N";
    QTest::newRow("draw") << "Draw" << "Ctrl+D";
    QTest::newRow("desktop: the same key as draw, with shift") << "Show Board on Desktop" << "Ctrl+Shift+D";
    QTest::newRow("the two of you") << "The Two of You…" << "Ctrl+,";
}

// Looks the action up by its visible title across the three menus, so the titles in the table must
// match the menu texts to the letter, the ellipsis included.
void TestBoardCommands::shortcuts()
{
    QFETCH(QString, title);
    QFETCH(QString, keys);
    ShellModel s;
    QMenuBar bar;
    BoardCommands commands(*s.m, &bar, [] {});
    const QAction *found = nullptr;
    for (const QMenu *menu : {commands.plinketMenu(), commands.editMenu(), commands.boardMenu()})
        for (const QAction *action : menu->actions())
            if (action->text() == title)
                found = action;
    // A title that matches nothing leaves the pointer null; stopping here keeps the next lines
    // from reading through it.
    QVERIFY(found);
    // The portable form spells keys the same on every platform and in every language, which the
    // native form does not.
    QCOMPARE(found->shortcut().toString(QKeySequence::PortableText), keys);
    // Exactly one binding each. Paste is left out of this table because it takes all of the
    // platform's own paste keys, checked in its own test below.
    QCOMPARE(found->shortcuts().size(), 1);
}

void TestBoardCommands::enabledStates_data()
{
    QTest::addColumn<bool>("token");
    QTest::addColumn<Draft>("draft");
    QTest::addColumn<bool>("undo");
    QTest::addColumn<bool>("redo");
    QTest::addColumn<bool>("send");
    QTest::addColumn<bool>("paired"); // Draw and "The Two of You…"

    QTest::newRow("unpaired, nothing staged") << false << Draft::none << false << false << false << false;
    // Undo and Send follow the draft and not the pairing: without a token they are on as soon as
    // something is staged.
    QTest::newRow("unpaired, a change staged") << false << Draft::staged << true << false << true << false;
    QTest::newRow("paired, nothing staged") << true << Draft::none << false << false << false << true;
    QTest::newRow("paired, a change staged") << true << Draft::staged << true << false << true << true;
    // Undoing the only change empties the draft, so Send goes off along with Undo while Redo comes
    // on.
    QTest::newRow("paired, the change undone") << true << Draft::undone << false << true << false << true;
    // The same staged change as above, yet Send is off: an open note holds it back, while Undo
    // stays on.
    QTest::newRow("paired, a note being written") << true << Draft::writing << true << false << false << true;
}

void TestBoardCommands::enabledStates()
{
    QFETCH(bool, token);
    QFETCH(Draft, draft);
    QFETCH(bool, undo);
    QFETCH(bool, redo);
    QFETCH(bool, send);
    QFETCH(bool, paired);

    ShellModel s;
    QMenuBar bar;
    // Made before the model is prepared, so the states checked below can only be right if the menu
    // heard the changes.
    BoardCommands commands(*s.m, &bar, [] {});
    // The states follow the model's signals from here on.
    prepare(s, token, draft);
    QCOMPARE(commands.undoAction()->isEnabled(), undo);
    QCOMPARE(commands.redoAction()->isEnabled(), redo);
    QCOMPARE(commands.sendAction()->isEnabled(), send);
    QCOMPARE(commands.drawAction()->isEnabled(), paired);
    QCOMPARE(commands.twoOfYouAction()->isEnabled(), paired);
    // These three are on in every row, with or without a token or a draft.
    QVERIFY(commands.quickNoteAction()->isEnabled());
    QVERIFY(commands.showOnDesktopAction()->isEnabled());
    QVERIFY(commands.quitAction()->isEnabled());

    // A menu made over a model already in that state starts with the same states.
    QMenuBar later;
    BoardCommands fresh(*s.m, &later, [] {});
    QCOMPARE(fresh.undoAction()->isEnabled(), undo);
    QCOMPARE(fresh.sendAction()->isEnabled(), send);
    QCOMPARE(fresh.drawAction()->isEnabled(), paired);
}

// Each row gives the whole state expected after one command, so it also checks what the command
// must leave alone. Undo, traced: sky then sage are staged, which makes two undo steps but one
// draft change; undoing sage leaves one undo step, one redo step and still one change, sky.
void TestBoardCommands::effects_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("draftOps");
    QTest::addColumn<int>("undoSteps");
    QTest::addColumn<int>("redoSteps");
    QTest::addColumn<int>("quickNotes");
    QTest::addColumn<int>("markers");
    QTest::addColumn<bool>("boardPage");
    QTest::addColumn<bool>("quit");

    // Before each: a paired model with two staged changes (two undo steps, draft of one change).
    QTest::newRow("undo") << "Undo" << 1 << 1 << 1 << 0 << 0 << false << false;
    // The quick note goes up at once: one more staged item, with its own undo step.
    QTest::newRow("quick note") << "Quick Note" << 2 << 3 << 0 << 1 << 0 << false << false;
    QTest::newRow("draw") << "Draw" << 1 << 2 << 0 << 0 << 1 << false << false;
    QTest::newRow("the two of you") << "The Two of You…" << 1 << 2 << 0 << 0 << 0 << true << false;
    QTest::newRow("quit") << "Quit Plinket" << 1 << 2 << 0 << 0 << 0 << false << true;
}

void TestBoardCommands::effects()
{
    QFETCH(QString, command);
    QFETCH(int, draftOps);
    QFETCH(int, undoSteps);
    QFETCH(int, redoSteps);
    QFETCH(int, quickNotes);
    QFETCH(int, markers);
    QFETCH(bool, boardPage);
    QFETCH(bool, quit);

    ShellModel s;
    s.pair();
    s.welcome();
    s.m->editor()->stageBackground(BackgroundID::sky);
    s.m->editor()->stageBackground(BackgroundID::sage);
    // Text waiting from a link, so that the quick note command has something to clear and the
    // other commands something to leave in place.
    s.m->setQuickNoteText(QStringLiteral("left by a link"));
    // Declared before the window, whose quit callback holds a reference to it, so it outlives the
    // window.
    bool quitCalled = false;
    BoardWindow window(*s.m, {}, [&] { quitCalled = true; });
    BoardCommands &commands = *window.commands();
    // A title matching no action would trigger nothing, and the row would then fail, since each
    // row expects at least one value to differ from the starting state.
    for (QMenu *menu : {commands.plinketMenu(), commands.editMenu(), commands.boardMenu()})
        for (QAction *action : menu->actions())
            if (action->text() == command)
                action->trigger();

    QCOMPARE(int(s.m->editor()->draftOps().size()), draftOps);
    QCOMPARE(int(s.m->editor()->undoStack().size()), undoSteps);
    QCOMPARE(int(s.m->editor()->redoStack().size()), redoSteps);
    QCOMPARE(s.m->quickNoteRequest(), quickNotes);
    // A quick note from the menu starts empty, whatever a link left.
    QCOMPARE(s.m->quickNoteText(), quickNotes ? std::nullopt : std::optional<QString>("left by a link"));
    QCOMPARE(s.m->markerRequest(), markers);
    QCOMPARE(s.m->isPresentingBoardPage(), boardPage);
    QCOMPARE(quitCalled, quit);
    QCOMPARE(commands.redoAction()->isEnabled(), redoSteps > 0);
    // No command brings the window up.
    QVERIFY(!window.isVisible());
}

// Staging two changes and undoing one turns Undo, Redo and Send on together, so each of the three
// can be seen going off when the draft is sent.
void TestBoardCommands::sendDisablesUndoRedoAndSend()
{
    ShellModel s;
    s.pair();
    s.welcome();
    QMenuBar bar;
    BoardCommands commands(*s.m, &bar, [] {});
    s.m->editor()->stageBackground(BackgroundID::sky);
    s.m->editor()->stageBackground(BackgroundID::sage);
    s.m->editor()->undo();
    QVERIFY(commands.undoAction()->isEnabled() && commands.redoAction()->isEnabled() && commands.sendAction()->isEnabled());
    const auto generation = s.m->editor()->sendGeneration();
    commands.sendAction()->trigger();
    // The draft is taken at once; the send goes on without the menu.
    QCOMPARE(s.m->editor()->sendGeneration(), generation + 1);
    QVERIFY(!commands.undoAction()->isEnabled());
    QVERIFY(!commands.redoAction()->isEnabled());
    QVERIFY(!commands.sendAction()->isEnabled());
    // The batch reaches the room later, through the event loop, so this waits where the checks
    // above do not.
    QTRY_COMPARE(s.h.sentBatchIds().size(), 1);
    // Sage was undone before the send, so the board ends up with sky.
    QCOMPARE(toString(s.m->board().background), toString(BackgroundID::sky));
}

void TestBoardCommands::desktopToggleFollowsTheModel()
{
    ShellModel s;
    QMenuBar bar;
    BoardCommands commands(*s.m, &bar, [] {});
    QAction *toggle = commands.showOnDesktopAction();
    QVERIFY(toggle->isChecked());
    // Triggering a checkable action flips its check as a click would, so model and check have to
    // agree afterwards.
    toggle->trigger();
    QVERIFY(!s.m->showsBoardOnDesktop());
    QVERIFY(!toggle->isChecked());
    // Read before the second trigger, so the list holds exactly the one call that turned the
    // windows off.
    QCOMPARE(s.h.windows->enabledCalls(), QList<bool>{false});
    // Stored as a Boolean, so the next launch starts with it off.
    QSettings reread(s.h.root + "/settings.ini", QSettings::IniFormat);
    // An INI file keeps values as text: a Boolean reads back as "false", while a number would read
    // back as "0".
    QCOMPARE(reread.value("showsBoardOnDesktop").toString(), QStringLiteral("false"));
    // Back on first, so that the change made from outside below is a real change for the check to
    // follow.
    toggle->trigger();
    QVERIFY(s.m->showsBoardOnDesktop());
    QVERIFY(toggle->isChecked());
    // A change made elsewhere (the tray, the board page) moves the check too.
    s.m->setShowsBoardOnDesktop(false);
    QVERIFY(!toggle->isChecked());
}

// `desktop` starts out true, so only the row that flips it expects false. `markers` counts
// requests for the marker from zero, and `sent` tells whether a send began.
void TestBoardCommands::keysInTheWindow_data()
{
    QTest::addColumn<bool>("token");
    QTest::addColumn<Draft>("draft");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("markers");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("sent");

    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Ctrl+D picks up the marker") << true << Draft::none << int(Qt::Key_D) << ctrl << 1 << true << false;
    QTest::newRow("Ctrl+D does nothing without a token") << false << Draft::none << int(Qt::Key_D) << ctrl << 0 << true
                                                         << false;
    // Zero markers here shows that the added Shift keeps Draw's Ctrl+D from firing as well.
    QTest::newRow("Ctrl+Shift+D flips the desktop board") << true << Draft::none << int(Qt::Key_D) << ctrlShift << 0
                                                          << false << false;
    QTest::newRow("Ctrl+Return sends a draft") << true << Draft::staged << int(Qt::Key_Return) << ctrl << 0 << true
                                               << true;
    QTest::newRow("Ctrl+Return does nothing with an empty draft") << true << Draft::none << int(Qt::Key_Return) << ctrl
                                                                  << 0 << true << false;
    QTest::newRow("Ctrl+Return sends nothing while a note is written")
        << true << Draft::writing << int(Qt::Key_Return) << ctrl << 0 << true << false;
}

// Presses real keys in a shown window, where the tests above trigger the actions directly, so it
// also covers the shortcuts reaching the menus.
void TestBoardCommands::keysInTheWindow()
{
    QFETCH(bool, token);
    QFETCH(Draft, draft);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, markers);
    QFETCH(bool, desktop);
    QFETCH(bool, sent);

    ShellModel s;
    prepare(s, token, draft);
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    // Window shortcuts work only in the active window. Without this wait the key could be lost,
    // and the rows that expect nothing to happen would pass for the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto generation = s.m->editor()->sendGeneration();
    QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(s.m->markerRequest(), markers);
    QCOMPARE(s.m->showsBoardOnDesktop(), desktop);
    // Only whether a send began is compared; nothing here waits for the room to receive it.
    QCOMPARE(s.m->editor()->sendGeneration() > generation, sent);
}

void TestBoardCommands::pasteIsTheBoardsCtrlV_data()
{
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("page");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("the editor shows") << true << false << true;
    QTest::newRow("no token: the first-run screens") << false << false << false;
    QTest::newRow("under the page for the two of you") << true << true << false;
}

// Paste is on only while the editor is what the window shows: it needs a token and no page on top.
// The key is pressed with the focus off the board, so the menu's action has to do the work.
void TestBoardCommands::pasteIsTheBoardsCtrlV()
{
    QFETCH(bool, token);
    QFETCH(bool, page);
    QFETCH(bool, enabled);
    ShellModel s;
    prepare(s, token, Draft::none);
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Set after the window is up, so the action must follow the page opening over it.
    s.m->setPresentingBoardPage(page);
    auto *paste = window.findChild<QAction *>(QStringLiteral("paste"));
    QVERIFY(paste);
    QCOMPARE(paste->text(), QStringLiteral("Paste"));
    // The desktop's own keys, Ctrl+V among them.
    QCOMPARE(paste->shortcuts(), QKeySequence::keyBindings(QKeySequence::Paste));
    QVERIFY(paste->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_V)));
    QCOMPARE(paste->isEnabled(), enabled);

    // Encodes a small picture in memory and puts those very bytes on the clipboard as image/png,
    // so the pending picture can be compared byte for byte: it must arrive without being encoded
    // again.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);

    // Ctrl+V where the focus is off the board reaches the menu, which pastes as the board would.
    QWidget *away = token ? static_cast<QWidget *>(window.editor()->corner()->badge()) : window.content();
    away->setFocus();
    QTest::keyClick(away, Qt::Key_V, Qt::ControlModifier);
    if (enabled) {
        // The picture may arrive some turns of the event loop after the key press, so this waits
        // up to five seconds for it.
        QTRY_VERIFY_WITH_TIMEOUT(s.m->pendingPicture().has_value(), 5000);
        QCOMPARE(s.m->pendingPicture()->data, png);
    } else {
        // There is no event to wait for when nothing should happen; the short pause gives a
        // wrongly accepted paste time to show.
        QTest::qWait(100);
        QVERIFY(!s.m->pendingPicture());
    }
}

QTEST_MAIN(TestBoardCommands)
#include "tst_board_commands.moc"
