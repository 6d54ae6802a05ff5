/*
 * Checks an animated red thread with a bow at three levels: the pure functions of time and
 * transform in RedThread, a RedThreadItem painted into an image, and the BoardView that creates,
 * keeps and drops such an item. Time comes from a fake clock that the tests move by hand, so
 * frames, timers and repaint signals follow from the tie time and the steps taken. Pictures are
 * judged by probing single pixels for redness at points computed from the same geometry. In the
 * board tests a changed tie time is followed by build(), after which the view's thread is looked
 * up again.
 */
#include "../board/BoardViewStage.h"

#include "widgets/board/BoardView.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/support/Timeline.h"
#include "widgets/thread/RedThreadGeometry.h"
#include "widgets/thread/RedThreadItem.h"

#include "design/DesignTokens.h"
#include "design/ImageProbe.h"
#include "fakes/widgets/FakeViewClock.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Scale 1 without offset, so canvas coordinates and view pixels are the same numbers.
const CanvasTransform unit{1, QPointF(0, 0)};

// A thread tied `tiedAgo` seconds before the clock's time (negative: ahead of it).
struct Tied {
    // Declared before the item on purpose: the item's constructor takes the clock, and members are
    // destroyed in reverse order, so the clock outlives the item that refers to it.
    FakeViewClock clock;
    std::unique_ptr<RedThreadItem> item;
    explicit Tied(double tiedAgo, CanvasTransform transform = unit)
        : item(std::make_unique<RedThreadItem>(Date(clock.now().seconds - tiedAgo), clock))
    {
        item->setCanvasTransform(transform);
    }
    // The item as it paints now onto a white 1600 × 1000 view.
    QImage painted(QSize size = QSize(1600, 1000))
    {
        QImage image = blankImage(size, 1, Qt::white);
        QPainter painter(&image);
        item->paint(&painter);
        return image;
    }
};

// How far a pixel is from white toward the thread's red (0 white, 1 the thread's colour).
double redness(const QImage &image, QPointF at)
{
    const QColor c = colorAt(image, at);
    // Reads the green channel alone. White has 255 there and gives 0, the thread's own green gives
    // 1, and a half-transparent thread over white lands near 0.5.
    return double(255 - c.green()) / (255 - DS::thread.green());
}

// The reddest pixel within `radius` of a point.
double reddestNear(const QImage &image, QPointF at, int radius)
{
    // Scans a square, not a disc: radius 2 reads 25 pixels. A result of exactly 0 therefore means
    // that the whole patch is untouched white.
    double out = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            out = std::max(out, redness(image, at + QPointF(dx, dy)));
    return out;
}

// The fraction counts arc length, as the trim does, not the curve's parameter. That is why a point
// at 0.783 lies just inside a thread drawn to 0.784.
QPointF alongLine(const CanvasTransform &t, double fraction)
{
    const RedThread::Outline line = RedThread::outline(t);
    return RedThread::pointAt(line, RedThread::parameterAt(line, fraction));
}

// The middle of the bow's left tail at scale 1: well below the line and its glow.
QPointF leftTailMiddle()
{
    const QPointF k = RedThread::bowCentre(unit);
    const double r = RedThread::bowRadius(unit);
    // The tail is a quadratic from K with control (-0.2 r, r) and end (-0.9 r, 1.9 r), both
    // relative to K. Its middle is (2 × control + end) / 4: x = (-0.4 - 0.9) / 4 = -0.325 and y =
    // (2 + 1.9) / 4 = 0.975. Changing the tail's shape means changing these factors too.
    return QPointF(k.x() - 0.325 * r, k.y() + 0.975 * r);
}

// A quadratic as the cubic a QPainterPath keeps of it.
std::vector<QPointF> asCubic(QPointF from, QPointF control, QPointF to)
{
    return {from, from + 2.0 / 3 * (control - from), to + 2.0 / 3 * (control - to), to};
}

// Flattens a path to its raw elements, control points included. One cubic takes four of them: the
// move to its start, two controls and the end. Element types are dropped, so only positions are
// compared.
std::vector<QPointF> pointsOf(const QPainterPath &path)
{
    std::vector<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return out;
}

} // namespace

class TestRedThread : public QObject {
    Q_OBJECT
private slots:
    void timeGivesTheFrame_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("fade");
        QTest::addColumn<bool>("bow");
        QTest::addColumn<bool>("finished");
        QTest::newRow("at the tie: nothing drawn yet") << 0.0 << 0.0 << 1.0 << false << false;
        // The figures fit 1 - (1 - t / 2.5)³: at 1 s that is 1 - 0.6³ = 1 - 0.216 = 0.784, and it
        // reaches 1 at 2.5 s.
        QTest::newRow("1 s: 78.4 % drawn") << 1.0 << 0.784 << 1.0 << false << false;
        // This row and the next straddle the switch by a microsecond. Progress hardly moves in
        // that time, so both expect 0.98 while only the bow flag flips.
        QTest::newRow("just before the bow") << RedThread::bowTime() - 1e-6 << 0.98 << 1.0 << false << false;
        QTest::newRow("just after the bow") << RedThread::bowTime() + 1e-6 << 0.98 << 1.0 << true << false;
        QTest::newRow("2.5 s: whole") << 2.5 << 1.0 << 1.0 << true << false;
        QTest::newRow("5.5 s: fading starts") << 5.5 << 1.0 << 1.0 << true << false;
        // Fading runs from 5.5 s to 6.7 s, 1.2 s in all, so 6.1 s is its midpoint.
        QTest::newRow("6.1 s: half") << 6.1 << 1.0 << 0.5 << true << false;
        QTest::newRow("6.7 s: finished") << 6.7 << 1.0 << 0.0 << true << true;
    }
    void timeGivesTheFrame()
    {
        QFETCH(double, t);
        QFETCH(double, progress);
        QFETCH(double, fade);
        QFETCH(bool, bow);
        QFETCH(bool, finished);
        QVERIFY(qAbs(RedThread::progress(t) - progress) < 1e-5);
        QVERIFY(qAbs(RedThread::fade(t) - fade) < 1e-9);
        QCOMPARE(RedThread::showsBow(t), bow);
        QCOMPARE(RedThread::isFinished(t), finished);
        // Pins the switch to a number of its own; the rows above take their times from bowTime()
        // and would follow it if it moved.
        QVERIFY(qAbs(RedThread::bowTime() - 1.8213) < 1e-3);
        // Elapsed time never runs backwards past the tie.
        QCOMPARE(RedThread::elapsed(100, 100 + t), t);
        // Here the clock stands t + 1 seconds before the tie, which has to count as 0 and not as a
        // negative time.
        QCOMPARE(RedThread::elapsed(100 + t + 1, 100), 0.0);
    }

    void bowSpringsInFromItsFirstAppearance_data()
    {
        QTest::addColumn<double>("shownAt");
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("springing"); // strictly between absent and whole
        QTest::addColumn<double>("bow");     // when not springing
        QTest::newRow("shown at the tie, 1 s: none") << 0.0 << 1.0 << false << 0.0;
        QTest::newRow("shown at the tie, just after it appears") << 0.0 << RedThread::bowTime() + 0.05 << true << 0.0;
        QTest::newRow("shown at the tie, 4 s: settled") << 0.0 << 4.0 << false << 1.0;
        // What matters is whether the thread was on show before the bow's time of about 1.82 s.
        // Shown at 1 s it still springs; shown at 1.9 s, as in the next row, the bow is there
        // whole.
        QTest::newRow("shown 1 s after: still springs") << 1.0 << RedThread::bowTime() + 0.05 << true << 0.0;
        QTest::newRow("shown once it is there: whole at once") << 1.9 << 1.9 << false << 1.0;
        QTest::newRow("shown 3 s after: whole") << 3.0 << 3.0 << false << 1.0;
    }
    void bowSpringsInFromItsFirstAppearance()
    {
        QFETCH(double, shownAt);
        QFETCH(double, t);
        QFETCH(bool, springing);
        QFETCH(double, bow);
        const double value = RedThread::frameAt(t, shownAt).bow;
        // A springing bow is only bounded, so the test doesn't fix the spring's curve; the `bow`
        // column is ignored for those rows. The settled case allows 0.002 for a spring not quite
        // at rest.
        if (springing)
            QVERIFY2(value > 0.05 && value < 0.99, qPrintable(QString::number(value)));
        else
            QVERIFY2(qAbs(value - bow) < 2e-3, qPrintable(QString::number(value)));
    }

    void outlineFollowsTheTransform()
    {
        const CanvasTransform t{0.5, QPointF(10, 20)};
        const RedThread::Outline line = RedThread::outline(t);
        // Half scale plus the offset: (0, 420) becomes (0 × 0.5 + 10, 420 × 0.5 + 20) = (10, 230).
        // The end, (1600, 380), becomes (810, 210) in the same way.
        QCOMPARE(line.start, QPointF(10, 230));
        QCOMPARE(line.end, QPointF(810, 210));
        // 1.08 bends M's view y, offset included: 330 × 1.08, not (620 × 1.08) × 0.5 + 20.
        QCOMPARE(line.control.x(), 410.0);
        QVERIFY(qAbs(line.control.y() - 356.4) < 1e-9);
        QCOMPARE(pointsOf(RedThread::threadPath(t)), asCubic(line.start, line.control, line.end));

        // The bow: K = (410, 292.5), r = 13; loops back to K, tails of 1.9 r and 2 r.
        QCOMPARE(RedThread::bowCentre(t), QPointF(410, 292.5));
        // The radius carries the scale but not the offset: 26 × 0.5 = 13.
        QCOMPARE(RedThread::bowRadius(t), 13.0);
        const QPointF k(410, 292.5);
        const double r = 13;
        // K appears twice in the middle because each loop starts with its own move: four elements
        // per loop and four per tail make 16 points in drawing order.
        std::vector<QPointF> bow{k, {k.x() - 1.7 * r, k.y() - r}, {k.x() - 1.7 * r, k.y() + r}, k,
                                 k, {k.x() + 1.7 * r, k.y() - r}, {k.x() + 1.7 * r, k.y() + r}, k};
        for (const std::vector<QPointF> &tail :
             {asCubic(k, {k.x() - 0.2 * r, k.y() + r}, {k.x() - 0.9 * r, k.y() + 1.9 * r}),
              asCubic(k, {k.x() + 0.2 * r, k.y() + r}, {k.x() + 0.9 * r, k.y() + 2 * r})})
            bow.insert(bow.end(), tail.begin(), tail.end());
        const std::vector<QPointF> drawn = pointsOf(RedThread::bowPath(t));
        QCOMPARE(drawn.size(), bow.size());
        for (size_t i = 0; i < bow.size(); ++i)
            QVERIFY2(QLineF(drawn[i], bow[i]).length() < 1e-9, qPrintable(QString::number(i)));

        const QPen pen = RedThread::pen(t);
        // Half of the width 3 at scale 1. The glow below halves likewise, from 6 to 3, so line and
        // glow shrink together with the canvas.
        QCOMPARE(pen.widthF(), 1.5);
        QCOMPARE(pen.capStyle(), Qt::RoundCap);
        QCOMPARE(pen.joinStyle(), Qt::MiterJoin);
        QCOMPARE(pen.miterLimit(), 10.0);
        QCOMPARE(pen.color(), DS::thread);
        QCOMPARE(RedThread::glowSigma(t), 3.0);
    }

    void trimCutsByArcLength_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::newRow("a tenth") << 0.1;
        QTest::newRow("1 s in") << 0.784;
        QTest::newRow("nearly whole") << 0.99;
    }
    void trimCutsByArcLength()
    {
        QFETCH(double, fraction);
        const CanvasTransform t{0.5, QPointF(10, 20)};
        const RedThread::Outline line = RedThread::outline(t);
        const double whole = RedThread::arcLength(line);
        // Turns a share of the length into a curve parameter. On a bent curve the two differ, and
        // using the fraction directly as the parameter would make the thread end at the wrong
        // place.
        const double u = RedThread::parameterAt(line, fraction);
        QVERIFY(qAbs(RedThread::arcLength(line, u) - fraction * whole) < 1e-6);
        // The piece is the exact sub-curve: its own middle is the line's point at u / 2.
        const QPainterPath piece = RedThread::trimmedThread(t, fraction);
        QCOMPARE(piece.elementCount(), 4); // a quadratic, kept as its cubic
        const std::vector<QPointF> p = pointsOf(piece);
        // Evaluates the cubic at its own 1/2, with weights 1, 3, 3, 1 over 8. A piece that merely
        // had the right end points would miss this.
        const QPointF middle = (p[0] + 3 * p[1] + 3 * p[2] + p[3]) / 8, expected = RedThread::pointAt(line, u / 2);
        QVERIFY(qAbs(middle.x() - expected.x()) < 1e-9 && qAbs(middle.y() - expected.y()) < 1e-9);
        // Looser than the check above, because QPainterPath measures the length of a curve by
        // approximation.
        QVERIFY(qAbs(piece.length() - fraction * whole) < 0.5);
    }

    void trimEnds()
    {
        // An empty path, not one of zero length, leaves nothing for the pen's round cap to turn
        // into a dot before the thread starts.
        QVERIFY(RedThread::trimmedThread(unit, 0).isEmpty());
        QCOMPARE(pointsOf(RedThread::trimmedThread(unit, 1)), pointsOf(RedThread::threadPath(unit)));
    }

    void probesAtOneSecond()
    {
        Tied tied(1);
        const QImage image = tied.painted();
        QVERIFY(qAbs(tied.item->frame().progress - 0.784) < 1e-3);
        QVERIFY(redness(image, alongLine(unit, 0.05)) > 0.9);
        QVERIFY(redness(image, alongLine(unit, 0.7)) > 0.9);
        // Right up to its end (the piece stroked as it grows), and no further.
        QVERIFY(redness(image, alongLine(unit, 0.783)) > 0.9);
        // 85 % of the length lies past the end, its round cap (1.5) and its glow (3σ = 18).
        QCOMPARE(reddestNear(image, alongLine(unit, 0.85), 2), 0.0);
        // The bow appears at about 1.82 s, so at 1 s the spot of its tail is still white.
        QCOMPARE(reddestNear(image, leftTailMiddle(), 2), 0.0);
    }

    void glowLiesUnderTheLine()
    {
        Tied tied(4);
        const QImage image = tied.painted();
        const QPointF on = alongLine(unit, 0.3);
        // Soft red beside the line, fading out by 3σ from its edge.
        const double near = redness(image, on + QPointF(0, 5)), far = redness(image, on + QPointF(0, 12));
        // The line's half width is 1.5, so 5 px below its centre is 3.5 px past the edge and 12 px
        // is 10.5 px past it, both within the glow's reach of 18.
        QVERIFY2(near > 0.05 && near < 0.5, qPrintable(QString::number(near)));
        QVERIFY2(far > 0.005 && far < near, qPrintable(QString::number(far)));
        // Glow and half width together end at 19.5 px. Even the nearest pixels of this patch, 23
        // px away, lie beyond that.
        QCOMPARE(reddestNear(image, on + QPointF(0, 24), 1), 0.0);
        QCOMPARE(reddestNear(image, on - QPointF(0, 24), 1), 0.0);
    }

    void probesOverTime_data()
    {
        QTest::addColumn<double>("tiedAgo");
        QTest::addColumn<bool>("bow");
        QTest::addColumn<double>("lineRedness");
        QTest::newRow("2 s: bow") << 2.0 << true << 1.0;
        QTest::newRow("4 s: all of it") << 4.0 << true << 1.0;
        // The 0.06 tolerance accepts 0.46 to 0.58 here, around the fade of 0.5.
        QTest::newRow("6.1 s: half opacity") << 6.1 << true << 0.52;
    }
    void probesOverTime()
    {
        QFETCH(double, tiedAgo);
        QFETCH(bool, bow);
        QFETCH(double, lineRedness);
        Tied tied(tiedAgo);
        const QImage image = tied.painted();
        // These items are made after the bow's time, so they show it whole at once. The 0.2 limit
        // is low enough for a tail painted at half opacity.
        QCOMPARE(reddestNear(image, leftTailMiddle(), 2) > 0.2, bow);
        const double red = redness(image, alongLine(unit, 0.95));
        QVERIFY2(qAbs(red - lineRedness) < 0.06, qPrintable(QString::number(red)));
    }

    void blankWhenFinishedOrScaledAway_data()
    {
        QTest::addColumn<double>("tiedAgo");
        QTest::addColumn<double>("scale");
        QTest::newRow("7 s after the tie") << 7.0 << 1.0;
        QTest::newRow("6.7 s after the tie") << 6.7 << 1.0;
        // At 1 s the thread is still playing, so here the scale alone must blank it. Everything
        // collapses onto the offset (40, 30), which lies inside the image, so even a stray dot
        // would be found.
        QTest::newRow("scale 0") << 1.0 << 0.0;
    }
    void blankWhenFinishedOrScaledAway()
    {
        QFETCH(double, tiedAgo);
        QFETCH(double, scale);
        Tied tied(tiedAgo, CanvasTransform{scale, QPointF(40, 30)});
        const QImage image = tied.painted(QSize(400, 300));
        QCOMPARE(maxDifference(image, blankImage(QSize(400, 300), 1, Qt::white)), 0);
        QVERIFY(tied.item->boundingRect().isEmpty());
    }

    void finishesOnTime_data()
    {
        QTest::addColumn<double>("tiedAgo");
        QTest::addColumn<double>("remaining");
        QTest::newRow("tied now") << 0.0 << 6.7;
        QTest::newRow("tied 3 s ago") << 3.0 << 3.7;
        // The wait counts too: 5 s until the tie plus 6.7 s of playing make 11.7 s.
        QTest::newRow("tied 5 s ahead: waits for it, then plays") << -5.0 << 11.7;
        QTest::newRow("tied 6.7 s ago: at once") << 6.7 << 0.0;
        QTest::newRow("tied 9 s ago: at once") << 9.0 << 0.0;
    }
    void finishesOnTime()
    {
        QFETCH(double, tiedAgo);
        QFETCH(double, remaining);
        Tied tied(tiedAgo);
        QSignalSpy finished(tied.item.get(), &RedThreadItem::finished);
        if (remaining > 0) {
            QVERIFY(!tied.item->isFinished());
            QVERIFY(tied.item->timeline() && tied.item->timeline()->isRunning());
            QVERIFY(!tied.item->boundingRect().isEmpty());
            if (tiedAgo < 0) {
                // Undrawn at full opacity until the tie, then drawn as from the tie itself.
                QCOMPARE(tied.item->frame(), (RedThread::Frame{0, 1, 0}));
                // For a tie 5 s ahead: 4.99 s forward stops just short of it, and the next 1.01 s
                // lands 1 s after it, where progress is 0.784.
                tied.clock.advance(-tiedAgo - 0.01);
                QCOMPARE(tied.item->frame(), (RedThread::Frame{0, 1, 0}));
                tied.clock.advance(1.01);
                QVERIFY(qAbs(tied.item->frame().progress - 0.784) < 0.01);
                // Turns the clock back by what was just used, 4.99 + 1.01 = 6 s, so that
                // `remaining` below counts from the start again.
                tied.clock.advance(tiedAgo - 1);
            }
            // Stops 0.01 s early and then takes exactly that step, less than a frame at 60 per
            // second. The end has to come on time and not with some later frame.
            tied.clock.advance(remaining - 0.01);
            QVERIFY(!tied.item->isFinished());
            QCOMPARE(finished.count(), 0);
            tied.clock.advance(0.01);
        }
        QVERIFY(tied.item->isFinished());
        // An item made after its end is finished from the start and sends nothing afterwards, so
        // an owner has to ask isFinished() as well as listen for the signal.
        QCOMPARE(finished.count(), remaining > 0 ? 1 : 0);
        // The timeline goes away at the end, so code that reads it must expect null from then on.
        QVERIFY(!tied.item->timeline());
        QVERIFY(tied.item->boundingRect().isEmpty());
        // Nothing left to wake.
        QCOMPARE(tied.clock.pendingCount(), 0);
    }

    // Two windows (or one window made again) show one tie: the second item is made `later` seconds
    // after the first, on the same clock.
    void windowsAgreeOnOneTie_data()
    {
        QTest::addColumn<double>("tiedAgo");
        QTest::addColumn<double>("later");
        QTest::newRow("tied now, the second 1 s later") << 0.0 << 1.0;
        QTest::newRow("tied 4 s ahead, the second 2 s later") << -4.0 << 2.0;
        QTest::newRow("tied 30 s ahead, the second 8 s later") << -30.0 << 8.0;
        // The second item is made 2 s after the tie, when the bow is already due.
        QTest::newRow("tied 30 s ahead, the second 32 s later") << -30.0 << 32.0;
    }
    void windowsAgreeOnOneTie()
    {
        QFETCH(double, tiedAgo);
        QFETCH(double, later);
        Tied first(tiedAgo);
        const Date tiedAt = first.item->tiedAt();
        first.clock.advance(later);
        RedThreadItem second(tiedAt, first.clock);
        second.setCanvasTransform(unit);
        QCOMPARE(second.isFinished(), first.item->isFinished());
        // Progress and fade depend on the clock and the tie alone, so they must match exactly. The
        // bow is left out: it also depends on when an item was first shown, and may still spring
        // in one window while it is whole in the other.
        QCOMPARE(second.frame().progress, first.item->frame().progress);
        QCOMPARE(second.frame().fade, first.item->frame().fade);
        // Both step through the same frames and end together, 6.7 s after the tie.
        const Date end = tiedAt + RedThread::endTime;
        // The margin of one step keeps the clock short of the end inside the loop, where neither
        // item may be finished. setNow() then lands exactly on the end.
        while (first.clock.now() < end - 0.25) {
            first.clock.advance(0.25);
            QCOMPARE(second.frame().progress, first.item->frame().progress);
            QCOMPARE(second.frame().fade, first.item->frame().fade);
            QVERIFY(!first.item->isFinished());
            QVERIFY(!second.isFinished());
        }
        first.clock.setNow(end);
        QVERIFY(first.item->isFinished());
        QVERIFY(second.isFinished());
        // Made again after that, it plays nothing.
        RedThreadItem again(tiedAt, first.clock);
        QVERIFY(again.isFinished());
    }

    void aTieAheadSleepsUntilItComes()
    {
        // Nothing changes on screen before the tie, so nothing wakes the item at the frame rate.
        Tied tied(-60);
        QSignalSpy repaints(tied.item.get(), &RedThreadItem::repaintNeeded);
        const int wakeUpsBefore = tied.clock.firedCount();
        tied.clock.advance(59);
        // At 60 frames a second these 59 s would take 3540 wake-ups; at most two are allowed.
        QVERIFY(tied.clock.firedCount() - wakeUpsBefore <= 2);
        QVERIFY(repaints.isEmpty());
        // Asleep is not paused: the timeline still counts as running while it waits for the tie.
        QVERIFY(tied.item->timeline()->isRunning());
        // 59 + 1.5 s puts the clock half a second past the tie, where 1 - 0.8³ gives a progress of
        // about 0.49.
        tied.clock.advance(1.5);
        QVERIFY(!repaints.isEmpty());
        QVERIFY(tied.item->frame().progress > 0.3);
    }

    void shownLateShowsTheWholeThreadAtOnce()
    {
        Tied tied(3);
        // At 3 s the line has been whole since 2.5 s, fading waits until 5.5 s, and the bow's time
        // had passed before the item was made, so it doesn't spring.
        QCOMPARE(tied.item->frame(), (RedThread::Frame{1, 1, 1}));
    }

    void redrawsOnlyWhereAndWhileItChanges()
    {
        Tied tied(0);
        QSignalSpy repaints(tied.item.get(), &RedThreadItem::repaintNeeded);
        // Drawing: a piece near the line's front each frame, never the whole.
        tied.clock.advance(0.5);
        // At least 50 repaints a second, which leaves some slack below 60.
        QVERIFY(repaints.count() >= 25);
        const QRectF whole = tied.item->boundingRect();
        for (const QList<QVariant> &call : repaints) {
            const QRectF area = call.at(0).toRectF();
            // A repaint outside the bounding rectangle would be lost on the scene, and one as wide
            // as the thread would redraw the board beneath for nothing.
            QVERIFY(whole.contains(area));
            QVERIFY(area.width() < whole.width() / 2);
        }
        // Holding, the bow settled: nothing at all.
        tied.clock.advance(3 - 0.5);
        // The clock is at 3 s now. Clearing drops the repaints of the drawing and of the bow's
        // spring, so the next count covers just 3 s to 5.4 s, ending before the fade.
        repaints.clear();
        tied.clock.advance(2.4);
        QCOMPARE(repaints.count(), 0);
        // Fading from 5.5 s: the whole picture every frame.
        tied.clock.advance(0.9);
        // From 5.4 s to 6.3 s, of which 0.8 s is fading: 48 frames at 60 a second, with a little
        // slack.
        QVERIFY(repaints.count() >= 45);
        for (const QList<QVariant> &call : repaints)
            QCOMPARE(call.at(0).toRectF(), whole);
        // Finished at 6.7 s: then nothing.
        tied.clock.advance(0.4);
        QVERIFY(tied.item->isFinished());
        repaints.clear();
        tied.clock.advance(3);
        QCOMPARE(repaints.count(), 0);
    }

    void pausedWhileHidden()
    {
        Tied tied(0);
        tied.item->setVisible(false);
        // Hiding stops the timeline but must not drop it, since both checks read through the
        // pointer.
        QVERIFY(!tied.item->timeline()->isRunning());
        tied.item->setVisible(true);
        QVERIFY(tied.item->timeline()->isRunning());
    }

    // The board view keeps the thread.

    void threadShownForTenSeconds_data()
    {
        QTest::addColumn<std::optional<double>>("tiedAgo");
        QTest::addColumn<bool>("shown");
        QTest::newRow("never tied") << std::optional<double>() << false;
        // The view's 10 s outlast the item's 6.7 s, so for a while it keeps an item that has
        // finished and paints nothing.
        QTest::newRow("9.9 s ago") << std::optional<double>(9.9) << true;
        // The limit is exclusive: at exactly 10 s the thread is gone.
        QTest::newRow("exactly 10 s ago") << std::optional<double>(10) << false;
        QTest::newRow("an hour ago") << std::optional<double>(3600) << false;
        QTest::newRow("in the future") << std::optional<double>(-3600) << true;
    }
    void threadShownForTenSeconds()
    {
        QFETCH(std::optional<double>, tiedAgo);
        QFETCH(bool, shown);
        Stage stage;
        if (tiedAgo)
            stage.board.threadTiedAt = Date(stage.clock.now().seconds - *tiedAgo);
        stage.build();
        QCOMPARE(bool(stage.view.thread()), shown);
        // The static rule and the built view have to agree, so asking the rule tells what a build
        // will do.
        QCOMPARE(BoardView::showsThread(stage.board.threadTiedAt, stage.clock.now()), shown);
    }

    void oneThreadPerTieAcrossBuilds()
    {
        Stage stage;
        stage.board.threadTiedAt = Date(stage.clock.now().seconds - 2);
        stage.build();
        // A QPointer turns null when its object is deleted, so the check below proves that the old
        // item was destroyed and not just replaced.
        QPointer<RedThreadItem> first = stage.view.thread();
        stage.clock.advance(3);
        stage.build();
        // At 5 s after the same tie a rebuild keeps the item, so its animation goes on instead of
        // starting over.
        QCOMPARE(stage.view.thread(), first.data());
        // A different tie time means a different thread: the next build deletes the old item and
        // makes a new one.
        stage.board.threadTiedAt = Date(stage.clock.now().seconds);
        stage.build();
        QVERIFY(!first);
        QVERIFY(stage.view.thread());
        stage.clock.advance(10);
        stage.build();
        QVERIFY(!stage.view.thread());
    }

    void takesTheViewsClockAndTransform_data()
    {
        QTest::addColumn<BoardMode>("mode");
        QTest::newRow("editor") << BoardMode::editor;
        QTest::newRow("desktop") << BoardMode::desktop;
    }
    void takesTheViewsClockAndTransform()
    {
        QFETCH(BoardMode, mode);
        Stage stage(mode);
        stage.board.threadTiedAt = Date(stage.clock.now().seconds - 1);
        stage.build();
        RedThreadItem *thread = stage.view.thread();
        // The cast brings both sides to the same pointer type, which QCOMPARE needs.
        QCOMPARE(&thread->clock(), static_cast<ViewClock *>(&stage.clock));
        QCOMPARE(thread->canvasTransform(), stage.view.canvasTransform());
        // Resizing changes the view's transform. The same item must pick it up without another
        // build().
        stage.view.resize(1200, 500);
        QCOMPARE(stage.view.thread(), thread);
        QCOMPARE(thread->canvasTransform(), stage.view.canvasTransform());
        // Only in the editor does the thread belong to the scene. On the desktop it has none, yet
        // the picture below must show it in both modes.
        QCOMPARE(thread->scene() != nullptr, mode == BoardMode::editor);
        // Painted with the board, over the items, where the line runs.
        const QImage image = stage.painted();
        QVERIFY(reddestNear(image, alongLine(stage.view.canvasTransform(), 0.3), 1) > 0.9);
    }

    void clicksReachTheItemBeneath()
    {
        Stage stage;
        QList<std::optional<QUuid>> selected;
        stage.callbacks.onSelect = [&](std::optional<QUuid> id) { selected << id; };
        stage.board.items = {item(ItemKind::note, 1, 0)};
        // 3 s after the tie the whole line is drawn, so its middle really covers the note.
        stage.board.threadTiedAt = Date(stage.clock.now().seconds - 3);
        stage.build();
        // Right on the line, over the note.
        const QPointF onLine = stage.view.canvasTransform().virtualPoint(alongLine(stage.view.canvasTransform(), 0.5));
        // alongLine() gives view pixels, virtualPoint() takes them back to canvas coordinates, and
        // mapFromScene() yields the viewport pixel to click.
        const QPoint at = stage.view.mapFromScene(onLine);
        // Makes sure that the thread does cover the point; otherwise the next check would pass for
        // the wrong reason.
        QVERIFY(stage.view.thread()->sceneBoundingRect().contains(onLine));
        QVERIFY(stage.view.itemAt(at) != stage.view.thread());
        // itemAt() may return a child inside the note's layer, so the comparison goes up to its
        // topmost parent.
        QCOMPARE(stage.view.itemAt(at)->topLevelItem(), stage.view.layer(uuid(1)));
        QTest::mouseClick(stage.view.viewport(), Qt::LeftButton, {}, at);
        // Keeps the event loop turning until the selection arrives. An empty id must not turn up
        // either, so the click can't have counted as selecting nothing.
        QTRY_VERIFY(selected.contains(std::optional<QUuid>(uuid(1))));
        QVERIFY(!selected.contains(std::nullopt));
    }

    void desktopFramesKeepTheItemsPicture()
    {
        Stage stage(BoardMode::desktop);
        stage.board.items = {item(ItemKind::note, 1, 0)};
        stage.board.threadTiedAt = stage.clock.now();
        stage.build();
        stage.painted();
        // Taken after the first painting, which may have to fill the stored picture. The next five
        // frames move the thread for half a second and must not fill it again.
        const int fills = stage.view.stillItems().fills();
        for (int frame = 0; frame < 5; ++frame) {
            stage.clock.advance(0.1);
            stage.painted();
        }
        QCOMPARE(stage.view.stillItems().fills(), fills);
        QVERIFY(!stage.view.thread()->scene());
    }
};

// Starts a full QApplication, which the board view needs as a widget.
QTEST_MAIN(TestRedThread)
#include "tst_redthread.moc"
