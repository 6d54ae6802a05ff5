// The tray's handles: a click places, a drag of 3 points lifts and carries, a placed handle refuses
// with a tilt and reports nothing, a carry outlives a change of state, and the marker is picked up
// wherever its press ends.

#include "TrayEvents.h"

#include "app/compose/tray/TrayHandle.h"
#include "fakes/widgets/FakeViewClock.h"
#include "widgets/support/AnimatedValue.h"

#include <QAccessible>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Two fixed decimals let positions be compared as text: floating noise in a sum such as 30 + 29 +
// 2.1 vanishes and it prints as 61.10.
QString pt(QPointF p)
{
    return QStringLiteral("%1,%2").arg(p.x(), 0, 'f', 2).arg(p.y(), 0, 'f', 2);
}

QString rect(const QRectF &r)
{
    return QStringLiteral("[%1 %2x%3]").arg(pt(r.topLeft())).arg(r.width(), 0, 'f', 2).arg(r.height(), 0, 'f', 2);
}

// A handle at an offset inside a reference widget, every report written to a log.
struct Fixture {
    // The handle's origin in the reference. inReference() adds it to a local point, so a press at
    // (29, 20) lies at (59, 40).
    static constexpr QPointF offset{30, 20};
    // Order of declaration matters here. The clock must exist before the handle that is built with
    // it, and destruction runs backwards: handle, holder, reference. Each child thus leaves its
    // parent before that parent would delete it, which would be fatal for a member that was not
    // made with new.
    FakeViewClock clock;
    QWidget reference;
    QWidget holder{&reference};
    TrayHandle handle;
    QStringList log;

    explicit Fixture(IconState state = IconState::placeable(TrayPayload::of(TrayPayload::Kind::countdown)))
        : handle(WidgetIcon::countdown, std::move(state), clock, &holder)
    {
        reference.resize(400, 200);
        // Two levels down, so the mapping is not a single offset.
        holder.setGeometry(10, 5, 300, 150);
        // The holder already accounts for (10, 5), so the handle moves to (20, 15) inside it and
        // ends up at the full offset (30, 20).
        handle.move((offset - QPointF(10, 5)).toPoint());
        handle.setReference(&reference);
        // Captured by copy below, because this local is gone once the constructor returns while
        // the callbacks live on in the handle.
        auto name = [](const TrayPayload &p) { return QDebug::toString(p); };
        handle.onLift = [this, name](const TrayPayload &p, const QRectF &f, QPointF at) {
            log << QStringLiteral("lift %1 %2 %3").arg(name(p), rect(f), pt(at));
        };
        handle.onMove = [this, name](const TrayPayload &p, QPointF at) { log << QStringLiteral("move %1 %2").arg(name(p), pt(at)); };
        handle.onDrop = [this, name](const TrayPayload &p, QPointF at) { log << QStringLiteral("drop %1 %2").arg(name(p), pt(at)); };
        handle.onPlace = [this, name](const TrayPayload &p, const QRectF &f) {
            log << QStringLiteral("place %1 %2").arg(name(p), rect(f));
        };
        handle.onHover = [this](bool on) { log << QStringLiteral("hover %1").arg(on); };
    }
    // Where a point of the handle lies in the reference.
    static QPointF inReference(QPointF local) { return local + offset; }
};

// The icon's frame in the reference: the 39.1 square centred in the 40 box atop the 58 cell.
const QRectF expectedFrame(30 + (58 - 39.1) / 2, 20 + (40 - 39.1) / 2, 39.1, 39.1);

} // namespace

class TestTrayHandle : public QObject {
    Q_OBJECT
private slots:
    void gestures_data();
    void gestures();
    void frameIgnoresHoverAndPress();
    void carryLooks();
    void placedRefuses();
    void carryOutlivesPlacedState();
    void pressOvertakenByPlacedState();
    void marker();
    void accessibility();
    void payloadValues_data();
    void payloadValues();
};

// Each row gives the moves and the release as translations from the press, not as steps from one
// another, and the exact log they must produce. The frame in a lift or place is the icon's resting
// frame; the points are the pointer's, in the reference.
void TestTrayHandle::gestures_data()
{
    QTest::addColumn<QList<QPointF>>("moves"); // translations from the press
    QTest::addColumn<QPointF>("releaseAt");   // translation at the release
    QTest::addColumn<QStringList>("expected");

    // Must equal the start in gestures(), since at() derives the expected points from it: a
    // translation of (3, 0) gives 29 + 3 + 30 and 20 + 20, so "62.00,40.00".
    const QPointF start(29, 20);
    const QString f = rect(expectedFrame);
    auto at = [&](QPointF d) { return pt(Fixture::inReference(start + d)); };
    const QString c = QStringLiteral("TrayPayload(countdown)");

    QTest::newRow("no move: place") << QList<QPointF>{} << QPointF() << QStringList{"place " + c + " " + f};
    QTest::newRow("2.9 points: place") << QList<QPointF>{{2.9, 0}} << QPointF(2.9, 0) << QStringList{"place " + c + " " + f};
    // The length is sqrt(1.74² + 2.32²) = 2.9, still a click, although the two parts add up to
    // 4.06. Summing the axes would wrongly lift here.
    QTest::newRow("2.9 diagonally: place")
        << QList<QPointF>{{1.74, 2.32}} << QPointF(1.74, 2.32) << QStringList{"place " + c + " " + f};
    // The threshold is inclusive: a distance of exactly 3 lifts. The move that lifts also reports
    // a move at the same point, so a receiver gets a position right after the lift.
    QTest::newRow("exactly 3 points: lift, move, drop")
        << QList<QPointF>{{3, 0}} << QPointF(3, 0)
        << QStringList{"lift " + c + " " + f + " " + at({3, 0}), "move " + c + " " + at({3, 0}), "drop " + c + " " + at({3, 0})};
    // The length is sqrt(2.1² + 2.2²), about 3.04, while neither axis reaches 3 alone, so a test
    // per axis would miss this lift.
    QTest::newRow("3.04 diagonally: lift")
        << QList<QPointF>{{2.1, 2.2}} << QPointF(2.1, 2.2)
        << QStringList{"lift " + c + " " + f + " " + at({2.1, 2.2}), "move " + c + " " + at({2.1, 2.2}),
                       "drop " + c + " " + at({2.1, 2.2})};
    // The first two moves stay within 3 points of the press and report nothing. The last lies far
    // outside the handle and is still reported, at (259, 130) in the reference.
    QTest::newRow("small steps, then out, then on")
        << QList<QPointF>{{1, 0}, {2, 0}, {0, 5}, {200, 90}} << QPointF(200, 90)
        << QStringList{"lift " + c + " " + f + " " + at({0, 5}), "move " + c + " " + at({0, 5}),
                       "move " + c + " " + at({200, 90}), "drop " + c + " " + at({200, 90})};
    // Once lifted, a gesture ends in a drop. Coming back to the very point of the press does not
    // turn it into a place again.
    QTest::newRow("carried away and released back over the tray")
        << QList<QPointF>{{0, 40}, {0, 0}} << QPointF(0, 0)
        << QStringList{"lift " + c + " " + f + " " + at({0, 40}), "move " + c + " " + at({0, 40}),
                       "move " + c + " " + at({0, 0}), "drop " + c + " " + at({0, 0})};
}

void TestTrayHandle::gestures()
{
    QFETCH(QList<QPointF>, moves);
    QFETCH(QPointF, releaseAt);
    QFETCH(QStringList, expected);

    Fixture t;
    const QPointF start(29, 20);
    press(&t.handle, start);
    QVERIFY(t.handle.isPressed());
    // The press alone reports nothing, because only the distance moved by the release tells a
    // click from a carry.
    QVERIFY(t.log.isEmpty());
    for (QPointF d : moves)
        moveTo(&t.handle, start + d);
    release(&t.handle, start + releaseAt);
    QCOMPARE(t.log, expected);
    QVERIFY(!t.handle.isPressed());
    QVERIFY(!t.handle.isOut());
}

void TestTrayHandle::frameIgnoresHoverAndPress()
{
    Fixture t;
    // Frames are compared as text through rect(), so both sides are rounded alike; the resting
    // frame reads "[39.45,20.45 39.10x39.10]".
    QCOMPARE(rect(t.handle.frame()), rect(expectedFrame));
    enter(&t.handle);
    QCOMPARE(t.log, QStringList{"hover 1"});
    QVERIFY(t.handle.isHovering());
    // scale() and the animation's target are both checked. The target is where the animation is
    // heading, so the test need not wait for it to arrive.
    QCOMPARE(t.handle.scale(), 1.1);
    QCOMPARE(t.handle.scaleValue().target(), 1.1);
    QCOMPARE(rect(t.handle.frame()), rect(expectedFrame));
    press(&t.handle, {29, 20});
    // The press wins over the hover: 0.9 although the pointer is still inside. The frame reported
    // at a place or lift must not follow this, or a ghost would start from a shrunken icon.
    QCOMPARE(t.handle.scale(), 0.9);
    QCOMPARE(t.handle.scaleValue().target(), 0.9);
    QCOMPARE(rect(t.handle.frame()), rect(expectedFrame));
    leave(&t.handle);
    QCOMPARE(t.log.last(), QStringLiteral("hover 0"));
}

void TestTrayHandle::carryLooks()
{
    Fixture t;
    // The pointer enters first so that the end of the test can show the hover returning after the
    // carry.
    enter(&t.handle);
    press(&t.handle, {29, 20});
    moveTo(&t.handle, {29, 30});
    QVERIFY(t.handle.isOut());
    // Lifting ends the pressed state, so the pressed scale of 0.9 no longer applies while the
    // handle is out.
    QVERIFY(!t.handle.isPressed());
    // Out: it stays in the tray, faded, and does not grow under the pointer.
    QCOMPARE(t.handle.opacityValue().target(), 0.35);
    QCOMPARE(t.handle.scale(), 1.0);
    release(&t.handle, {29, 30});
    QCOMPARE(t.handle.opacityValue().target(), 1.0);
    // No leave came during the carry, so the handle falls back to its hover scale of 1.1 and not
    // to 1.0.
    QCOMPARE(t.handle.scale(), 1.1);
}

void TestTrayHandle::placedRefuses()
{
    Fixture t(IconState::placed(QStringLiteral("already pinned")));
    enter(&t.handle);
    // A placed handle does not grow under the pointer.
    QCOMPARE(t.handle.scale(), 1.0);
    // Drops the hover report of the enter, so that the empty log at the end speaks for the press,
    // the moves and the release.
    t.log.clear();

    press(&t.handle, {29, 20});
    QVERIFY(t.handle.isRefusing());
    QCOMPARE(t.handle.angleValue().target(), TrayHandle::refusalAngle);
    QVERIFY(!t.handle.isPressed());
    QCOMPARE(t.handle.scale(), 1.0);

    // Changes within the quarter second do not restart it.
    t.clock.advance(0.1);
    moveTo(&t.handle, {60, 20});
    t.clock.advance(0.1);
    moveTo(&t.handle, {90, 20});
    QVERIFY(t.handle.isRefusing());
    // The clock now stands at 0.26 after the press. Had the move at 0.2 restarted the tilt, it
    // would last until 0.45 and the handle would still be refusing here.
    t.clock.advance(0.06);
    QVERIFY(!t.handle.isRefusing());
    QCOMPARE(t.handle.angleValue().target(), 0.0);

    // The next change tilts it again.
    moveTo(&t.handle, {95, 20});
    QVERIFY(t.handle.isRefusing());
    release(&t.handle, {95, 20});
    // A full 0.25 from the last tilt is enough to end it; the bound is inclusive.
    t.clock.advance(0.25);
    QVERIFY(!t.handle.isRefusing());
    // The pointer went up to 66 points from the press, far beyond the lifting distance, yet a
    // placed handle never goes out.
    QVERIFY(!t.handle.isOut());
    QVERIFY(t.log.isEmpty());
}

void TestTrayHandle::carryOutlivesPlacedState()
{
    Fixture t;
    press(&t.handle, {29, 20});
    // 40 points from the press, so the carry is under way before the state changes; the log holds
    // a lift and a move.
    moveTo(&t.handle, {29, 60});
    // The partner pins a countdown meanwhile.
    t.handle.setState(IconState::placed(QStringLiteral("already pinned")));
    moveTo(&t.handle, {29, 80});
    release(&t.handle, {29, 90});
    // Lift, move, move, drop. The last two still name the countdown although the new state was
    // made from a reason alone, so the carry has to keep the payload it started with.
    QCOMPARE(t.log.size(), 4);
    QCOMPARE(t.log.at(2), QStringLiteral("move TrayPayload(countdown) %1").arg(pt(Fixture::inReference({29, 80}))));
    QCOMPARE(t.log.at(3), QStringLiteral("drop TrayPayload(countdown) %1").arg(pt(Fixture::inReference({29, 90}))));
    QVERIFY(!t.handle.isOut());
    QVERIFY(!t.handle.isPressed());
    QCOMPARE(t.handle.opacityValue().target(), 1.0);
}

void TestTrayHandle::pressOvertakenByPlacedState()
{
    Fixture t;
    press(&t.handle, {29, 20});
    // The change arrives between press and release, before any lift. It cancels the press at once,
    // otherwise the release would place something that is already on the board.
    t.handle.setState(IconState::placed(QStringLiteral("already pinned")));
    QVERIFY(!t.handle.isPressed());
    release(&t.handle, {29, 20});
    QVERIFY(t.log.isEmpty());
    // Placeable again: the next click places.
    t.handle.setState(IconState::placeable(TrayPayload::of(TrayPayload::Kind::countdown)));
    click(&t.handle, {29, 20});
    QCOMPARE(t.log.size(), 1);
    QVERIFY(t.log.first().startsWith(QStringLiteral("place")));
}

void TestTrayHandle::marker()
{
    QWidget parent;
    parent.resize(300, 100);
    MarkerHandle marker(&parent);
    int pickUps = 0;
    // Starts as true so that the check for false below also proves the callback ran and wrote it.
    bool pressedAtPickUp = true;
    QList<bool> hovers;
    marker.onPickUp = [&] {
        ++pickUps;
        // The press must be over before the callback runs, so that whoever reacts to the pick-up
        // finds the marker already released.
        pressedAtPickUp = marker.isPressed();
    };
    marker.onHover = [&](bool on) {
        QCOMPARE(marker.isHovering(), on); // its own state first
        hovers << on;
    };

    enter(&marker);
    QCOMPARE(marker.scaleValue().target(), 1.1);
    QCOMPARE(marker.angleValue().target(), -6.0);
    press(&marker, {29, 20});
    QCOMPARE(marker.scaleValue().target(), 0.9);
    moveTo(&marker, {500, 400});
    // Distance does not matter to the marker: it has no lift, and it reports only at the release,
    // even one far outside it.
    QCOMPARE(pickUps, 0);
    release(&marker, {500, 400});
    QCOMPARE(pickUps, 1);
    QVERIFY(!pressedAtPickUp);
    QCOMPARE(marker.scaleValue().target(), 1.1);
    leave(&marker);
    QCOMPARE(marker.scaleValue().target(), 1.0);
    QCOMPARE(marker.angleValue().target(), 0.0);
    QCOMPARE(hovers, (QList<bool>{true, false}));
    // A release with no press does nothing.
    release(&marker, {29, 20});
    QCOMPARE(pickUps, 1);
}

void TestTrayHandle::accessibility()
{
    Fixture t;
    QAccessibleInterface *handle = QAccessible::queryAccessibleInterface(&t.handle);
    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    QVERIFY(handle);
    QCOMPARE(handle->role(), QAccessible::Button);
    QCOMPARE(handle->text(QAccessible::Name), WidgetIcons::accessibleLabel(WidgetIcon::countdown));
    QVERIFY(handle->text(QAccessible::Name).startsWith(QStringLiteral("countdown — ")));

    MarkerHandle marker;
    int pickUps = 0;
    marker.onPickUp = [&] { ++pickUps; };
    QAccessibleInterface *m = QAccessible::queryAccessibleInterface(&marker);
    QVERIFY(m);
    QCOMPARE(m->role(), QAccessible::Button);
    QCOMPARE(m->text(QAccessible::Name), QStringLiteral("draw — pick up the marker"));
    QVERIFY(m->actionInterface());
    // The press action picks the marker up with no mouse events at all, which is the way an
    // assistive tool reaches it.
    m->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(pickUps, 1);
}

void TestTrayHandle::payloadValues_data()
{
    using Kind = TrayPayload::Kind;
    QTest::addColumn<TrayPayload>("a");
    QTest::addColumn<TrayPayload>("b");
    QTest::addColumn<bool>("equal");
    // The slot counts for a record only.
    QTest::newRow("notes, whatever the unused slot") << TrayPayload{Kind::note, PartnerID::a} << TrayPayload{Kind::note, PartnerID::b} << true;
    QTest::newRow("records of one person") << TrayPayload::record(PartnerID::b) << TrayPayload::record(PartnerID::b) << true;
    QTest::newRow("records of the two") << TrayPayload::record(PartnerID::a) << TrayPayload::record(PartnerID::b) << false;
    QTest::newRow("two kinds") << TrayPayload::of(Kind::calendar) << TrayPayload::of(Kind::countdown) << false;
}

void TestTrayHandle::payloadValues()
{
    QFETCH(TrayPayload, a);
    QFETCH(TrayPayload, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    if (equal)
        QCOMPARE(qHash(a, 7), qHash(b, 7));
    QSet<TrayPayload> set{a, b};
    QCOMPARE(set.size(), equal ? 1 : 2);
    QCOMPARE(QDebug::toString(TrayPayload::record(PartnerID::b)), QStringLiteral("TrayPayload(record b)"));
}

// Widgets need a QApplication, which this macro creates. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTrayHandle)
#include "tst_tray_handle.moc"
