// Every board the program shows, the board window's and each desktop window's, follows the model
// the same way: each change of the model costs every view one build, however many fields it
// touched, and the partner's arrival marks come and go on both together.

#include "app/shell/AppShell.h"

#include "widgets/board/BoardView.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/desktop/WallpaperController.h"
#include "app/shell/AppController.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/DesktopBoardRoot.h"

#include "fakes/app/FakeShellSystem.h"
#include "fakes/app/ModelHarness.h"
#include "support/BoardSamples.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

const QString couple = QStringLiteral("c1");
const QUuid cardId = uuidNumber(5);

// A launched program, paired as a and welcomed to an empty board, with one desktop window.
struct Program {
    ModelHarness h;
    AppModel &m = h.build(false);
    ShellFakes fakes;
    AppShell shell{m, *h.settings, fakeShellSystem(fakes)};

    Program()
    {
        shell.controller().finishLaunching({});
        h.restoreWith(testToken(couple, PartnerID::a));
        Board board;
        board.updatedAt = Date(harnessEpoch - 10);
        h.welcome(board);
    }
    BoardView *windowView() const { return shell.window().boardView(); }
    BoardView *desktopView() const
    {
        DesktopBoardWindow *window = shell.wallpaper().window(QStringLiteral("A"));
        auto *root = window ? qobject_cast<DesktopBoardRoot *>(window->root()) : nullptr;
        return root ? root->boardView() : nullptr;
    }
    // The partner puts a card up.
    void partnerWrites()
    {
        BoardItem card = sampleItem(CountdownPayload{Date(harnessEpoch + 86400), QStringLiteral("trip")}, cardId);
        card.author = PartnerID::b;
        card.updatedAt = Date(harnessEpoch - 1);
        h.deliver(ServerMessage::Ops{QUuid::createUuid(), PartnerID::b, {Op::upsert(card)}});
    }
};

// The arrival marks a view draws the card with, as text; "no card" when it does not draw it.
QStringList arrivalMarks(const BoardView *view)
{
    const ItemLayer *layer = view ? view->layer(cardId) : nullptr;
    if (!layer)
        return {QStringLiteral("no card")};
    QStringList marks;
    for (const QUuid &id : layer->inputs().decoration.arriving)
        marks << id.toString();
    marks.sort();
    return marks;
}

enum class Event { welcome, relayedBatch, presenceChange, arrivalEnding };

} // namespace

Q_DECLARE_METATYPE(Event)

class TestBoardRoots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneBuildPerViewForEachChange_data()
    {
        QTest::addColumn<Event>("event");
        QTest::newRow("a welcome") << Event::welcome;
        QTest::newRow("a relayed batch") << Event::relayedBatch;
        QTest::newRow("a presence change") << Event::presenceChange;
        QTest::newRow("an arrival ending") << Event::arrivalEnding;
    }

    void oneBuildPerViewForEachChange()
    {
        QFETCH(Event, event);
        Program p;
        if (event == Event::arrivalEnding) {
            p.partnerWrites();
            p.h.settle();
            QVERIFY(!p.m.arriving().isEmpty());
        }
        BoardView *window = p.windowView();
        BoardView *desktop = p.desktopView();
        QVERIFY(window && desktop);
        const int windowBefore = window->buildCount();
        const int desktopBefore = desktop->buildCount();

        switch (event) {
        case Event::welcome: {
            // The board, the presence, the connection and the names change together.
            BoardItem card = sampleItem(CountdownPayload{Date(harnessEpoch + 86400), QStringLiteral("trip")}, cardId);
            card.updatedAt = Date(harnessEpoch - 5);
            Board board;
            board.updatedAt = Date(harnessEpoch - 5);
            board.items = {card};
            ServerMessage::Welcome w;
            w.board = board;
            w.roster = {PartnerID::a};
            w.names = SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo"));
            w.paired = {PartnerID::a, PartnerID::b};
            p.h.deliver(w);
            QVERIFY(p.m.board().item(cardId));
            break;
        }
        case Event::relayedBatch:
            p.partnerWrites();
            QVERIFY(p.m.board().item(cardId));
            QVERIFY(!p.m.arriving().isEmpty());
            break;
        case Event::presenceChange: {
            NowPlaying playing;
            playing.title = QStringLiteral("song");
            p.h.deliver(ServerMessage::Presence{PartnerID::b, playing, std::nullopt, Activity::idle});
            QVERIFY(p.m.presence().nowPlaying.contains(PartnerID::b));
            break;
        }
        case Event::arrivalEnding:
            p.h.advance(2);
            QVERIFY(p.m.arriving().isEmpty());
            break;
        }
        p.h.settle();
        QCOMPARE(window->buildCount() - windowBefore, 1);
        QCOMPARE(desktop->buildCount() - desktopBefore, 1);
        QCOMPARE(p.windowView(), window);
        QCOMPARE(p.desktopView(), desktop);
    }

    void arrivalMarksClearOnEveryBoard()
    {
        Program p;
        QVERIFY(p.windowView());
        QVERIFY(p.desktopView());
        p.partnerWrites();
        p.h.settle();
        const QStringList marked{cardId.toString()};
        QCOMPARE(arrivalMarks(p.windowView()), marked);
        QCOMPARE(arrivalMarks(p.desktopView()), marked);

        // The mark's moment passes: both boards draw the card unmarked.
        p.h.advance(2);
        QVERIFY(p.m.arriving().isEmpty());
        QCOMPARE(arrivalMarks(p.windowView()), QStringList{});
        QCOMPARE(arrivalMarks(p.desktopView()), QStringList{});
    }
};

QTEST_MAIN(TestBoardRoots)
#include "tst_board_roots.moc"
