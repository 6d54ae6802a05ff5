// Decoding pictures from outside at a reduced size: the size it comes out at, its orientation,
// and QImageReader's allocation limit, which stays in force (a picture it refuses gives nothing)
// while a big photo decoded straight at the smaller size stays under it.

#include "app/services/PictureDecoding.h"

#include "fakes/app/PictureFixtures.h"

#include <QImageReader>
#include <QtTest>

using namespace plinket;
using namespace plinket::test;

class TestPictureDecoding : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QImageReader::setAllocationLimit(m_defaultLimit); }

    void longerSideFitsWithoutEnlarging_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation"); // 0: no EXIF
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("maxSide");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("landscape jpeg") << QSize(3200, 2400) << 0 << QByteArray("jpeg") << 1600 << QSize(1600, 1200);
        QTest::newRow("turned upright") << QSize(3200, 2400) << 6 << QByteArray("jpeg") << 1600 << QSize(1200, 1600);
        QTest::newRow("tall png") << QSize(1000, 3000) << 0 << QByteArray("png") << 1600 << QSize(533, 1600);
        QTest::newRow("other bound") << QSize(1000, 500) << 0 << QByteArray("png") << 400 << QSize(400, 200);
        QTest::newRow("exactly the bound") << QSize(1600, 900) << 0 << QByteArray("jpeg") << 1600 << QSize(1600, 900);
        QTest::newRow("small, turned, not enlarged") << QSize(300, 200) << 8 << QByteArray("jpeg") << 1600 << QSize(200, 300);
    }
    void longerSideFitsWithoutEnlarging()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QByteArray, format);
        QFETCH(int, maxSide);
        QFETCH(QSize, decoded);
        QByteArray bytes = encoded(twoHalves(stored, Qt::red, Qt::blue), format.constData());
        if (orientation)
            bytes = withExif(bytes, {orientation, std::nullopt, true});
        const auto picture = decodedPictureWithin(bytes, maxSide);
        QVERIFY(picture);
        QCOMPARE(picture->size(), decoded);
    }

    void theOrientationIsApplied()
    {
        // Stored 80 × 40 with red on the left; orientation 6 turns it a quarter clockwise.
        const QByteArray photo = withExif(encoded(twoHalves({80, 40}, Qt::red, Qt::blue), "jpeg", 95), {6, std::nullopt, true});
        const auto picture = decodedPictureWithin(photo, 20);
        QVERIFY(picture);
        QCOMPARE(picture->size(), QSize(10, 20));
        QVERIFY(qRed(picture->pixel(5, 2)) > 200 && qBlue(picture->pixel(5, 2)) < 60);
        QVERIFY(qBlue(picture->pixel(5, 17)) > 200 && qRed(picture->pixel(5, 17)) < 60);
    }

    void theAllocationLimitHolds()
    {
        // 4000 × 3000 needs 46 MiB whole and 7.3 MiB at 1600 × 1200. Under a limit of 24 MiB
        // the photo decodes only at the smaller size; under 4 MiB not at all.
        const QByteArray photo = encoded(twoHalves({4000, 3000}, Qt::darkGreen, Qt::yellow), "jpeg", 80);
        QImageReader::setAllocationLimit(24);
        QCOMPARE(decodedPicture(photo), std::nullopt);
        const auto scaled = decodedPictureWithin(photo, 1600);
        QVERIFY(scaled);
        QCOMPARE(scaled->size(), QSize(1600, 1200));
        QImageReader::setAllocationLimit(4);
        QCOMPARE(decodedPictureWithin(photo, 1600), std::nullopt);
    }

    void whatIsNoPictureGivesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray jpeg = encoded(twoHalves({64, 64}, Qt::red, Qt::blue), "jpeg");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello, this is no picture");
        QTest::newRow("cut-off jpeg") << jpeg.left(20);
    }
    void whatIsNoPictureGivesNothing()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(decodedPictureWithin(bytes, 1600), std::nullopt);
    }

private:
    const int m_defaultLimit = QImageReader::allocationLimit();
};

QTEST_GUILESS_MAIN(TestPictureDecoding)
#include "tst_picture_decoding.moc"
