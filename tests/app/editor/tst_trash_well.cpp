/*
 * Checks the trash well from four sides: the outline of its bin, the look it rests in, the motion
 * between looks, and the pixels it paints. The outline, the resting look and the painting come
 * from static functions, so those tests need no widget. The others make a TrashWell, set its
 * present and near flags and read look(), which draws on two animated values, presence and
 * nearness. Setting an animation's current time by hand moves these values on, so a part-way look
 * can be read without waiting.
 */
#include "app/editor/TrashWell.h"

#include "design/DesignMotion.h"
#include "design/DesignTokens.h"
#include "design/ImageProbe.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::test;

namespace {

// The lid's points before it turns, in the order the path holds them: the lid line, then the handle.
QList<QPointF> closedLid(const QRectF &f)
{
    // For a 22 × 20 frame at the origin the lid line runs from (1.76, 3.6) to (20.24, 3.6), and
    // the handle stands on it between x 8.36 and 13.64, reaching up to y 0.8.
    const qreal x0 = f.left(), y0 = f.top(), w = f.width(), h = f.height(), xm = x0 + w / 2;
    return {{x0 + 0.08 * w, y0 + 0.18 * h}, {f.right() - 0.08 * w, y0 + 0.18 * h},
            {xm - 0.12 * w, y0 + 0.18 * h}, {xm - 0.12 * w, y0 + 0.04 * h},
            {xm + 0.12 * w, y0 + 0.04 * h}, {xm + 0.12 * w, y0 + 0.18 * h}};
}

// `p` turned about `hinge` by `degrees` in a y-down frame.
QPointF turned(QPointF p, QPointF hinge, qreal degrees)
{
    // With y growing downwards a positive angle turns clockwise on screen, so a negative one lifts
    // a point that lies to the right of the hinge.
    const qreal a = qDegreesToRadians(degrees);
    const QPointF d = p - hinge;
    return hinge + QPointF(d.x() * std::cos(a) - d.y() * std::sin(a), d.x() * std::sin(a) + d.y() * std::cos(a));
}

// Compares by distance with a small allowance, because the expected points go through sines and
// cosines and may differ in the last digits.
bool close(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) < 1e-9; }

void settle(AnimatedValue &value)
{
    // Jumping to the full duration brings the value to its goal at once. A value already at rest
    // is left alone.
    if (value.isMoving())
        value.animation().setCurrentTime(value.animation().duration());
}

void settle(TrashWell &well)
{
    // The two values run independently, so both have to be brought to their ends before a look
    // counts as resting.
    settle(well.presence());
    settle(well.nearness());
}

// A margin of 12 on each side fills the 80 point image. Grown to 1.1 the well is 61.6 wide, which
// still leaves 9.2 on each side, so the near look is not cut off.
const QRectF wellIn80(12, 12, 56, 56);

QImage paintedWell(const TrashWell::Look &look)
{
    // The closing 2 is the image scale that at() multiplies by; the two have to change together.
    return paintedImage(QSize(80, 80), [&](QPainter &p) { TrashWell::paint(p, wellIn80, look); }, 2);
}

// The colour at a logical point of an image painted at twice the scale.
QColor at(const QImage &image, QPointF logical)
{
    // Rounds to the nearest pixel, so a probe is good to half a point: logical (20, 40) reads
    // pixel (40, 80).
    return image.pixelColor((logical * 2).toPoint());
}

} // namespace

// Lets a look be stored in a data column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TrashWell::Look)

class TestTrashWell : public QObject {
    Q_OBJECT
private slots:
    void lidPath_data()
    {
        // The second frame has another size and does not start at the origin, so a path that
        // forgot the frame's left or top would fail there.
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("openness");
        QTest::newRow("closed") << QRectF(0, 0, 22, 20) << 0.0;
        QTest::newRow("half open") << QRectF(0, 0, 22, 20) << 0.5;
        QTest::newRow("open") << QRectF(0, 0, 22, 20) << 1.0;
        QTest::newRow("44 x 40 elsewhere, closed") << QRectF(10, 5, 44, 40) << 0.0;
        QTest::newRow("44 x 40 elsewhere, open") << QRectF(10, 5, 44, 40) << 1.0;
    }
    void lidPath()
    {
        QFETCH(QRectF, frame);
        QFETCH(double, openness);
        const QPainterPath path = TrashWell::lidPath(frame, openness);
        const qreal x0 = frame.left(), y0 = frame.top(), w = frame.width(), h = frame.height();

        // Three open pieces: the can, the lid line, the handle.
        QCOMPARE(path.elementCount(), 10);
        // Points 0 to 3 are the can, 4 and 5 the lid line, 6 to 9 the handle. Each piece starts
        // with a move, and no line may close it or join it to the next.
        for (int i = 0; i < path.elementCount(); ++i)
            QCOMPARE(path.elementAt(i).isMoveTo(), i == 0 || i == 4 || i == 6);

        // The can does not turn and stays open at the top.
        const QList<QPointF> can{{x0 + 0.16 * w, y0 + 0.34 * h}, {x0 + 0.26 * w, frame.bottom()},
                                 {frame.right() - 0.26 * w, frame.bottom()}, {frame.right() - 0.16 * w, y0 + 0.34 * h}};
        // The expected points leave openness out, so the same can must come back in each row. In
        // the 22 × 20 frame it goes from (3.52, 6.8) down to (5.72, 20), across to (16.28, 20) and
        // up to (18.48, 6.8).
        for (int i = 0; i < 4; ++i)
            QVERIFY2(close(path.elementAt(i), can[i]), qPrintable(QString::number(i)));

        // The lid turns about its left end, 8 % of the width in and 18 % down.
        const QList<QPointF> lid = closedLid(frame);
        const QPointF hinge(x0 + 0.08 * w, y0 + 0.18 * h);
        // The lid's first point is the hinge itself, so it stays put at any openness.
        QVERIFY(close(path.elementAt(4), hinge));
        for (int i = 0; i < lid.size(); ++i)
            QVERIFY2(close(path.elementAt(4 + i), turned(lid[i], hinge, -20 * openness)), qPrintable(QString::number(i)));

        // Seen on screen the right end lifts: the lid line rises by openness × 20 degrees.
        const QPointF end = path.elementAt(5);
        // The y difference is taken hinge first, which makes a rise on screen positive. Fully open
        // in the 22 × 20 frame, the end stands about 6.32 above the hinge.
        const qreal lift = qRadiansToDegrees(std::atan2(hinge.y() - end.y(), end.x() - hinge.x()));
        QVERIFY2(std::abs(lift - 20 * openness) < 1e-9, qPrintable(QString::number(lift)));
        // Turning must not stretch the lid: 8 % is left free at each end, so its length stays 84 %
        // of the width, 18.48 for a width of 22.
        QCOMPARE(std::hypot(end.x() - hinge.x(), end.y() - hinge.y()), 0.84 * w);
    }

    void restingLooks_data()
    {
        // Nearness adds a tenth to the scale of a present well, while an absent one stays at 0.6
        // whether something is near or not.
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("near");
        QTest::addColumn<TrashWell::Look>("look");
        QTest::newRow("absent") << false << false << TrashWell::Look{0, 0.6, 0, 0};
        QTest::newRow("near but absent is unseen") << false << true << TrashWell::Look{0, 0.6, 1, 1};
        QTest::newRow("present") << true << false << TrashWell::Look{1, 1, 0, 0};
        QTest::newRow("near") << true << true << TrashWell::Look{1, 1.1, 1, 1};
    }
    void restingLooks()
    {
        QFETCH(bool, present);
        QFETCH(bool, near);
        QFETCH(TrashWell::Look, look);
        // Each pair of flags is checked by two routes, a widget brought to rest and the static
        // restingLook(), which must agree. The comparison allows no slack around zero, so a faded
        // well has to end at exactly 0.
        TrashWell well;
        well.setPresent(present);
        well.setNear(near);
        settle(well);
        const TrashWell::Look now = well.look();
        QCOMPARE(now.opacity, look.opacity);
        QCOMPARE(now.scale, look.scale);
        QCOMPARE(now.openness, look.openness);
        QCOMPARE(now.nearness, look.nearness);
        const TrashWell::Look resting = TrashWell::restingLook(present, near);
        QCOMPARE(resting.opacity, look.opacity);
        QCOMPARE(resting.scale, look.scale);
        QCOMPARE(resting.openness, look.openness);
        QCOMPARE(resting.nearness, look.nearness);
        QCOMPARE(well.isPresent(), present);
        QCOMPARE(well.isNear(), near);
    }

    // Presence pops in on the chrome's spring; nearness on a quicker one of its own.
    void motions()
    {
        TrashWell well;
        well.setPresent(true);
        QVERIFY(well.presence().isMoving());
        QCOMPARE(well.presence().animation().duration(), DS::Motion::chromePop.durationMs());
        QVERIFY(!well.nearness().isMoving());
        // A quarter of the way in, opacity and scale must both have left their absent values, 0
        // and 0.6.
        well.presence().animation().setCurrentTime(well.presence().animation().duration() / 4);
        const TrashWell::Look early = well.look();
        QVERIFY(early.opacity > 0 && early.scale > 0.6);
        settle(well);

        // Presence has settled before this call, so the check below that it is not moving shows
        // that nearness leaves it alone.
        well.setNear(true);
        QCOMPARE(well.nearness().animation().duration(), DS::Animation::of(DS::Spring{0.26, 0.7}).durationMs());
        QVERIFY(!well.presence().isMoving());
        // Read early in the swing, because a spring may pass its goal later on and the upper
        // limits below would then not hold.
        well.nearness().animation().setCurrentTime(well.nearness().animation().duration() / 8);
        const TrashWell::Look swinging = well.look();
        QVERIFY(swinging.openness > 0 && swinging.openness < 1);
        QVERIFY(swinging.scale > 1 && swinging.scale < 1.1);
        settle(well);

        // At rest nothing moves, so nothing repaints.
        QVERIFY(!well.presence().isMoving() && !well.nearness().isMoving());
        // Writing the same flags again starts nothing.
        well.setPresent(true);
        well.setNear(true);
        QVERIFY(!well.presence().isMoving() && !well.nearness().isMoving());
    }

    // Shown while present; once gone and faded it is hidden, which also hides it from assistive
    // technology. It keeps its place in a layout all the while.
    void visibilityFollowsPresence()
    {
        QWidget window;
        auto *well = new TrashWell(&window);
        // The window is shown first because a child counts as visible only inside a shown parent.
        // It also gives the next check its meaning: a child that had not hidden itself would now
        // appear.
        window.show();
        QCOMPARE(well->accessibleName(), QStringLiteral("trash"));
        QVERIFY(!well->isVisible());
        // Layouts give no room to a hidden widget unless its size policy asks for it.
        QVERIFY(well->sizePolicy().retainSizeWhenHidden());

        well->setPresent(true);
        QVERIFY(well->isVisible());
        settle(*well);
        well->setPresent(false);
        // Hiding has to wait for the end of the fade; hiding as soon as the flag changes would cut
        // it off.
        QVERIFY2(well->isVisible(), "fading out");
        well->presence().animation().setCurrentTime(well->presence().animation().duration() / 3);
        QVERIFY(well->isVisible());
        settle(*well);
        QVERIFY(!well->isVisible());
        QCOMPARE(well->look().opacity, 0.0);

        // Back before the fade ends: it stays.
        well->setPresent(true);
        // Once settled, the well is sent away and called back with no time in between. The end of
        // an animation must not hide it by itself: the flag at that moment decides.
        settle(*well);
        well->setPresent(false);
        well->setPresent(true);
        settle(*well);
        QVERIFY(well->isVisible());
    }

    void wellIsCentredInTheWidget()
    {
        TrashWell well;
        // The near well is 61.6 across, and a widget's painting is clipped to its own rectangle.
        QVERIFY(well.width() > 56 * 1.1 && well.height() > 56 * 1.1);
        QCOMPARE(well.wellRect().size(), QSizeF(56, 56));
        // The conversion to QRectF matters: the whole-number centre of a 72 wide rectangle is 35,
        // not 36.
        QCOMPARE(well.wellRect().center(), QRectF(well.rect()).center());
        QCOMPARE(well.sizeHint(), well.size());
    }

    void clicksPassThrough()
    {
        QWidget window;
        window.resize(200, 200);
        auto *beneath = new QPushButton(QStringLiteral("beneath"), &window);
        beneath->setGeometry(0, 0, 200, 200);
        auto *well = new TrashWell(&window);
        well->move(60, 60);
        well->setPresent(true);
        well->setNear(true);
        settle(*well);
        // Raised above the button and fully shown, the well would catch the click if it took any.
        well->raise();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(beneath, &QPushButton::clicked);
        const QPoint centre = well->mapTo(&window, well->wellRect().center().toPoint());
        QCOMPARE(window.childAt(centre), beneath);
        // The click goes to the window rather than to a widget, so Qt itself picks the receiver
        // under the point. Sending it straight to the button would prove nothing.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
        QCOMPARE(clicked.count(), 1);
    }

    void paintsNothingWhileAbsent()
    {
        QVERIFY(inkBounds(paintedWell(TrashWell::restingLook(false, false))).isEmpty());
        // Openness and nearness are 1 here, but an opacity of 0 must still leave the image empty.
        QVERIFY(inkBounds(paintedWell(TrashWell::restingLook(false, true))).isEmpty());
    }

    void paintsTheBinOnGlass()
    {
        const QImage present = paintedWell(TrashWell::restingLook(true, false));
        const QImage near = paintedWell(TrashWell::restingLook(true, true));
        // The centre is (40, 40). Probing 20 to its left hits bare glass: inside the circle of
        // radius 28, but outside the bin, which starts 11 from the centre, or 12.1 when grown.
        const QPointF centre = wellIn80.center();

        // Regular glass is a light cream; near, it takes the thread's colour.
        const QColor glass = at(present, centre + QPointF(-20, 0));
        QVERIFY2(glass.alpha() > 150 && glass.red() > 200 && glass.blue() > 170, qPrintable(glass.name(QColor::HexArgb)));
        const QColor tinted = at(near, centre + QPointF(-20, 0));
        QVERIFY2(tinted.alpha() > 150 && tinted.red() > tinted.blue() + 60, qPrintable(tinted.name(QColor::HexArgb)));

        // The can's floor, 22 × 20 centred: ink on plain glass, white on the tinted.
        const QPointF floor(centre.x(), centre.y() + 10);
        const QColor inkFloor = at(present, floor);
        QVERIFY2(inkFloor.red() < 150, qPrintable(inkFloor.name(QColor::HexArgb)));
        // The bin grows about the centre along with the well, so its floor moves from y 50 to y
        // 51.
        const QPointF nearFloor(centre.x(), centre.y() + 10 * 1.1);
        const QColor whiteFloor = at(near, nearFloor);
        QVERIFY2(whiteFloor.red() > 235 && whiteFloor.green() > 235 && whiteFloor.blue() > 235,
                 qPrintable(whiteFloor.name(QColor::HexArgb)));

        // The lid's right end: there while closed; near, it has swung up and away from it.
        QRectF frame(QPointF(), QSizeF(22, 20));
        frame.moveCenter(centre);
        // The calls apply to a point in reverse: it is moved to the origin, scaled, then moved
        // back. The floor point (40, 50) becomes (40, 51).
        QTransform grown;
        grown.translate(centre.x(), centre.y());
        grown.scale(1.1, 1.1);
        grown.translate(-centre.x(), -centre.y());
        const QPointF closedEnd = grown.map(TrashWell::lidPath(frame, 0).elementAt(5));
        const QPointF openEnd = grown.map(TrashWell::lidPath(frame, 1).elementAt(5));
        // Steps back about one point from the tip towards the hinge, so the probe lands inside the
        // line and not on its soft end.
        const QPointF shortOfEnd = openEnd + (grown.map(frame.topLeft() + QPointF(0.08 * 22, 0.18 * 20)) - openEnd) * 0.05;
        QVERIFY(at(near, shortOfEnd).blue() > 235);
        // Blue tells the white lid from the tinted glass. The glass probed above has blue more
        // than 60 below red, hence under 195, while the lid exceeds 235.
        QVERIFY2(at(near, closedEnd).blue() < 200, qPrintable(at(near, closedEnd).name(QColor::HexArgb)));
        QVERIFY(at(present, TrashWell::lidPath(frame, 0).elementAt(5) + QPointF(-0.3, 0)).red() < 150);

        // Near, the circle reaches past the resting one's edge.
        const QPointF pastEdge(centre.x() + 29.5, centre.y());
        // The probe is 29.5 from the centre, between the resting radius of 28 and the near one of
        // 30.8.
        QVERIFY2(at(present, pastEdge).alpha() < 100, qPrintable(at(present, pastEdge).name(QColor::HexArgb)));
        QVERIFY2(at(near, pastEdge).alpha() > 150, qPrintable(at(near, pastEdge).name(QColor::HexArgb)));
    }
};

QTEST_MAIN(TestTrashWell)
#include "tst_trash_well.moc"
