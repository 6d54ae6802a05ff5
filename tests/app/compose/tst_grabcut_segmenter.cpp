// The GrabCut segmenter on pictures made in code: a coloured shape on a textured background is
// lifted out nearly whole with nearly none of the background; the texture alone and a plain
// picture have no subject. The figures the thresholds judge are printed with each case.

#include "app/compose/sticker/opencv/GrabCutSegmenter.h"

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
        qint64 shape = 0, shapeKept = 0, background = 0, backgroundKept = 0;
        for (int y = 0; y < size.height(); ++y) {
            const uchar *inside = fixture.shape.constScanLine(y);
            for (int x = 0; x < size.width(); ++x) {
                const float value = mask->at(x, y);
                QVERIFY(value >= 0.0f && value <= 1.0f);
                const bool kept = value >= 0.5f;
                if (inside[x]) {
                    ++shape;
                    shapeKept += kept;
                } else {
                    ++background;
                    backgroundKept += kept;
                }
            }
        }
        const double keptShare = double(shapeKept) / double(shape);
        const double backgroundShare = double(backgroundKept) / double(background);
        qInfo("kept %.4f of the shape, %.4f of the background", keptShare, backgroundShare);
        QVERIFY2(keptShare >= 0.95, qPrintable(QString::number(keptShare)));
        QVERIFY2(backgroundShare <= 0.05, qPrintable(QString::number(backgroundShare)));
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
