// The board window: its name, title and first size, closing that only hides it (and that still
// lets the application quit), its content with and without a couple token (made new as it comes
// into view), its light colours under a dark theme, the question about a waiting link, and the
// board page over the blurred content, which keeps the keys while it shows, and the window opening
// where the last one was.

#include "app/shell/BoardWindow.h"
#include "app/editor/BoardEditorView.h"
#include "app/editor/BoardEditor.h"

#include "app/shell/Appear.h"
#include "app/shell/BoardPage.h"
#include "app/shell/FirstRunView.h"
#include "app/shell/WindowBlur.h"
#include "app/shell/OnboardingOverlay.h"
#include "widgets/board/BoardView.h"
#include "fakes/app/ShellModel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace plinket;
using namespace plinket::test;

class TestBoardWindow : public QObject {
    Q_OBJECT

private slots:
    void firstShow();
    void closingHides();
    void quittingClosesItAnyway();
    void firstRunWithoutAToken();
    void theModelsBoardWithAToken();
    void theBoardTakesItsKeysBeforeTheMenus();
    void keysTheBoardDoesNotTakeGoOn_data();
    void keysTheBoardDoesNotTakeGoOn();
    void aNameToTypeKeepsTheKeysOnARelaunch_data();
    void aNameToTypeKeepsTheKeysOnARelaunch();
    void contentPerToken_data();
    void contentPerToken();
    void freshScreensAsTheyComeIntoView();
    void lightUnderADarkTheme();
    void linkQuestion_data();
    void linkQuestion();
    void aNewerLinkReplacesTheQuestion();
    void pagePerTokenAndFlag_data();
    void pagePerTokenAndFlag();
    void thePageClosesAndComesBackNew();
    void thePageKeepsTheKeys();
    void aNewWindowOpensWhereTheLastOneWas();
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

void TestBoardWindow::firstRunWithoutAToken()
{
    ShellModel s;
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.firstRun());
    QVERIFY(window.firstRun()->isVisible());
    QCOMPARE(window.firstRun()->card(), FirstRunView::Card::hello);
    QCOMPARE(window.boardView(), nullptr);
    QCOMPARE(window.onboarding(), nullptr);
    // The first-run view asks for less room than the board.
    QCOMPARE(window.content()->minimumSize(), BoardWindow::firstRunMinimumSize);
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
    QCOMPARE(window.firstRun(), nullptr);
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

// A key the board has no use for goes on from it: Tab moves the focus, and the menus' shortcuts
// reach the menus.
void TestBoardWindow::keysTheBoardDoesNotTakeGoOn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("effect");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Tab moves the focus on") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "focus";
    QTest::newRow("Shift+Tab moves it back") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "focus";
    QTest::newRow("Ctrl+Return sends") << int(Qt::Key_Return) << ctrl << "send";
    QTest::newRow("Ctrl+Alt+N opens a quick note")
        << int(Qt::Key_N) << int(Qt::ControlModifier | Qt::AltModifier) << "quick note";
    QTest::newRow("Ctrl+D picks up the marker") << int(Qt::Key_D) << ctrl << "draw";
    QTest::newRow("Ctrl+, opens the page for the two of you") << int(Qt::Key_Comma) << ctrl << "page";
}

void TestBoardWindow::keysTheBoardDoesNotTakeGoOn()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    ShellModel s;
    s.pair();
    s.welcome();
    s.m->editor()->stageBackground(BackgroundID::sky);
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    BoardView *board = window.boardView();
    board->setFocus();
    QCOMPARE(QApplication::focusWidget(), board);
    const auto sends = s.m->editor()->sendGeneration();
    QTest::keyClick(board, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A quick note and the page take the focus themselves; Tab hands it to the next control.
    if (effect == u"focus")
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget() != board
                && window.isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(s.m->editor()->sendGeneration() > sends, effect == u"send");
    QCOMPARE(s.m->quickNoteRequest(), effect == u"quick note" ? 1 : 0);
    QCOMPARE(s.m->markerRequest(), effect == u"draw" ? 1 : 0);
    QCOMPARE(s.m->isPresentingBoardPage(), effect == u"page");
}

// Started again on the step that asks for a name, the window gives the keys to the name field, so
// that the person types without a click first; with a name, or on another step, the board has them.
void TestBoardWindow::aNameToTypeKeepsTheKeysOnARelaunch_data()
{
    QTest::addColumn<OnboardingStep>("step");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("nameField");
    QTest::newRow("no name yet") << OnboardingStep::welcome << "" << true;
    QTest::newRow("spaces are no name") << OnboardingStep::welcome << "  " << true;
    QTest::newRow("a name already") << OnboardingStep::welcome << "Ada" << false;
    QTest::newRow("another step") << OnboardingStep::makeItYours << "" << false;
}

void TestBoardWindow::aNameToTypeKeepsTheKeysOnARelaunch()
{
    QFETCH(OnboardingStep, step);
    QFETCH(QString, name);
    QFETCH(bool, nameField);
    ShellModel s;
    s.pair();
    s.m->setMyDisplayName(name);
    s.m->setOnboarding(step);
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(window.onboarding());
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QCOMPARE(window.onboarding()->isAncestorOf(focus), nameField);
    if (nameField) {
        QCOMPARE(focus, window.onboarding()->nameField()->edit());
        QTest::keyClicks(focus, QStringLiteral("Bo"));
        QCOMPARE(s.m->myDisplayName(), name + QStringLiteral("Bo"));
    } else {
        QCOMPARE(focus, window.boardView());
    }
}

void TestBoardWindow::contentPerToken_data()
{
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QSize>("minimum");
    QTest::newRow("no token: the first-run view") << false << BoardWindow::firstRunMinimumSize;
    QTest::newRow("a token: the editor under the overlay") << true << BoardWindow::boardMinimumSize;
}

void TestBoardWindow::contentPerToken()
{
    QFETCH(bool, paired);
    QFETCH(QSize, minimum);
    ShellModel s;
    if (paired)
        s.pair();
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.firstRun() != nullptr, !paired);
    QCOMPARE(window.editor() != nullptr, paired);
    QCOMPARE(window.onboarding() != nullptr, paired);
    QCOMPARE(window.content()->minimumSize(), minimum);
    // Every layer covers the whole content, the overlay over the editor.
    QWidget *base = paired ? static_cast<QWidget *>(window.editor()) : window.firstRun();
    QCOMPARE(base->geometry(), window.content()->rect());
    if (paired) {
        QCOMPARE(window.onboarding()->geometry(), window.content()->rect());
        const QList<QWidget *> layers = window.content()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QVERIFY(layers.indexOf(window.onboarding()) > layers.indexOf(window.editor()));
    }
    // The window cannot be made smaller than its content.
    window.resize(300, 200);
    QVERIFY(window.content()->width() >= minimum.width());
    QVERIFY(window.content()->height() >= minimum.height());
}

void TestBoardWindow::freshScreensAsTheyComeIntoView()
{
    ShellModel s;
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPointer<FirstRunView> first = window.firstRun();
    first->openJoin();
    QCOMPARE(first->step(), FirstRunView::Step::join);
    // Other changes of the model leave the view as it is.
    s.m->setMyDisplayName(QStringLiteral("Ada"));
    s.m->setPairing(PairingPhase::failed(QStringLiteral("no")));
    QCOMPARE(window.firstRun(), first.data());

    // The token comes: the editor and a new overlay.
    s.pair();
    // It goes at once and is deleted once the event loop is back (it may be what asked).
    QVERIFY(!first || !first->isVisible());
    QTRY_VERIFY(!first);
    QVERIFY(window.editor());
    QPointer<OnboardingOverlay> overlay = window.onboarding();
    QVERIFY(overlay);
    s.m->setOnboarding(OnboardingStep::makeItYours);
    QCOMPARE(window.onboarding(), overlay.data());

    // Shown again after a close: a new overlay.
    window.close();
    window.present();
    QVERIFY(window.onboarding());
    QVERIFY(window.onboarding() != overlay.data());
    QTRY_VERIFY(!overlay);
    QCOMPARE(window.onboarding()->step(), std::optional<OnboardingStep>(OnboardingStep::makeItYours));

    // The token goes: a new first-run view, on its hello page.
    BoardEditorView *editor = window.editor();
    s.h.runAdvancing(s.m->leaveBoard());
    QVERIFY(!s.m->token());
    QVERIFY(window.firstRun());
    QCOMPARE(window.firstRun()->step(), FirstRunView::Step::hello);
    QCOMPARE(window.firstRun()->card(), FirstRunView::Card::hello);
    QCOMPARE(window.onboarding(), nullptr);
    QVERIFY(!editor->isVisible());
    // The name field starts unfocused.
    QVERIFY(!window.firstRun()->nameField()->edit()->hasFocus());
}

void TestBoardWindow::lightUnderADarkTheme()
{
    ShellModel s;
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPalette before = QApplication::palette();
    QPalette dark;
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x20, 0x20, 0x24));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    QEvent theme(QEvent::ThemeChange);
    QApplication::sendEvent(&window, &theme);
    const QPalette light = BoardWindow::lightPalette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::WindowText, QPalette::Text}) {
        QCOMPARE(window.palette().color(role), light.color(role));
        // What the window holds, its screens hold too.
        QCOMPARE(window.firstRun()->palette().color(role), light.color(role));
    }
    QVERIFY(light.color(QPalette::Window).lightness() > 200);
    QApplication::setPalette(before);
}

void TestBoardWindow::linkQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("join it") << "join";
    QTest::newRow("keep it as it is") << "keep";
    QTest::newRow("closed with escape") << "escape";
}

void TestBoardWindow::linkQuestion()
{
    QFETCH(QString, answer);
    ShellModel s;
    s.pair(PartnerID::a);
    s.welcome({}, {PartnerID::a}, SlotNames(QStringLiteral("Ada"), QStringLiteral("<b>&x")));
    BoardWindow window(*s.m, {}, [] {});
    QVERIFY(!window.isVisible());
    s.m->handleDeepLink(QStringLiteral("plinket://join?token=") + testToken(QStringLiteral("other"), PartnerID::b));
    QVERIFY(s.m->pendingLink());
    // The window comes forward and asks.
    QMessageBox *box = window.linkQuestion();
    QVERIFY(box);
    QVERIFY(window.isVisible());
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->text(), QStringLiteral("join another board?"));
    const QString line =
        QStringLiteral("a link asks this computer to join another board. it would leave the board you share with <b>&x.");
    QCOMPARE(box->informativeText(), line);
    bool shownLiterally = false;
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->text() == line)
            shownLiterally = label->textFormat() == Qt::PlainText;
    }
    QVERIFY(shownLiterally);
    auto *join = box->findChild<QPushButton *>(QStringLiteral("joinIt"));
    auto *keep = box->findChild<QPushButton *>(QStringLiteral("keepIt"));
    QVERIFY(join && keep);
    QCOMPARE(join->text(), QStringLiteral("join it"));
    QCOMPARE(keep->text(), QStringLiteral("keep it as it is"));
    QCOMPARE(box->buttonRole(join), QMessageBox::DestructiveRole);
    QCOMPARE(box->buttonRole(keep), QMessageBox::RejectRole);

    if (answer == QLatin1String("join"))
        join->click();
    else if (answer == QLatin1String("keep"))
        keep->click();
    else
        QTest::keyClick(box, Qt::Key_Escape);
    QTRY_COMPARE(window.linkQuestion(), nullptr);
    QVERIFY(!s.m->pendingLink());
    if (answer == QLatin1String("join")) {
        QTRY_COMPARE(s.m->token()->coupleId(), QStringLiteral("other"));
    } else {
        s.h.settle();
        QCOMPARE(s.m->token()->coupleId(), ShellModel::couple);
    }
}

void TestBoardWindow::aNewerLinkReplacesTheQuestion()
{
    ShellModel s;
    s.pair(PartnerID::a);
    BoardWindow window(*s.m, {}, [] {});
    s.m->handleDeepLink(QStringLiteral("plinket://join?token=") + testToken(QStringLiteral("first"), PartnerID::b));
    QPointer<QMessageBox> first = window.linkQuestion();
    QVERIFY(first);
    s.m->handleDeepLink(QStringLiteral("plinket://join?token=") + testToken(QStringLiteral("second"), PartnerID::b));
    QPointer<QMessageBox> second = window.linkQuestion();
    QVERIFY(second && second != first);
    QTRY_VERIFY(!first);
    // The newer one is the one a yes runs.
    second->findChild<QPushButton *>(QStringLiteral("joinIt"))->click();
    QTRY_COMPARE(s.m->token()->coupleId(), QStringLiteral("second"));

    // A link the model drops closes its question without an answer.
    s.m->handleDeepLink(QStringLiteral("plinket://join?token=") + testToken(QStringLiteral("third"), PartnerID::b));
    QPointer<QMessageBox> third = window.linkQuestion();
    QVERIFY(third);
    s.m->dismissPendingLink();
    QCOMPARE(window.linkQuestion(), nullptr);
    QTRY_VERIFY(!third);
    QCOMPARE(s.m->token()->coupleId(), QStringLiteral("second"));
}

void TestBoardWindow::pagePerTokenAndFlag_data()
{
    QTest::addColumn<bool>("paired");
    QTest::addColumn<bool>("presenting");
    QTest::addColumn<bool>("blurred");
    QTest::addColumn<bool>("page");
    QTest::newRow("no token, no flag: sharp") << false << false << false << false;
    QTest::newRow("no token, the flag: blurred, no page") << false << true << true << false;
    QTest::newRow("a token, no flag: sharp") << true << false << false << false;
    QTest::newRow("a token and the flag: blurred, the page") << true << true << true << true;
}

void TestBoardWindow::pagePerTokenAndFlag()
{
    QFETCH(bool, paired);
    QFETCH(bool, presenting);
    QFETCH(bool, blurred);
    QFETCH(bool, page);
    ShellModel s;
    if (paired)
        s.pair();
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    s.m->setPresentingBoardPage(presenting);
    QCOMPARE(window.blur()->isBlurred(), blurred);
    QCOMPARE(window.blur()->radius().target(), blurred ? 12.0 : 0.0);
    QCOMPARE(window.page() != nullptr, page);
    if (blurred) {
        QVERIFY(window.blur()->isVisible());
        // Over the content, under the page.
        const QList<QWidget *> layers = window.content()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QWidget *base = paired ? static_cast<QWidget *>(window.editor()) : window.firstRun();
        QVERIFY(layers.indexOf(window.blur()) > layers.indexOf(base));
        if (paired)
            QVERIFY(layers.indexOf(window.blur()) > layers.indexOf(window.onboarding()));
        if (page) {
            QVERIFY(layers.indexOf(window.page()) > layers.indexOf(window.blur()));
            QCOMPARE(window.page()->geometry(), window.content()->rect());
            // Coming in faded and a little smaller, itself sharp.
            auto *effect = qobject_cast<AppearEffect *>(window.page()->graphicsEffect());
            QVERIFY(effect);
            QCOMPARE(effect->pose().scale, 0.98);
            // The card's glass frosts the picture the blur was made from.
            QVERIFY(!window.page()->backdrop().isNull());
            QCOMPARE(window.page()->backdrop().cacheKey(), window.blur()->source().cacheKey());
        }
        // The blur ends at 12, on a small picture of the whole content, shown at the screen's ratio.
        window.blur()->radius().setValue(12);
        QVERIFY(!window.blur()->shown().isNull());
        const QSizeF covered = QSizeF(window.content()->size()) * WindowBlur::pictureRatio;
        QCOMPARE(window.blur()->source().size(),
                 QSize(int(std::ceil(covered.width())), int(std::ceil(covered.height()))));
        // It covers the content, at most one pixel of the small picture more (an odd size rounds up).
        const QSize shown = window.blur()->shown().size(), content = window.content()->size() * window.devicePixelRatio();
        const int slack = int(std::ceil(window.devicePixelRatio() / WindowBlur::pictureRatio));
        QVERIFY2(shown.width() >= content.width() && shown.width() <= content.width() + slack &&
                     shown.height() >= content.height() && shown.height() <= content.height() + slack,
                 qPrintable(QStringLiteral("%1×%2 over %3×%4").arg(shown.width()).arg(shown.height()).arg(content.width()).arg(content.height())));
    } else {
        QVERIFY(!window.blur()->isVisible());
    }
}

void TestBoardWindow::thePageClosesAndComesBackNew()
{
    ShellModel s;
    s.pair();
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    s.m->setPresentingBoardPage(true);
    QPointer<BoardPage> first = window.page();
    QVERIFY(first);
    // Its close clears the flag: the page goes, the blur heads back to 0.
    emit first->closeRequested();
    QVERIFY(!s.m->isPresentingBoardPage());
    QCOMPARE(window.page(), nullptr);
    QVERIFY(!first || !first->isVisible());
    QTRY_VERIFY(!first);
    QCOMPARE(window.blur()->radius().target(), 0.0);
    QTRY_VERIFY(!window.blur()->isVisible());
    // Opened again: a new page.
    s.m->setPresentingBoardPage(true);
    QVERIFY(window.page());
    // The token goes: the flag goes with it (leaving the board clears it) and so does the page.
    s.h.runAdvancing(s.m->leaveBoard());
    QVERIFY(!s.m->isPresentingBoardPage());
    QCOMPARE(window.page(), nullptr);
}

// While the page shows, a control beneath it that takes the focus (the board) gives it back to the
// page: Escape still closes it.
void TestBoardWindow::thePageKeepsTheKeys()
{
    ShellModel s;
    s.pair();
    BoardWindow window(*s.m, {}, [] {});
    window.present();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    s.m->setPresentingBoardPage(true);
    QVERIFY(window.page());
    window.editor()->boardView()->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() == window.page() || window.page()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!s.m->isPresentingBoardPage());
    // Without the page, the board takes the keys as before.
    window.editor()->boardView()->setFocus();
    QCOMPARE(QApplication::focusWidget(), window.editor()->boardView());
}

// The window's place and size are kept in the settings as they change, and a new window opens
// there; settings without them give the first size.
void TestBoardWindow::aNewWindowOpensWhereTheLastOneWas()
{
    ShellModel s;
    const QRect placed(QPoint(64, 48), QSize(1010, 700));
    {
        BoardWindow window(*s.m, {}, [] {});
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(placed);
        QTRY_VERIFY(s.h.settings->contains(BoardWindow::geometryKey));
        QTRY_COMPARE(window.geometry(), placed);
    }
    BoardWindow again(*s.m, {}, [] {});
    QCOMPARE(again.geometry(), placed);
    again.present();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.geometry(), placed);
}

QTEST_MAIN(TestBoardWindow)
#include "tst_board_window.moc"
