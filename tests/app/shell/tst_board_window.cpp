// The board window: its name, title and first size, closing that only hides it (and that still
// lets the application quit), and its content with and without a couple token.

#include "app/shell/BoardWindow.h"
#include "app/editor/BoardEditorView.h"
#include "app/editor/BoardEditor.h"

#include "widgets/board/BoardView.h"
#include "fakes/app/ShellModel.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace plinket;
using namespace plinket::test;

class TestBoardWindow : public QObject {
    Q_OBJECT

private slots:
    void firstShow();
    void closingHides();
    void quittingClosesItAnyway();
    void placeholderWithoutAToken();
    void theModelsBoardWithAToken();
    void theBoardTakesItsKeysBeforeTheMenus();
};

void TestBoardWindow::firstShow()
{
    ShellModel s;
    BoardWindow window(*s.m, {}, [] {});
    QCOMPARE(window.objectName(), QStringLiteral("board"));
    QCOMPARE(window.windowTitle(), QStringLiteral("plinket"));
    QVERIFY(!window.isVisible());
    window.present();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(window.size(), QSize(1240, 820));
    QCOMPARE(window.menuBar()->actions().size(), 3);
}

void TestBoardWindow::closingHides()
{
    ShellModel s;
    BoardWindow window(*s.m, {}, [] {});
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    window.present();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(1000, 700);
    QVERIFY(!window.close());
    QVERIFY(!window.isVisible());
    QCOMPARE(lastClosed.count(), 0);
    // Brought back as it was.
    window.present();
    QVERIFY(window.isVisible());
    QCOMPARE(window.size(), QSize(1000, 700));
}

void TestBoardWindow::quittingClosesItAnyway()
{
    ShellModel s;
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A window that refuses to close would stop the quit.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(3); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!window.isVisible());
}

void TestBoardWindow::placeholderWithoutAToken()
{
    ShellModel s;
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.placeholder()->isVisible());
    QCOMPARE(window.placeholder()->text(), QStringLiteral("the first-run window is not built yet"));
    QCOMPARE(window.boardView(), nullptr);
    // Only the board asks the window for room.
    QVERIFY(window.minimumSize().width() < BoardWindow::boardMinimumSize.width());
}

void TestBoardWindow::theModelsBoardWithAToken()
{
    ShellModel s;
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const BoardItem card = s.blockCard(PartnerID::b, 60, 25, uuidNumber(5));
    s.pair();
    s.welcome(ShellModel::boardWith({card}));
    // Gaining the token swapped the content.
    BoardView *board = window.boardView();
    QVERIFY(board);
    QVERIFY(board->isVisible());
    QVERIFY(!window.placeholder()->isVisible());
    QCOMPARE(toString(board->mode()), toString(BoardMode::editor));
    QCOMPARE(board->coupleId(), ShellModel::couple);
    QCOMPARE(board->drawOrder(), QList<QUuid>{card.id});
    QVERIFY(window.minimumSize().width() >= 980 && window.minimumSize().height() >= 640);

    // The editor's board shows the draft over the model's board: a staged item shows at once.
    const BoardItem note = sampleItem(sampleNote(Date(harnessEpoch + 86400)), uuidNumber(6), 3);
    s.m->editor()->stageUpsert(note, UndoBarrier::push);
    QTRY_COMPARE(board->drawOrder(), (QList<QUuid>{card.id, note.id}));
    // Taken back, it goes again.
    s.m->editor()->undo();
    QTRY_COMPARE(board->drawOrder(), QList<QUuid>{card.id});
    QVERIFY(window.editor());
    QCOMPARE(window.editor()->editor().coupleId(), ShellModel::couple);
    QCOMPARE(window.boardView(), board);
}

void TestBoardWindow::theBoardTakesItsKeysBeforeTheMenus()
{
    ShellModel s;
    s.pair();
    s.welcome(ShellModel::boardWith({sampleItem(sampleNote(Date(harnessEpoch + 86400)), uuidNumber(6), 3)}));
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    BoardView *board = window.boardView();
    QVERIFY(board);
    board->setFocus();
    BoardItem note = s.m->board().items[0];
    note.rotationDegrees = 5;
    s.m->editor()->stageUpsert(note, UndoBarrier::push);
    note.rotationDegrees = 6;
    s.m->editor()->stageUpsert(note, UndoBarrier::push);
    // Once, not by the board and the menu both.
    QTest::keyClick(board, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.m->editor()->undoStack().size(), std::size_t(1));
    // A picture waiting for its choice swallows the key: neither the board nor the menu undoes.
    s.m->setPendingPicture(PendingPicture{uuidNumber(9), QByteArray("x"), QPointF(1, 1)});
    QTest::keyClick(board, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.m->editor()->undoStack().size(), std::size_t(1));
}

QTEST_MAIN(TestBoardWindow)
#include "tst_board_window.moc"
