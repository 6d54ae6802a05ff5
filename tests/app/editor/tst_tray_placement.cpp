// Putting things up from the tray: the hands' signals, drags over and off the board, a click's
// flight to a free spot, a lift that ends a flight, late ghosts going home, notes and photos, the
// fields of a new item, what the tray is told of the board, and a full board.

#include "fakes/app/EditorHarness.h"
#include "fakes/widgets/RecordingHaptics.h"

#include "core/board/BoardSpec.h"
#include "core/board/Placement.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace plinket;
using namespace plinket::test;

namespace {

using Kind = TrayPayload::Kind;
using Ghost = TrayHands::Ghost;
using Event = RecordingHaptics::Event;

// The tray icon the ghosts leave from and return to, in window coordinates; its centre is (220,
// 30).
const QRectF icon(200, 10, 40, 40);

TrayHands::Ghost aGhost()
{
    // A ghost carried over the board with no spot to fly to. The fixed id lets an unchanged copy
    // compare equal.
    Ghost g;
    g.payload = TrayPayload::of(Kind::countdown);
    g.id = uuidNumber(500);
    g.home = icon;
    g.location = QPointF(300, 300);
    g.overBoard = true;
    return g;
}

// An editor over an empty board in a 1000 × 500 frame: scale 0.5, bands of 100 left and right.
struct Tray : EditorHarness {
    // A window point maps to the canvas by taking off the left band and dividing by the scale:
    // (500, 250) becomes ((500 − 100) / 0.5, 250 / 0.5) = (800, 500).
    explicit Tray(const Board &board = ShellModel::boardWith({})) : EditorHarness(true, board)
    {
        // The points used in the tests below rest on this frame, so it is set before any test
        // touches the editor.
        editor->setBoardFrame(QRectF(0, 0, 1000, 500));
    }
    // Gives the draft's one op if it is an upsert, and null when there are none, several or
    // another kind. The result points into the list of ops, so read it before the draft changes
    // again.
    const Op *onlyUpsert() const
    {
        const auto &ops = s.m->editor()->draftOps();
        return ops.size() == 1 && ops[0].asUpsert() ? &ops[0] : nullptr;
    }
};

// Fills a board with notes ten to a row, 150 apart: number 59 sits at (1370, 770). Each gets its
// own id and stacking height, so none replaces another.
Board boardOf(int count)
{
    std::vector<BoardItem> items;
    for (int i = 0; i < count; ++i) {
        BoardItem item = sampleItem(sampleNote(std::nullopt), uuidNumber(1000 + i), i);
        item.center = QPointF(20 + (i % 10) * 150, 20 + (i / 10) * 150);
        items.push_back(item);
    }
    return ShellModel::boardWith(items);
}

} // namespace

class TestTrayPlacement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A zone with summer time, so thirty days can cross a change of the clocks.
        qputenv("TZ", "Europe/Berlin");
        // Setting the variable is not enough by itself: a zone the C library has already read
        // stays in force until this call.
        tzset();
    }

    void ghostSignals_data();
    void ghostSignals();
    void dragEnds_data();
    void dragEnds();
    void aClickFliesToAFreeSpot();
    void aLiftEndsAFlight();
    void aLateGoHomeLeavesTheNewerGhost();
    void clicksWaitForTheGhost();
    void notesOpenInTheEditor();
    void photosOpenThePicker();
    void fieldsOfANewItem_data();
    void fieldsOfANewItem();
    void countdownTargetKeepsTheHour();
    void inputs();
    void aFullBoardTakesNothingMore_data();
    void aFullBoardTakesNothingMore();
};

void TestTrayPlacement::ghostSignals_data()
{
    // Shows what counts as a change to the ghost. A thousandth of a point is enough, and so is
    // another slot in a payload of the same kind.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("announced");
    QTest::newRow("an equal ghost") << "equal" << 0;
    QTest::newRow("moved a little") << "moved" << 1;
    QTest::newRow("another record's slot") << "slot" << 1;
    QTest::newRow("a spot given") << "spot" << 1;
    QTest::newRow("none") << "none" << 1;
    QTest::newRow("changed in place, even to the same") << "inPlace" << 1;
}

void TestTrayPlacement::ghostSignals()
{
    QFETCH(QString, change);
    QFETCH(int, announced);
    TrayHands hands;
    Ghost g = aGhost();
    // Starting from a record gives the "slot" row a slot to change while the kind stays the same.
    g.payload = TrayPayload::record(PartnerID::a);
    hands.setGhost(g);
    // Made after the first ghost is set, so that call is not counted.
    QSignalSpy spy(&hands, &TrayHands::ghostChanged);
    if (change == u"equal") {
        hands.setGhost(g);
    } else if (change == u"moved") {
        g.location += QPointF(0.001, 0);
        hands.setGhost(g);
    } else if (change == u"slot") {
        g.payload = TrayPayload::record(PartnerID::b);
        hands.setGhost(g);
    } else if (change == u"spot") {
        g.spot = QPointF(1, 1);
        hands.setGhost(g);
    } else if (change == u"none") {
        // Cleared twice but announced once: the second call finds no ghost to remove.
        hands.setGhost(std::nullopt);
        hands.setGhost(std::nullopt);
    } else {
        // The function changes nothing, yet a signal is due: editing in place is announced without
        // comparing before and after.
        hands.modifyGhost([](Ghost &) {});
    }
    QCOMPARE(spy.count(), announced);
}

void TestTrayPlacement::dragEnds_data()
{
    // The pointer is in window coordinates, the centre in the canvas's. The left edge counts as
    // inside, since 100 maps to 0, while the right edge at 900 is already outside.
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<bool>("put");
    QTest::addColumn<QPointF>("centre");
    QTest::newRow("over the board") << QPointF(500, 250) << true << QPointF(800, 500);
    QTest::newRow("canvas's left edge") << QPointF(100, 250) << true << QPointF(0, 500);
    QTest::newRow("below the board") << QPointF(500, 600) << false << QPointF();
    QTest::newRow("letterbox band") << QPointF(50, 250) << false << QPointF();
    QTest::newRow("exactly the right edge") << QPointF(900, 250) << false << QPointF();
}

void TestTrayPlacement::dragEnds()
{
    QFETCH(QPointF, pointer);
    QFETCH(bool, put);
    QFETCH(QPointF, centre);
    Tray t;
    // The recorder is not handed to the editor; making it is enough for it to collect, so it has
    // to exist before the drag.
    RecordingHaptics haptics;
    t.hands.setLabel(QStringLiteral("click, or drag it onto the window"));
    // Lifted over the band beside the canvas: not over the board yet.
    t.editor->lift(TrayPayload::of(Kind::countdown), icon, QPointF(50, 60));
    // The label set above goes away as soon as something is lifted, so no hint stays up during a
    // drag.
    QCOMPARE(t.hands.label(), std::nullopt);
    QVERIFY(t.hands.ghost());
    QVERIFY(!t.hands.ghost()->overBoard);
    // The id is given at the lift, not at the drop. The item put up must carry the same one.
    const QUuid id = t.hands.ghost()->id;
    t.editor->carry(pointer);
    QCOMPARE(t.hands.ghost()->overBoard, put);
    t.editor->dropFromTray(pointer);
    if (put) {
        // A drop on the board finishes at once, with no time passing: the ghost goes, and the item
        // is staged, selected and marked as landing, with one tap.
        QVERIFY(!t.hands.ghost());
        const Op *op = t.onlyUpsert();
        QVERIFY(op);
        QCOMPARE(op->asUpsert()->item.id, id);
        QCOMPARE(op->asUpsert()->item.center, centre);
        QCOMPARE(t.draft().selection(), id);
        QVERIFY(t.editor->landing().contains(id));
        QVERIFY((haptics.events() == std::vector<Event>{{Haptics::Pattern::alignment, Haptics::Time::drawCompleted}}));
    } else {
        // A refused drop keeps the ghost for its way home. Its location is the icon's centre
        // straight away, while the ghost itself stays until the trip is over.
        QVERIFY(t.hands.ghost()->goingHome);
        QCOMPARE(t.hands.ghost()->location, icon.center());
        // Carrying and dropping no longer move it.
        t.editor->carry(QPointF(500, 250));
        QCOMPARE(t.hands.ghost()->location, icon.center());
        // The two steps bracket the trip: the ghost is still there after 0.29 seconds and gone by
        // 0.31.
        t.clock.advance(0.29);
        QVERIFY(t.hands.ghost());
        t.clock.advance(0.02);
        QVERIFY(!t.hands.ghost());
        // A drag that ends off the board leaves no op, and so nothing to undo, and gives no tap.
        QVERIFY(t.draft().draftOps().empty());
        QVERIFY(haptics.events().empty());
    }
}

void TestTrayPlacement::aClickFliesToAFreeSpot()
{
    Tray t;
    RecordingHaptics haptics;
    // Worked out before the click on the same board the editor sees, so the ghost must pick this
    // very spot.
    const QPointF spot = BoardLogic::openSpot(TrayPayload::of(Kind::countdown).size(), t.projected());
    t.editor->place(TrayPayload::of(Kind::countdown), icon);
    QVERIFY(t.hands.ghost());
    const Ghost ghost = *t.hands.ghost();
    QCOMPARE(ghost.spot, spot);
    QVERIFY(ghost.overBoard); // full size at once, even over the tray
    QCOMPARE(ghost.location, icon.center());

    // The location is the icon's centre until the clock moves, then the goal in a single step,
    // with no points in between.
    t.clock.advance(0.016);
    QCOMPARE(t.hands.ghost()->location, t.editor->globalPoint(spot));
    // Nothing is staged while the ghost is in the air; the item comes with the end of the flight.
    QVERIFY(t.draft().draftOps().empty());
    t.clock.advance(0.4);
    QVERIFY(!t.hands.ghost());
    const Op *op = t.onlyUpsert();
    QVERIFY(op);
    const BoardItem &item = op->asUpsert()->item;
    QCOMPARE(item.id, ghost.id);
    QCOMPARE(item.center, spot);
    // The tilt is derived from the id, so it can be worked out again from the ghost alone.
    QCOMPARE(item.rotationDegrees, BoardLogic::seededTilt(ghost.id));
    QCOMPARE(t.draft().selection(), ghost.id);
    QVERIFY(t.editor->landing().contains(ghost.id));
    QCOMPARE(haptics.events().size(), std::size_t(1));

    // The landing mark outlasts the flight: it is still there after another 0.59 seconds and gone
    // 0.02 later.
    t.clock.advance(0.59);
    QVERIFY(t.editor->landing().contains(ghost.id));
    t.clock.advance(0.02);
    QVERIFY(t.editor->landing().isEmpty());
    // Placing is one step for undo: a single call takes the item away again.
    t.draft().undo();
    QVERIFY(t.draft().draftOps().empty());
}

void TestTrayPlacement::aLiftEndsAFlight()
{
    Tray t;
    t.editor->place(TrayPayload::of(Kind::countdown), icon);
    // A copy, because the lift below replaces the ghost in the hands.
    const Ghost flying = *t.hands.ghost();
    t.clock.advance(0.1);
    // The hands hold one ghost at a time, so the flight has to be finished before the new one
    // takes its place; otherwise the clicked item would be lost.
    t.editor->lift(TrayPayload::of(Kind::timezones), icon, QPointF(230, 40));
    // The flown item is up at once, where it was going; the new ghost is carried.
    const Op *op = t.onlyUpsert();
    QVERIFY(op);
    QCOMPARE(op->asUpsert()->item.id, flying.id);
    QCOMPARE(op->asUpsert()->item.center, *flying.spot);
    QVERIFY(t.hands.ghost());
    QVERIFY(t.hands.ghost()->payload == TrayPayload::of(Kind::timezones));
    // The missing spot is what sets a carried ghost apart from a flying one.
    QCOMPARE(t.hands.ghost()->spot, std::nullopt);
    // The flight's own end finds another ghost and does nothing.
    t.clock.advance(1);
    // Still one op: had the old flight's end run as usual, it would have staged an item again or
    // put up the carried one.
    QCOMPARE(t.draft().draftOps().size(), std::size_t(1));
    QVERIFY(t.hands.ghost()->payload == TrayPayload::of(Kind::timezones));
}

void TestTrayPlacement::aLateGoHomeLeavesTheNewerGhost()
{
    Tray t;
    t.editor->lift(TrayPayload::of(Kind::calendar), icon, QPointF(220, 60));
    t.editor->dropFromTray(QPointF(500, 600)); // off the board: home
    // Shorter than the trip home, so the first ghost is still on its way when the second is
    // lifted.
    t.clock.advance(0.1);
    t.editor->lift(TrayPayload::of(Kind::pomodoro), icon, QPointF(220, 60));
    const QUuid newer = t.hands.ghost()->id;
    // Runs well past the moment the first ghost was due to vanish. That late step must check whose
    // ghost is in the hands before clearing it.
    t.clock.advance(0.5);
    QVERIFY(t.hands.ghost());
    QCOMPARE(t.hands.ghost()->id, newer);
}

void TestTrayPlacement::clicksWaitForTheGhost()
{
    Tray t;
    t.editor->lift(TrayPayload::of(Kind::calendar), icon, QPointF(220, 60));
    const Ghost carried = *t.hands.ghost();
    t.editor->place(TrayPayload::of(Kind::countdown), icon);
    // The whole ghost is compared, not just its id, so the ignored click may not even shift it.
    QVERIFY(*t.hands.ghost() == carried);
    // With the hands empty again, the open note is the one thing left to hold back the next click.
    t.hands.setGhost(std::nullopt);
    // And while a note is open.
    t.editor->setOpenNote(uuidNumber(77));
    t.editor->place(TrayPayload::of(Kind::countdown), icon);
    QVERIFY(!t.hands.ghost());
    QVERIFY(t.draft().draftOps().empty());
}

void TestTrayPlacement::notesOpenInTheEditor()
{
    Tray t;
    RecordingHaptics haptics;
    // Clicked: up at once at a free spot, opened from its icon, no landing and no tap.
    t.editor->place(TrayPayload::of(Kind::note), icon);
    // No clock is moved here: a clicked note has no flight, so there is never a ghost to wait for.
    QVERIFY(!t.hands.ghost());
    const Op *op = t.onlyUpsert();
    QVERIFY(op);
    const QUuid clicked = op->asUpsert()->item.id;
    QVERIFY(op->asUpsert()->item.payload.note());
    QCOMPARE(t.draft().selection(), clicked);
    QCOMPARE(t.opened.size(), std::size_t(1));
    QCOMPARE(t.opened[0].id, clicked);
    QVERIFY(t.opened[0].isNew);
    // From the icon: its centre in the board frame (at the window's origin here), its width over
    // the note's.
    QCOMPARE(t.opened[0].openFrom, std::optional<QPointF>(icon.center()));
    // The width ratio is 40 / 280, about 0.143, the scale at which the note matches its icon.
    QCOMPARE(t.opened[0].openScale, std::optional<double>(icon.width() / 280));
    QVERIFY(t.editor->landing().isEmpty());
    QVERIFY(haptics.events().empty());
    // Putting the note up is one undo step; opening it adds none.
    QCOMPARE(t.draft().undoStack().size(), std::size_t(1));

    // Dragged: where it was dropped, landing, opened with no origin.
    t.editor->lift(TrayPayload::of(Kind::note), icon, QPointF(220, 60));
    const QUuid dragged = t.hands.ghost()->id;
    t.editor->dropFromTray(QPointF(500, 250));
    QCOMPARE(t.opened.size(), std::size_t(2));
    QCOMPARE(t.opened[1].id, dragged);
    QVERIFY(t.opened[1].isNew);
    // A dropped note already lies where it was let go, so it has no icon to grow from and both
    // values stay empty.
    QCOMPARE(t.opened[1].openFrom, std::nullopt);
    QCOMPARE(t.opened[1].openScale, std::nullopt);
    QVERIFY(t.editor->landing().contains(dragged));
}

void TestTrayPlacement::photosOpenThePicker()
{
    Tray t;
    t.editor->lift(TrayPayload::of(Kind::photo), icon, QPointF(220, 60));
    t.editor->dropFromTray(QPointF(500, 250));
    // A photo has no picture yet, so the drop stages nothing. It keeps the canvas point and opens
    // the picker.
    QVERIFY(t.editor->isPhotoPickerPresented());
    QCOMPARE(t.editor->photoDropCentre(), QPointF(800, 500));
    QVERIFY(t.draft().draftOps().empty());
    QVERIFY(t.editor->landing().isEmpty());
    // Plays the part of the picker answering. The chosen picture must arrive with the point
    // remembered from the drop.
    t.pendingPick(QByteArray("picked"));
    QCOMPARE(t.chosen.size(), std::size_t(1));
    QCOMPARE(t.chosen[0].at, QPointF(800, 500));

    // Clicked: at the free spot for a print, after its flight.
    const QPointF spot = BoardLogic::openSpot(BoardSpec::printSize(std::nullopt), t.projected());
    t.editor->place(TrayPayload::of(Kind::photo), icon);
    // Half a second covers the flight. The picker opens at its end, and the board still gets no
    // item.
    t.clock.advance(0.5);
    QVERIFY(t.editor->isPhotoPickerPresented());
    QCOMPARE(t.editor->photoDropCentre(), spot);
    QVERIFY(t.draft().draftOps().empty());
}

void TestTrayPlacement::fieldsOfANewItem_data()
{
    // Notes and photos are missing here because they open an editor or a picker and have tests of
    // their own above.
    QTest::addColumn<TrayPayload>("payload");
    QTest::addColumn<int>("kind"); // ItemKind
    QTest::newRow("my record") << TrayPayload::record(PartnerID::a) << int(ItemKind::nowPlayingSlot);
    QTest::newRow("their record") << TrayPayload::record(PartnerID::b) << int(ItemKind::nowPlayingSlot);
    QTest::newRow("countdown") << TrayPayload::of(Kind::countdown) << int(ItemKind::countdown);
    QTest::newRow("clocks") << TrayPayload::of(Kind::timezones) << int(ItemKind::timezones);
    QTest::newRow("day page") << TrayPayload::of(Kind::calendar) << int(ItemKind::calendar);
    QTest::newRow("block card") << TrayPayload::of(Kind::pomodoro) << int(ItemKind::pomodoro);
}

void TestTrayPlacement::fieldsOfANewItem()
{
    QFETCH(TrayPayload, payload);
    QFETCH(int, kind);
    // One note at height 41 is already up, so a new item must come out at 42, one above the
    // highest.
    Board board = ShellModel::boardWith({sampleItem(sampleNote(std::nullopt), uuidNumber(3), 41)});
    Tray t(board);
    const QUuid id = uuidNumber(600);
    // Calls put() directly, with no ghost or flight. The centre has fractions to show that it is
    // not rounded.
    QVERIFY(t.editor->put(payload, id, QPointF(321.5, 654.25)));
    const Op *op = t.onlyUpsert();
    QVERIFY(op);
    const BoardItem &item = op->asUpsert()->item;
    QCOMPARE(int(item.kind()), kind);
    QCOMPARE(item.center, QPointF(321.5, 654.25));
    // Records hang straight; the other kinds get the tilt that belongs to their id.
    QCOMPARE(item.rotationDegrees, payload.kind == Kind::record ? 0.0 : BoardLogic::seededTilt(id));
    QCOMPARE(item.scale, 1.0);
    QCOMPARE(item.z, std::int64_t(42));
    QVERIFY(item.author == PartnerID::a);
    // Time is kept in whole milliseconds, so the expected value takes the same way there and back;
    // a finer reading of the clock would not compare equal.
    QCOMPARE(item.createdAt, Wire::date(Wire::milliseconds(t.model().environment().now())));
    if (payload.kind == Kind::record)
        QVERIFY(item.payload.nowPlayingSlot()->slot == payload.slot);
    if (payload.kind == Kind::countdown) {
        QCOMPARE(item.payload.countdown()->label, QStringLiteral("until we meet again"));
        QCOMPARE(item.payload.countdown()->targetDate, BoardEditor::countdownTarget(t.model().environment().now()));
    }
    // A new block card waits at 25 minutes in its resting phase; putting it up does not start it.
    if (payload.kind == Kind::pomodoro) {
        QCOMPARE(item.payload.pomodoro()->minutes, std::int64_t(25));
        QVERIFY(item.payload.pomodoro()->phase == PomodoroPhase::resting);
    }
    QCOMPARE(t.draft().undoStack().size(), std::size_t(1));
}

void TestTrayPlacement::countdownTargetKeepsTheHour()
{
    // 12:00 on 10 March in Berlin; thirty days on is after the clocks go forward on 29 March.
    const QDateTime march(QDate(2026, 3, 10), QTime(12, 0));
    // The date is built in local time, so it depends on the zone set in initTestCase().
    const Date target = BoardEditor::countdownTarget(Wire::date(march.toMSecsSinceEpoch()));
    const QDateTime got = QDateTime::fromMSecsSinceEpoch(Wire::milliseconds(target));
    QCOMPARE(got.date(), QDate(2026, 4, 9));
    QCOMPARE(got.time(), QTime(12, 0));
    // One hour is lost on the way, so the span is 719 hours, 2,588,400 seconds instead of
    // 2,592,000. Adding a fixed number of seconds would land on 13:00.
    QVERIFY(target.seconds - march.toSecsSinceEpoch() != 30 * 86400.0);
}

void TestTrayPlacement::inputs()
{
    const BoardItem mine = sampleItem(NowPlayingSlotPayload{PartnerID::a}, uuidNumber(1));
    const BoardItem theirs = sampleItem(NowPlayingSlotPayload{PartnerID::b}, uuidNumber(2));
    const BoardItem countdown = sampleItem(CountdownPayload{Date(1), QString()}, uuidNumber(3));
    const BoardItem clocks = sampleItem(TimezonesPayload{}, uuidNumber(4));

    TrayInputs in = TrayInputs::of(Board{}, PartnerID::a, PartnerID::b);
    // With both records missing, the first partner passed in, the one whose tray it is, comes
    // first.
    QVERIFY(in.missingRecord == PartnerID::a);
    QVERIFY(!in.countdownPlaced && !in.timezonesPlaced && !in.calendarPlaced && !in.pomodoroPlaced);
    in = TrayInputs::of(ShellModel::boardWith({mine, countdown}), PartnerID::a, PartnerID::b);
    // Once one's own record is up, the other partner's is offered.
    QVERIFY(in.missingRecord == PartnerID::b);
    QVERIFY(in.countdownPlaced);
    in = TrayInputs::of(ShellModel::boardWith({theirs}), PartnerID::b, PartnerID::a);
    // The same rule from the other side: b's own record is up, so a's is the missing one.
    QVERIFY(in.missingRecord == PartnerID::a);
    in = TrayInputs::of(ShellModel::boardWith({mine, theirs, clocks}), PartnerID::a, PartnerID::b);
    QCOMPARE(in.missingRecord, std::nullopt);
    QVERIFY(in.timezonesPlaced);

    // A staged card already counts.
    Tray t;
    QVERIFY(!t.editor->trayInputs().pomodoroPlaced);
    // The card is in the draft alone, so the tray has to be told from the board with the draft
    // applied.
    t.editor->put(TrayPayload::of(Kind::pomodoro), uuidNumber(9), QPointF(500, 500));
    QVERIFY(t.editor->trayInputs().pomodoroPlaced);
    t.editor->pickBackground(BackgroundID::sage);
    QVERIFY(t.editor->trayInputs().background == BackgroundID::sage);
}

void TestTrayPlacement::aFullBoardTakesNothingMore_data()
{
    // Covers the ways in: two clicks that are refused at the start, a drop refused at the end, and
    // a flight that sets off while there is still room.
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("photo click") << "photo";
    QTest::newRow("drop") << "drop";
    QTest::newRow("flight") << "flight";
}

void TestTrayPlacement::aFullBoardTakesNothingMore()
{
    QFETCH(QString, how);
    const bool flight = how == u"flight";
    // A board is full at 60 items. The flight row begins with 59, since a full board would refuse
    // the click before any ghost took off.
    Tray t(boardOf(flight ? 59 : 60));
    RecordingHaptics haptics;
    if (how == u"click" || how == u"photo") {
        t.editor->place(TrayPayload::of(how == u"photo" ? Kind::photo : Kind::countdown), icon);
        // A click on a full board is turned away before a ghost is made, and for a photo before
        // the picker opens.
        QVERIFY(!t.hands.ghost());
        QVERIFY(!t.editor->isPhotoPickerPresented());
    } else if (how == u"drop") {
        t.editor->lift(TrayPayload::of(Kind::countdown), icon, QPointF(220, 60));
        t.editor->dropFromTray(QPointF(500, 250));
        QVERIFY(t.hands.ghost() && t.hands.ghost()->goingHome);
    } else {
        t.editor->place(TrayPayload::of(Kind::calendar), icon);
        // The board fills while the ghost flies.
        t.draft().stageUpsert(sampleItem(sampleNote(std::nullopt), uuidNumber(2000), 99), UndoBarrier::push);
        // Room at the start is not enough: the count is taken again when the flight ends, and the
        // ghost turns back.
        t.clock.advance(0.5);
        QVERIFY(t.hands.ghost() && t.hands.ghost()->goingHome);
    }
    // The single op in the flight row is the note the test staged itself, not the calendar.
    QCOMPARE(t.draft().draftOps().size(), std::size_t(flight ? 1 : 0));
    QCOMPARE(t.hands.label(), BoardEditor::fullHint());
    // A refusal taps once with the generic pattern, unlike the alignment tap of an item that
    // lands.
    QVERIFY((haptics.events() == std::vector<Event>{{Haptics::Pattern::generic, Haptics::Time::now}}));
    QVERIFY(t.editor->landing().isEmpty());
}

QTEST_MAIN(TestTrayPlacement)
#include "tst_tray_placement.moc"
