/*
 * Checks how a BoardView turns a board, a presence, a decoration and a mode into layers, pixels,
 * curtain buttons and callbacks. Most tests edit the fields of a Stage and call build(), which
 * hands them all to the view; an edit has no effect before that, except where the backdrop's own
 * signals or a resize carry it. They then ask the view for its layers and draw order, compare
 * painted images, or click and look at what the callbacks recorded. Pointers to layers and buttons
 * are held in a QPointer where the test expects them to be deleted or has to notice it.
 */
#include "BoardViewStage.h"

#include "widgets/background/WindowBackdrop.h"
#include "widgets/background/WindowCurtainWords.h"
#include "widgets/support/BoardBackdrop.h"
#include "widgets/board/BoardView.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/support/LayerPicture.h"
#include "widgets/items/BlockCardView.h"
#include "widgets/items/CountdownView.h"
#include "widgets/items/DayPageView.h"
#include "widgets/items/DiskView.h"
#include "widgets/items/InkView.h"
#include "widgets/items/NoteView.h"
#include "widgets/items/PhotoPrint.h"
#include "widgets/items/StickerView.h"
#include "widgets/items/TimezonesView.h"
#include "widgets/thread/RedThreadItem.h"

#include "design/DesignTokens.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

// The test data tables carry these enums in columns, which takes a metatype; the macro has to
// stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(plinket::BackdropButton::Action)
Q_DECLARE_METATYPE(plinket::CurtainButton::Kind)

class TestBoardView : public QObject {
    Q_OBJECT
private slots:
    // The items are listed out of order on purpose. Inks 11 (z 2) and 10 (z 5) reach their note's
    // inputs sorted by z, although 10 comes first in the list. Ink on the location item, and ink
    // whose host 99 is not on the board, is not drawn.
    void hostedInkGoesWithItsHostInDrawingOrder()
    {
        Stage stage;
        const BoardItem note = item(ItemKind::note, 1, 1);
        const BoardItem place = item(ItemKind::location, 2, 0);
        stage.board.items = {inkOn(10, 5, note.id), note, place, inkOn(11, 2, note.id), inkOn(12, 3, place.id),
                             inkOn(13, 4, uuid(99)), item(ItemKind::doodle, 14, 6)};
        stage.build();
        QCOMPARE(stage.view.drawOrder(), (QList<QUuid>{note.id, uuid(14)})); // glass ink is drawn
        QCOMPARE(ids(stage.view.layer(note.id)->inputs().ink), (QList<QUuid>{uuid(11), uuid(10)}));
        // The location item, the two inks inside the note, the ink on the location and the orphan
        // have no layer of their own.
        for (int n : {2, 10, 11, 12, 13})
            QVERIFY2(!stage.view.layer(uuid(n)), qPrintable(QString::number(n)));
    }

    // Three items share z 0 and are listed as 3, 1, 2, so the id has to break the tie. uuid() pads
    // its number with zeros, which makes the order of the id texts the order of the numbers.
    void equalZStacksByIdTextAndTheThreadStaysOnTop()
    {
        Stage stage;
        // The z of 20000 makes sure the thread's place does not rest on items having small z
        // values.
        stage.board.items = {item(ItemKind::note, 3, 0), item(ItemKind::sticker, 1, 0), item(ItemKind::note, 2, 0),
                             item(ItemKind::note, 4, 20000)};
        // A second before the fake clock's now, so the thread is already tied when the board is
        // built.
        stage.board.threadTiedAt = Date(stage.clock.now().seconds - 1);
        stage.build();
        QCOMPARE(stage.view.drawOrder(), (QList<QUuid>{uuid(1), uuid(2), uuid(3), uuid(4)}));
        QVERIFY(stage.view.layer(uuid(1))->zValue() < stage.view.layer(uuid(2))->zValue());
        QVERIFY(stage.view.thread());
        QVERIFY(stage.view.thread()->zValue() > stage.view.layer(uuid(4))->zValue());
    }

    // A layer made after one it lies under (a board come back in a welcome after leaving, a note
    // put up under a photo by the partner) is drawn under it however the board is painted: the
    // window's own paint of its whole view, the board painted elsewhere, and the desktop's.
    void aLayerMadeLaterIsDrawnWhereItsZPutsIt_data()
    {
        // The first row reads the window's backing store; the other two paint the board into an
        // image.
        QTest::addColumn<BoardMode>("mode");
        QTest::addColumn<bool>("onScreen");
        QTest::newRow("the editor's window, painted whole") << BoardMode::editor << true;
        QTest::newRow("the editor's board, painted elsewhere") << BoardMode::editor << false;
        QTest::newRow("the desktop's board") << BoardMode::desktop << false;
    }
    // One stage grows step by step, so its layers are made in an order that differs from their z.
    // A second stage is built in one go from the same final board, and the two pictures have to
    // agree.
    void aLayerMadeLaterIsDrawnWhereItsZPutsIt()
    {
        QFETCH(BoardMode, mode);
        QFETCH(bool, onScreen);
        // Both where sample items stand, the photo's grey print over the middle of the pink note.
        BoardItem note = item(ItemKind::note, 1, 2);
        note.payload.note()->paper = QStringLiteral("blush");
        const BoardItem photo = item(ItemKind::photo, 2, 7);
        const BoardItem later = item(ItemKind::note, 3, 1);
        const auto shown = [&](Stage &stage) {
            QTest::qWait(50);
            if (!onScreen)
                return stage.painted();
            // repaint() paints the whole viewport before it returns, so the backing store read
            // next is the product of one complete paint rather than of several partial ones.
            stage.view.viewport()->repaint();
            // Qualified because the fetched bool of the same name hides the function here.
            return plinket::test::onScreen(stage.view);
        };

        Stage grown(mode);
        QVERIFY(QTest::qWaitForWindowExposed(&grown.view));
        grown.board.items = {photo};
        grown.build();
        // The photo's layer exists by now, so the two notes get theirs later although z 1 and 2
        // put them below the photo's 7.
        grown.board.items = {photo, note, later};
        grown.build();
        QCOMPARE(grown.view.drawOrder(), (QList<QUuid>{later.id, note.id, photo.id}));
        // The photo's layer came first: now the note's comes over it.
        grown.board.items[1].z = 9;
        grown.build();
        QCOMPARE(grown.view.drawOrder(), (QList<QUuid>{later.id, photo.id, note.id}));

        Stage fresh(mode);
        QVERIFY(QTest::qWaitForWindowExposed(&fresh.view));
        // Copied after the last change of z, so both stages hold the same items with the same
        // values and differ just in how they got there.
        fresh.board = grown.board;
        fresh.build();
        const QImage want = shown(fresh);
        const QImage got = shown(grown);
        QVERIFY2(differing(want, got, 2).isEmpty(), "the layers were drawn in the order they were made");
    }

    // A photo placed over the item the pointer rests on: the covered item lets go of its hover and
    // its marks at once, without waiting for the pointer to move, and the photo takes it.
    void anItemCoveredUnderAStillPointerLetsGoOfItsHover()
    {
        Stage stage;
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        const BoardItem countdown = item(ItemKind::countdown, 1, 1);
        stage.board.items = {countdown};
        // The countdown is staged so that hovering brings up its delete mark, which the test needs
        // to see go away again.
        stage.decoration.staged = {countdown.id};
        stage.build();
        QCoreApplication::processEvents();
        ItemLayer *layer = stage.view.layer(countdown.id);
        const QPoint at = stage.view.mapFromScene(layer->scenePos());
        // The real cursor is placed as well as a move event sent, so the pointer truly rests over
        // the item when the next build changes what lies beneath it.
        QCursor::setPos(stage.view.viewport()->mapToGlobal(at));
        QTest::mouseMove(stage.view.viewport(), at);
        QTRY_VERIFY(layer->isHovering());
        QTRY_VERIFY(layer->showsDelete());

        BoardItem photo = item(ItemKind::photo, 2, 2);
        // The same centre and a higher z put the photo squarely over the countdown, under the
        // pointer. No mouse event follows from here on.
        photo.center = countdown.center;
        stage.board.items = {countdown, photo};
        stage.decoration.selection = photo.id;
        stage.build();
        // Just this step waits. Once the hover is gone, the delete mark must be gone and the photo
        // hovered without any further delay.
        QTRY_VERIFY(!layer->isHovering());
        QVERIFY(!layer->showsDelete());
        QVERIFY(stage.view.layer(photo.id)->isHovering());
    }

    // Layers are matched by id. A build with the same id but another centre and paper must update
    // the layer in place, keeping both the layer object and its content item, because anything
    // those hold would be lost with a replacement.
    void layersKeepTheirStateAcrossBuilds()
    {
        Stage stage;
        BoardItem note = item(ItemKind::note, 1, 0);
        stage.board.items = {note};
        stage.build();
        // A QPointer turns null when its layer is deleted, so a new layer that happened to get the
        // old address could not pass for the old one.
        QPointer<ItemLayer> layer = stage.view.layer(note.id);
        QGraphicsItem *body = layer->content();
        note.center = QPointF(300, 200);
        note.payload.note()->paper = QStringLiteral("blush");
        stage.board.items = {note};
        stage.build();
        QCOMPARE(stage.view.layer(note.id), layer.data());
        QCOMPARE(layer->content(), body);
        QCOMPARE(layer->inputs().item.center, QPointF(300, 200));
        // A layer that had been replaced could still be fading out; none may be.
        QCOMPARE(stage.view.vanishing(), 0);
    }

    // Hiding is a matter of opacity, not of removal: the item stays on the board and its layer
    // stays the same object. The opacity is read right after each build, so both changes have to
    // apply at once, without a fade.
    void hiddenKeepsItsLayerTransparent()
    {
        Stage stage;
        stage.board.items = {item(ItemKind::note, 1, 0)};
        stage.build();
        ItemLayer *layer = stage.view.layer(uuid(1));
        stage.decoration.hidden = {uuid(1)};
        stage.build();
        QCOMPARE(stage.view.layer(uuid(1)), layer);
        QCOMPARE(layer->opacity(), 0.0);
        stage.decoration.hidden.clear();
        stage.build();
        QCOMPARE(layer->opacity(), 1.0);
    }

    // Both rows take the item off the board; they differ in whether its id is also in the
    // decoration's falling set.
    void removalVanishesUnlessFalling_data()
    {
        QTest::addColumn<bool>("falling");
        QTest::newRow("falling: gone at once") << true;
        QTest::newRow("removed: vanishes in place") << false;
    }
    void removalVanishesUnlessFalling()
    {
        QFETCH(bool, falling);
        Stage stage;
        stage.board.items = {item(ItemKind::note, 1, 0)};
        stage.build();
        QPointer<ItemLayer> layer = stage.view.layer(uuid(1));
        // Seen as it happens: under load the whole fade may pass between two polls of a wait.
        double faintest = 1;
        // The layer is the context object too, so the connection ends with it. The lambda writes
        // to a local, which lives until the test function returns.
        connect(layer, &QGraphicsObject::opacityChanged, layer, [&] { faintest = std::min(faintest, layer->opacity()); });
        if (falling)
            stage.decoration.falling = {uuid(1)};
        stage.board.items.clear();
        stage.build();
        // The view stops handing out the layer in both cases, even while the object lives on to
        // fade.
        QVERIFY(!stage.view.layer(uuid(1)));
        if (falling) {
            // Null straight after the build, with no event loop run in between: a falling item's
            // layer is deleted inside the build.
            QVERIFY(!layer);
            QCOMPARE(stage.view.vanishing(), 0);
            return;
        }
        QVERIFY(layer);
        QCOMPARE(stage.view.vanishing(), 1);
        QTRY_VERIFY(!layer);
        // Shows that the layer really faded before it went, rather than staying opaque and then
        // being dropped.
        QVERIFY(faintest < 0.9);
        QCOMPARE(stage.view.vanishing(), 0);
    }

    void clickOnTheBackdrop_data()
    {
        QTest::addColumn<BoardMode>("mode");
        QTest::addColumn<bool>("deselects");
        QTest::newRow("editor") << BoardMode::editor << true;
        QTest::newRow("desktop") << BoardMode::desktop << false;
    }
    // In the 800 by 400 view the point (20, 20) is clear of the note in both modes. In the editor
    // it even lies outside the canvas, which starts at x 80, so a click beside the canvas has to
    // deselect as well.
    void clickOnTheBackdrop()
    {
        QFETCH(BoardMode, mode);
        QFETCH(bool, deselects);
        Stage stage(mode);
        QList<std::optional<QUuid>> selected;
        stage.callbacks.onSelect = [&](std::optional<QUuid> id) { selected << id; };
        stage.board.items = {item(ItemKind::note, 1, 0)};
        stage.build();
        QTest::mouseClick(stage.view.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(selected.size(), deselects ? 1 : 0);
        if (deselects)
            QCOMPARE(selected.first(), std::nullopt);
        // The desktop's view lets the mouse through on two levels: the viewport is transparent for
        // mouse events and the scene takes no interaction.
        QCOMPARE(stage.view.viewport()->testAttribute(Qt::WA_TransparentForMouseEvents), !deselects);
        QCOMPARE(stage.view.isInteractive(), deselects);
        // On the item itself no deselection is reported.
        selected.clear();
        QTest::mouseClick(stage.view.viewport(), Qt::LeftButton, {}, stage.view.mapFromScene(QPointF(800, 500)));
        QVERIFY(!selected.contains(std::nullopt));
    }

    // The canvas is 1600 by 1000 and the view 800 by 400, giving ratios of 0.5 and 0.4. The editor
    // takes the smaller so the whole canvas fits, the desktop the larger so no edge is left bare.
    // Both keep the canvas centre in the middle of the view.
    void canvasFitsOrFills_data()
    {
        QTest::addColumn<BoardMode>("mode");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPoint>("centre");
        QTest::newRow("editor fits") << BoardMode::editor << 0.4 << QPoint(400, 200);
        QTest::newRow("desktop fills") << BoardMode::desktop << 0.5 << QPoint(400, 200);
    }
    void canvasFitsOrFills()
    {
        QFETCH(BoardMode, mode);
        QFETCH(double, scale);
        QFETCH(QPoint, centre);
        Stage stage(mode);
        stage.build();
        QCOMPARE(stage.view.canvasTransform().scale, scale);
        QCOMPARE(stage.view.mapFromScene(QPointF(800, 500)), centre);
        // The canvas origin lands at (80, 0) in the editor, which leaves a band at either side,
        // and at (0, -50) on the desktop, where top and bottom are cut off.
        QCOMPARE(stage.view.mapFromScene(QPointF(0, 0)), (QPointF(400, 200) - QPointF(800, 500) * scale).toPoint());

        // The backdrop fills the whole view behind the items.
        QImage image(stage.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Starting from transparent, a corner that the
        // backdrop missed cannot pass for its grey.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        stage.view.paintBoard(painter);
        painter.end();
        const QColor backdrop = Qt::gray;
        QCOMPARE(image.pixelColor(2, 2), backdrop);
        // At x 2 and x 797 the editor is outside its canvas, which spans 80 to 720, so the
        // backdrop must not be clipped to the canvas there.
        QCOMPARE(image.pixelColor(797, 397), backdrop);
    }

    // With no width the fitting scale is min(0 / 1600, 300 / 1000) = 0, which has no inverse. The
    // layer is made all the same but stays invisible, and painting leaves the image untouched.
    void zeroSizedEditorDrawsNothing()
    {
        Stage stage(BoardMode::editor, QSize(0, 300));
        stage.board.items = {item(ItemKind::note, 1, 0)};
        stage.build();
        QCOMPARE(stage.view.canvasTransform().scale, 0.0);
        QVERIFY(!stage.view.layer(uuid(1))->isVisible());
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        stage.view.paintBoard(painter);
        painter.end();
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::transparent));
        // Growing again shows it.
        stage.view.resize(800, 400);
        // No build is made after the resize, so the view has to bring the layer back by itself.
        QTRY_VERIFY(stage.view.layer(uuid(1))->isVisible());
    }

    // Fifteen degrees of longitude are one hour of sun, so longitude 180 is twelve hours from UTC:
    // at 12:00 UTC it is midnight there and at 00:00 UTC it is noon. The last two rows thus set
    // the place against the local clock, and the place has to win.
    void tintFollowsTheLamp_data()
    {
        QTest::addColumn<double>("utcHour");
        QTest::addColumn<std::optional<double>>("placeLongitude");
        QTest::addColumn<bool>("lamplight");
        QTest::newRow("no place, local midday") << 12.0 << std::optional<double>() << false;
        QTest::newRow("no place, local midnight") << 0.0 << std::optional<double>() << true;
        QTest::newRow("place at night, local midday") << 12.0 << std::optional<double>(180) << true;
        QTest::newRow("place at noon, local midnight") << 0.0 << std::optional<double>(180) << false;
    }
    // Without a place the hour is read in the environment's time zone, which the Stage fixes to
    // UTC, so the outcome does not depend on the machine.
    void tintFollowsTheLamp()
    {
        QFETCH(double, utcHour);
        QFETCH(std::optional<double>, placeLongitude);
        QFETCH(bool, lamplight);
        Stage stage;
        // 2023-03-20, the equinox: the sun is overhead at the equator at noon everywhere.
        stage.clock.setNow(Date(1'679'270'400 + utcHour * 3600));
        // The place is filed under a partner's id, so the view has to know which partner this
        // computer is.
        stage.presence.me = PartnerID::a;
        if (placeLongitude) {
            Here here;
            here.lat = 0;
            here.lon = *placeLongitude;
            // Dated by the fake clock, which stands in 2023 for this test, not by the real time.
            here.sampledAt = stage.clock.now();
            stage.presence.here[PartnerID::a] = here;
        }
        stage.board.items = {item(ItemKind::note, 1, 0)};
        stage.build();
        const QColor expected = lamplight ? DS::Room::lamplight : DS::Room::daylight;
        QCOMPARE(stage.view.tint().rgb(), expected.rgb());
        // The light has to reach the layers' inputs as well as the view, since the items are
        // painted from there.
        QCOMPARE(stage.view.layer(uuid(1))->inputs().light.rgb(), expected.rgb());
    }

    void everyKindGetsItsView()
    {
        // One item of each drawn kind on one board, painted once.
        auto stage = std::make_unique<Stage>();
        // Pairs a kind with a check of the class its content item must have. The location kind is
        // absent because it gets no layer.
        const std::vector<std::pair<ItemKind, std::function<bool(QGraphicsItem *)>>> kinds{
            {ItemKind::note, [](QGraphicsItem *b) { return bool(dynamic_cast<NoteView *>(b)); }},
            {ItemKind::photo, [](QGraphicsItem *b) { return bool(dynamic_cast<PhotoPrint *>(b)); }},
            {ItemKind::countdown, [](QGraphicsItem *b) { return bool(dynamic_cast<CountdownView *>(b)); }},
            {ItemKind::nowPlayingSlot, [](QGraphicsItem *b) { return bool(dynamic_cast<DiskView *>(b)); }},
            {ItemKind::timezones, [](QGraphicsItem *b) { return bool(dynamic_cast<TimezonesView *>(b)); }},
            {ItemKind::calendar, [](QGraphicsItem *b) { return bool(dynamic_cast<DayPageView *>(b)); }},
            {ItemKind::pomodoro, [](QGraphicsItem *b) { return bool(dynamic_cast<BlockCardView *>(b)); }},
            {ItemKind::sticker, [](QGraphicsItem *b) { return bool(dynamic_cast<StickerView *>(b)); }},
            {ItemKind::doodle, [](QGraphicsItem *b) { return bool(dynamic_cast<DrawnInk *>(b)); }},
        };
        int n = 1;
        // Ids are given out from 1 in the order of the table, and the loop below counts the same
        // way to find the layers again.
        for (const auto &[kind, isItsView] : kinds)
            stage->board.items.push_back(item(kind, n++, 0));
        stage->build();
        n = 1;
        for (const auto &[kind, isItsView] : kinds) {
            ItemLayer *layer = stage->view.layer(uuid(n++));
            QVERIFY(layer);
            // The failure message names the kind; indexing by its value relies on the text table
            // following the order of the enum.
            QVERIFY2(isItsView(layer->content()), EnumText<ItemKind>::cases[int(kind)].second);
        }
        QImage image(stage->view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // The pixels are not looked at, so the image need not be filled first. What counts is that
        // every kind goes through a paint.
        stage->view.paintBoard(painter);
        painter.end();
        // Tears the view and its painted layers down while the test is still running.
        stage.reset();
    }

    void curtainButtonsAreLiveAndCallTheirAction_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<CurtainButton::Kind>("kind");
        QTest::addColumn<QString>("called");
        QTest::newRow("open my window connects") << Action::connect << CurtainButton::Kind::accent << "connect";
        QTest::newRow("settings opens privacy") << Action::openSettings << CurtainButton::Kind::regular << "privacy";
    }
    // Follows a button from the backdrop's offer to a live scene item and then to the callback
    // that its click must reach. Selection is recorded in the same list, so a click that also
    // selected or deselected something would break the exact comparison.
    void curtainButtonsAreLiveAndCallTheirAction()
    {
        QFETCH(Action, action);
        QFETCH(CurtainButton::Kind, kind);
        QFETCH(QString, called);
        Stage stage;
        QCOMPARE(stage.backdrop->size, QSizeF(800, 400)); // told before any paint
        // The backdrop gets the viewport, the widget that is actually painted, and not the view
        // around it.
        QCOMPARE(stage.backdrop->attached, stage.view.viewport());
        QStringList calls;
        stage.callbacks.onSelect = [&](std::optional<QUuid>) { calls << QStringLiteral("select"); };
        stage.callbacks.onLocationConnect = [&] { calls << QStringLiteral("connect"); };
        stage.callbacks.onLocationOpenPrivacy = [&] { calls << QStringLiteral("privacy"); };
        const BackdropButton offered = spot(action, QPointF(40, 250));
        stage.backdrop->spots = {offered};
        stage.build();
        QVERIFY(stage.backdrop->editable); // the editor's window offers its buttons
        QCOMPARE(stage.view.curtainButtons().size(), 1);
        CurtainButton *item = stage.view.curtainButtons().first();
        QCOMPARE(item->label(), offered.label);
        QCOMPARE(item->kind(), kind);
        // In view pixels at the backdrop's spot, whatever the canvas scale (0.4 here).
        const QRect onView = stage.view.mapFromScene(item->mapToScene(item->capsule())).boundingRect();
        QCOMPARE(onView.topLeft(), QPoint(40, 250));
        // One pixel is allowed because the mapping to the view rounds to whole pixels. If the item
        // took on the canvas scale, the width would be 0.4 times the offered one.
        QVERIFY2(std::abs(onView.width() - offered.rect.width()) <= 1, qPrintable(QString::number(onView.width())));
        QTest::mouseClick(stage.view.viewport(), Qt::LeftButton, {}, onView.center());
        QCOMPARE(calls, QStringList{called});
        // A callback changed by a later build is the one called.
        QStringList later;
        stage.callbacks.onLocationConnect = [&] { later << QStringLiteral("connect"); };
        stage.callbacks.onLocationOpenPrivacy = [&] { later << QStringLiteral("privacy"); };
        stage.build();
        QCOMPARE(stage.view.curtainButtons().first(), item); // the same live item
        // The old handlers append to the first list, so a view still holding them would leave this
        // second list empty.
        QTest::mouseClick(stage.view.viewport(), Qt::LeftButton, {}, onView.center());
        QCOMPARE(later, QStringList{called});
    }

    // Stacking is tested three ways: by z value, by which item the view finds and clicks at the
    // shared point, and by the pixels of a full paint.
    void curtainButtonsLieUnderTheItems()
    {
        Stage stage;
        QStringList calls;
        stage.callbacks.onSelect = [&](std::optional<QUuid> id) { calls << (id ? id->toString() : QStringLiteral("none")); };
        stage.callbacks.onLocationConnect = [&] { calls << QStringLiteral("connect"); };
        stage.board.items = {item(ItemKind::note, 1, 0)};
        // The note sits at the canvas centre, (400, 200) in the view; the button under it.
        stage.backdrop->spots = {spot(Action::connect, QPointF(380, 190))};
        stage.build();
        CurtainButton *button = stage.view.curtainButtons().first();
        // Z values order siblings only, so the comparison is between the top-level items, not
        // between the button and the note's layer directly.
        QVERIFY(button->topLevelItem()->zValue() < stage.view.layer(uuid(1))->zValue());
        QCOMPARE(stage.view.itemAt(QPoint(400, 200))->topLevelItem(), stage.view.layer(uuid(1)));
        QTest::mouseClick(stage.view.viewport(), Qt::LeftButton, {}, QPoint(400, 200));
        QVERIFY(!calls.contains(QStringLiteral("connect")));
        QVERIFY(!calls.contains(QStringLiteral("none")));
        // And for the pixels: a paint of the whole view (the button came after the note) shows the
        // note where it lies over the button, as if there were no button.
        const QImage withButton = stage.view.viewport()->grab().toImage();
        // Hiding the live item, without a rebuild, leaves everything else as it was, so any
        // difference between the two pictures comes from the button.
        button->hide();
        const QImage without = stage.view.viewport()->grab().toImage();
        const QRect note = stage.view.mapFromScene(stage.view.layer(uuid(1))->sceneBoundingRect()).boundingRect();
        // Twenty pixels are trimmed from each side of the note to stay away from its edges, where
        // the button may rightly show. The next check makes sure that some overlap remains, since
        // comparing empty images would prove nothing.
        const QRect inside = note.adjusted(20, 20, -20, -20) & stage.view.mapFromScene(button->sceneBoundingRect()).boundingRect();
        QVERIFY(!inside.isEmpty());
        QCOMPARE(differing(withButton.copy(inside), without.copy(inside), 2), QRect());
    }

    // A paint of the whole view stacks the items by z, also an item raised after the others came
    // (the scene hands them over in the order they were added).
    void aRaisedItemIsDrawnOverTheOthers_data()
    {
        QTest::addColumn<BoardMode>("mode");
        QTest::newRow("editor, as its window paints it") << BoardMode::editor;
        QTest::newRow("desktop") << BoardMode::desktop;
    }
    // The colour at the centre of a note standing alone is the reference. With the sticker on top
    // the pixel must differ from it, and once the note's z goes from 0 to 2, past the sticker's 1,
    // it must match again.
    void aRaisedItemIsDrawnOverTheOthers()
    {
        QFETCH(BoardMode, mode);
        const auto wholePaint = [mode](Stage &stage) {
            // The editor is grabbed through its widget, so its own paint path runs; the desktop's
            // board is painted directly.
            return mode == BoardMode::editor ? stage.view.viewport()->grab().toImage() : stage.painted();
        };
        const QPoint centre(400, 200);
        Stage alone(mode);
        alone.board.items = {item(ItemKind::note, 1, 2)};
        alone.build();
        const QRgb note = wholePaint(alone).pixel(centre);

        Stage stage(mode);
        BoardItem lower = item(ItemKind::note, 1, 0);
        BoardItem sticker = item(ItemKind::sticker, 2, 1);
        stage.board.items = {lower, sticker};
        stage.build();
        QVERIFY(wholePaint(stage).pixel(centre) != note); // the sticker over the note
        lower.z = 2;
        stage.board.items = {lower, sticker};
        stage.build();
        QCOMPARE(stage.view.drawOrder(), (QList<QUuid>{uuid(2), uuid(1)}));
        QCOMPARE(QColor(wholePaint(stage).pixel(centre)), QColor(note));
    }

    // A press where an item draws but does not take the pointer (its shadow, its arrival's hold;
    // a curtain button's glass shadow) is a press on the empty board: it deselects.
    void aPressPastWhatTakesThePointerDeselects_data()
    {
        QTest::addColumn<QString>("past");
        QTest::newRow("a note's shadow") << "note";
        QTest::newRow("a curtain button's shadow") << "button";
    }
    // The point to press is searched for rather than fixed, so the test holds whatever the size of
    // the note, the button or their shadows.
    void aPressPastWhatTakesThePointerDeselects()
    {
        QFETCH(QString, past);
        Stage stage;
        QStringList calls;
        stage.callbacks.onSelect = [&](std::optional<QUuid> id) { calls << (id ? id->toString() : QStringLiteral("none")); };
        stage.callbacks.onLocationConnect = [&] { calls << QStringLiteral("connect"); };
        stage.board.items = {item(ItemKind::note, 1, 0)};
        stage.backdrop->spots = {spot(Action::connect, QPointF(40, 250))};
        stage.build();
        // Walk down from the middle of the one to the first point that still shows it but is past
        // what takes the pointer.
        const QGraphicsItem *target = past == "note" ? static_cast<QGraphicsItem *>(stage.view.layer(uuid(1)))
                                                     : stage.view.curtainButtons().first();
        const QPoint from = stage.view.mapFromScene(target->sceneBoundingRect().center());
        std::optional<QPoint> at;
        // Moves down a pixel at a time. It ends at the first point that is inside the bounds but
        // outside the shape, or with nothing found once even the bounds are left behind.
        for (QPoint p = from; p.y() < stage.view.height(); p.ry() += 1) {
            // Where it draws: the bounding rectangles of it and all it holds.
            const QList<QGraphicsItem *> under = stage.view.items(QRect(p, QSize(1, 1)), Qt::IntersectsItemBoundingRect);
            // A hit may be a child item, so the comparison goes by top-level item. For the button
            // this also takes in whatever else shares its top-level parent.
            const bool reaches = std::any_of(under.begin(), under.end(), [&](QGraphicsItem *i) { return i->topLevelItem() == target->topLevelItem(); });
            if (!reaches)
                break;
            // contains() wants the item's own coordinates, hence the way from view to scene to
            // item.
            if (!target->contains(target->mapFromScene(stage.view.mapToScene(p)))) {
                at = p;
                break;
            }
        }
        QVERIFY2(at, "no point past what takes the pointer");
        QTest::mouseClick(stage.view.viewport(), Qt::LeftButton, {}, *at);
        // Exactly one deselection: neither the note's id nor the connect call may appear beside
        // it.
        QTRY_COMPARE(calls, QStringList{QStringLiteral("none")});
    }

    // offer() changes the spots and emits the backdrop's signal without any build, so the view has
    // to follow the signal alone.
    void curtainButtonsFollowTheBackdrop()
    {
        Stage stage;
        stage.backdrop->spots = {spot(Action::connect, QPointF(40, 250))};
        stage.build();
        QPointer<CurtainButton> first = stage.view.curtainButtons().first();
        // Moved: the same button, elsewhere.
        stage.backdrop->offer({spot(Action::connect, QPointF(500, 60))});
        // The action and label are unchanged, so the live item is moved, not made anew.
        QCOMPARE(stage.view.curtainButtons().first(), first.data());
        QCOMPARE(stage.view.mapFromScene(first->scenePos()), QPoint(500, 60));
        // Another button in its place, then none.
        stage.backdrop->offer({spot(Action::openSettings, QPointF(500, 60))});
        // The replaced button may still exist for a moment but must no longer show; its deletion
        // is waited for separately.
        QVERIFY(!first || !first->isVisible());
        QTRY_VERIFY(!first);
        QCOMPARE(stage.view.curtainButtons().first()->kind(), CurtainButton::Kind::regular);
        stage.backdrop->offer({});
        QVERIFY(stage.view.curtainButtons().isEmpty());
        // A resize tells the backdrop its size, and the buttons stay on the view's pixels.
        stage.backdrop->spots = {spot(Action::connect, QPointF(40, 250))};
        // The spots were set without a signal and the fake backdrop sends none on a new size, so
        // the view must ask for the buttons again when it is resized.
        stage.view.resize(1200, 600);
        QTRY_COMPARE(stage.view.curtainButtons().size(), 1);
        QCOMPARE(stage.backdrop->size, QSizeF(1200, 600));
        QCOMPARE(stage.view.mapFromScene(stage.view.curtainButtons().first()->scenePos()), QPoint(40, 250));
    }

    // The button must not be destroyed while its own mouse handler is on the stack, so it has to
    // be hidden first and deleted later from the event loop.
    void aButtonThatGoesAwayInItsOwnClick()
    {
        // Connecting asks for the location at once, and the model's rebuild takes the button away
        // while its click is still being handled.
        Stage stage;
        int connects = 0;
        stage.callbacks.onLocationConnect = [&] {
            ++connects;
            stage.backdrop->spots.clear();
            // This build runs inside the click: the view takes new inputs, callbacks included,
            // while one of its callbacks is still being called.
            stage.build();
        };
        stage.backdrop->spots = {spot(Action::connect, QPointF(40, 250))};
        stage.build();
        QPointer<CurtainButton> button = stage.view.curtainButtons().first();
        // Worked out before the click, since the button cannot be asked for its place afterwards.
        const QPoint centre = stage.view.mapFromScene(button->sceneBoundingRect().center());
        QTest::mouseClick(stage.view.viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(connects, 1);
        QVERIFY(stage.view.curtainButtons().isEmpty());
        QVERIFY(button && !button->isVisible()); // still inside its own event: deleted after it
        QTRY_VERIFY(!button);
        // The place is plain backdrop again.
        QList<std::optional<QUuid>> selected;
        stage.callbacks.onSelect = [&](std::optional<QUuid> id) { selected << id; };
        stage.build();
        // The same spot now counts as empty board, so nothing of the old button may still catch
        // the press.
        QTest::mouseClick(stage.view.viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(selected, (QList<std::optional<QUuid>>{std::nullopt}));
    }

    // Two guards are tested in turn. The build tells the backdrop that it is not editable, so it
    // offers nothing; then the flag is forced on and the spot offered anyway, and the view itself
    // has to refuse it.
    void desktopHasNoCurtainButtons()
    {
        Stage stage(BoardMode::desktop);
        QStringList calls;
        stage.callbacks.onLocationConnect = [&] { calls << QStringLiteral("connect"); };
        stage.backdrop->spots = {spot(Action::connect, QPointF(40, 250))};
        stage.build();
        QVERIFY(!stage.backdrop->editable);
        stage.backdrop->editable = true; // even a backdrop that offered one
        stage.backdrop->offer(stage.backdrop->spots);
        QVERIFY(stage.view.curtainButtons().isEmpty());
        // Twenty pixels right and ten down from the spot's corner, where a button would have been.
        QTest::mouseClick(stage.view.viewport(), Qt::LeftButton, {}, QPoint(60, 260));
        QVERIFY(calls.isEmpty());
    }

    // Checks the hover's growth at its end state. The animation is moved to its last moment by
    // hand, so the result does not depend on how fast the machine runs.
    void hoverGrowsTheConnectButton()
    {
        Stage stage;
        stage.backdrop->spots = {spot(Action::connect, QPointF(40, 250), 1)};
        stage.build();
        CurtainButton *button = stage.view.curtainButtons().first();
        const QPoint centre = stage.view.mapFromScene(button->sceneBoundingRect().center());
        const QRectF before = button->sceneBoundingRect();
        // Starts outside the button, so that the next move is a true entry into it.
        QTest::mouseMove(stage.view.viewport(), QPoint(5, 5));
        QTest::mouseMove(stage.view.viewport(), centre);
        QTRY_VERIFY(button->isHovering());
        QVERIFY(button->scale().isMoving());
        QCOMPARE(button->scale().animation().duration(), 150);
        button->scale().animation().setCurrentTime(150);
        QCOMPARE(button->scale().value(), 1.04);
        // The button's own scale() returns its animated value and hides the one of QGraphicsItem,
        // so the cast is needed to read the transform actually applied.
        QCOMPARE(static_cast<QGraphicsItem *>(button)->scale(), 1.04); // the item itself, about its centre
        const QRectF grown = button->sceneBoundingRect();
        // An unmoved centre means growth to all sides alike: a button 100 wide becomes 104, two
        // more at each side.
        QCOMPARE(grown.center(), before.center());
        QVERIFY(qFuzzyCompare(grown.width(), before.width() * 1.04));
        QTest::mouseMove(stage.view.viewport(), QPoint(5, 5));
        QTRY_VERIFY(!button->isHovering());
        // The target is checked, not the value, which may still be on its way back.
        QCOMPARE(button->scale().target(), 1.0);
    }

    // An empty label stands for no button at all: while the permission is being asked for, and on
    // the desktop even with sharing closed.
    void thePaintedWindowsOwnButtonIsLive_data()
    {
        QTest::addColumn<BoardMode>("mode");
        QTest::addColumn<LocationSharing>("sharing");
        QTest::addColumn<QString>("label");
        QTest::newRow("editor, sharing closed") << BoardMode::editor << LocationSharing::closed << "open my window";
        QTest::newRow("editor, refused") << BoardMode::editor << LocationSharing::denied << "turn it on in settings";
        QTest::newRow("editor, asking") << BoardMode::editor << LocationSharing::asking << "";
        QTest::newRow("desktop, sharing closed") << BoardMode::desktop << LocationSharing::closed << "";
    }
    // Uses a view with its default backdrop instead of the Stage's fake, so the offer comes from
    // the real window's own reading of the presence.
    void thePaintedWindowsOwnButtonIsLive()
    {
        // The board's own backdrop: this computer's side curtained.
        QFETCH(BoardMode, mode);
        QFETCH(LocationSharing, sharing);
        QFETCH(QString, label);
        // Declared ahead of the view, which keeps using the clock through the environment until it
        // is destroyed.
        FakeViewClock clock;
        BoardEnvironment environment;
        environment.clock = &clock;
        environment.ambientEnabled = false;
        BoardView view;
        view.setEnvironment(environment);
        view.resize(800, 500);
        view.show();
        BoardPresence presence;
        presence.me = PartnerID::a;
        presence.locationSharing = sharing;
        QStringList calls;
        BoardCallbacks callbacks;
        callbacks.onSelect = [&](std::optional<QUuid>) { calls << QStringLiteral("select"); };
        callbacks.onLocationConnect = [&] { calls << QStringLiteral("connect"); };
        callbacks.onLocationOpenPrivacy = [&] { calls << QStringLiteral("privacy"); };
        view.setInputs(Board{}, presence, mode, {}, callbacks, QStringLiteral("couple"));
        // Guards the unchecked cast further down.
        QVERIFY(dynamic_cast<WindowBackdrop *>(&view.backdrop()));
        if (label.isEmpty()) {
            QVERIFY(view.curtainButtons().isEmpty());
            return;
        }
        QCOMPARE(view.curtainButtons().size(), 1);
        CurtainButton *button = view.curtainButtons().first();
        QCOMPARE(button->label(), label);
        // The painted window leaves the button to the live item: it is drawn once.
        QVERIFY(!static_cast<WindowBackdrop &>(view.backdrop()).drawsButtons());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(button->sceneBoundingRect().center()));
        // With sharing closed the click asks to connect; once refused, it leads to the privacy
        // settings instead.
        QCOMPARE(calls, QStringList{sharing == LocationSharing::closed ? QStringLiteral("connect") : QStringLiteral("privacy")});
    }

    void aBackdropChangeRepaintsItsAreaOnly_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QRect>("repainted");
        // Fractions are rounded outwards: the area runs from x 10.5 to 110.5, so pixels 10 to 110
        // are repainted, 101 in all. An empty rectangle in the second row means the whole view.
        QTest::newRow("a breathing curtain's reach") << QRectF(10.5, 20, 100, 50) << QRect(10, 20, 101, 50);
        QTest::newRow("anywhere") << QRectF() << QRect(0, 0, 800, 400);
    }
    void aBackdropChangeRepaintsItsAreaOnly()
    {
        QFETCH(QRectF, area);
        QFETCH(QRect, repainted);
        Stage stage;
        stage.board.items = {item(ItemKind::note, 1, 0)};
        stage.build();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        // Keeps the paints apart instead of joining them, so the test can also tell that one
        // change caused a single paint.
        struct PaintRegions : QObject {
            QList<QRegion> regions;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    regions << static_cast<QPaintEvent *>(event)->region();
                return false;
            }
        } paints;
        // Lets paints left over from showing the view go by before the filter starts to count.
        QCoreApplication::processEvents();
        stage.view.viewport()->installEventFilter(&paints);
        stage.backdrop->changeIn(area);
        QTRY_COMPARE(paints.regions.size(), 1);
        QCOMPARE(paints.regions.first().boundingRect(), repainted);
    }

    // A change of the window behind the editor's items (a curtain's breath) repaints only what
    // they do not wholly hide: the items over it are not drawn again there, and the screen shows
    // what a board painted afresh shows. A faded item hides nothing; one that moves off shows the
    // change where it was.
    void editorWindowChangesRepaintOnlyWhatShows_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<double>("turn");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("a photo at rest") << false << 0.0 << false;
        QTest::newRow("selected, with its marks") << true << 0.0 << false;
        QTest::newRow("turned") << false << 9.0 << false;
        QTest::newRow("hidden") << false << 0.0 << true;
    }
    // The fake backdrop's colour is changed before the change is announced. Pixels that were not
    // repainted keep the old grey, so the screen itself shows where the view left something out.
    void editorWindowChangesRepaintOnlyWhatShows()
    {
        QFETCH(bool, selected);
        QFETCH(double, turn);
        QFETCH(bool, hidden);
        Stage stage;
        BoardItem photo = item(ItemKind::photo, 1, 0);
        photo.rotationDegrees = turn;
        stage.board.items = {photo};
        if (selected)
            stage.decoration.selection = photo.id;
        stage.build();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.view));
        // One round of events can post more, such as an update that leads to a paint, so several
        // rounds are run.
        const auto settle = [] {
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
        };
        // Ends the photo's motion at once, so that its place and opacity are final before anything
        // is measured.
        stage.view.layer(photo.id)->finishMotion();
        settle();
        // Hidden once it has been drawn.
        if (hidden) {
            stage.decoration.hidden = {photo.id};
            stage.build();
            settle();
        }
        // Rounds the layer's bounds outwards to whole view pixels, so no partly covered pixel is
        // left out.
        const auto onView = [&stage](const QUuid &id) {
            return stage.view.viewportTransform().mapRect(stage.view.layer(id)->sceneBoundingRect()).toAlignedRect();
        };
        const QRect was = onView(photo.id);

        Exposures exposures;
        stage.view.viewport()->installEventFilter(&exposures);
        // Reaches 40 pixels past the photo on each side, as far as the viewport goes, so the
        // change has both a covered and an open part.
        const QRect changed = was.adjusted(-40, -40, 40, 40) & stage.view.viewport()->rect();
        stage.backdrop->colour = QColor(40, 90, 160);
        stage.backdrop->changeIn(changed);
        settle();
        stage.view.viewport()->removeEventFilter(&exposures);
        QVERIFY(!exposures.painted.isEmpty());
        // The middle of the photo may be exposed only in the hidden row, where the layer is fully
        // transparent and covers nothing.
        QCOMPARE(exposures.painted.contains(was.center()), hidden);
        // Around the photo the change shows.
        QVERIFY(exposures.painted.contains(changed.topLeft()));
        // Read from the screen after the partial paint and held against a board painted whole,
        // which shows that skipping the covered part left no stale pixel in view.
        const QImage screen = onScreen(stage.view).copy(changed);
        // A selected item drawn to the screen a few frames running is copied from its pixels kept
        // on the device, and fresh from its picture: they differ by a level of rounding.
        QCOMPARE(differing(screen, stage.painted().convertToFormat(QImage::Format_RGB32).copy(changed), 1), QRect());

        // The photo moves off: where it hid the window, the new colour shows.
        stage.board.items[0].center += QPointF(0, stage.view.layer(photo.id)->sceneBoundingRect().height() + 60);
        // The photo moves down by its own height and 60 canvas units more, which are 24 pixels at
        // the editor's scale of 0.4, so it clears its old place completely.
        stage.build();
        stage.view.layer(photo.id)->finishMotion();
        settle();
        QVERIFY(!onView(photo.id).intersects(was));
        // While the photo covered it, this pixel was left out of the repaint; moving the photo
        // away has to bring in the new colour without another signal from the backdrop.
        QCOMPARE(onScreen(stage.view).pixelColor(was.center()), QColor(40, 90, 160));
    }

    // After a build the timer has to be running with an interval of 300,000 ms, five minutes. The
    // couple's id given to build() must be the one the view reports.
    void theTimelineRestartsAtEveryBuild()
    {
        Stage stage;
        stage.build();
        QVERIFY(stage.view.timeline().isActive());
        QCOMPARE(stage.view.timeline().interval(), 300 * 1000);
        QCOMPARE(stage.view.coupleId(), QStringLiteral("couple"));
    }
};

// Supplies main() with an application object and runs the private slots, once per row where a
// _data function exists. The moc output is included below because the Q_OBJECT class is defined in
// this source file, and it needs the full class above it.
QTEST_MAIN(TestBoardView)
#include "tst_boardview.moc"
