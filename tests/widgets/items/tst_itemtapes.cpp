/*
 * Checks how an item's tapes are turned into positioned strips and drawn. The static tapes
 * function is compared with known numbers for the zero identifier, then painting is checked by
 * sampling pixels of an off-screen image. A last test puts the graphics item over a card in a
 * scene, to show that it lets hits through.
 */
#include "widgets/items/ItemTapes.h"

#include "design/ImageProbe.h"
#include "fakes/widgets/SampleItems.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

class TestItemTapes : public QObject {
    Q_OBJECT
private slots:
    void tapesOfTheZeroIdentifier()
    {
        const BoardItem photo = sampleItem(ItemKind::photo);
        QCOMPARE(photo.size(), QSizeF(290, 362));
        const auto photoTapes = ItemTapes::tapes(photo);
        QCOMPARE(int(photoTapes.size()), 1);
        QCOMPARE(photoTapes[0].tape.style, QStringLiteral("pin3"));
        QCOMPARE(photoTapes[0].tape.seed, quint64(71507));
        QCOMPARE(photoTapes[0].tape.length, 74.0);
        QVERIFY(std::abs(photoTapes[0].tape.angle + 6.04775) < 1e-4);
        // The fractional placement is scaled by the card's size: 290 * 0.549194 is about 159.27
        // across, and a y fraction of 0 stays on the top edge.
        QVERIFY(std::abs(photoTapes[0].centre.x() - 290 * 0.549194) < 1e-3);
        QCOMPARE(photoTapes[0].centre.y(), 0.0);

        const auto countdownTapes = ItemTapes::tapes(sampleItem(ItemKind::countdown));
        QCOMPARE(int(countdownTapes.size()), 2);
        QCOMPARE(countdownTapes[0].tape.seed, quint64(71507));
        QCOMPARE(countdownTapes[1].tape.seed, quint64(112010));
        // Half of the card's height of 88 gives 44, and x fractions 0 and 1 give the two side
        // edges.
        QCOMPARE(countdownTapes[0].centre, QPointF(0, 44));
        QCOMPARE(countdownTapes[1].centre, QPointF(300, 44));
        QCOMPARE(countdownTapes[1].tape.style, countdownTapes[0].tape.style);
    }

    // Without tapes the item still reports the whole note as its bounding rectangle, yet paints no
    // pixel.
    void noTapesStillFillTheFrame()
    {
        ItemTapes tapes(sampleItem(ItemKind::note));
        QCOMPARE(tapes.boundingRect(), QRectF(0, 0, 280, 280));
        const QImage image = paintedImage(QSize(300, 300), [&](QPainter &p) { tapes.paint(&p, nullptr, nullptr); });
        QVERIFY(inkBounds(image).isEmpty());
    }

    // The painter is moved by (20, 16) so that tape hanging over the left edge still lands in the
    // image. The centres (0, 44) and (300, 44) therefore appear at (20, 60) and (320, 60).
    void drawsEachTapeWhereItSits()
    {
        const BoardItem item = sampleItem(ItemKind::countdown);
        const QImage image = paintedImage(QSize(340, 120), [&](QPainter &p) {
            p.translate(20, 16);
            ItemTapes::paint(p, item);
        }, 2, Qt::white);
        // pin3 at 0.72 over white, at both tape centres.
        for (const QPointF centre : {QPointF(20, 60), QPointF(320, 60)}) {
            const QColor c = colorAt(image, centre);
            QVERIFY2(c != QColor(Qt::white) && c.red() > c.blue(), qPrintable(c.name()));
        }
        // The middle of the card stays white, as paint draws the tapes and not the card below
        // them.
        QCOMPARE(colorAt(image, {170, 60}), QColor(Qt::white));
    }

    void tapesTakeNoClicks()
    {
        QGraphicsScene scene;
        auto *card = scene.addRect(QRectF(0, 0, 300, 88));
        card->setBrush(Qt::yellow);
        // The card is the parent and owns the tapes, while the scene owns the card, so nothing is
        // deleted by hand.
        auto *tapes = new ItemTapes(sampleItem(ItemKind::countdown), card);
        QVERIFY(!tapes->boundingRect().isEmpty());
        QCOMPARE(scene.itemAt(QPointF(2, 44), QTransform()), card);
        // Left of the card, on the side where the tape overhangs, a hit finds nothing at all:
        // neither the tapes nor the card claims it.
        QCOMPARE(scene.itemAt(QPointF(-6, 44), QTransform()), nullptr);
    }
};

QTEST_MAIN(TestItemTapes)
#include "tst_itemtapes.moc"
