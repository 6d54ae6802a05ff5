// The GrabCut segmenter on pictures made in code: a coloured shape on a textured background is
// lifted out nearly whole with nearly none of the background; the texture alone and a plain
// picture have no subject. The figures the thresholds judge are printed with each case.

#include "app/compose/sticker/opencv/GrabCutSegmenter.h"

#include "app/services/PictureDecoding.h"

#include "fakes/app/PictureFixtures.h"
#include "fakes/app/SubjectPictures.h"

#include <QPainter>
#include <QtTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// The texture with an orange block over all of the segmenter's rectangle (inset 4 %): what
// GrabCut finds is nearly the whole rectangle, so nothing stands out of the frame.
QImage frameFilled(QSize size)
{
    QImage picture = textureOnly(size);
    QPainter painter(&picture);
    const int dx = qRound(size.width() * 0.042), dy = qRound(size.height() * 0.042);
    painter.fillRect(QRect(QPoint(0, 0), size).adjusted(dx, dy, -dx, -dy), QColor(230, 120, 50));
    return picture;
}

// How much of the shape a mask keeps (values of 0.5 or more), and how much of the rest.
struct Overlap {
    double keptShare = 0;
    double backgroundShare = 0;
};

Overlap overlap(const SoftMask &mask, const QImage &shape)
{
    qint64 inside = 0, insideKept = 0, outside = 0, outsideKept = 0;
    for (int y = 0; y < shape.height(); ++y) {
        const uchar *row = shape.constScanLine(y);
        for (int x = 0; x < shape.width(); ++x) {
            const bool kept = mask.at(x, y) >= 0.5f;
            if (row[x]) {
                ++inside;
                insideKept += kept;
            } else {
                ++outside;
                outsideKept += kept;
            }
        }
    }
    return {double(insideKept) / double(std::max<qint64>(inside, 1)), double(outsideKept) / double(std::max<qint64>(outside, 1))};
}

void printFigures(const char *what, const GrabCutSegmenter::Reading &reading)
{
    qInfo("%s: picture share %.4f, rectangle share %.4f, distance %.3f", what, reading.pictureShare, reading.rectShare, reading.distance);
}

} // namespace

class TestGrabCutSegmenter : public QObject {
    Q_OBJECT

private slots:
    void liftsTheShapeOffTheTexture()
    {
        const QSize size(1600, 1200);
        const SubjectPicture fixture = shapeOnTexture(size);
        const auto reading = GrabCutSegmenter::read(fixture.picture);
        QVERIFY(reading);
        printFigures("shape on texture", *reading);
        QVERIFY(GrabCutSegmenter::hasSubject(*reading));

        const auto mask = GrabCutSegmenter().subjectMask(fixture.picture);
        QVERIFY(mask);
        QCOMPARE(mask->width, size.width());
        QCOMPARE(mask->height, size.height());
        for (const float value : mask->values)
            QVERIFY(value >= 0.0f && value <= 1.0f);
        const auto [keptShare, backgroundShare] = overlap(*mask, fixture.shape);
        qInfo("kept %.4f of the shape, %.4f of the background", keptShare, backgroundShare);
        QVERIFY2(keptShare >= 0.95, qPrintable(QString::number(keptShare)));
        QVERIFY2(backgroundShare <= 0.05, qPrintable(QString::number(backgroundShare)));
    }

    // The cut settles its edge at the working size after finding the subject on a rough copy. On
    // the bench's photo and the shape at other sizes and shapes, its subject must stay as good as
    // that of every round at the working size: nearly the same pixels (intersection over union),
    // and as much of the shape kept and as little background, give or take 0.2 %.
    void theTwoStepCutIsAsGoodAsTheOneStepCut_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QImage>("shape");
        const QByteArray photo = encoded(shapeOnTexture({4000, 3000}).picture, "jpeg", 90);
        QTest::newRow("the bench's photo, at 1600 × 1200")
            << decodedPictureWithin(photo, 1600).value_or(QImage()) << shapeOnTexture({1600, 1200}).shape;
        for (const QSize size : {QSize(1200, 1600), QSize(1600, 1600), QSize(1600, 720), QSize(300, 240)}) {
            const SubjectPicture fixture = shapeOnTexture(size);
            QTest::addRow("%d × %d", size.width(), size.height()) << fixture.picture << fixture.shape;
        }
    }
    void theTwoStepCutIsAsGoodAsTheOneStepCut()
    {
        QFETCH(QImage, picture);
        QFETCH(QImage, shape);
        QCOMPARE(picture.size(), shape.size());
        const auto twoSteps = GrabCutSegmenter::read(picture);
        const auto oneStep = GrabCutSegmenter::read(picture, GrabCutSegmenter::workingSide);
        QVERIFY(twoSteps && oneStep);
        QVERIFY(GrabCutSegmenter::hasSubject(*twoSteps));
        const Overlap two = overlap(twoSteps->mask, shape);
        const Overlap one = overlap(oneStep->mask, shape);
        qint64 both = 0, either = 0;
        for (std::size_t i = 0; i < twoSteps->mask.values.size(); ++i) {
            const bool a = twoSteps->mask.values[i] > 0.5f, b = oneStep->mask.values[i] > 0.5f;
            both += a && b;
            either += a || b;
        }
        const double iou = double(both) / double(either);
        qInfo("intersection over union %.4f; shape kept %.4f (one step %.4f), background kept %.4f (one step %.4f)", iou,
              two.keptShare, one.keptShare, two.backgroundShare, one.backgroundShare);
        QVERIFY2(iou >= 0.99, qPrintable(QString::number(iou)));
        QVERIFY(two.keptShare >= one.keptShare - 0.002);
        QVERIFY(two.backgroundShare <= one.backgroundShare + 0.002);
    }

    void hasNoSubject_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::newRow("texture only") << textureOnly({1600, 1200});
        QTest::newRow("subject fills the frame") << frameFilled({1200, 900});
        QTest::newRow("plain grey") << plainPicture({1200, 900}, QColor(128, 128, 128));
        QTest::newRow("plain white") << plainPicture({640, 480}, Qt::white);
        QTest::newRow("smaller than the rectangle's inset") << plainPicture({5, 5}, Qt::red);
    }
    void hasNoSubject()
    {
        QFETCH(QImage, picture);
        if (const auto reading = GrabCutSegmenter::read(picture)) {
            printFigures(QTest::currentDataTag(), *reading);
            QVERIFY(!GrabCutSegmenter::hasSubject(*reading));
        }
        QCOMPARE(GrabCutSegmenter().subjectMask(picture).has_value(), false);
    }
};

QTEST_GUILESS_MAIN(TestGrabCutSegmenter)
#include "tst_grabcut_segmenter.moc"
