// The widget tray: each handle's state and hint from what the board holds, the swatch that is
// current and what a pick stages, the hints, the plain and the scrolling form, and handles kept
// through new inputs; then the tray in the editor, placing, carrying, picking and arming the pen.

#include "TrayEvents.h"

#include "app/compose/tray/WidgetTray.h"
#include "app/editor/TrayPlace.h"
#include "app/compose/tray/WindowChoice.h"
#include "app/editor/TrayHands.h"
#include "app/model/EditorModel.h"
#include "fakes/app/EditorWindow.h"
#include "fakes/widgets/FakeViewClock.h"
#include "design/Glass.h"
#include "widgets/support/AnimatedValue.h"

#include <QGraphicsEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

// Lets the type travel in a test table through addColumn and QFETCH. The macro specialises a Qt
// template, so it stands outside any namespace and names the type in full.
Q_DECLARE_METATYPE(plinket::TrayInputs)
Q_DECLARE_METATYPE(plinket::BackgroundID)

namespace {

// Turns a state into one comparable line, such as "TrayPayload(note)" or "placed: already pinned".
// The payload is dereferenced only when the state is placeable; a placed state is told by its
// reason.
QString describe(const IconState &state)
{
    return state.isPlaceable() ? QDebug::toString(*state.payload) : QStringLiteral("placed: ") + state.reason;
}

// A tray whose reports go to a log.
struct Fixture {
    // Declared first because the tray is built with the clock and the window. Both outlive it, and
    // the tray leaves its parent window before the window would delete it.
    FakeViewClock clock;
    QWidget window;
    WidgetTray tray{clock, &window};
    QStringList log;
    QList<std::optional<QString>> hints;

    Fixture()
    {
        // The window counts as shown, with its children visible and laid out, but never appears on
        // the desktop. The attribute has to be set before show().
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(1000, 200);
        window.show();
        // At exactly its hinted size the tray takes the plain form; tests that want the scrolling
        // form narrow it afterwards.
        tray.setGeometry(QRect(QPoint(20, 10), tray.sizeHint()));
        WidgetTray::Reports r;
        // Frames and points are left out of this log on purpose of brevity: the handle's own tests
        // check them, and here only the kind of report and its payload count.
        r.lift = [this](const TrayPayload &p, const QRectF &, QPointF) { log << "lift " + QDebug::toString(p); };
        r.move = [this](const TrayPayload &p, QPointF) { log << "move " + QDebug::toString(p); };
        r.drop = [this](const TrayPayload &p, QPointF) { log << "drop " + QDebug::toString(p); };
        r.place = [this](const TrayPayload &p, const QRectF &) { log << "place " + QDebug::toString(p); };
        r.pickBackground = [this](BackgroundID b) { log << "background " + toString(b); };
        r.pickUpMarker = [this] { log << QStringLiteral("marker"); };
        // An empty optional is kept as an entry of its own, since it is the report that clears the
        // hint. A hover therefore leaves two entries: the text, then nullopt.
        r.hint = [this](std::optional<QString> h) { hints << h; };
        tray.setReports(std::move(r));
    }
};

// The missing partner is the one whose record is not up yet; nullopt means both are. The
// background defaults to oat for tests that do not look at the swatches.
TrayInputs inputs(bool countdown, bool timezones, bool calendar, bool pomodoro, std::optional<PartnerID> missing,
                  BackgroundID background = BackgroundID::oat)
{
    TrayInputs in;
    in.countdownPlaced = countdown;
    in.timezonesPlaced = timezones;
    in.calendarPlaced = calendar;
    in.pomodoroPlaced = pomodoro;
    in.missingRecord = missing;
    in.background = background;
    return in;
}

const QString placeable = QStringLiteral("click, or drag it onto the window");
const QString pinned = QStringLiteral("already pinned");
const QString both = QStringLiteral("both records are on the board");

} // namespace

class TestWidgetTray : public QObject {
    Q_OBJECT
private slots:
    void states_data();
    void states();
    void strip();
    void currentSwatch_data();
    void currentSwatch();
    void picks_data();
    void picks();
    void hints();
    void inputTurnedOff();
    void forms();
    void wheelScrollsSideways();
    void theScrollingStripStaysOnItsGlass();
    void nothingReportedOnInputs();
    void carryKeepsItsHandle();
    void inTheEditor();
};

// Each expected list is matched by index with the icons in states(), so both must keep the same
// order. Photo and note stay placeable in each row, even with everything else up.
void TestWidgetTray::states_data()
{
    QTest::addColumn<TrayInputs>("in");
    // photo, note, music, countdown, calendar, timezones, pomodoro
    QTest::addColumn<QStringList>("expected");

    const QString photo = "TrayPayload(photo)", note = "TrayPayload(note)";
    const QString cd = "TrayPayload(countdown)", cal = "TrayPayload(calendar)", tz = "TrayPayload(timezones)",
                  pomo = "TrayPayload(pomodoro)";
    const QString placed = "placed: " + pinned;
    // The record's payload carries the missing partner, so the same icon gives "record a" here and
    // "record b" in the next row.
    QTest::newRow("empty board, this computer a")
        << inputs(false, false, false, false, PartnerID::a)
        << QStringList{photo, note, "TrayPayload(record a)", cd, cal, tz, pomo};
    QTest::newRow("this computer's record up, the partner's missing")
        << inputs(false, false, false, false, PartnerID::b)
        << QStringList{photo, note, "TrayPayload(record b)", cd, cal, tz, pomo};
    // With nobody's record missing the music handle is refused, and with a reason of its own
    // rather than the "already pinned" of the other widgets.
    QTest::newRow("both records up") << inputs(false, false, false, false, std::nullopt)
                                     << QStringList{photo, note, "placed: " + both, cd, cal, tz, pomo};
    QTest::newRow("a countdown up") << inputs(true, false, false, false, PartnerID::a)
                                    << QStringList{photo, note, "TrayPayload(record a)", placed, cal, tz, pomo};
    QTest::newRow("timezones and calendar up") << inputs(false, true, true, false, PartnerID::a)
                                               << QStringList{photo, note, "TrayPayload(record a)", cd, placed, placed, pomo};
    QTest::newRow("everything up") << inputs(true, true, true, true, std::nullopt)
                                   << QStringList{photo, note, "placed: " + both, placed, placed, placed, placed};
}

// Checks three views of one state for each icon: the handle in the tray, the static
// WidgetTray::state() for the same inputs, and the hint shown to the pointer.
void TestWidgetTray::states()
{
    QFETCH(TrayInputs, in);
    QFETCH(QStringList, expected);
    Fixture t;
    t.tray.setInputs(in);
    const QList<WidgetIcon> icons{WidgetIcon::photo,    WidgetIcon::note,      WidgetIcon::music,   WidgetIcon::countdown,
                                  WidgetIcon::calendar, WidgetIcon::timezones, WidgetIcon::pomodoro};
    for (int i = 0; i < icons.size(); ++i) {
        TrayHandle *handle = t.tray.handle(icons[i]);
        QVERIFY(handle);
        QCOMPARE(describe(handle->state()), expected[i]);
        QCOMPARE(describe(WidgetTray::state(icons[i], in)), expected[i]);
        // The hint as the pointer comes.
        t.hints.clear();
        enter(handle);
        leave(handle);
        // The prefix "placed: " is 8 characters long, so mid(8) leaves the bare reason, for
        // example "already pinned". A placeable handle shows the general invitation instead.
        const QString hint = expected[i].startsWith("placed: ") ? expected[i].mid(8) : placeable;
        QCOMPARE(t.hints, (QList<std::optional<QString>>{hint, std::nullopt}));
    }
    // Photos and notes are never refused.
    QVERIFY(t.tray.handle(WidgetIcon::photo)->state().isPlaceable());
}

void TestWidgetTray::strip()
{
    Fixture t;
    // Handles in the strip's order, the marker last; no eraser; then the swatches.
    QList<int> lefts;
    for (WidgetIcon icon : {WidgetIcon::photo, WidgetIcon::note, WidgetIcon::music, WidgetIcon::countdown,
                            WidgetIcon::calendar, WidgetIcon::timezones, WidgetIcon::pomodoro})
        lefts << t.tray.handle(icon)->x();
    lefts << t.tray.marker()->x();
    // Each handle is 58 wide with a gap of 14, so they start at 18, 90, 162 and so on; the marker,
    // eighth in the row, starts at 18 + 7 * 72 = 522.
    for (int i = 0; i < lefts.size(); ++i)
        QCOMPARE(lefts[i], 18 + i * (58 + 14));
    // Asking for an icon that is no handle of the tray gives null. That holds for draw too: the
    // marker is reached through marker() only.
    QCOMPARE(t.tray.handle(WidgetIcon::eraser), nullptr);
    QCOMPARE(t.tray.handle(WidgetIcon::draw), nullptr);
    // 18 from the last handle to the divider, 18 from it to the first swatch.
    const int afterHandles = lefts.last() + 58;
    const QList<WindowChoice *> &swatches = t.tray.swatches();
    QCOMPARE(swatches.size(), 4);
    // Spacing is measured to the swatch itself and not to its widget, which begins a margin
    // further left. With the marker ending at 580, the first swatch starts at 580 + 18 + 1 + 18 =
    // 617.
    QCOMPARE(swatches[0]->x() + int(WindowChoice::margin), afterHandles + 18 + 1 + 18);
    QCOMPARE(swatches[1]->x() - swatches[0]->x(), 30 + 11);
    // The swatches start 41 apart, so the fourth starts at 617 + 3 * 41 = 740 and the whole strip
    // is 740 + 30 + 2 + 18 = 790 wide.
    QCOMPARE(t.tray.sizeHint().width(), swatches[3]->x() + int(WindowChoice::margin) + 30 + 2 + 18);
}

// Six backgrounds share four swatches: sky rings the swatch of oat, and lilac that of blush. The
// swatch's id is not the background's name, as butter and oak show.
void TestWidgetTray::currentSwatch_data()
{
    QTest::addColumn<BackgroundID>("background");
    QTest::addColumn<QString>("current");
    QTest::newRow("oat") << BackgroundID::oat << "cream";
    QTest::newRow("sky rings cream") << BackgroundID::sky << "cream";
    QTest::newRow("sage") << BackgroundID::sage << "sage";
    QTest::newRow("butter") << BackgroundID::butter << "oak";
    QTest::newRow("blush") << BackgroundID::blush << "blush";
    QTest::newRow("lilac rings blush") << BackgroundID::lilac << "blush";
}

void TestWidgetTray::currentSwatch()
{
    QFETCH(BackgroundID, background);
    QFETCH(QString, current);
    Fixture t;
    // From another background, so the ring has to move.
    t.tray.setInputs(inputs(false, false, false, false, PartnerID::a,
                            background == BackgroundID::sage ? BackgroundID::blush : BackgroundID::sage));
    t.tray.setInputs(inputs(false, false, false, false, PartnerID::a, background));
    for (WindowChoice *swatch : t.tray.swatches()) {
        // Runs over all the swatches, so it also proves that the ring left the earlier one;
        // checking just the expected swatch would miss a ring left behind.
        QCOMPARE(swatch->isCurrent(), swatch->style().id == current);
        QCOMPARE(swatch->ringValue().target(), swatch->style().id == current ? 1.0 : 0.0);
    }
}

// The way back from swatch to background is not the inverse of the ringing: cream is ringed for
// oat and sky, but a pick stages oat.
void TestWidgetTray::picks_data()
{
    QTest::addColumn<QString>("swatch");
    QTest::addColumn<QString>("staged");
    QTest::newRow("cream stages oat, never sky") << "cream" << "background oat";
    QTest::newRow("sage") << "sage" << "background sage";
    QTest::newRow("oak stages butter") << "oak" << "background butter";
    QTest::newRow("blush") << "blush" << "background blush";
}

void TestWidgetTray::picks()
{
    QFETCH(QString, swatch);
    QFETCH(QString, staged);
    Fixture t;
    // Sky is set so that cream is already the current swatch in the first row. Its pick must still
    // report, and must report oat rather than the sky in use.
    t.tray.setInputs(inputs(false, false, false, false, PartnerID::a, BackgroundID::sky));
    WindowChoice *choice = t.tray.swatch(swatch);
    QVERIFY(choice);
    // The click is aimed at swatchRect(), since the widget is larger than the swatch drawn in it.
    click(choice, choice->swatchRect().center());
    // Picking the current one picks again: nothing compares.
    click(choice, choice->swatchRect().center());
    QCOMPARE(t.log, (QStringList{staged, staged}));
}

void TestWidgetTray::hints()
{
    Fixture t;
    enter(t.tray.marker());
    leave(t.tray.marker());
    WindowChoice *cream = t.tray.swatch(QStringLiteral("cream"));
    moveTo(cream, cream->swatchRect().center());
    leave(cream);
    // The marker and the swatch have fixed texts, unlike the handles, whose hint depends on their
    // state. Each leave clears the line with nullopt.
    QCOMPARE(t.hints, (QList<std::optional<QString>>{QStringLiteral("draw on anything, or on the glass"), std::nullopt,
                                                       QStringLiteral("cream casement"), std::nullopt}));
    // The state is read as the pointer comes: a handle turned placed tells its reason.
    t.hints.clear();
    t.tray.setInputs(inputs(false, false, false, true, PartnerID::a));
    enter(t.tray.handle(WidgetIcon::pomodoro));
    QCOMPARE(t.hints, (QList<std::optional<QString>>{pinned}));
}

void TestWidgetTray::inputTurnedOff()
{
    Fixture t;
    enter(t.tray.handle(WidgetIcon::note));
    // Switching input off has to end the hover itself: the test sends no leave, and a widget
    // transparent to the mouse could not count on one. Otherwise the hint would stay on the line
    // and the handle would stay enlarged.
    t.tray.setTakesInput(false);
    QCOMPARE(t.hints, (QList<std::optional<QString>>{placeable, std::nullopt}));
    QVERIFY(!t.tray.handle(WidgetIcon::note)->isHovering());
    QVERIFY(t.tray.testAttribute(Qt::WA_TransparentForMouseEvents));
    t.tray.setTakesInput(true);
    QVERIFY(!t.tray.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Still the two entries from before: switching input on again does not bring the hint back by
    // itself, a new enter has to.
    QCOMPARE(t.hints.size(), 2);
}

void TestWidgetTray::forms()
{
    Fixture t;
    const int full = t.tray.sizeHint().width();
    QVERIFY(!t.tray.isScrolling());
    QCOMPARE(t.tray.scrollArea()->viewport()->graphicsEffect(), nullptr);
    // One point short of the full width is already enough to scroll, so the strip is never
    // squeezed to fit. The second width, 400, goes from one scrolling size to another.
    for (int width : {full - 1, 400}) {
        t.tray.resize(width, t.tray.height());
        QVERIFY(t.tray.isScrolling());
        // The effect sits on the viewport only while the tray scrolls, and must be gone again once
        // the full width is back.
        QVERIFY(t.tray.scrollArea()->viewport()->graphicsEffect());
        QCOMPARE(t.tray.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(t.tray.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!t.tray.scrollArea()->horizontalScrollBar()->isVisible());
    }
    t.tray.resize(full, t.tray.height());
    QVERIFY(!t.tray.isScrolling());
    QCOMPARE(t.tray.scrollArea()->viewport()->graphicsEffect(), nullptr);
}

void TestWidgetTray::wheelScrollsSideways()
{
    Fixture t;
    t.window.show();
    t.tray.resize(400, t.tray.height());
    // The scroll area settles its range through posted events, so they are run before the maximum
    // is read.
    QApplication::processEvents();
    QScrollBar *bar = t.tray.scrollArea()->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    QWidget *viewport = t.tray.scrollArea()->viewport();
    const QPointF at(10, 10);
    // One notch of a common mouse wheel, turned towards the user: -120 vertically and 0 sideways.
    // The horizontal bar can move only because the tray turns the vertical travel into a sideways
    // one.
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &down);
    QVERIFY(bar->value() > 0);
}

void TestWidgetTray::theScrollingStripStaysOnItsGlass()
{
    // Scrolled so that a swatch lies under the capsule's round right end, deeper than the fade.
    Fixture t;
    t.tray.resize(420, t.tray.height());
    QApplication::processEvents();
    QVERIFY(t.tray.isScrolling());
    WindowChoice *swatch = t.tray.swatch(QStringLiteral("sage"));
    QScrollBar *bar = t.tray.scrollArea()->horizontalScrollBar();
    // Puts the right edge of the swatch 8 points inside the tray's right edge. At a width of 420
    // that is about x = 412, well beyond 420 - 38 = 382, where the round end begins.
    bar->setValue(swatch->geometry().right() - t.tray.width() + 8);
    QApplication::processEvents();
    // mapTo() includes the scroll offset, so this is where the swatch really lies now. The check
    // after it guards the setup: were the swatch elsewhere, the count below would prove nothing.
    const QRect shown(swatch->mapTo(&t.tray, QPoint(0, 0)), swatch->size());
    QVERIFY(shown.right() > t.tray.width() - 38); // under the round end
    // A loud magenta that the strip is not expected to paint, so a pixel that differs from it was
    // touched by a child.
    const QColor ground(255, 0, 255);
    QImage image(t.tray.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    // DrawChildren alone leaves out the tray's own window background, which would otherwise cover
    // the magenta and hide the difference.
    t.tray.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Nothing of the strip shows past the glass (a pixel and a half for the edge's smoothing).
    const QPainterPath glass = DS::glassCapsule(QRectF(t.tray.rect()).adjusted(-1.5, -1.5, 1.5, 1.5));
    int past = 0;
    // Pixels are tested at their centres, hence the 0.5. Counting them all, instead of stopping at
    // the first, lets a failure tell how much spills over.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!glass.contains(QPointF(x + 0.5, y + 0.5)) && image.pixelColor(x, y) != ground)
                ++past;
    QCOMPARE(past, 0);
}

void TestWidgetTray::nothingReportedOnInputs()
{
    Fixture t;
    // The pointer rests on the countdown while its state flips below, the case where a rewritten
    // hint would be most tempting.
    enter(t.tray.handle(WidgetIcon::countdown));
    t.hints.clear();
    // The state changes to placed, back and to placed again, so a report tied to either direction
    // would show up.
    for (bool placed : {true, false, true})
        t.tray.setInputs(inputs(placed, placed, placed, placed, std::nullopt, BackgroundID::lilac));
    // No report, and the hint is not rewritten to the new state.
    QVERIFY(t.log.isEmpty());
    QVERIFY(t.hints.isEmpty());
}

void TestWidgetTray::carryKeepsItsHandle()
{
    Fixture t;
    TrayHandle *handle = t.tray.handle(WidgetIcon::countdown);
    press(handle, {29, 20});
    moveTo(handle, {29, 60});
    t.tray.setInputs(inputs(true, false, false, false, PartnerID::a));
    // The same pointer as before the inputs. The handle holds the press and the carry, so
    // replacing it in setInputs() would cut the gesture off and leave this test with a dangling
    // pointer.
    QCOMPARE(t.tray.handle(WidgetIcon::countdown), handle);
    // The new state is taken over at once, in the middle of the carry; it governs the next press,
    // while the running gesture still ends in its drop.
    QCOMPARE(handle->state(), IconState::placed(pinned));
    moveTo(handle, {29, 80});
    release(handle, {29, 80});
    QCOMPARE(t.log, (QStringList{"lift TrayPayload(countdown)", "move TrayPayload(countdown)",
                                 "move TrayPayload(countdown)", "drop TrayPayload(countdown)"}));
    QCOMPARE(handle->opacityValue().target(), 1.0);
    QVERIFY(!handle->isOut());
}

// The steps share one window and build on each other, so their order matters: the refused click
// comes while there is no ghost yet, and arming the pen comes last because it takes the tray away.
void TestWidgetTray::inTheEditor()
{
    EditorWindow w;
    WidgetTray *tray = w.view.widgetTray();
    QVERIFY(tray->isVisible());
    QCOMPARE(w.view.hands().label(), std::nullopt);

    // A click places: the ghost flies from the icon's frame in the view's points.
    // The harness's board has a countdown up: that handle refuses.
    QVERIFY(w.view.editor().trayInputs().countdownPlaced);
    TrayHandle *countdown = tray->handle(WidgetIcon::countdown);
    QCOMPARE(countdown->state(), IconState::placed(pinned));
    click(countdown, {29, 20});
    // A refused click reaches nobody outside the tray: the handle tilts and no ghost appears.
    QVERIFY(!w.view.hands().ghost());
    QVERIFY(countdown->isRefusing());
    TrayHandle *pomodoro = tray->handle(WidgetIcon::pomodoro);
    QVERIFY(pomodoro->state().isPlaceable());
    click(pomodoro, {29, 20});
    QVERIFY(w.view.hands().ghost());
    QVERIFY(w.view.hands().ghost()->payload == TrayPayload::of(TrayPayload::Kind::pomodoro));
    // The ghost starts at the centre of the icon's frame, not at the pointer. The plain comparison
    // holds because frame() already speaks in the view's coordinates here.
    QCOMPARE(w.view.hands().ghost()->location, pomodoro->frame().center());

    // A drag carries a ghost under the pointer.
    TrayHandle *note = tray->handle(WidgetIcon::note);
    press(note, {29, 20});
    // 180 points below the press, far past the 3 that lift, so the ghost now belongs to the carry
    // and replaces the pomodoro's in the check that follows.
    moveTo(note, {29, 200});
    QVERIFY(w.view.hands().ghost());
    QVERIFY(w.view.hands().ghost()->payload == TrayPayload::of(TrayPayload::Kind::note));
    release(note, {29, 200});
    // Dropped on the board, the note is open for writing; its overlay would end the session.
    QVERIFY(w.view.editor().editing());
    w.view.editor().finishEdit(*w.view.editor().editing());

    // A swatch stages a background.
    const qsizetype before = w.e.s.m->editor()->draftOps().size();
    WindowChoice *oak = tray->swatch(QStringLiteral("oak"));
    click(oak, oak->swatchRect().center());
    // Asks only for growth over the earlier count, so the test does not depend on how many
    // operations a pick adds to the draft.
    QVERIFY(w.e.s.m->editor()->draftOps().size() > before);

    // The hint goes to the line under the tray.
    enter(tray->marker());
    QCOMPARE(w.view.hands().label(), QStringLiteral("draw on anything, or on the glass"));
    leave(tray->marker());
    QCOMPARE(w.view.hands().label(), std::nullopt);

    // The marker arms the pen, and the pen case takes the tray's place.
    click(tray->marker(), {29, 20});
    // The click goes the whole way from the marker's release through the tray's report to the
    // editor's pen, and the tray's place then switches on its own.
    QVERIFY(w.view.editor().pen().tool() == PenHands::Tool::marker);
    QVERIFY(w.view.trayPlace()->showsPenCase());
}

QTEST_MAIN(TestWidgetTray)
#include "tst_widget_tray.moc"
