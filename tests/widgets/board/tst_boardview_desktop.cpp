// The board view on the desktop: its items kept as one picture over the window, drawn again only
// where they change.

#include "BoardViewStage.h"

#include "widgets/board/ItemLayer.h"
#include "widgets/board/ItemReach.h"
#include "widgets/board/KeptBudget.h"
#include "widgets/board/StillItems.h"
#include "widgets/support/LayerPicture.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

using namespace plinket;
using namespace plinket::test;

namespace {

// The vanishing of the items that left, held still so a test moves it frame by frame.
QList<QVariantAnimation *> vanishings(BoardView &view)
{
    QList<QVariantAnimation *> out;
    for (QGraphicsItem *item : view.scene()->items())
        if (auto *layer = dynamic_cast<ItemLayer *>(item))
            for (QVariantAnimation *animation : layer->findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly)) {
                animation->pause();
                out << animation;
            }
    return out;
}

// Running countdowns that show the same moment however far the clock goes: they stay cards that
// tick, and nothing changes on its own while a test moves the clock.
void pinTime(Stage &stage)
{
    BoardEnvironment environment = stage.environment();
    environment.windowClock = stage.clock.now();
    stage.view.setEnvironment(environment);
}

// This person in paris, where the lamp follows the sun.
void placeInParis(Stage &stage)
{
    stage.presence.me = PartnerID::a;
    Here paris;
    paris.lat = 48.85;
    paris.lon = 2.35;
    paris.tz = QStringLiteral("Europe/Paris");
    stage.presence.here[PartnerID::a] = paris;
}

// The items' picture gives back what the items hide now, and again 10 ms after each later fill.
bool letGoNow(Stage &stage)
{
    stage.view.stillRest().setInterval(10);
    stage.view.stillRest().start();
    return QTest::qWaitFor([&stage] { return !stage.view.stillRest().isActive(); });
}

// Lets the view take every change and paint it, as the event loop does between frames: the
// changes first, then the items deleted since, as in the app, where a faded item's last frame is
// reported before the item goes (and Qt reports nothing for an item that goes transparent).
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Shows `items` and lets the view take every change; false when the view never showed.
bool showBoard(Stage &stage, std::vector<BoardItem> items)
{
    stage.board.items = std::move(items);
    stage.build();
    if (!QTest::qWaitForWindowExposed(&stage.view))
        return false;
    settle();
    return true;
}

// Where item `n` lies in the view (view pixels).
// Six photos side by side across the board (items 1 … 6), wider together than a page of a row of
// pixels.
std::vector<BoardItem> photoRow()
{
    std::vector<BoardItem> items;
    for (int i = 0; i < 6; ++i) {
        items.push_back(item(ItemKind::photo, i + 1, i));
        items.back().center = QPointF(130 + 270 * i, 420);
        items.back().rotationDegrees = 0;
        items.back().scale = 2;
    }
    return items;
}

QRect onView(Stage &stage, int n)
{
    return stage.view.viewportTransform().mapRect(stage.view.layer(uuid(n))->sceneBoundingRect()).toAlignedRect();
}

} // namespace

class TestBoardViewDesktop : public QObject {
    Q_OBJECT
private slots:
    // The desktop keeps its items as one picture over the window: a change of the window alone, or
    // the same inputs again, copies it back without drawing any item again, and what shows is the
    // items drawn straight onto the window, on screen as in a painted copy.
    void desktopKeepsItsItemsAsOnePicture()
    {
        Stage stage(BoardMode::desktop);
        stage.board.items = {item(ItemKind::note, 1, 0), item(ItemKind::photo, 2, 1), item(ItemKind::sticker, 3, 2),
                             item(ItemKind::doodle, 4, 3)};
        stage.board.items[1].center += QPointF(60, 30);
        stage.board.items[2].center -= QPointF(90, 20);
        stage.build();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        QCoreApplication::processEvents();
        const QSize size = stage.view.viewport()->size();
        const QImage first = stage.painted();
        const int fills = stage.view.stillItems().fills();
        const int builds = stage.view.layer(uuid(1))->picture()->pictureBuilds();
        QVERIFY(fills > 0);

        stage.backdrop->changeIn(QRectF(0, 0, 400, 400));
        stage.build(); // the same inputs again change no item
        QCoreApplication::processEvents();
        QCOMPARE(maxDifference(stage.painted(), first), 0);
        QCOMPARE(stage.view.stillItems().fills(), fills);
        QCOMPARE(stage.view.layer(uuid(1))->picture()->pictureBuilds(), builds);
        QCOMPARE(maxDifference(stage.view.viewport()->grab().toImage().convertToFormat(first.format()), first), 0);

        QImage straight = blankImage(size, 1, Qt::gray);
        {
            QPainter painter(&straight);
            painter.setRenderHints(stage.view.renderHints());
            stage.view.scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)),
                                       stage.view.mapToScene(QRect(QPoint(0, 0), size)).boundingRect());
        }
        QVERIFY(maxDifference(first, straight) <= 2);
        QVERIFY(maxDifference(first, blankImage(size, 1, Qt::gray)) > 32); // the items are there
    }

    // Whatever changes of the items shows through the picture, where it changed.
    void desktopItemChangesShowThroughThePicture_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("moved") << QStringLiteral("moved");
        QTest::newRow("added") << QStringLiteral("added");
        QTest::newRow("lamplight") << QStringLiteral("lamplight");
    }
    void desktopItemChangesShowThroughThePicture()
    {
        QFETCH(QString, change);
        const auto board = [](const QString &how) {
            std::vector<BoardItem> items = {item(ItemKind::note, 1, 0), item(ItemKind::photo, 2, 1), inkOn(4, 3, uuid(1))};
            items[1].center += QPointF(60, 30);
            if (how == QLatin1String("moved"))
                items[0].center += QPointF(-120, 40);
            if (how == QLatin1String("added"))
                items.push_back(item(ItemKind::sticker, 3, 2));
            return items;
        };
        // 2023-03-20 at noon UTC, with nobody placed: the local hour decides, and midnight lights the lamp.
        const Date noon(1'679'313'600);
        Stage stage(BoardMode::desktop);
        stage.clock.setNow(noon);
        stage.board.items = board(QString());
        stage.build();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        QCoreApplication::processEvents();
        const QImage before = stage.painted();

        Stage fresh(BoardMode::desktop);
        fresh.clock.setNow(noon);
        for (Stage *s : {&stage, &fresh}) {
            s->board.items = board(change);
            if (change == QLatin1String("lamplight"))
                s->clock.setNow(Date(noon.seconds + 12 * 3600));
            s->build();
            s->view.layer(uuid(1))->finishMotion();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.view));
        QCoreApplication::processEvents();
        const QImage after = stage.painted();
        QVERIFY(maxDifference(after, before) > 4);
        QVERIFY(maxDifference(after, fresh.painted()) <= 1);
    }

    // A change of one item after the board has settled reports that item's area alone: building the
    // board leaves no other item's change pending, to be drawn again with the next one.
    void desktopReportsOnlyTheItemThatChanged()
    {
        Stage stage(BoardMode::desktop);
        stage.board.items = {item(ItemKind::note, 1, 0), item(ItemKind::photo, 2, 1), item(ItemKind::sticker, 3, 2)};
        stage.board.items[1].center += QPointF(300, 0);
        stage.board.items[2].center -= QPointF(300, 0);
        // As a desktop window does: built before it is shown, then sized to its screen.
        stage.view.hide();
        stage.build();
        stage.view.resize(900, 500);
        stage.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QSignalSpy changes(stage.view.scene(), &QGraphicsScene::changed);
        stage.view.layer(uuid(1))->update();
        QTRY_VERIFY(!changes.isEmpty());
        QCoreApplication::processEvents();
        QList<QRectF> reported;
        for (const QList<QVariant> &change : std::as_const(changes))
            reported += change.at(0).value<QList<QRectF>>();
        const QRectF changed = stage.view.layer(uuid(1))->sceneBoundingRect();
        for (const QRectF &area : std::as_const(reported))
            QVERIFY2(changed.adjusted(-40, -40, 40, 40).contains(area),
                     qPrintable(QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
    }

    // Two changes far apart draw the items under each, not every item between them.
    void desktopDrawsOnlyTheItemsUnderTheChanges()
    {
        Stage stage(BoardMode::desktop, QSize(1200, 400));
        stage.board.items = {item(ItemKind::note, 1, 0), item(ItemKind::note, 2, 1), item(ItemKind::note, 3, 2)};
        stage.board.items[0].center -= QPointF(600, 0);
        stage.board.items[2].center += QPointF(600, 0);
        stage.build();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        QCoreApplication::processEvents();
        const int fills = stage.view.stillItems().fills();
        const int between = stage.view.layer(uuid(2))->picture()->pictureBuilds();
        const int left = stage.view.layer(uuid(1))->picture()->pictureBuilds();
        stage.view.layer(uuid(1))->update();
        stage.view.layer(uuid(3))->update();
        QTRY_VERIFY(stage.view.stillItems().fills() > fills);
        QCOMPARE(stage.view.layer(uuid(1))->picture()->pictureBuilds(), left + 1);
        QCOMPARE(stage.view.layer(uuid(2))->picture()->pictureBuilds(), between);
    }

    // On the desktop a clock card's minute draws the card again and no item around it, and a
    // change of an item around it still shows; either way what shows is what a board drawn
    // afresh shows.
    void desktopClockMinuteDrawsTheCardAlone_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("the card's minute") << QStringLiteral("card");
        QTest::newRow("the minute of a countdown over it") << QStringLiteral("countdown");
        QTest::newRow("a note over it moves") << QStringLiteral("over");
        QTest::newRow("a note under it moves") << QStringLiteral("under");
    }
    void desktopClockMinuteDrawsTheCardAlone()
    {
        QFETCH(QString, change);
        const auto board = [](const QString &how) {
            std::vector<BoardItem> items = {item(ItemKind::note, 1, 0), item(ItemKind::timezones, 2, 1),
                                            item(ItemKind::note, 3, 2), item(ItemKind::countdown, 4, 3)};
            items[0].center = items[1].center + QPointF(-150, -60);
            items[2].center = items[1].center + QPointF(160, 70);
            items[3].center = items[1].center + QPointF(-170, 80);
            if (how == QLatin1String("over"))
                items[2].center += QPointF(-30, -12);
            if (how == QLatin1String("under"))
                items[0].center += QPointF(25, 10);
            return items;
        };
        Stage stage(BoardMode::desktop, QSize(900, 500));
        stage.board.items = board(QString());
        stage.build();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        QCoreApplication::processEvents();
        // Both have had a minute already: the board keeps what lies around a card that ticks.
        const int settled = stage.view.stillItems().fills();
        stage.view.layer(uuid(2))->update();
        stage.view.layer(uuid(4))->update();
        QTRY_VERIFY(stage.view.stillItems().fills() > settled);
        const QImage before = stage.painted();
        const auto builds = [&stage](int n) { return stage.view.layer(uuid(n))->picture()->pictureBuilds(); };
        const std::vector<int> built = {builds(1), builds(2), builds(3), builds(4)};
        const int fills = stage.view.stillItems().fills();
        const int ticking = change == QLatin1String("card") ? 2 : change == QLatin1String("countdown") ? 4 : 0;

        if (ticking) {
            stage.view.layer(uuid(ticking))->update(); // what its minute does to it
        } else {
            stage.board.items = board(change);
            stage.build();
            stage.view.layer(uuid(change == QLatin1String("over") ? 3 : 1))->finishMotion();
        }
        QTRY_VERIFY(stage.view.stillItems().fills() > fills);
        const QImage after = stage.painted();
        if (ticking) {
            for (int n = 1; n <= 4; ++n)
                QVERIFY2(builds(n) == built[size_t(n - 1)] + (n == ticking ? 1 : 0), qPrintable(QString::number(n)));
            QVERIFY(maxDifference(after, before) <= 1);
        } else {
            QVERIFY(maxDifference(after, before) > 4);
        }
        Stage fresh(BoardMode::desktop, QSize(900, 500));
        fresh.board.items = board(change);
        fresh.build();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.view));
        QCoreApplication::processEvents();
        QVERIFY(maxDifference(after, fresh.painted()) <= 1);
    }
    // What a ticking card keeps of the items below and above it covers only what they reach of
    // its own drawing (its shadows keep their shape from one minute to the next): a card alone
    // keeps nothing, nor does one whose neighbour reaches only its shadows, and one with a note
    // under a corner keeps less than its own drawing's area. Either way its change draws the card
    // alone and shows what a board drawn afresh shows.
    void desktopTickerKeepsOnlyWhatItemsReach_data()
    {
        QTest::addColumn<QString>("note");
        QTest::newRow("alone") << QStringLiteral("far");
        QTest::newRow("a note under a corner") << QStringLiteral("corner");
        QTest::newRow("a note under its shadow only") << QStringLiteral("shadow");
    }
    void desktopTickerKeepsOnlyWhatItemsReach()
    {
        QFETCH(QString, note);
        const auto board = [](QPointF noteAt) {
            std::vector<BoardItem> items = {item(ItemKind::note, 1, 0), item(ItemKind::timezones, 2, 1)};
            items[1].center = QPointF(800, 500);
            items[0].center = noteAt;
            return items;
        };
        QPointF noteAt(150, 120);
        if (note == QLatin1String("corner"))
            noteAt = QPointF(800, 500) + QPointF(-170, -90);
        if (note == QLatin1String("shadow")) {
            // Left of the card, farther than the note's shadows reach and nearer than the card's.
            Stage probe(BoardMode::desktop, QSize(900, 500));
            QVERIFY(showBoard(probe, board(noteAt)));
            const ItemLayer &card = *probe.view.layer(uuid(2));
            const ItemLayer &apart = *probe.view.layer(uuid(1));
            const qreal notePad = reachOf(apart).right() - sourceOf(apart).right();
            const qreal cardPad = sourceOf(card).left() - reachOf(card).left();
            QVERIFY(cardPad > 4);
            noteAt.rx() += sourceOf(card).left() - sourceOf(apart).right() - (notePad + cardPad / 2);
            noteAt.ry() = 500;
        }
        Stage stage(BoardMode::desktop, QSize(900, 500));
        QVERIFY(showBoard(stage, board(noteAt)));
        const ItemLayer &card = *stage.view.layer(uuid(2));
        if (note == QLatin1String("shadow")) {
            const QRectF noteReach = reachOf(*stage.view.layer(uuid(1)));
            QVERIFY(noteReach.intersects(reachOf(card)) && !noteReach.intersects(sourceOf(card)));
        }
        const QRect area = stage.view.viewportTransform().mapRect(sourceOf(card)).toAlignedRect().adjusted(-3, -3, 3, 3);
        const qreal dpr = stage.view.viewport()->devicePixelRatioF();
        const qint64 whole = qint64(area.width() * dpr) * qint64(area.height() * dpr) * 4;
        const qint64 kept = stage.view.tickerBytes(uuid(2));
        if (note == QLatin1String("corner"))
            QVERIFY2(kept > 0 && kept < whole, qPrintable(QStringLiteral("%1 of %2").arg(kept).arg(whole)));
        else
            QCOMPARE(kept, qint64(0));

        const auto builds = [&stage](int n) { return stage.view.layer(uuid(n))->picture()->pictureBuilds(); };
        const int drawn = builds(1);
        const int fills = stage.view.stillItems().fills();
        // The card's first minute keeps the shadows of its first paint.
        QVERIFY(card.picture()->isTicking());
        QVERIFY(!stage.view.layer(uuid(1))->picture()->isTicking());
        const int shadows = card.picture()->shadowBuilds();
        stage.view.layer(uuid(2))->update();
        QTRY_VERIFY(stage.view.stillItems().fills() > fills);
        QCOMPARE(builds(1), drawn);
        QCOMPARE(card.picture()->shadowBuilds(), shadows);
        Stage fresh(BoardMode::desktop, QSize(900, 500));
        QVERIFY(showBoard(fresh, board(noteAt)));
        QVERIFY(maxDifference(stage.painted(), fresh.painted()) <= 1);
    }
    // A ticking card drawn in another shape casts other shadows: beyond its own drawing too, the
    // board then shows what a board drawn afresh in that shape shows, and the note its shadows
    // fall on is drawn again.
    void desktopTickerInAnotherShapeDrawsItsShadowsAgain()
    {
        const auto board = [] {
            std::vector<BoardItem> items = {item(ItemKind::note, 1, 0), item(ItemKind::timezones, 2, 1)};
            items[1].center = QPointF(800, 500);
            items[0].center = items[1].center + QPointF(0, 150);
            return items;
        };
        Stage stage(BoardMode::desktop, QSize(900, 500));
        QVERIFY(showBoard(stage, board()));
        const auto builds = [&stage](int n) { return stage.view.layer(uuid(n))->picture()->pictureBuilds(); };
        // Its first minute, in its shape: the note under its shadows stays as it was.
        int drawn = builds(1);
        stage.view.layer(uuid(2))->update();
        settle();
        QCOMPARE(builds(1), drawn);
        const QRectF reach = reachOf(*stage.view.layer(uuid(2)));

        stage.view.layer(uuid(2))->content()->setOpacity(0.4);
        settle();
        QCOMPARE(reachOf(*stage.view.layer(uuid(2))), reach); // where it stands, as before
        QVERIFY(builds(1) > drawn);
        Stage fresh(BoardMode::desktop, QSize(900, 500));
        QVERIFY(showBoard(fresh, board()));
        fresh.view.layer(uuid(2))->content()->setOpacity(0.4);
        settle();
        QVERIFY(maxDifference(stage.painted(), fresh.painted()) <= 1);
        QVERIFY(maxDifference(onScreen(stage.view), onScreen(fresh.view)) <= 1);
    }

    // A desktop board at rest draws no item again that did not change: the five-minute rebuild
    // with the same board (at dusk too, where the room light moves by less than a level between
    // two builds) draws nothing, and a clock card's first minute draws the card alone, once: the
    // items around it were kept when the board was first drawn.
    void desktopAtRestDrawsOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("drawnAgain"); // the item whose picture is made again, 0 for none
        QTest::newRow("the rebuild at noon") << QStringLiteral("rebuild") << 0;
        QTest::newRow("the rebuild at dusk, ten seconds on") << QStringLiteral("dusk") << 0;
        QTest::newRow("a clock card's first minute") << QStringLiteral("minute") << 2;
    }
    void desktopAtRestDrawsOnlyWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(int, drawnAgain);
        // 2023-03-20: at 12:00 UTC the sun stands high over paris, at 18:30 UTC it has set.
        const Date noon(1'679'313'600);
        const Date dusk(noon.seconds + 6.5 * 3600);
        Stage stage(BoardMode::desktop, QSize(900, 500));
        stage.clock.setNow(change == QLatin1String("dusk") ? dusk : noon);
        placeInParis(stage);
        stage.board.items = {item(ItemKind::note, 1, 0), item(ItemKind::timezones, 2, 1), item(ItemKind::note, 3, 2),
                             item(ItemKind::photo, 4, 3)};
        stage.board.items[0].center = stage.board.items[1].center + QPointF(-150, -60);
        stage.board.items[2].center = stage.board.items[1].center + QPointF(160, 70);
        stage.board.items[3].center = stage.board.items[1].center + QPointF(-170, 80);
        stage.build();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        settle();
        const QImage before = stage.painted();
        const auto builds = [&stage](int n) { return stage.view.layer(uuid(n))->picture()->pictureBuilds(); };
        const std::vector<int> built = {builds(1), builds(2), builds(3), builds(4)};
        const int fills = stage.view.stillItems().fills();
        QVERIFY(fills > 0);

        if (change == QLatin1String("dusk")) {
            const QColor tint = stage.view.tint();
            QVERIFY(tint.rgb() != QColor(Qt::white).rgb()); // the lamp is part-way on
            stage.clock.setNow(Date(dusk.seconds + 10));
            stage.view.rebuild();
            QVERIFY(stage.view.tint() != tint);             // the light moved
            QCOMPARE(stage.view.tint().rgb(), tint.rgb()); // by less than a level
        } else if (change == QLatin1String("rebuild")) {
            stage.view.rebuild();
        } else {
            stage.view.layer(uuid(2))->update(); // what its minute does to it
        }
        settle();
        const QImage after = stage.painted();
        QCOMPARE(stage.view.stillItems().fills(), fills + (drawnAgain ? 1 : 0));
        for (int n = 1; n <= 4; ++n)
            QVERIFY2(builds(n) == built[size_t(n - 1)] + (n == drawnAgain ? 1 : 0), qPrintable(QString::number(n)));
        QVERIFY(maxDifference(after, before) <= 1);
    }

    // A step of the lamp at dusk or dawn tints the items anew: the desktop's pictures and the
    // screen, where the items' picture gave it back, take the new tint in place, with no item drawn
    // again, and show what a board drawn afresh in that light shows. A staged item's wax lies over
    // the tint: then the items are drawn again.
    void desktopTakesANewTintInPlace_data()
    {
        QTest::addColumn<double>("fromHour"); // UTC, 2023-03-20, in paris
        QTest::addColumn<double>("toHour");
        QTest::addColumn<bool>("staged");
        QTest::newRow("dusk, darker") << 17.9 << 18.2 << false;
        QTest::newRow("dawn, lighter") << 5.5 << 5.75 << false;
        QTest::newRow("a staged item") << 17.9 << 18.2 << true;
        QTest::newRow("noon to night at once") << 12.0 << 21.0 << false;
    }
    void desktopTakesANewTintInPlace()
    {
        QFETCH(double, fromHour);
        QFETCH(double, toHour);
        QFETCH(bool, staged);
        const Date day(1'679'270'400);
        const auto stageAt = [&](Stage &stage, double hour) {
            stage.clock.setNow(Date(day.seconds + hour * 3600));
            placeInParis(stage);
            std::vector<BoardItem> items = photoRow();
            items.push_back(item(ItemKind::timezones, 8, 10));
            items.back().center = QPointF(560, 700);
            items.back().rotationDegrees = 0;
            items.push_back(item(ItemKind::note, 9, 11));
            items.back().center = QPointF(1000, 800);
            stage.board.items = items;
            if (staged)
                stage.decoration.staged = {uuid(9)};
            stage.build();
            QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
            for (const BoardItem &it : items)
                stage.view.layer(it.id)->finishMotion();
            settle();
        };
        Stage stage(BoardMode::desktop, QSize(1200, 600));
        stageAt(stage, fromHour);
        if (QTest::currentTestFailed())
            return;
        StillItems &still = stage.view.stillItems();
        QVERIFY(letGoNow(stage));
        QVERIFY(!still.givenBack().isEmpty());
        const QColor before = stage.view.tint();
        const int fills = still.fills();
        const qint64 held = still.residentBytes();
        std::vector<int> built;
        for (int n : {1, 2, 3, 4, 5, 6, 8, 9})
            built.push_back(stage.view.layer(uuid(n))->picture()->pictureBuilds());

        stage.clock.setNow(Date(day.seconds + toHour * 3600));
        stage.view.rebuild();
        settle();
        QVERIFY(QColor::fromRgba(stage.view.tint().rgba()) != QColor::fromRgba(before.rgba()));
        // The clock card draws its own new minute, as every minute.
        const bool drawnAgain = staged || std::abs(toHour - fromHour) > 1;
        size_t i = 0;
        for (int n : {1, 2, 3, 4, 5, 6, 8, 9}) {
            const int builds = stage.view.layer(uuid(n))->picture()->pictureBuilds() - built[i++];
            QVERIFY2(n == 8 || builds == (drawnAgain ? 1 : 0), qPrintable(QString::number(n)));
        }
        if (drawnAgain)
            QVERIFY(still.fills() > fills);
        else
            QVERIFY(still.residentBytes() <= held);

        Stage fresh(BoardMode::desktop, QSize(1200, 600));
        stageAt(fresh, toHour);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(QColor::fromRgba(fresh.view.tint().rgba()), QColor::fromRgba(stage.view.tint().rgba()));
        // Each step in place rounds the items' colours once more than drawing them afresh does.
        const QImage shown = onScreen(stage.view), afresh = onScreen(fresh.view);
        const int worst = maxDifference(shown, afresh);
        const qint64 offByMore = differingPixels(shown, afresh, 1);
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
        QVERIFY2(offByMore * 200 < qint64(shown.width()) * shown.height(), qPrintable(QString::number(offByMore)));
    }

    // Items that leave the desktop board, or move on it, leave no pixels behind on screen: records
    // with their song tags (drawn below the records' frames), a note and a sticker fade out frame
    // by frame, fall at once, or jump elsewhere, at screen sizes where the canvas lands on
    // fractions of pixels; the window then shows what a window that drew the new board afresh
    // shows, to the bit.
    void desktopItemsLeaveNoPixelsBehind_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<int>>("frames"); // the fade's frames, in ms
        QTest::addColumn<bool>("musicStopsFirst");
        const QList<int> smooth = {16, 33, 50, 66, 83, 100, 116, 133, 150, 166, 183, 200, 216, 233, 250, 266, 283, 300};
        const QList<int> busy = {90, 180, 300};
        for (const QSize screen : {QSize(1366, 768), QSize(1200, 750), QSize(1600, 1000)}) {
            const QByteArray size = ", " + QByteArray::number(screen.width()) + "x" + QByteArray::number(screen.height());
            const auto row = [&](const char *name) -> QTestData & { return QTest::newRow((name + size).constData()) << screen; };
            row("vanish, smooth frames") << "vanish" << smooth << false;
            row("vanish, frames far apart") << "vanish" << busy << false;
            row("vanish in one frame") << "vanish" << QList<int>{300} << false;
            row("the music stops, then vanish") << "vanish" << busy << true;
            row("fall at once") << "fall" << QList<int>{} << false;
            row("move") << "move" << QList<int>{} << false;
        }
    }
    void desktopItemsLeaveNoPixelsBehind()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, change);
        QFETCH(QList<int>, frames);
        QFETCH(bool, musicStopsFirst);
        BoardPresence playing = BoardPresence::empty();
        for (const PartnerID p : {PartnerID::a, PartnerID::b}) {
            NowPlaying song;
            song.title = QStringLiteral("a rather long song title for a small tag");
            song.artist = QStringLiteral("the band with the longest name");
            playing.nowPlaying[p] = song;
        }
        // The starter board, with a note and a sticker.
        const auto starter = [] {
            std::vector<BoardItem> items = {item(ItemKind::nowPlayingSlot, 1, 0), item(ItemKind::nowPlayingSlot, 2, 0),
                                            item(ItemKind::note, 4, 2), item(ItemKind::sticker, 5, 3),
                                            item(ItemKind::countdown, 3, 1)};
            items[0].center = {210, 250};
            items[1].center = {1390, 250};
            items[1].payload = NowPlayingSlotPayload{PartnerID::b};
            items[2].center = {620, 430};
            items[2].rotationDegrees = 3.7;
            items[3].center = {1050, 520};
            items[4].center = {800, 880};
            items[4].rotationDegrees = -2.3;
            return items;
        };
        // Only the countdown stays; or every item moves up and inward.
        std::vector<BoardItem> after = {starter().back()};
        if (change == QLatin1String("move")) {
            after = starter();
            for (BoardItem &moved : after)
                moved.center += QPointF(moved.center.x() < 800 ? 170 : -170, -60);
        }

        Stage stage(BoardMode::desktop, screen);
        stage.presence = playing;
        QVERIFY(showBoard(stage, starter()));
        const QImage before = onScreen(stage.view);

        if (musicStopsFirst) {
            stage.presence = BoardPresence::empty();
            stage.build();
            settle();
        }
        stage.board.items = after;
        if (change == QLatin1String("fall"))
            for (const BoardItem &gone : starter())
                stage.decoration.falling.insert(gone.id);
        stage.build();
        if (change == QLatin1String("move"))
            for (const BoardItem &moved : after)
                stage.view.layer(moved.id)->finishMotion();
        const QList<QVariantAnimation *> vanishing = vanishings(stage.view);
        QCOMPARE(vanishing.size(), change == QLatin1String("vanish") ? 4 : 0);
        for (const int ms : std::as_const(frames)) {
            for (QVariantAnimation *animation : vanishing)
                animation->setCurrentTime(ms);
            settle();
        }
        QTRY_COMPARE(stage.view.vanishing(), 0);
        settle();
        int layers = 0;
        for (QGraphicsItem *item : stage.view.scene()->items())
            layers += dynamic_cast<ItemLayer *>(item) ? 1 : 0;
        QCOMPARE(layers, int(after.size())); // those that left are gone from the scene
        const QImage shown = onScreen(stage.view);

        Stage fresh(BoardMode::desktop, screen);
        fresh.presence = stage.presence;
        QVERIFY(showBoard(fresh, after));
        const QImage expected = onScreen(fresh.view);
        QVERIFY(!differing(before, expected).isEmpty()); // the change shows at all
        const QRect behind = differing(shown, expected);
        QVERIFY2(behind.isEmpty(), qPrintable(QStringLiteral("pixels left behind within %1,%2 %3x%4")
                                                  .arg(behind.x()).arg(behind.y()).arg(behind.width()).arg(behind.height())));
    }

    // The pictures kept around ticking cards make room under their budget: the least recently
    // drawn go first, and none drawn since the fresh mark (those of a card that ticks every
    // minute would otherwise push each other out in turn).
    void keptPicturesMakeRoom_data()
    {
        QTest::addColumn<QList<qint64>>("bytes");
        QTest::addColumn<QList<double>>("drawnAt");
        QTest::addColumn<qint64>("wanted");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QList<int>>("going");
        // Drawn before 10: may go.
        QTest::newRow("room to spare") << QList<qint64>{10, 10} << QList<double>{1, 2} << qint64(10) << qint64(30)
                                       << true << QList<int>{};
        QTest::newRow("the least recently drawn goes") << QList<qint64>{10, 10, 10} << QList<double>{5, 1, 3}
                                                       << qint64(10) << qint64(30) << true << QList<int>{1};
        QTest::newRow("as many as it takes, oldest first")
            << QList<qint64>{10, 10, 10} << QList<double>{5, 1, 3} << qint64(25) << qint64(30) << true
            << QList<int>{1, 2, 0};
        QTest::newRow("one drawn lately stays, so no room") << QList<qint64>{10, 10} << QList<double>{1, 20}
                                                            << qint64(25) << qint64(30) << false << QList<int>{};
        QTest::newRow("more than the whole budget") << QList<qint64>{} << QList<double>{} << qint64(40) << qint64(30)
                                                    << false << QList<int>{};
        QTest::newRow("holding nothing, a card is passed over")
            << QList<qint64>{0, 10} << QList<double>{0, 2} << qint64(25) << qint64(30) << true << QList<int>{1};
    }
    void keptPicturesMakeRoom()
    {
        QFETCH(QList<qint64>, bytes);
        QFETCH(QList<double>, drawnAt);
        QFETCH(qint64, wanted);
        QFETCH(qint64, budget);
        QFETCH(bool, fits);
        QFETCH(QList<int>, going);
        std::vector<KeptPicture> kept;
        for (int i = 0; i < bytes.size(); ++i)
            kept.push_back({bytes[i], drawnAt[i]});
        const auto room = roomFor(wanted, kept, budget, 10);
        QCOMPARE(room.has_value(), fits);
        if (room)
            QCOMPARE(QList<int>(room->begin(), room->end()), going);
    }

    // The picture of the items knows where it is wholly opaque, in whole cells and only where it
    // is filled: a translucent fill hides nothing, and a stale area hides nothing until it is
    // drawn again.
    void stillPictureFindsWhatItHides_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<bool>("givesBack");
        QTest::newRow("1×") << qreal(1) << false;
        QTest::newRow("2×") << qreal(2) << false;
        QTest::newRow("1.5×") << qreal(1.5) << false;
        // Kept in columns of 128 view pixels: the solid red lies across two.
        QTest::newRow("2×, in columns") << qreal(2) << true;
        QTest::newRow("1.5×, given back in rows") << qreal(1.5) << true;
    }
    void stillPictureFindsWhatItHides()
    {
        QFETCH(qreal, dpr);
        QFETCH(bool, givesBack);
        const QRect solid(10, 10, 150, 50), faint(170, 10, 25, 50);
        StillItems still;
        still.setGivesBack(givesBack);
        const auto onEach = [](const std::function<void(QPainter &)> &draw) {
            return [draw](const std::vector<StillItems::Opened> &parts) {
                for (const StillItems::Opened &part : parts)
                    draw(*part.painter);
            };
        };
        const auto draw = onEach([&](QPainter &p) {
            p.fillRect(solid, Qt::red);
            p.fillRect(faint, QColor(0, 0, 250, 254));
        });
        const QRect view(0, 0, 200, 100);
        still.prepare(QRegion(view), view, dpr, draw);
        const QRegion opaque = still.opaque();
        QVERIFY((opaque - solid).isEmpty());
        // At most a cell and a pixel short of each edge.
        const int cell = StillItems::opaqueCell + 1;
        QVERIFY2((QRegion(solid.adjusted(cell, cell, -cell, -cell)) - opaque).isEmpty(), qPrintable(QDebug::toString(opaque)));
        // What the picture shows is what was drawn, on either side of a column's edge.
        QImage shown(QSize(200, 100) * dpr, QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(dpr);
        shown.fill(Qt::white);
        {
            QPainter p(&shown);
            still.draw(p, QRegion(view));
        }
        for (const QPoint at : {QPoint(120, 30), QPoint(135, 30), QPoint(158, 58)})
            QCOMPARE(shown.pixelColor((QPointF(at) * dpr).toPoint()), QColor(Qt::red));
        QCOMPARE(shown.pixelColor((QPointF(180, 30) * dpr).toPoint()).blue(), 250);
        QCOMPARE(shown.pixelColor((QPointF(100, 80) * dpr).toPoint()), QColor(Qt::white));

        const QRect strip(50, 0, 10, 100);
        still.invalidate(strip);
        QVERIFY(!still.opaque().intersects(strip));
        QVERIFY(still.opaque().intersects(QRect(20, 20, 20, 20)));
        // Drawn again, with the red moved off the strip: it hides nothing there.
        still.prepare(QRegion(strip), view, dpr, onEach([&](QPainter &p) { p.fillRect(faint, Qt::blue); }));
        QVERIFY(!still.opaque().intersects(strip));
        still.prepare(QRegion(strip), view, dpr, draw);
        QVERIFY(!still.opaque().intersects(strip)); // nothing stale: nothing drawn, nothing new
        still.invalidate();
        QVERIFY(still.opaque().isEmpty());
    }

    // The view tells its window what its opaque items hide, and takes it back where one leaves.
    void desktopTellsTheWindowWhatItsItemsHide()
    {
        Stage stage(BoardMode::desktop);
        QVERIFY(showBoard(stage, {item(ItemKind::photo, 1, 0)}));
        const QRect photo = stage.view.viewportTransform()
                                .mapRect(stage.view.layer(uuid(1))->sceneBoundingRect())
                                .toAlignedRect();
        const QRegion hidden = stage.backdrop->covered;
        QVERIFY(!hidden.isEmpty());
        QVERIFY((hidden - photo).isEmpty());
        qint64 area = 0;
        for (const QRect &r : hidden)
            area += qint64(r.width()) * r.height();
        QVERIFY2(area > qint64(photo.width()) * photo.height() / 2, qPrintable(QString::number(area)));

        stage.board.items[0].center += QPointF(600, 0);
        stage.build();
        stage.view.layer(uuid(1))->finishMotion();
        settle();
        stage.view.viewport()->repaint();
        const QRect moved = stage.view.viewportTransform()
                                .mapRect(stage.view.layer(uuid(1))->sceneBoundingRect())
                                .toAlignedRect();
        QVERIFY2(!moved.intersects(photo), qPrintable(QDebug::toString(photo) + QDebug::toString(moved)));
        QVERIFY(!stage.backdrop->covered.intersects(photo));
        QVERIFY(stage.backdrop->covered.intersects(moved));
    }

    // A change of the window repaints only what the items do not wholly hide: the pixels under a
    // photo stay as they were, and the screen shows what a board painted afresh over the new
    // window shows. An item that moved away shows the window's change where it was.
    void desktopWindowChangesRepaintOnlyWhatShows()
    {
        Stage stage(BoardMode::desktop);
        QVERIFY(showBoard(stage, {item(ItemKind::photo, 1, 0), item(ItemKind::note, 2, 1)}));
        stage.board.items[1].center += QPointF(300, 0);
        stage.build();
        stage.view.layer(uuid(2))->finishMotion();
        settle();
        const QRect photo = onView(stage, 1);
        const QRegion hidden = stage.backdrop->covered;
        QVERIFY(hidden.intersects(photo));

        Exposures exposures;
        stage.view.viewport()->installEventFilter(&exposures);
        const QRect changed = photo.adjusted(-80, -80, 80, 80);
        stage.backdrop->colour = QColor(40, 90, 160);
        stage.backdrop->changeIn(changed);
        settle();
        stage.view.viewport()->removeEventFilter(&exposures);
        QVERIFY(!exposures.painted.isEmpty());
        QVERIFY(!exposures.painted.intersects(hidden));
        QVERIFY((QRegion(changed) - hidden - exposures.painted).isEmpty());
        // Elsewhere the window changed too; outside the change the old grey is still on screen.
        const QImage screen = onScreen(stage.view).copy(changed);
        QCOMPARE(differing(screen, stage.painted().convertToFormat(QImage::Format_RGB32).copy(changed)), QRect());

        // Painted onto a picture while the screen's repaint of a change waits: Qt may run that
        // repaint in the middle, and the picture still shows every item.
        stage.backdrop->colour = QColor(120, 60, 30);
        stage.backdrop->changeIn(changed);
        const QImage during = stage.painted();
        settle();
        QCOMPARE(differing(during, stage.painted()), QRect());
        stage.backdrop->colour = QColor(40, 90, 160);
        stage.backdrop->changeIn(changed);
        settle();

        // The photo moves off: where it hid the window, the new colour shows.
        stage.board.items[0].center += QPointF(600, 0);
        stage.build();
        stage.view.layer(uuid(1))->finishMotion();
        settle();
        const QRect moved = onView(stage, 1);
        QVERIFY2(!moved.intersects(photo), qPrintable(QDebug::toString(photo) + QDebug::toString(moved)));
        QVERIFY(!stage.backdrop->covered.intersects(photo));
        QCOMPARE(onScreen(stage.view).pixelColor(photo.center()), QColor(40, 90, 160));
    }

    // A moment after it is filled, the items' picture gives back the memory of what the items
    // wholly hide: a change of the window still repaints only what shows, with no item drawn
    // again, and the screen shows what a board painted afresh shows; a paint of the whole view
    // draws the items there again, and gives it back again after.
    void desktopGivesBackWhatItsItemsHide()
    {
        // A row of photos across the board, and a note.
        Stage stage(BoardMode::desktop, QSize(1200, 600));
        std::vector<BoardItem> items = photoRow();
        items.push_back(item(ItemKind::note, 7, 6));
        items.back().center = QPointF(800, 850);
        QVERIFY(showBoard(stage, items));
        for (int i = 1; i <= 7; ++i)
            stage.view.layer(uuid(i))->finishMotion();
        settle();
        StillItems &still = stage.view.stillItems();
        const qint64 whole = still.residentBytes();
        QVERIFY(whole > 0);
        const QRegion hidden = still.opaque();
        QVERIFY(stage.view.stillRest().isActive());
        QVERIFY(letGoNow(stage));
        const qint64 kept = still.residentBytes();
        QVERIFY2(kept < whole, qPrintable(QStringLiteral("%1 of %2").arg(kept).arg(whole)));
        QCOMPARE(still.opaque(), hidden); // what the items hide is known still
        QVERIFY(!(QRegion(stage.view.viewport()->rect()) - still.valid()).isEmpty());
        QVERIFY((QRegion(stage.view.viewport()->rect()) - still.valid() - hidden).isEmpty());

        // The window changes over the photo: nothing is drawn again, and the screen is right.
        const int fills = still.fills();
        const QRect changed = onView(stage, 1).adjusted(-80, -80, 80, 80);
        stage.backdrop->colour = QColor(40, 90, 160);
        stage.backdrop->changeIn(changed);
        settle();
        QCOMPARE(still.fills(), fills);
        Stage fresh(BoardMode::desktop, QSize(1200, 600));
        fresh.backdrop->colour = QColor(40, 90, 160);
        fresh.board = stage.board;
        fresh.build();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.view));
        for (int i = 1; i <= 7; ++i)
            fresh.view.layer(uuid(i))->finishMotion();
        settle();
        const QImage freshPainted = fresh.painted();
        QCOMPARE(differing(onScreen(stage.view).copy(changed), freshPainted.convertToFormat(QImage::Format_RGB32).copy(changed)),
                 QRect());

        // A repaint over the photos, as an item's whole reach asks for, leaves what was given back
        // on screen as it is: nothing is drawn again, and the screen is right.
        const QRect over = onView(stage, 2).united(onView(stage, 3)).adjusted(-40, -40, 40, 40);
        stage.view.viewport()->update(over);
        settle();
        QCOMPARE(still.fills(), fills);
        QCOMPARE(differing(onScreen(stage.view).copy(over), freshPainted.convertToFormat(QImage::Format_RGB32).copy(over)),
                 QRect());

        // The whole view painted again on the same backing store: what was given back stays on
        // screen as it is.
        stage.view.viewport()->repaint();
        QCOMPARE(still.fills(), fills);
        QCOMPARE(differing(onScreen(stage.view), freshPainted.convertToFormat(QImage::Format_RGB32)), QRect());

        // Shown afresh, on what may be a new backing store: the photo is drawn there again, and
        // given back after.
        stage.view.hide();
        stage.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        QTRY_COMPARE(still.fills(), fills + 1);
        QCOMPARE(still.residentBytes(), whole);
        QVERIFY(maxDifference(stage.painted(), freshPainted) <= 1);
        QTRY_VERIFY(!stage.view.stillRest().isActive());
        QCOMPARE(still.residentBytes(), kept);
    }

    // A ticking card over that row keeps what it draws: given back, its pages would be taken again
    // at each of its changes and given back a moment later.
    void desktopKeepsWhatATickingCardDrawsAgain()
    {
        Stage stage(BoardMode::desktop, QSize(1200, 600));
        std::vector<BoardItem> items = photoRow();
        items.push_back(item(ItemKind::countdown, 8, 10));
        items.back().center = QPointF(130 + 270 * 1.5, 420);
        items.back().rotationDegrees = 0;
        QVERIFY(showBoard(stage, items));
        for (const int n : {1, 2, 3, 4, 5, 6, 8})
            stage.view.layer(uuid(n))->finishMotion();
        settle();
        StillItems &still = stage.view.stillItems();
        QVERIFY(letGoNow(stage));
        stage.view.stillRest().setInterval(600'000);
        ItemLayer *layer = stage.view.layer(uuid(8));
        const QRect card = stage.view.viewportTransform().mapRect(layer->mapRectToScene(layer->frame())).toAlignedRect();
        QVERIFY(!still.givenBack().isEmpty());
        QVERIFY(!still.givenBack().intersects(card));
        const qint64 kept = still.residentBytes();
        for (int tick = 0; tick < 3; ++tick) {
            const int fills = still.fills();
            layer->update();
            QTRY_VERIFY(still.fills() > fills);
            QCOMPARE(still.residentBytes(), kept);
        }
    }

    // Paints that fill nothing (the window changing behind the items, a pane fading in) do not put
    // the letting go off: it comes a rest after the last fill.
    void desktopLetsGoARestAfterTheLastFill()
    {
        Stage stage(BoardMode::desktop, QSize(1200, 600));
        QVERIFY(showBoard(stage, photoRow()));
        for (int i = 1; i <= 6; ++i)
            stage.view.layer(uuid(i))->finishMotion();
        settle();
        StillItems &still = stage.view.stillItems();
        QVERIFY(letGoNow(stage));
        // Shown afresh, the view draws what was given back again.
        stage.view.stillRest().setInterval(200);
        const int fills = still.fills();
        stage.view.hide();
        stage.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        QTRY_COMPARE(still.fills(), fills + 1);
        const qint64 whole = still.residentBytes();
        QVERIFY(stage.view.stillRest().isActive());
        const QRect changed = onView(stage, 1).adjusted(-80, -80, 80, 80);
        QElapsedTimer since;
        since.start();
        bool letGo = false;
        for (int step = 0; !letGo && since.elapsed() < 1500; ++step) {
            stage.backdrop->colour = step % 2 ? QColor(40, 90, 160) : QColor(160, 90, 40);
            stage.backdrop->changeIn(changed);
            QTest::qWait(40);
            letGo = !stage.view.stillRest().isActive();
        }
        QCOMPARE(still.fills(), fills + 1);
        QVERIFY(letGo);
        QVERIFY2(still.residentBytes() < whole, qPrintable(QStringLiteral("%1 of %2").arg(still.residentBytes()).arg(whole)));
    }

    // A ticking card's change is drawn again where it lies and hides the window there as before:
    // the window is told nothing new, so nothing behind it is brought up to date every second.
    void desktopTickLeavesTheCoverAsItWas()
    {
        Stage stage(BoardMode::desktop, QSize(900, 500));
        stage.board.items = {item(ItemKind::note, 1, 0), item(ItemKind::countdown, 2, 1)};
        stage.board.items[1].center = stage.board.items[0].center + QPointF(120, 40);
        stage.build();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        settle();
        const QRegion covered = stage.backdrop->covered;
        const QRect card =
            stage.view.viewportTransform().mapRect(stage.view.layer(uuid(2))->sceneBoundingRect()).toAlignedRect();
        const QRect note =
            stage.view.viewportTransform().mapRect(stage.view.layer(uuid(1))->sceneBoundingRect()).toAlignedRect();
        QVERIFY(!((covered & card) - note).isEmpty()); // the card itself hides the window
        const int changes = stage.backdrop->coverChanges;
        for (int tick = 0; tick < 3; ++tick) {
            const int fills = stage.view.stillItems().fills();
            stage.view.layer(uuid(2))->update();
            QTRY_VERIFY(stage.view.stillItems().fills() > fills);
        }
        QCOMPARE(stage.backdrop->covered, covered);
        QCOMPARE(stage.backdrop->coverChanges, changes);
    }

    // Two cards that tick, each with a note over its corner, under a budget that keeps the
    // pictures around one of them: the other's change draws its note again and takes no room from
    // one drawn lately; once that one has rested past the fresh mark, its pictures go to the card
    // that changed, which then changes alone. Whatever was let go and drawn again shows as a board
    // drawn afresh does.
    void desktopTickersKeepWithinTheirBudget()
    {
        const auto board = [] {
            std::vector<BoardItem> items = {item(ItemKind::countdown, 1, 0), item(ItemKind::note, 2, 1),
                                            item(ItemKind::countdown, 3, 2), item(ItemKind::note, 4, 3)};
            items[2].payload = CountdownPayload{Date(1'700'172'800), QStringLiteral("home")};
            items[0].center = QPointF(300, 300);
            items[1].center = items[0].center + QPointF(120, 60);
            items[2].center = QPointF(1200, 600);
            items[3].center = items[2].center + QPointF(120, 60);
            return items;
        };
        Stage reference(BoardMode::desktop, QSize(900, 500));
        pinTime(reference);
        QVERIFY(showBoard(reference, board()));
        const QImage fresh = reference.painted();
        const qint64 first = reference.view.tickerBytes(uuid(1));
        const qint64 second = reference.view.tickerBytes(uuid(3));
        QVERIFY(first > 0 && second > 0);

        Stage stage(BoardMode::desktop, QSize(900, 500));
        const qint64 budget = std::max(first, second) + std::min(first, second) / 2;
        stage.view.setTickerBudget(budget);
        pinTime(stage);
        QVERIFY(showBoard(stage, board()));
        // Resting first, a layer drawn again makes its picture again: the builds count the draws.
        const auto builds = [&stage](int n) { return stage.view.layer(uuid(n))->picture()->pictureBuilds(); };
        const auto rest = [](Stage &s) {
            for (int n = 1; n <= 4; ++n)
                s.view.layer(uuid(n))->picture()->rest();
        };
        const auto kept = [&stage] { return stage.view.tickerBytes(uuid(1)) + stage.view.tickerBytes(uuid(3)); };
        QCOMPARE(stage.view.tickerBytes(uuid(1)), first); // the first found room
        QCOMPARE(stage.view.tickerBytes(uuid(3)), qint64(0));
        QVERIFY(maxDifference(stage.painted(), fresh) <= 1);

        // Drawn lately, the first keeps its pictures: the second's change draws its note too.
        rest(stage);
        int note = builds(4);
        stage.view.layer(uuid(3))->update();
        settle();
        QCOMPARE(builds(4), note + 1);
        QCOMPARE(stage.view.tickerBytes(uuid(3)), qint64(0));
        QCOMPARE(stage.view.tickerBytes(uuid(1)), first);

        // Rested past the mark, the first lets its pictures go to the second.
        stage.clock.advance(BoardView::tickerFreshSeconds + 1);
        stage.view.layer(uuid(3))->update();
        settle();
        QCOMPARE(stage.view.tickerBytes(uuid(1)), qint64(0));
        QCOMPARE(stage.view.tickerBytes(uuid(3)), second);
        QVERIFY(kept() <= budget);
        QVERIFY(maxDifference(stage.painted(), fresh) <= 1);
        rest(stage);
        note = builds(4);
        const int card = builds(3);
        stage.view.layer(uuid(3))->update();
        settle();
        QCOMPARE(builds(4), note); // what lies around it is kept now
        QCOMPARE(builds(3), card + 1);

        // And back: the first's pictures, drawn again, are what they were.
        stage.clock.advance(BoardView::tickerFreshSeconds + 1);
        stage.view.layer(uuid(1))->update();
        settle();
        QCOMPARE(stage.view.tickerBytes(uuid(1)), first);
        QCOMPARE(stage.view.tickerBytes(uuid(3)), qint64(0));
        QVERIFY(maxDifference(stage.painted(), fresh) <= 1);

        // Whatever the budget, a card that has not changed for long lets its pictures go at the
        // next fill, while one that changes keeps them.
        reference.clock.advance(BoardView::tickerRestSeconds + 1);
        reference.view.layer(uuid(1))->update();
        settle();
        QCOMPARE(reference.view.tickerBytes(uuid(1)), first);
        QCOMPARE(reference.view.tickerBytes(uuid(3)), qint64(0));
        QVERIFY(maxDifference(reference.painted(), fresh) <= 1);
    }
    // A card that will not change for long (a countdown that arrived, a pomodoro at rest) keeps
    // nothing around it, and its change, when it comes, still shows what lies below and above it;
    // one that changes soon keeps its pictures.
    void desktopCardsThatRestKeepNothing_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<int>("since"); // seconds from the countdown's moment or the block's start to now
        QTest::addColumn<bool>("keeps");
        QTest::newRow("a running countdown") << ItemKind::countdown << -86'400 << true;
        QTest::newRow("an arrived countdown") << ItemKind::countdown << 60 << false;
        QTest::newRow("a clock card") << ItemKind::timezones << 0 << true;
        QTest::newRow("a pomodoro at rest") << ItemKind::pomodoro << 0 << false;
        QTest::newRow("a pomodoro in its block") << ItemKind::pomodoro << 60 << true;
    }
    void desktopCardsThatRestKeepNothing()
    {
        QFETCH(ItemKind, kind);
        QFETCH(int, since);
        QFETCH(bool, keeps);
        const Date now = FakeViewClock().now();
        const auto board = [&] {
            std::vector<BoardItem> items = {item(ItemKind::note, 1, 0), item(kind, 2, 1), item(ItemKind::note, 3, 2)};
            if (kind == ItemKind::countdown)
                items[1].payload = CountdownPayload{now - since, QStringLiteral("trip")};
            if (kind == ItemKind::pomodoro && since > 0)
                items[1].payload = PomodoroPayload{25, PomodoroPhase::block, now - since, std::nullopt, std::nullopt};
            items[0].center = items[1].center + QPointF(-120, -50);
            items[2].center = items[1].center + QPointF(120, 50);
            return items;
        };
        Stage stage(BoardMode::desktop, QSize(900, 500));
        QVERIFY(showBoard(stage, board()));
        QCOMPARE(stage.view.tickerBytes(uuid(2)) > 0, keeps);

        const auto builds = [&stage](int n) { return stage.view.layer(uuid(n))->picture()->pictureBuilds(); };
        for (int n = 1; n <= 3; ++n)
            stage.view.layer(uuid(n))->picture()->rest();
        const int below = builds(1);
        const int above = builds(3);
        stage.view.layer(uuid(2))->update();
        settle();
        QCOMPARE(builds(1) > below, !keeps);
        QCOMPARE(builds(3) > above, !keeps);
        Stage fresh(BoardMode::desktop, QSize(900, 500));
        QVERIFY(showBoard(fresh, board()));
        QVERIFY(maxDifference(stage.painted(), fresh.painted()) <= 1);
    }
};

QTEST_MAIN(TestBoardViewDesktop)
#include "tst_boardview_desktop.moc"
