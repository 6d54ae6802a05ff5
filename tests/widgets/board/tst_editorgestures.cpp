/*
 * Checks how gestures on a board item turn into editor callbacks. The limits for angle and scale
 * are tested on bare values and state, while mouse and trackpad gestures go as events through a
 * Stage view to an ItemLayer. The callbacks write lines to an EventLog, and comparing the whole
 * list catches a missing, extra or misordered call. A click is reported late, so the mouse tests
 * wait until none is pending before they read the log. The item menu and the scale grip are driven
 * directly, without a layer.
 */
#include "widgets/board/EditorGestures.h"
#include "widgets/board/ItemGestureRouter.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/board/ItemMenu.h"
#include "widgets/board/ScaleGrip.h"

#include "BoardEventLog.h"
#include "fakes/widgets/SampleItems.h"

#include <QGraphicsRectItem>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

// addColumn and QFETCH carry the kind through Qt's meta-type system; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(ItemKind)

namespace {

// A layer around a plain rectangle, in the stage's scene.
struct Hosted {
    EventLog log;
    // The scene owns the layer once addItem has run, so Hosted must not delete it.
    ItemLayer *layer;
    Hosted(Stage &stage, BoardItem item, BoardMode mode = BoardMode::editor, CanvasTransform transform = {})
    {
        ItemLayer::Inputs inputs;
        inputs.item = item;
        inputs.mode = mode;
        inputs.transform = transform;
        inputs.callbacks = log.callbacks();
        // The rectangle takes the item's own size, so the content fills the item whatever its
        // kind.
        auto *content = new QGraphicsRectItem(QRectF(QPointF(0, 0), item.size()));
        content->setBrush(Qt::white);
        layer = new ItemLayer(inputs, content);
        stage.scene.addItem(layer);
        // Brings the new layer to rest, so that positions read later come from the gesture and not
        // from a motion still running.
        layer->finishMotion();
    }
};

// Values are steps, not totals: degrees for a rotate, a fraction of the scale for a zoom. A test
// sends several between Begin and End and checks their sum.
void sendGesture(Stage &stage, Qt::NativeGestureType type, QPoint at, qreal value)
{
    // The 2 is the finger count. The same point serves as local and window position; just the
    // global one is mapped.
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(at), QPointF(at),
                              QPointF(stage.view.viewport()->mapToGlobal(at)), value, QPointF());
    // sendEvent delivers before it returns, so the caller can check the layer's state on its next
    // line.
    QCoreApplication::sendEvent(stage.view.viewport(), &event);
}

} // namespace

class TestEditorGestures : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other tests. A single click is reported after this interval, so 40 ms
    // keeps the waits in mouse() short.
    void initTestCase() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(40); }

    // The rows stand on both sides of two limits. Up to and including 2° either way the angle
    // becomes 0; past 15° it is held at 15 with its sign kept, so -20 gives -15.
    void settle_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("1.9 snaps upright") << 1.9 << 0.0;
        QTest::newRow("-2 snaps upright") << -2.0 << 0.0;
        QTest::newRow("2.1 stays") << 2.1 << 2.1;
        QTest::newRow("15 stays") << 15.0 << 15.0;
        QTest::newRow("15.5 is held at 15") << 15.5 << 15.0;
        QTest::newRow("-15 stays") << -15.0 << -15.0;
        QTest::newRow("-20 is held at -15") << -20.0 << -15.0;
    }
    void settle()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(BoardRotation::settle(in), out);
    }

    // The magnification is a factor on the item's scale. Near 1 it snaps to 1, and otherwise it
    // stays between 0.5 and 2. An empty "ended" marks a kind that must neither start a resize nor
    // report one.
    void pinch_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<double>("magnification");
        QTest::addColumn<QString>("ended");
        QTest::newRow("1.03 snaps to 1") << ItemKind::note << 1.03 << "scaleEnded 1";
        QTest::newRow("3 is held at 2") << ItemKind::photo << 3.0 << "scaleEnded 2";
        QTest::newRow("0.2 is held at 0.5") << ItemKind::sticker << 0.2 << "scaleEnded 0.5";
        QTest::newRow("1.3 stays") << ItemKind::countdown << 1.3 << "scaleEnded 1.3";
        // Infinity is not taken as a very large factor: it gives 1, not the upper limit of 2.
        QTest::newRow("infinite gives 1") << ItemKind::note << qInf() << "scaleEnded 1";
        QTest::newRow("location cannot be resized") << ItemKind::location << 1.5 << "";
        QTest::newRow("doodle cannot be resized") << ItemKind::doodle << 1.5 << "";
    }
    void pinch()
    {
        QFETCH(ItemKind, kind);
        QFETCH(double, magnification);
        QFETCH(QString, ended);
        // The state lives outside EditorGestures, which writes to it, so the test can read it
        // between the calls.
        GestureState state;
        const BoardItem item = sampleItem(kind);
        const CanvasTransform transform;
        EventLog log;
        const BoardCallbacks callbacks = log.callbacks();
        EditorGestures gestures(state, item, transform, callbacks);
        gestures.pinchChanged(magnification);
        // A resize exists only from the first change to the end. For a location or doodle it must
        // not appear even in between.
        QCOMPARE(state.resizing.has_value(), !ended.isEmpty());
        gestures.pinchEnded(magnification);
        QCOMPARE(log.lines, ended.isEmpty() ? QStringList() : QStringList{ended});
        QVERIFY(!state.resizing);
    }

    // Mouse gestures on a layer in a view: what the editor hears, in order.
    void mouse_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<double>("canvasScale");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("modifier"); // what the turn's drag holds
        QTest::newRow("click selects, after the double-click interval") << "click" << 1.0 << QStringList{"select"} << 0;
        // One point is too little to start a drag. The move row's first step of 3 points is
        // enough, and that step is reported in full as (803,500).
        QTest::newRow("1 point of travel is a click") << "short" << 1.0 << QStringList{"select"} << 0;
        QTest::newRow("move") << "move" << 1.0
                              << QStringList{"dragBegan", "dragChanged (803,500)", "dragChanged (830,510)",
                                             "dragEnded (830,510)"}
                              << 0;
        // Travel in the view is divided by the canvas scale: (30,10) at 0.5 is (60,20) on the
        // canvas, so the centre goes from (800,500) to (860,520).
        QTest::newRow("move at canvas scale 0.5 doubles") << "move" << 0.5
                              << QStringList{"dragBegan", "dragChanged (806,500)", "dragChanged (860,520)",
                                             "dragEnded (860,520)"}
                              << 0;
        // Ctrl turns too: window managers that keep Alt-drag for moving windows never pass it on.
        for (const auto &[name, modifier] : {std::pair{"alt", Qt::AltModifier}, std::pair{"ctrl", Qt::ControlModifier}}) {
            QTest::addRow("%s turns, calling nothing until the end", name)
                << "turn" << 1.0 << QStringList{"rotateEnded 10"} << int(modifier);
            // The modifier held at the press decides between turning and moving. Here it joins at
            // the second move, when the drag has already begun, and the drag stays a move.
            QTest::addRow("%s pressed later still moves", name)
                << "turnLater" << 1.0
                << QStringList{"dragBegan", "dragChanged (803,500)", "dragChanged (830,510)", "dragEnded (830,510)"}
                << int(modifier);
        }
        // The double click must cancel the pending single one, or "select" would be logged as
        // well.
        QTest::newRow("double click activates only") << "double" << 1.0 << QStringList{"activate"} << 0;
        QTest::newRow("shift double click on a note activates") << "shiftDouble" << 1.0 << QStringList{"activate"} << 0;
    }
    void mouse()
    {
        QFETCH(QString, gesture);
        QFETCH(double, canvasScale);
        QFETCH(QStringList, expected);
        QFETCH(int, modifier);
        Stage stage;
        // The scale reaches the layer through its inputs alone. Both move rows send the same
        // pointer travel and differ just in the points reported.
        Hosted hosted(stage, sampleItem(ItemKind::note), BoardMode::editor, CanvasTransform{canvasScale, {}});
        const QPoint c = stage.at(QPointF(800, 500));
        const auto turning = Qt::KeyboardModifiers(modifier);
        if (gesture == "click" || gesture == "short") {
            stage.drag(c, gesture == "short" ? std::vector<QPoint>{c + QPoint(1, 0)} : std::vector<QPoint>{});
            QVERIFY(hosted.log.lines.isEmpty()); // not before the interval has passed
        } else if (gesture == "move") {
            stage.drag(c, {c + QPoint(3, 0), c + QPoint(30, 10)});
        } else if (gesture == "turn") {
            // Each point to the right turns by a quarter of a degree: 20 gives 5° and 40 gives
            // 10°. The 30 points down in the second move add nothing.
            stage.press(c, turning);
            stage.move(c + QPoint(20, 0), turning);
            QCOMPARE(*hosted.layer->gestureState().turned, 5.0);
            stage.move(c + QPoint(40, 30), turning);
            QCOMPARE(*hosted.layer->gestureState().turned, 10.0);
            // Turning must not pick the item up as a move does.
            QVERIFY(!hosted.layer->gestureState().held);
            stage.release(c + QPoint(40, 30), turning);
        } else if (gesture == "turnLater") {
            stage.press(c);
            stage.move(c + QPoint(3, 0));
            stage.move(c + QPoint(30, 10), turning);
            stage.release(c + QPoint(30, 10), turning);
        } else if (gesture == "double") {
            stage.doubleClick(c);
        } else if (gesture == "shiftDouble") {
            stage.doubleClick(c, Qt::ShiftModifier);
        }
        // A pending single click reports once the double-click interval has passed.
        QTRY_VERIFY(!hosted.layer->hasPendingClick());
        QCOMPARE(hosted.log.lines, expected);
        // Whatever the gesture was, nothing of it may remain in the state, or the next one would
        // start from leftovers.
        QVERIFY(!hosted.layer->gestureState().grip);
        QVERIFY(!hosted.layer->gestureState().held);
        QVERIFY(!hosted.layer->gestureState().turned);
    }

    // On a photo, Shift changes what a double click means: the log holds the replacement alone,
    // with neither "activate" nor "select".
    void shiftDoubleClickOnAPhotoReplacesIt()
    {
        Stage stage;
        Hosted hosted(stage, sampleItem(ItemKind::photo));
        stage.doubleClick(stage.at(QPointF(800, 500)), Qt::ShiftModifier);
        QTRY_VERIFY(!hosted.layer->hasPendingClick());
        QCOMPARE(hosted.log.lines, QStringList{"replaceMedia"});
    }

    void movingFollowsTheHandAtOnce()
    {
        Stage stage;
        Hosted hosted(stage, sampleItem(ItemKind::note));
        const QPoint c = stage.at(QPointF(800, 500));
        stage.press(c);
        stage.move(c + QPoint(50, 20));
        // Read straight after the move, without finishMotion, so a layer that glided after the
        // pointer would fail here.
        QCOMPARE(hosted.layer->pos(), QPointF(850, 520));
        QVERIFY(hosted.layer->isHeld());
        stage.release(c + QPoint(50, 20));
        QVERIFY(!hosted.layer->isHeld());
    }

    // The trackpad: rotate and pinch events reach the layer under the pointer through the router.
    void trackpad()
    {
        Stage stage;
        // Installed before the layer exists, so the router has to look up its layer when an event
        // arrives.
        ItemGestureRouter::install(&stage.view);
        BoardItem item = sampleItem(ItemKind::note);
        // Starting at 3° shows whether an angle is counted from the item's rotation or from zero.
        item.rotationDegrees = 3;
        Hosted hosted(stage, item);
        const QPoint c = stage.at(QPointF(800, 500));
        sendGesture(stage, Qt::BeginNativeGesture, c, 0);
        sendGesture(stage, Qt::RotateNativeGesture, c, 0.6);
        QVERIFY(!hosted.layer->gestureState().turned); // under 1° nothing starts
        // The 0.6° that started nothing still counts: 3 + 0.6 + 4.4 = 8.
        sendGesture(stage, Qt::RotateNativeGesture, c, 4.4);
        QCOMPARE(*hosted.layer->gestureState().turned, 8.0);
        QVERIFY(hosted.layer->gestureState().grip->turns);
        // A drag running with it turns the item instead of moving it.
        stage.press(c);
        // The drag counts from the item's own 3°, not from the 8° reached by the trackpad: 3 + 40
        // / 4 = 13.
        stage.move(c + QPoint(40, 0));
        QCOMPARE(*hosted.layer->gestureState().turned, 13.0);
        stage.release(c + QPoint(40, 0));
        // No new inputs were set after the drag, so the item still stands at 3° and this end
        // reports 3 + 5 = 8.
        sendGesture(stage, Qt::EndNativeGesture, c, 0);

        sendGesture(stage, Qt::BeginNativeGesture, c, 0);
        sendGesture(stage, Qt::ZoomNativeGesture, c, 0.005);
        QVERIFY(!hosted.layer->gestureState().resizing);
        // Zoom steps are added up, including the first one that was too small to start a resize: 1
        // + 0.005 + 0.495 = 1.5. Multiplying them would give about 1.502.
        sendGesture(stage, Qt::ZoomNativeGesture, c, 0.495);
        QCOMPARE(*hosted.layer->gestureState().resizing, 1.5);
        sendGesture(stage, Qt::EndNativeGesture, c, 0);
        QVERIFY(!hosted.layer->gestureState().resizing);
        // The drag's end reports its turn; the rotate's own end, its grip gone, reports from the
        // item's rotation again.
        QCOMPARE(hosted.log.lines, (QStringList{"rotateEnded 13", "rotateEnded 8", "scaleEnded 1.5"}));
    }

    // Sends a drag, a double click and a rotation, which the editor would report, to a layer in
    // desktop mode.
    void desktopTakesNoGesture()
    {
        Stage stage;
        ItemGestureRouter::install(&stage.view);
        Hosted hosted(stage, sampleItem(ItemKind::note), BoardMode::desktop);
        const QPoint c = stage.at(QPointF(800, 500));
        stage.drag(c, {c + QPoint(30, 0)});
        stage.doubleClick(c);
        sendGesture(stage, Qt::BeginNativeGesture, c, 0);
        sendGesture(stage, Qt::RotateNativeGesture, c, 5);
        sendGesture(stage, Qt::EndNativeGesture, c, 0);
        // Checked without waiting: with no click pending, none can be reported later, so the empty
        // log below is final.
        QVERIFY(!hosted.layer->hasPendingClick());
        QVERIFY(hosted.log.lines.isEmpty());
        QCOMPARE(hosted.layer->pos(), QPointF(800, 500));
        QVERIFY(!hosted.layer->acceptHoverEvents());
    }

    void menu_data()
    {
        QTest::addColumn<BoardItem>("item");
        QTest::addColumn<bool>("hasInk");
        QTest::addColumn<QStringList>("titles");
        BoardItem expiring = sampleItem(ItemKind::note);
        // An expiry on the note switches its first entry from "let it come down tomorrow" to "keep
        // it up".
        expiring.payload.note()->expiresAt = Date(1'700'000'000);
        QTest::newRow("expiring note") << expiring << false << QStringList{"keep it up", "-", "unpin"};
        QTest::newRow("kept note with ink")
            << sampleItem(ItemKind::note) << true
            << QStringList{"let it come down tomorrow", "-", "wipe off the drawing", "unpin"};
        QTest::newRow("doodle") << sampleItem(ItemKind::doodle) << false << QStringList{"wipe it off"};
        QTest::newRow("photo with ink") << sampleItem(ItemKind::photo) << true
                                        << QStringList{"wipe off the drawing", "unpin"};
        QTest::newRow("clock card") << sampleItem(ItemKind::timezones) << false << QStringList{"unpin"};
    }
    void menu()
    {
        QFETCH(BoardItem, item);
        QFETCH(bool, hasInk);
        QFETCH(QStringList, titles);
        EventLog log;
        QMenu menu;
        // The callbacks are a temporary that is gone once this statement ends, while the actions
        // are triggered further down. fill must therefore not hold on to a reference to it.
        ItemMenu::fill(menu, item, hasInk, log.callbacks());
        QStringList shown;
        for (QAction *action : menu.actions()) {
            // A separator is written as "-", so the comparison covers its place among the entries
            // too.
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (!action->isSeparator())
                QVERIFY(!action->icon().isNull());
        }
        QCOMPARE(shown, titles);
        for (QAction *action : menu.actions())
            action->trigger();
        // The expected calls are derived from the titles in menu order. "wipe it off" and "unpin"
        // are two wordings for the same delete.
        QStringList expected;
        for (const QString &title : titles) {
            if (title == "keep it up") expected << "keep true";
            if (title == "let it come down tomorrow") expected << "keep false";
            if (title == "wipe off the drawing") expected << "wipeInk";
            if (title == "wipe it off" || title == "unpin") expected << "delete";
        }
        QCOMPARE(log.lines, expected);
    }

    void scaleGrip()
    {
        // Declared before the stage, because the grip in its scene holds callbacks that refer to
        // this list.
        QStringList heard;
        ScaleGrip grip([&](QPointF t) { heard << "changed " + point(t); }, [&](QPointF t) { heard << "ended " + point(t); });
        grip.setMagnification(2);
        QCOMPARE(grip.toolTip(), QStringLiteral("make it bigger or smaller"));
        QCOMPARE(grip.objectName(), QStringLiteral("make it bigger or smaller"));
        // A circle of 22 / 2 across takes the pointer; its bounding box's corner does not.
        QVERIFY(grip.shape().contains(QPointF(5.4, 0)));
        // The radius is 5.5, so 5.4 along the axis lies inside. (5,5) is within the bounding box
        // but about 7.07 from the centre.
        QVERIFY(!grip.shape().contains(QPointF(5, 5)));
        grip.setMagnification(0);
        // A magnification of 0 is raised to 0.01, which keeps the size finite: 22 / 0.01 = 2200.
        QCOMPARE(ScaleGrip::diameter(grip.magnification()), 2200.0);

        Stage stage;
        auto *onScene = new ScaleGrip([&](QPointF t) { heard << "changed " + point(t); },
                                      [&](QPointF t) { heard << "ended " + point(t); });
        stage.scene.addItem(onScene);
        onScene->setPos(100, 100);
        const QPoint at = stage.at(QPointF(100, 100));
        // The grip has no minimum travel: one point is already reported. Each value is the
        // distance from the press, not from the last move, hence (5,2) and not (4,2).
        stage.drag(at, {at + QPoint(1, 0), at + QPoint(5, 2)});
        QCOMPARE(heard, (QStringList{"changed (1,0)", "changed (5,2)", "ended (5,2)"}));
    }
};

// Makes the QApplication that the views and menus need. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEditorGestures)
#include "tst_editorgestures.moc"
