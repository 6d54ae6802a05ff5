/*
 * Checks the plain values a board is drawn from: the decoration that marks items, the callbacks
 * that report what the user did, and the transform that places the canvas in a rectangle.
 * Decorations are compared and hashed by content. Callbacks are run through one helper that calls
 * each field in a fixed order, so a log of names shows whether each closure sits in its own field.
 * The transform is checked against worked numbers for both modes.
 */
#include "widgets/support/BoardCallbacks.h"
#include "widgets/support/BoardDecoration.h"
#include "widgets/support/BoardMode.h"

#include <QTest>

#include <stdexcept>

using namespace plinket;

namespace {
// The number goes into the first part of the identifier, so different numbers give different
// identifiers. Zero would give the null QUuid, so the tests count from 1.
QUuid id(int n) { return QUuid(n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

// Calls every field once, in declaration order, with fixed arguments.
void callEveryField(const BoardCallbacks &c)
{
    BoardItem card;
    card.id = id(9);
    c.onSelect(id(1));
    c.onDragBegan(id(1));
    c.onDragChanged(id(1), QPointF(1, 2), QPointF(3, 4));
    c.onDragEnded(id(1), QPointF(1, 2), QPointF(3, 4));
    c.onRotateEnded(id(1), 12.5);
    c.onScaleEnded(id(1), 1.5);
    c.onKeep(id(1), true);
    c.onActivate(id(1));
    c.onReplaceMedia(id(1));
    c.onDelete(id(1));
    c.onCaptionBegin(id(1));
    c.onCaptionCommit(id(1), QStringLiteral("caption"));
    c.onLocationConnect();
    c.onLocationOpenPrivacy();
    c.onCalendarConnect();
    c.onBlockStart(card, 25);
    c.onBlockJoin(card);
    c.onBlockCoolDown(card);
    c.onBlockDone(card);
    c.onBlockRang(card);
    c.onWipeInk(id(1));
}
} // namespace

class TestBoardInputs : public QObject {
    Q_OBJECT
private slots:
    void decorationNoneIsEmpty()
    {
        const BoardDecoration none = BoardDecoration::none();
        QVERIFY(!none.selection && !none.dragging && !none.captionEditing);
        QVERIFY(none.staged.isEmpty() && none.arriving.isEmpty() && none.hidden.isEmpty());
        QVERIFY(none.falling.isEmpty() && none.landing.isEmpty() && none.erasing.isEmpty());
        QCOMPARE(none.sendGeneration, 0);
    }

    void decorationComparesAndHashesBySetContents()
    {
        BoardDecoration first;
        BoardDecoration second;
        for (int n : {1, 2, 3, 4, 5, 6, 7, 8})
            first.staged.insert(id(n));
        // The same eight identifiers go in backwards. A set may then iterate in another order, and
        // neither equality nor the hash may depend on that.
        for (int n : {8, 7, 6, 5, 4, 3, 2, 1})
            second.staged.insert(id(n));
        first.erasing = {InkRef{id(1), 0}, InkRef{id(1), 4}};
        second.erasing = {InkRef{id(1), 4}, InkRef{id(1), 0}};
        QVERIFY(first == second);
        // Equal values must hash alike, or a hashed container would miss an entry it holds.
        QCOMPARE(qHash(first), qHash(second));

        second.sendGeneration = 1;
        QVERIFY(!(first == second));
        // A hash may collide in general, but these fixed values must not: a field left out of the
        // hash would show up here.
        QVERIFY(qHash(first) != qHash(second));
        second.sendGeneration = 0;
        second.selection = id(1);
        QVERIFY(!(first == second));
        QVERIFY(qHash(first) != qHash(second));
        // The same identifier in another set is another decoration.
        BoardDecoration hidden;
        hidden.hidden.insert(id(3));
        BoardDecoration falling;
        falling.falling.insert(id(3));
        QVERIFY(!(hidden == falling));
        // Mixing in the identifiers alone would make these two equal, so the hash must also depend
        // on which set holds them.
        QVERIFY(qHash(hidden) != qHash(falling));
    }

    void erasingStrokesOfOneDoodle()
    {
        BoardDecoration d;
        // Strokes of two doodles are mixed on purpose. For id(1) the indices 0, 3 and -1 are
        // present, and the negative one must be left out of the result.
        d.erasing = {InkRef{id(1), 0}, InkRef{id(1), 3}, InkRef{id(2), 5}, InkRef{id(1), -1}};
        QCOMPARE(d.erasingStrokes(id(1)), (QSet<int>{0, 3}));
        QCOMPARE(d.erasingStrokes(id(2)), (QSet<int>{5}));
        QVERIFY(d.erasingStrokes(id(3)).isEmpty());
    }

    void inertAndDefaultCallbacksDoNothing()
    {
        // An empty std::function would throw std::bad_function_call here.
        try {
            callEveryField(BoardCallbacks::inert());
            callEveryField(BoardCallbacks{});
            BoardCallbacks cleared;
            // A field emptied after construction must stay callable as well, not only one that was
            // never set.
            cleared.onDelete = nullptr;
            cleared.onDelete(id(2));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        // Although calling it is harmless, an unset field still tests as false, so a caller can
        // find out whether anyone listens.
        QVERIFY(!BoardCallbacks::inert().onSelect);
    }

    void callbacksReachTheirOwnField()
    {
        QStringList log;
        // The closure accepts any arguments and logs only its name, so one helper fits every
        // signature. The log is held by reference and must outlive the callbacks.
        auto note = [&log](const char *name) { return [&log, name](auto &&...) { log << QString::fromLatin1(name); }; };
        // Positional, in declaration order: a field out of place would log under another name.
        BoardCallbacks c{note("select"), note("dragBegan"), note("dragChanged"), note("dragEnded"),
                         note("rotateEnded"), note("scaleEnded"), note("keep"), note("activate"),
                         note("replaceMedia"), note("delete"), note("captionBegin"), note("captionCommit"),
                         note("locationConnect"), note("locationOpenPrivacy"), note("calendarConnect"),
                         note("blockStart"), note("blockJoin"), note("blockCoolDown"), note("blockDone"),
                         note("blockRang"), note("wipeInk")};
        callEveryField(c);
        const QStringList expected{"select", "dragBegan", "dragChanged", "dragEnded", "rotateEnded", "scaleEnded",
                                   "keep", "activate", "replaceMedia", "delete", "captionBegin", "captionCommit",
                                   "locationConnect", "locationOpenPrivacy", "calendarConnect", "blockStart",
                                   "blockJoin", "blockCoolDown", "blockDone", "blockRang", "wipeInk"};
        QCOMPARE(log, expected);

        // Arguments arrive unchanged, and a copied value calls the same closure.
        std::optional<QUuid> selected{id(99)};
        QPointF centre;
        int minutes = 0;
        c.onSelect = [&](std::optional<QUuid> item) { selected = item; };
        c.onDragEnded = [&](QUuid, QPointF proposed, QPointF) { centre = proposed; };
        c.onBlockStart = [&](const BoardItem &, int m) { minutes = m; };
        // Copied after the three closures are set. They hold references to the locals above, so
        // calling the copy writes to the same variables.
        const BoardCallbacks copy = c;
        copy.onSelect(std::nullopt);
        // The two points differ, so swapped arguments would leave (10, 10) in centre.
        copy.onDragEnded(id(1), QPointF(800, 500), QPointF(10, 10));
        copy.onBlockStart(BoardItem{}, 60);
        QVERIFY(!selected);
        QCOMPARE(centre, QPointF(800, 500));
        QCOMPARE(minutes, 60);
    }

    void modeTransform_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("fillScale");
        QTest::addColumn<QPointF>("fillOffset");
        QTest::addColumn<double>("fitScale");
        QTest::addColumn<QPointF>("fitOffset");
        // These numbers follow from a 1600 by 1000 canvas: fill takes the larger of the width and
        // height ratios, fit the smaller, and the result is centred. For the 3200 by 1000 row the
        // ratios are 2 and 1. Fill draws 3200 by 2000, so y is (1000 - 2000) / 2 = -500; fit draws
        // 1600 by 1000, so x is (3200 - 1600) / 2 = 800.
        QTest::newRow("canvas-sized") << QRectF(0, 0, 1600, 1000) << 1.0 << QPointF(0, 0) << 1.0 << QPointF(0, 0);
        // Wider than the canvas: fill crops top and bottom, fit leaves bars at the sides.
        QTest::newRow("wide") << QRectF(0, 0, 3200, 1000) << 2.0 << QPointF(0, -500) << 1.0 << QPointF(800, 0);
        // The ratios are 0.5 and 1, and the rectangle's origin is added to the centring. Fill is
        // 1600 wide, so x is 10 + (800 - 1600) / 2 = -390; fit is 500 high, so y is 20 + (1000 -
        // 500) / 2 = 270.
        QTest::newRow("tall, offset") << QRectF(10, 20, 800, 1000) << 1.0 << QPointF(-390, 20) << 0.5
                                      << QPointF(10, 270);
    }
    void modeTransform()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, fillScale);
        QFETCH(QPointF, fillOffset);
        QFETCH(double, fitScale);
        QFETCH(QPointF, fitOffset);
        // Desktop mode fills the rectangle and may crop the canvas, while editor mode fits it and
        // keeps the whole canvas in view.
        QCOMPARE(transform(BoardMode::desktop, rect), (CanvasTransform{fillScale, fillOffset}));
        QCOMPARE(transform(BoardMode::editor, rect), (CanvasTransform{fitScale, fitOffset}));
    }
};

QTEST_GUILESS_MAIN(TestBoardInputs)
#include "tst_boardinputs.moc"
