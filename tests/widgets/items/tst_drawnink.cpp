#include "widgets/items/InkView.h"

#include "design/DesignInk.h"
#include "widgets/items/ItemProbe.h"

#include <QGraphicsScene>
#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::test;

Q_DECLARE_METATYPE(plinket::DoodlePayload)

namespace {

InkStroke line(QPointF from, QPointF to, double width = 4, const QString &ink = QStringLiteral("thread"))
{
    return InkStroke{ink, width, {from, to}};
}

// Three horizontal strokes of length 99 at y 20, 50 and 80 in a 120 × 100 canvas.
DoodlePayload threeLines()
{
    DoodlePayload d;
    d.width = 120;
    d.height = 100;
    d.strokes = {line({10, 20}, {109, 20}), line({10, 50}, {109, 50}), line({10, 80}, {109, 80})};
    return d;
}

// Four strokes that cross, in different inks and widths, so that order and shades overlap.
DoodlePayload crossedLines()
{
    DoodlePayload d;
    d.width = 120;
    d.height = 100;
    d.strokes = {line({10, 20}, {109, 80}, 6), InkStroke{"sky", 11, {{10, 80}, {60, 30}, {109, 20}}},
                 line({60, 5}, {60, 95}, 3, QStringLiteral("charcoal")), InkStroke{"chalk", 6, {{40, 50}}}};
    return d;
}

QImage drawLines(const InkLines &lines)
{
    return paintedImage(lines.size.toSize() + QSize(40, 40), [&](QPainter &p) {
        p.translate(20, 20);
        lines.paint(p);
    }, 2);
}

bool inked(const QImage &image, QPointF at) { return colorAt(image, at + QPointF(20, 20)).alpha() > 128; }

const QColor kThread(0xD9, 0x44, 0x5E);

} // namespace

class TestDrawnInk : public QObject {
    Q_OBJECT
private slots:
    void scaleAndWidth_data()
    {
        QTest::addColumn<QSizeF>("canvas");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QPointF>("scale");
        QTest::newRow("same") << QSizeF(100, 100) << QSizeF(100, 100) << QPointF(1, 1);
        QTest::newRow("stretched") << QSizeF(100, 50) << QSizeF(200, 200) << QPointF(2, 4);
        QTest::newRow("zero canvas: the view's size") << QSizeF(0, 0) << QSizeF(30, 40) << QPointF(30, 40);
        QTest::newRow("unit canvas") << QSizeF(1, 0.5) << QSizeF(30, 40) << QPointF(30, 40);
    }
    void scaleAndWidth()
    {
        QFETCH(QSizeF, canvas);
        QFETCH(QSizeF, size);
        QTEST(PreparedInk::scale(canvas, size), "scale");
    }

    void lineWidthIsTheMeanScale()
    {
        // Scale (2, 1): a 4-wide stroke draws (2 + 1) / 2 × 4 = 6 wide.
        const InkLines lines{{line({10, 50}, {90, 50}, 4)}, QSizeF(100, 100), QSizeF(200, 100)};
        const QImage image = drawLines(lines);
        QVERIFY(inked(image, {100, 50 - 2.6}));
        QVERIFY(inked(image, {100, 50 + 2.6}));
        QVERIFY(!inked(image, {100, 50 - 3.5}));
        QVERIFY(!inked(image, {100, 50 + 3.5}));
        QVERIFY(inked(image, {175, 50}));  // the end at 90 × 2 less its round cap
        QVERIFY(!inked(image, {186, 50}));
        QCOMPARE(colorAt(image, QPointF(120, 70)), QColor(kThread));
    }

    void reveal_data()
    {
        QTest::addColumn<int>("revealFrom");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QSet<int>>("hidden");
        QTest::addColumn<QList<bool>>("shown"); // each stroke's middle
        QTest::newRow("nothing at 0") << 0 << 0.0 << QSet<int>{} << QList<bool>{false, false, false};
        QTest::newRow("revealFrom 2 at 0") << 2 << 0.0 << QSet<int>{} << QList<bool>{true, true, false};
        QTest::newRow("all at 1") << 0 << 1.0 << QSet<int>{} << QList<bool>{true, true, true};
        QTest::newRow("hidden before revealFrom") << 2 << 0.0 << QSet<int>{0} << QList<bool>{false, true, false};
        QTest::newRow("hidden at 1") << 0 << 1.0 << QSet<int>{1} << QList<bool>{true, false, true};
        // Two revealed strokes of 99 (L = 100 each) at 0.5: the first whole, nothing of the second.
        QTest::newRow("half of the last two") << 1 << 0.5 << QSet<int>{} << QList<bool>{true, true, false};
    }
    void reveal()
    {
        QFETCH(int, revealFrom);
        QFETCH(double, progress);
        QFETCH(QSet<int>, hidden);
        QFETCH(QList<bool>, shown);
        const DoodlePayload d = threeLines();
        const QImage image = drawLines({d.strokes, d.size(), d.size(), false, hidden, revealFrom, progress});
        for (int k = 0; k < 3; ++k)
            QVERIFY2(inked(image, {60, 20 + 30.0 * k}) == shown[k], qPrintable(QString::number(k)));
    }

    void halfOfOneLongStroke()
    {
        // One stroke of 199 (L = 200) at 0.5: its first half, drawn from its first point.
        const InkLines lines{{line({0, 10}, {199, 10})}, QSizeF(200, 20), QSizeF(200, 20), false, {}, 0, 0.5};
        const QImage image = drawLines(lines);
        QVERIFY(inked(image, {20, 10}));
        QVERIFY(inked(image, {95, 10}));
        QVERIFY(!inked(image, {105, 10}));
        QVERIFY(!inked(image, {180, 10}));
    }

    void shadeOnlyOnTheGlass()
    {
        const DoodlePayload d = threeLines();
        const QImage glass = drawLines({d.strokes, d.size(), d.size(), true, {}, 0, 1});
        const QImage item = drawLines({d.strokes, d.size(), d.size(), false, {}, 0, 1});
        // Just under a 4-wide line: the shade is there on the glass, dark and soft.
        const QPointF below(60 + 20, 20 + 2.25 + 20);
        QVERIFY(colorAt(glass, below).alpha() > 10);
        QVERIFY(colorAt(glass, below).alpha() < 128);
        QVERIFY(colorAt(glass, below).lightness() < 40);
        QCOMPARE(colorAt(item, below).alpha(), 0);
        // The ink itself is unchanged.
        QCOMPARE(colorAt(glass, QPointF(80, 40)), colorAt(item, QPointF(80, 40)));
    }

    void arrivingDoodleReplaysWhenShown()
    {
        QGraphicsScene scene;
        const DoodlePayload d = threeLines();
        auto *ink = new DrawnInk(d, d.size(), true, true, {});
        QCOMPARE(ink->progress(), 0.0);
        QVERIFY(ink->replay().state() != QAbstractAnimation::Running);
        scene.addItem(ink);
        QCOMPARE(ink->revealFrom(), 0);
        QCOMPARE(ink->progress(), 0.0);
        QCOMPARE(ink->replay().state(), QAbstractAnimation::Running);
        // 297 points of ink: 297 / 650 + 0.25 s.
        QCOMPARE(ink->replay().duration(), int(std::lround((297.0 / 650 + 0.25) * 1000)));
        QCOMPARE(ink->replay().easingCurve().type(), QEasingCurve::BezierSpline);
        ink->replay().setCurrentTime(ink->replay().duration() / 2);
        QVERIFY(std::abs(ink->progress() - 0.5) < 0.01); // ease-in-out is symmetric
        ink->replay().setCurrentTime(ink->replay().duration());
        QCOMPARE(ink->progress(), 1.0);
    }

    void newStrokesReplayFromTheOldCount()
    {
        QGraphicsScene scene;
        DoodlePayload d = threeLines();
        d.strokes.pop_back();
        auto *ink = new DrawnInk(d, d.size(), false, true, {});
        scene.addItem(ink);
        ink->replay().setCurrentTime(ink->replay().duration() / 3); // still running
        d.strokes.push_back(line({10, 80}, {1310, 80}));
        ink->setDoodle(d);
        // Cut short: the two old strokes show whole, the new one starts from nothing.
        QCOMPARE(ink->revealFrom(), 2);
        QCOMPARE(ink->progress(), 0.0);
        QCOMPARE(ink->replay().duration(), int(std::lround((1300.0 / 650 + 0.25) * 1000)));
        // No longer arriving: more strokes show at once.
        ink->replay().setCurrentTime(ink->replay().duration());
        ink->setArriving(false);
        d.strokes.push_back(line({0, 0}, {5, 5}));
        ink->setDoodle(d);
        QCOMPARE(ink->revealFrom(), 2);
        QCOMPARE(ink->progress(), 1.0);
    }

    void reduceMotionShowsEverythingAtOnce()
    {
        QGraphicsScene scene;
        const DoodlePayload d = threeLines();
        auto *ink = new DrawnInk(d, d.size(), true, true, {});
        BoardEnvironment environment;
        environment.reduceMotion = true;
        ink->setEnvironment(environment);
        scene.addItem(ink);
        QCOMPARE(ink->progress(), 1.0);
        QCOMPARE(ink->revealFrom(), 0);
        QVERIFY(ink->replay().state() != QAbstractAnimation::Running);
    }

    void restingDoodleNeverReplays()
    {
        QGraphicsScene scene;
        const DoodlePayload d = threeLines();
        auto *ink = new DrawnInk(d, d.size(), true, false, {});
        scene.addItem(ink);
        QCOMPARE(ink->progress(), 1.0);
        QVERIFY(ink->replay().state() != QAbstractAnimation::Running);
    }

    // The cached picture of a finished doodle draws what the plain drawing draws, pixel for pixel,
    // and keeps doing so as the eraser hides strokes and strokes arrive, change or go (the picture
    // is then drawn anew only where they lie, shade and overlaps included).
    void cachedPictureMatchesThePlainDrawing_data()
    {
        QTest::addColumn<DoodlePayload>("after");
        QTest::addColumn<QSet<int>>("hidden");
        // Let go of its pictures and paths first, as a layer at rest does.
        QTest::addColumn<bool>("rested");
        const DoodlePayload d = crossedLines();
        QTest::newRow("unchanged") << d << QSet<int>{} << false;
        QTest::newRow("unchanged, after a rest") << d << QSet<int>{} << true;
        QTest::newRow("a stroke hidden") << d << QSet<int>{1} << false;
        QTest::newRow("a stroke hidden after a rest") << d << QSet<int>{1} << true;
        QTest::newRow("the bottom stroke hidden, under the others") << d << QSet<int>{0} << false;
        DoodlePayload moved = d;
        moved.strokes[0].points.front() += QPointF(0.25, 0);
        QTest::newRow("a point moved a quarter") << moved << QSet<int>{} << false;
        DoodlePayload recoloured = d;
        recoloured.strokes[1].ink = QStringLiteral("sky");
        QTest::newRow("a stroke in another ink") << recoloured << QSet<int>{2} << false;
        DoodlePayload more = d;
        more.strokes.push_back(InkStroke{"sage", 11, {{30, 10}, {40, 60}, {70, 40}}});
        QTest::newRow("a stroke arrives") << more << QSet<int>{} << false;
        QTest::newRow("a stroke arrives after a rest") << more << QSet<int>{} << true;
        DoodlePayload fewer = d;
        fewer.strokes.pop_back();
        QTest::newRow("the last stroke goes") << fewer << QSet<int>{} << false;
        DoodlePayload wider = d;
        wider.strokes.push_back(InkStroke{"sun", 6, {{-30, 50}, {150, 50}}});
        QTest::newRow("a stroke beyond the frame grows the picture") << wider << QSet<int>{1} << false;
        QTest::newRow("a stroke beyond the frame after a rest") << wider << QSet<int>{1} << true;
    }
    void cachedPictureMatchesThePlainDrawing()
    {
        QFETCH(DoodlePayload, after);
        QFETCH(QSet<int>, hidden);
        QFETCH(bool, rested);
        const QSizeF size(240, 200);
        DrawnInk ink(crossedLines(), size, true, false, {});
        auto viaView = [&] {
            return paintedImage(QSize(320, 280), [&](QPainter &p) {
                p.translate(40, 40);
                ink.paint(&p, nullptr, nullptr);
            }, 2);
        };
        auto plain = [&](const DoodlePayload &doodle, const QSet<int> &h) {
            return paintedImage(QSize(320, 280), [&](QPainter &p) {
                p.translate(40, 40);
                InkLines{doodle.strokes, doodle.size(), size, true, h, 0, 1}.paint(p);
            }, 2);
        };
        QCOMPARE(viaView(), plain(crossedLines(), {}));
        const QRectF bounds = ink.boundingRect();
        if (rested) {
            ink.releasePictures();
            QCOMPARE(ink.boundingRect(), bounds);
        }
        ink.setDoodle(after);
        ink.setHidden(hidden);
        const QImage changed = viaView();
        QCOMPARE(changed, plain(after, hidden));
        QCOMPARE(ink.boundingRect(), DrawnInk(after, size, true, false, hidden).boundingRect());
        if (after != crossedLines() || !hidden.isEmpty())
            QVERIFY(changed != plain(crossedLines(), {})); // the change shows
    }

    // A replay's frames grow one picture and draw the stroke being drawn into it: a frame shows
    // the same whether the frames before it were painted or not, and painting it twice changes
    // nothing.
    void replayFramesDoNotDependOnTheFramesBefore()
    {
        QGraphicsScene scene;
        auto *ink = new DrawnInk(crossedLines(), QSizeF(240, 200), true, true, {});
        scene.addItem(ink);
        auto frame = [&](DrawnInk &view, double at) {
            view.replay().setCurrentTime(int(view.replay().duration() * at));
            return paintedImage(QSize(320, 280), [&](QPainter &p) {
                p.translate(40, 40);
                view.paint(&p, nullptr, nullptr);
            }, 2);
        };
        QVERIFY(ink->replay().state() == QAbstractAnimation::Running);
        frame(*ink, 0.2);
        frame(*ink, 0.45);
        const QImage stepped = frame(*ink, 0.7);
        QCOMPARE(frame(*ink, 0.7), stepped);
        auto *fresh = new DrawnInk(crossedLines(), QSizeF(240, 200), true, true, {});
        scene.addItem(fresh);
        // Shades that go in under ink added earlier round a level differently at the edges.
        QVERIFY(maxDifference(frame(*fresh, 0.7), stepped) <= 1);
        // Part of the way: something is drawn, but not yet all of it.
        const QImage whole = frame(*fresh, 1);
        QVERIFY(stepped != whole);
        QVERIFY(inkBounds(stepped, Qt::transparent, 0).isValid());
    }

    void nothingPaintedOutsideTheBounds_data()
    {
        QTest::addColumn<bool>("onGlass");
        QTest::addColumn<double>("replayAt"); // fraction of the replay, 1 for a finished doodle
        QTest::newRow("glass") << true << 1.0;
        QTest::newRow("on an item") << false << 1.0;
        QTest::newRow("glass, replaying") << true << 0.6;
    }
    void nothingPaintedOutsideTheBounds()
    {
        QFETCH(bool, onGlass);
        QFETCH(double, replayAt);
        // Strokes at and beyond the frame's edges, a curve that overshoots, and a tap.
        DoodlePayload d;
        d.width = 100;
        d.height = 80;
        d.strokes = {InkStroke{"sky", 11, {{0, 0}, {100, 0}, {100, 80}, {0, 80}}},
                     InkStroke{"sun", 6, {{-5, 40}, {50, 90}, {105, 40}}}, InkStroke{"chalk", 11, {{50, 40}}}};
        QGraphicsScene scene;
        auto *ink = new DrawnInk(d, QSizeF(100, 80), onGlass, replayAt < 1, {});
        scene.addItem(ink);
        if (replayAt < 1)
            ink->replay().setCurrentTime(int(ink->replay().duration() * replayAt));
        QVERIFY(paintsInsideBounds(*ink));
    }

    // The partner's strokes may lie anywhere: the pictures stop a reach beyond the frame.
    void farInkIsCutOffAtTheReach_data()
    {
        QTest::addColumn<double>("replayAt");
        QTest::newRow("finished") << 1.0;
        QTest::newRow("replaying") << 0.7;
    }
    void farInkIsCutOffAtTheReach()
    {
        QFETCH(double, replayAt);
        DoodlePayload d;
        d.width = 100;
        d.height = 100;
        d.strokes = {InkStroke{"sky", 6, {{50, 50}, {1e7, 50}}}, InkStroke{"sun", 6, {{-1e7, -1e7}, {50, 60}}}};
        QGraphicsScene scene;
        auto *ink = new DrawnInk(d, QSizeF(100, 100), true, replayAt < 1, {});
        scene.addItem(ink);
        if (replayAt < 1)
            ink->replay().setCurrentTime(int(ink->replay().duration() * replayAt));
        QVERIFY(ink->boundingRect().width() <= 100 + 2 * (PreparedInk::reach + 4)); // and the shade
        QVERIFY(ink->boundingRect().height() <= 100 + 2 * (PreparedInk::reach + 4));
        QVERIFY(paintsInsideBounds(*ink));
    }

    void hitShapeUsesTheStrokesUnscaled()
    {
        const DoodlePayload d = threeLines();
        const InkHitShape shape{d.strokes, 9, 13.2};
        QVERIFY(shape.path().contains(QPointF(60, 20 + 10)));
        QVERIFY(!shape.path().contains(QPointF(60, 35)));
        QVERIFY(shape.path().contains(QPointF(-12, -12)));
    }
};

QTEST_MAIN(TestDrawnInk)
#include "tst_drawnink.moc"
