/*
 * Checks the mark in two ways: as pixels, by painting it into an image and reading colours back,
 * and as a graphics item, by reading its shape and sending it mouse clicks. The pixel tests share
 * one helper that puts the mark's origin at (30, 30), so their sample points are offsets from
 * there. The hover test sets the animation's time by hand and so needs no waiting.
 */
#include "widgets/items/DeleteMark.h"

#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "design/ImageProbe.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

QImage markImage(qreal magnification, qreal hover, QColor ground = QColor(0xF0, 0xE8, 0xDC))
{
    return paintedImage(QSize(60, 60), [&](QPainter &p) {
        p.translate(30, 30);
        DeleteMark::paint(p, magnification, hover);
    }, 4, ground);
}

// The extent of the cross: pixels along the diagonal-free middle row much darker or lighter than the
// glass around them.
qreal crossWidth(const QImage &image, bool light)
{
    // These start values make a scan that meets no ink return -2e9, which fails the caller's lower
    // bound. The result is the spread in x alone, not the longer distance along the diagonal.
    qreal left = 1e9, right = -1e9;
    for (qreal x = 25; x < 35; x += 0.25) { // inside the circle, clear of the rim
        const QColor c = colorAt(image, {x, 30 + (x - 30)}); // along the arm from top-left to bottom-right
        // Lightness from 150 to 235 counts as ink in neither look, so glass or soft edges in that
        // range do not widen the cross.
        const bool ink = light ? c.lightness() > 235 : c.lightness() < 150;
        if (ink) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return right - left;
}

} // namespace

class TestDeleteMark : public QObject {
    Q_OBJECT
private slots:
    // QTest runs a _data slot first, then the slot of the same name once per row; QFETCH finds the
    // columns by their names.
    void sizesFollowTheMagnification_data()
    {
        QTest::addColumn<qreal>("magnification");
        QTest::addColumn<qreal>("diameter");
        QTest::addColumn<qreal>("glyph");
        QTest::newRow("1") << 1.0 << 22.0 << 8.5;
        QTest::newRow("2") << 2.0 << 11.0 << 4.25;
        QTest::newRow("0.5") << 0.5 << 44.0 << 17.0;
        QTest::newRow("0.01") << 0.01 << 2200.0 << 850.0;
        // Sizes are divided by the magnification, which counts as at least 0.01: zero and negative
        // values give 22 / 0.01 = 2200, not a division by zero or a negative size.
        QTest::newRow("0") << 0.0 << 2200.0 << 850.0;
        QTest::newRow("negative") << -3.0 << 2200.0 << 850.0;
    }
    void sizesFollowTheMagnification()
    {
        QFETCH(qreal, magnification);
        QFETCH(qreal, diameter);
        QFETCH(qreal, glyph);
        QCOMPARE(DeleteMark::diameter(magnification), diameter);
        QCOMPARE(DeleteMark::glyphSize(magnification), glyph);
        DeleteMark mark({});
        mark.setMagnification(magnification);
        QCOMPARE(mark.shape().boundingRect().width(), diameter);
        // The scene finds items to paint and click by their bounding rectangle, so the clickable
        // circle must not reach beyond it.
        QVERIFY(mark.boundingRect().contains(mark.shape().boundingRect()));
    }

    void restingAndHoveredLooks_data()
    {
        QTest::addColumn<qreal>("hover");
        QTest::newRow("resting") << 0.0;
        QTest::newRow("hovered") << 1.0;
    }
    void restingAndHoveredLooks()
    {
        QFETCH(qreal, hover);
        const QImage image = markImage(1, hover);
        const QColor glass = colorAt(image, {30 + 7, 30}); // inside the circle, off the cross
        const QColor cross = colorAt(image, {30, 30});
        if (hover == 0) {
            // Cream glass with the glass ink at 0.75.
            QVERIFY(glass.lightness() > 200);
            QVERIFY(cross.lightness() < 120);
        } else {
            // Thread-coloured glass with a white cross.
            QVERIFY(glass.red() > glass.green() + 70);
            QVERIFY(cross.lightness() > 235);
        }
        // The cross is about 0.6 of its 8.5 glyph size across, not 8.5.
        const qreal width = crossWidth(image, hover > 0);
        QVERIFY2(width > 4.0 && width < 6.2, qPrintable(QString::number(width)));
    }

    void hoverSwellsAndEasesOut()
    {
        DeleteMark mark({});
        mark.setHovering(true);
        QCOMPARE(mark.hover().animation().duration(), 150);
        mark.hover().animation().setCurrentTime(150);
        // The swell enlarges the clickable circle as well as the drawing: 22 × 1.08 = 23.76.
        QCOMPARE(mark.shape().boundingRect().width(), 22 * 1.08);
        // Drawn 1.08 larger: the hovered glass reaches further out.
        const QRect rest = inkBounds(markImage(1, 0, Qt::white), Qt::white, 60);
        const QRect hovered = inkBounds(markImage(1, 1, Qt::white), Qt::white, 60);
        QVERIFY(hovered.width() > rest.width());
    }

    void clicksOnTheCircleRunTheAction()
    {
        QGraphicsScene scene(-50, -50, 100, 100);
        int taken = 0;
        auto *mark = new DeleteMark([&] { ++taken; });
        scene.addItem(mark);
        QGraphicsView view(&scene);
        view.setFixedSize(120, 120);
        view.show();
        // mouseClick takes viewport pixels, so scene points are mapped first.
        const auto at = [&](QPointF scenePoint) { return view.mapFromScene(scenePoint); };
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at({0, 0}));
        QCOMPARE(taken, 1);
        // Inside the mark's box but outside its circle: nothing.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at({10, 10}));
        // (10, 10) is about 14.1 from the centre, beyond the radius of 11 and even the swollen
        // 11.88, yet within the 22-wide box.
        QCOMPARE(taken, 1);
        QCOMPARE(mark->toolTip(), QStringLiteral("take it down"));
    }
};

QTEST_MAIN(TestDeleteMark)
#include "tst_deletemark.moc"
