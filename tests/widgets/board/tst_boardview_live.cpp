// The board's live cards at rest: a countdown whose digits roll every second costs the window no
// more than the card's own rectangle, on the board view and on a desktop window, and what it
// leaves on screen is the board as a fresh view draws it.

#include "BoardViewStage.h"

#include "fakes/widgets/FakeDesktopPlatform.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/board/ItemReach.h"
#include "widgets/desktop/DesktopBoardWindow.h"
#include "widgets/items/CountdownView.h"
#include "widgets/items/DraftWax.h"
#include "widgets/items/ItemChrome.h"
#include "widgets/support/LayerPicture.h"

#include <QAnimationDriver>
#include <QTest>

#include <cmath>
#include <functional>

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

// The animation timer on the test's time: each step() is one frame of a display.
class SteppedDisplay final : public QAnimationDriver {
public:
    SteppedDisplay() { install(); }
    ~SteppedDisplay() override { uninstall(); }
    qint64 elapsed() const override { return m_elapsed; }
    void step(int milliseconds)
    {
        m_elapsed += milliseconds;
        advance();
    }

private:
    qint64 m_elapsed = 0;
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

// A live board shown in a board view or in a desktop window, its clock in the test's hands.
struct LiveStage {
    LiveStage(BoardMode mode, bool inDesktopWindow) : mode(mode), inDesktopWindow(inDesktopWindow)
    {
        environment.clock = &clock;
        environment.ambientEnabled = false;
        environment.timeZone = QTimeZone::utc();
        board = liveBoard(clock.now());
    }
    void apply(QWidget *root) const { apply(root, environment); }
    void apply(QWidget *root, const BoardEnvironment &with) const
    {
        auto *board = static_cast<BoardView *>(root);
        board->setEnvironment(with);
        board->setInputs(this->board, {}, mode, decoration, BoardCallbacks::inert(), QStringLiteral("couple"));
    }
    // Shows the board and lets its first seconds go by.
    bool open()
    {
        const QSize size(900, 560);
        if (inDesktopWindow) {
            const DesktopRootRecipe recipe{QStringLiteral("board"),
                                           [] { return new BoardView(std::make_unique<ButtonBackdrop>()); },
                                           [this](QWidget *root) { apply(root); }};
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
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        settle();
        CountdownView *card = countdownOf(*view, 2);
        if (!card)
            return false;
        // The first seconds report what the first paints left unreported (Qt's way with an item
        // changed while the whole view was due) and, on the desktop, keep the cards' pictures once
        // they are drawn more than a still item is; the ones after them are what the cards cost.
        for (int second = 0; second < 2; ++second)
            if (!nextSecond())
                return false;
        return true;
    }
    // A second of the board (or more): the cards' tick, `inTheTick` before anything is painted,
    // then the countdown's roll to its end. On the desktop the roll moves on the view's clock, a
    // frame at a time; in the window on the animation timer. Either way the board shows the moment
    // of the tick.
    bool nextSecond(double seconds = 1, const std::function<void()> &inTheTick = {})
    {
        CountdownView *card = countdownOf(*view, 2);
        clock.advance(seconds);
        ticked = card->timeline().date();
        if (inTheTick)
            inTheTick();
        if (card->environment().cardFrameRate > 0) {
            for (int frame = 0; frame < 120 && rolling(*card); ++frame) {
                clock.advance(1.0 / 120);
                QCoreApplication::processEvents();
            }
            if (rolling(*card))
                return false;
        } else if (!QTest::qWaitFor([card] { return !rolling(*card); })) {
            return false;
        }
        settle();
        return true;
    }
    // Item `n`'s card on the window, in the window's coordinates.
    QRect onWindow(int n) const
    {
        return view->viewportTransform()
            .mapRect(view->layer(uuid(n))->content()->sceneBoundingRect())
            .toAlignedRect()
            .adjusted(-1, -1, 1, 1)
            .translated(view->viewport()->mapTo(window.get(), QPoint(0, 0)));
    }
    // What the window shows of the board.
    QImage shown() const
    {
        return onScreen(*window).copy(QRect(view->viewport()->mapTo(window.get(), QPoint(0, 0)), view->viewport()->size()));
    }
    // The board as a fresh view draws it at the last tick, `alike` made to the view before it
    // draws; null if that view did not show.
    QImage fresh(const std::function<void(BoardView &)> &alike = {}) const
    {
        FakeViewClock atTheTick(ticked);
        BoardEnvironment then = environment;
        then.clock = &atTheTick;
        BoardView fresh(std::make_unique<ButtonBackdrop>());
        fresh.resize(view->size());
        apply(&fresh, then);
        fresh.show();
        if (!QTest::qWaitForWindowExposed(&fresh))
            return {};
        settle();
        if (alike)
            alike(fresh);
        QImage drawn = blankImage(fresh.viewport()->size(), 1, Qt::white);
        {
            QPainter painter(&drawn);
            fresh.paintBoard(painter);
        }
        return drawn.convertToFormat(QImage::Format_RGB32);
    }
    // Where the window's pixels differ from a fresh view of the board now; empty when alike.
    QRect differenceFromAFreshView(const std::function<void(BoardView &)> &alike = {}) const
    {
        const QImage now = shown();
        const QImage drawn = fresh(alike);
        return drawn.isNull() ? QRect(0, 0, -2, -2) : differing(now, drawn, 1);
    }

    const BoardMode mode;
    const bool inDesktopWindow;
    FakeViewClock clock;
    Date ticked = clock.now();
    BoardEnvironment environment;
    Board board;
    BoardDecoration decoration;
    FakeDesktopPlatform platform;
    std::unique_ptr<QWidget> window;
    BoardView *view = nullptr;
};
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
        LiveStage stage(mode, inDesktopWindow);
        QVERIFY(stage.open());
        BoardView *view = stage.view;
        CountdownView *card = countdownOf(*view, 2);
        QVERIFY(card);
        const auto builds = [view] {
            QList<int> out;
            for (int n = 1; n <= 4; ++n)
                out << view->layer(uuid(n))->picture()->pictureBuilds();
            return out;
        };
        const QList<int> built = builds();
        const QRegion cards = QRegion(stage.onWindow(2)) | stage.onWindow(4);

        WindowExposures exposures(stage.window.get());
        const auto &backdrop = static_cast<const ButtonBackdrop &>(view->backdrop());
        const int backdropPaints = backdrop.paints;
        const int rolled = card->rollRepaints();
        const int parts = view->layer(uuid(4))->picture()->partBuilds();
        for (int second = 0; second < 3; ++second)
            QVERIFY(stage.nextSecond());
        QVERIFY(card->rollRepaints() > rolled); // the digits did roll
        QVERIFY(view->layer(uuid(4))->picture()->partBuilds() > parts); // and the block's figure changed
        QVERIFY(!exposures.painted.isEmpty());
        QVERIFY2((exposures.painted - cards).isEmpty(),
                 qPrintable(QStringLiteral("painted around %1, the cards within %2")
                                .arg(rectText(exposures.painted.boundingRect()), rectText(cards.boundingRect()))));
        QCOMPARE(builds(), built);
        // The cards hide what lies under their parts: the window behind them was not drawn again.
        QCOMPARE(backdrop.paints, backdropPaints);

        // The card's parts drawn anew leave the board as a fresh view draws it.
        QCOMPARE(stage.differenceFromAFreshView(), QRect());
    }

    // A note over the countdown, staged: its wax bead, over the seconds, melts on in the frame the
    // seconds change, all of its change inside the part they repaint. The window shows both as the
    // seconds roll on.
    void aChangeOverTheCardInItsTickShows_data() { tickRepaintsOnlyTheCard_data(); }
    void aChangeOverTheCardInItsTickShows()
    {
        QFETCH(BoardMode, mode);
        QFETCH(bool, inDesktopWindow);
        LiveStage stage(mode, inDesktopWindow);
        stage.board.items[1].scale = 2; // large digits, for the bead to fit over the seconds
        QVERIFY(stage.open());
        BoardView *view = stage.view;
        CountdownView *card = countdownOf(*view, 2);
        QVERIFY(card);
        // A small note over everything, its top-right corner (where the bead sits) on the seconds.
        const QRectF seconds = CountdownView::layoutFor(card->currentLook()).digitBoxes[3];
        BoardItem note = item(ItemKind::note, 5, 4);
        note.scale = 0.5;
        note.rotationDegrees = 0;
        const QSizeF half = note.size() * note.scale / 2;
        note.center = card->mapToScene(seconds.center()) + QPointF(-half.width(), half.height());
        stage.board.items.push_back(note);
        stage.decoration.staged = {note.id};
        stage.apply(view);
        ItemLayer *noteLayer = view->layer(note.id);
        QVERIFY(noteLayer);
        AnimatedValue &bead = noteLayer->chrome().wax().presence();
        QVERIFY(QTest::qWaitFor([&] { return !bead.isMoving(); }));
        QVERIFY(stage.nextSecond());
        const QTransform toView = view->viewportTransform();
        const QRect part = toView.mapRect(card->mapRectToScene(seconds.adjusted(-2, -2, 2, 2))).toAlignedRect();
        const QRect waxed = toView.mapRect(noteLayer->chrome().wax().sceneBoundingRect()).toAlignedRect().adjusted(-2, -2, 2, 2);
        QVERIFY2(part.contains(waxed), qPrintable(rectText(part) + QStringLiteral(" against ") + rectText(waxed)));

        QVERIFY(stage.nextSecond(1, [&bead] { bead.setValue(0.4); }));
        QVERIFY(stage.nextSecond());
        QCOMPARE(stage.differenceFromAFreshView([&note](BoardView &fresh) {
                     fresh.layer(note.id)->chrome().wax().presence().setValue(0.4);
                 }),
                 QRect());
    }

    // Behind the icons the countdown's roll draws at most 30 frames a second, on the view's clock;
    // in the window it draws at the display's rate (240 Hz here), frame for frame.
    void theRollsFrames_data() { tickRepaintsOnlyTheCard_data(); }
    void theRollsFrames()
    {
        QFETCH(BoardMode, mode);
        QFETCH(bool, inDesktopWindow);
        LiveStage stage(mode, inDesktopWindow);
        QVERIFY(stage.open());
        CountdownView *card = countdownOf(*stage.view, 2);
        QVERIFY(card);
        SteppedDisplay display;
        constexpr int frameMs = 4;
        // One second of the board from its tick, a display frame at a time.
        stage.clock.setNow(stage.ticked + 1.0);
        QVERIFY(rolling(*card));
        QList<int> repaintedAt; // milliseconds from the tick
        int asked = card->rollRepaints();
        for (int ms = frameMs; ms <= 1000; ms += frameMs) {
            stage.clock.advance(frameMs / 1000.0);
            display.step(frameMs);
            QCoreApplication::processEvents();
            if (card->rollRepaints() != asked)
                repaintedAt << ms;
            asked = card->rollRepaints();
        }
        QVERIFY(!rolling(*card));
        QVERIFY2(repaintedAt.size() >= 3, qPrintable(QString::number(repaintedAt.size())));
        int closest = 1000;
        for (qsizetype i = 1; i < repaintedAt.size(); ++i)
            closest = std::min(closest, repaintedAt[i] - repaintedAt[i - 1]);
        if (mode == BoardMode::desktop) {
            QVERIFY2(repaintedAt.size() <= BoardView::desktopCardFrameRate, qPrintable(QString::number(repaintedAt.size())));
            // Frames come on the display's frames that follow them.
            QVERIFY2(closest > 1000 / BoardView::desktopCardFrameRate - frameMs, qPrintable(QString::number(closest)));
        } else {
            QVERIFY2(repaintedAt.size() > BoardView::desktopCardFrameRate, qPrintable(QString::number(repaintedAt.size())));
            QCOMPARE(closest, frameMs);
        }
    }
};

QTEST_MAIN(TestBoardViewLive)
#include "tst_boardview_live.moc"
