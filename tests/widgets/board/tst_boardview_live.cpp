// The board's live cards at rest: a countdown whose digits roll every second costs the window no
// more than the card's own rectangle, on the board view and on a desktop window, and what it
// leaves on screen is the board as a fresh view draws it.

#include "BoardViewStage.h"

#include "fakes/widgets/FakeDesktopPlatform.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/desktop/DesktopBoardWindow.h"
#include "widgets/items/CountdownView.h"
#include "widgets/support/LayerPicture.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Where the widgets of one window were asked to paint, in the window's coordinates.
struct WindowExposures : QObject {
    explicit WindowExposures(QWidget *window) : window(window) { qApp->installEventFilter(this); }
    ~WindowExposures() override { qApp->removeEventFilter(this); }
    QWidget *window;
    QRegion painted;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->window() == window)
                painted += static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(window, QPoint(0, 0)));
        }
        return false;
    }
};

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A note, a countdown a month ahead half over it, and a print over the countdown's other half; a
// running pomodoro block beside them, over the line where the desktop's picture of its items
// changes columns.
Board liveBoard(Date now)
{
    Board board;
    board.items = {item(ItemKind::note, 1, 0), item(ItemKind::countdown, 2, 1), item(ItemKind::photo, 3, 2),
                   item(ItemKind::pomodoro, 4, 3)};
    board.items[0].center = QPointF(640, 480);
    board.items[1].center = QPointF(800, 560);
    board.items[1].payload = CountdownPayload{now + 30 * 86400.0, QStringLiteral("trip")};
    board.items[2].center = QPointF(990, 560);
    board.items[2].rotationDegrees = 4;
    board.items[3].center = QPointF(910, 260);
    board.items[3].payload = PomodoroPayload{180, PomodoroPhase::block, now - 30, PartnerID::a, std::nullopt};
    return board;
}

// Lets the view take every change and paint it.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

CountdownView *countdownOf(BoardView &view, int n)
{
    ItemLayer *layer = view.layer(uuid(n));
    return layer ? dynamic_cast<CountdownView *>(layer->content()) : nullptr;
}

bool rolling(CountdownView &card)
{
    for (int field = 0; field < 4; ++field)
        if (card.rollProgress(field).isMoving())
            return true;
    return false;
}

// A second of the card: its tick, then its digits' roll to the end.
bool nextSecond(FakeViewClock &clock, CountdownView &card)
{
    clock.advance(1);
    if (!QTest::qWaitFor([&card] { return !rolling(card); }))
        return false;
    settle();
    return true;
}

} // namespace

class TestBoardViewLive : public QObject {
    Q_OBJECT
private slots:
    // A few seconds of a ticking countdown and a running pomodoro block: the window repaints (and
    // so composes: the window behind, the items under and over the cards) only inside the cards'
    // own rectangles, never their tapes, shadows or neighbours, no item's picture is made again
    // whole and the window behind them is not drawn again. What the screen shows then is what a view drawing that board afresh shows.
    void tickRepaintsOnlyTheCard_data()
    {
        QTest::addColumn<BoardMode>("mode");
        QTest::addColumn<bool>("inDesktopWindow");
        QTest::newRow("the board view") << BoardMode::editor << false;
        QTest::newRow("a desktop window") << BoardMode::desktop << true;
    }
    void tickRepaintsOnlyTheCard()
    {
        QFETCH(BoardMode, mode);
        QFETCH(bool, inDesktopWindow);
        FakeViewClock clock;
        BoardEnvironment environment;
        environment.clock = &clock;
        environment.ambientEnabled = false;
        environment.timeZone = QTimeZone::utc();
        const Board board = liveBoard(clock.now());
        const auto apply = [&](QWidget *root) {
            auto *view = static_cast<BoardView *>(root);
            view->setEnvironment(environment);
            view->setInputs(board, {}, mode, {}, BoardCallbacks::inert(), QStringLiteral("couple"));
        };
        const QSize size(900, 560);
        std::unique_ptr<QWidget> window;
        BoardView *view = nullptr;
        FakeDesktopPlatform platform;
        if (inDesktopWindow) {
            const DesktopRootRecipe recipe{QStringLiteral("board"),
                                           [] { return new BoardView(std::make_unique<ButtonBackdrop>()); }, apply};
            window = std::make_unique<DesktopBoardWindow>(ScreenInfo{QStringLiteral("screen"), QRect(QPoint(0, 0), size)},
                                                          recipe, platform);
            view = static_cast<BoardView *>(static_cast<DesktopBoardWindow *>(window.get())->root());
        } else {
            view = new BoardView(std::make_unique<ButtonBackdrop>());
            window.reset(view);
            window->resize(size);
            apply(view);
            window->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        settle();
        CountdownView *card = countdownOf(*view, 2);
        QVERIFY(card);
        // The first seconds report what the first paints left unreported (Qt's way with an item
        // changed while the whole view was due) and, on the desktop, keep the cards' pictures once
        // they are drawn more than a still item is; the ones after them are what the cards cost.
        for (int second = 0; second < 2; ++second)
            QVERIFY(nextSecond(clock, *card));
        const auto builds = [view] {
            QList<int> out;
            for (int n = 1; n <= 4; ++n)
                out << view->layer(uuid(n))->picture()->pictureBuilds();
            return out;
        };
        const QList<int> built = builds();
        const auto onWindow = [&](int n) {
            return view->viewportTransform()
                .mapRect(view->layer(uuid(n))->content()->sceneBoundingRect())
                .toAlignedRect()
                .adjusted(-1, -1, 1, 1)
                .translated(view->viewport()->mapTo(window.get(), QPoint(0, 0)));
        };
        const QRegion cards = QRegion(onWindow(2)) | onWindow(4);

        WindowExposures exposures(window.get());
        const auto &backdrop = static_cast<const ButtonBackdrop &>(view->backdrop());
        const int backdropPaints = backdrop.paints;
        const int rolled = card->rollRepaints();
        const int parts = view->layer(uuid(4))->picture()->partBuilds();
        for (int second = 0; second < 3; ++second)
            QVERIFY(nextSecond(clock, *card));
        QVERIFY(card->rollRepaints() > rolled); // the digits did roll
        QVERIFY(view->layer(uuid(4))->picture()->partBuilds() > parts); // and the block's figure changed
        QVERIFY(!exposures.painted.isEmpty());
        QVERIFY2((exposures.painted - cards).isEmpty(),
                 qPrintable(QStringLiteral("painted around %1, the cards within %2")
                                .arg(rectText(exposures.painted.boundingRect()), rectText(cards.boundingRect()))));
        QCOMPARE(builds(), built);
        // What lies under and over the cards was kept: the window behind them was not drawn again.
        QCOMPARE(backdrop.paints, backdropPaints);

        // The card's parts drawn anew leave the board as a fresh view draws it.
        BoardView fresh(std::make_unique<ButtonBackdrop>());
        fresh.resize(view->size());
        apply(&fresh);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        settle();
        QImage drawn = blankImage(fresh.viewport()->size(), 1, Qt::white);
        {
            QPainter painter(&drawn);
            fresh.paintBoard(painter);
        }
        const QImage shown = onScreen(*window).copy(QRect(view->viewport()->mapTo(window.get(), QPoint(0, 0)),
                                                          view->viewport()->size()));
        QCOMPARE(differing(shown, drawn.convertToFormat(QImage::Format_RGB32), 1), QRect());
    }
};

QTEST_MAIN(TestBoardViewLive)
#include "tst_boardview_live.moc"
