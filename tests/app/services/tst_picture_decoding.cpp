// Decoding pictures from outside at a reduced size: the size it comes out at, its orientation,
// and QImageReader's allocation limit, which stays in force (a picture it refuses gives nothing)
// while a big photo decoded straight at the smaller size stays under it.

#include "app/services/PictureDecoding.h"

#include "fakes/app/PictureFixtures.h"

#include <QImageReader>
#include <QtTest>

using namespace plinket;
using namespace plinket::test;

// Builds pictures in memory, usually two halves of plain colour, encodes them, and checks what the
// decoding functions return for a given bound on the longer side. Size, orientation, colours and
// alpha are compared with values worked out by hand. Several tests lower QImageReader's allocation
// limit, which is one setting for the whole process, so cleanup puts the starting value back after
// each of them. Where the limit matters, a whole decode is often tried first to show that the
// picture really exceeds it.
class TestPictureDecoding : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after every test function and every data row, also after a failed check,
    // so a lowered limit cannot leak into the next one.
    void cleanup() { QImageReader::setAllocationLimit(m_defaultLimit); }

    void longerSideFitsWithoutEnlarging_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation"); // 0: no EXIF
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("maxSide");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("landscape jpeg") << QSize(3200, 2400) << 0 << QByteArray("jpeg") << 1600 << QSize(1600, 1200);
        // The bound applies to the longer side whichever way the picture is turned: 3200 × 2400
        // halves to 1600 × 1200, and orientation 6 then swaps the sides.
        QTest::newRow("turned upright") << QSize(3200, 2400) << 6 << QByteArray("jpeg") << 1600 << QSize(1200, 1600);
        // 1000 × 1600 / 3000 is 533.3, which comes out as 533.
        QTest::newRow("tall png") << QSize(1000, 3000) << 0 << QByteArray("png") << 1600 << QSize(533, 1600);
        QTest::newRow("other bound") << QSize(1000, 500) << 0 << QByteArray("png") << 400 << QSize(400, 200);
        QTest::newRow("exactly the bound") << QSize(1600, 900) << 0 << QByteArray("jpeg") << 1600 << QSize(1600, 900);
        // Already within the bound, so the scale stays at 1, but the orientation must still swap
        // the sides.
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
        // Zero skips the EXIF step, so those rows cover files that carry no orientation at all.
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
        // The longer side goes from 80 to 20, a factor of 4, giving 20 × 10 as stored and 10 × 20
        // once turned.
        QCOMPARE(picture->size(), QSize(10, 20));
        // A clockwise quarter turn brings the left edge to the top, so red must be above and blue
        // below. The samples sit well away from the border at y = 10, and the thresholds are loose
        // because JPEG and scaling both shift colours a little.
        QVERIFY(qRed(picture->pixel(5, 2)) > 200 && qBlue(picture->pixel(5, 2)) < 60);
        QVERIFY(qBlue(picture->pixel(5, 17)) > 200 && qRed(picture->pixel(5, 17)) < 60);
    }

    void theAllocationLimitHolds()
    {
        // 4000 × 3000 needs 46 MiB whole and 7.3 MiB at 1600 × 1200. Under a limit of 24 MiB
        // the photo decodes only at the smaller size; under 4 MiB not at all.
        const QByteArray photo = encoded(twoHalves({4000, 3000}, Qt::darkGreen, Qt::yellow), "jpeg", 80);
        QImageReader::setAllocationLimit(24);
        // Shows that the limit is really in force; without this the scaled decode below would
        // prove nothing.
        QCOMPARE(decodedPicture(photo), std::nullopt);
        const auto scaled = decodedPictureWithin(photo, 1600);
        QVERIFY(scaled);
        QCOMPARE(scaled->size(), QSize(1600, 1200));
        // Below the 7.3 MiB that even the reduced picture needs, so shrinking cannot help and the
        // result must be empty.
        QImageReader::setAllocationLimit(4);
        QCOMPARE(decodedPictureWithin(photo, 1600), std::nullopt);
    }

    void aBigPngDecodesShrunkUnderTheLimit_data()
    {
        // Under a limit of 8 MiB: 4000 × 3000 needs 46 MiB whole and 7.3 MiB at 1600 × 1200.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");
        // Whether the decoded picture must have an alpha channel, which is a matter of its format
        // and not of its colours: the interlaced row is opaque in both halves and still expects
        // one.
        QTest::addColumn<bool>("alpha");
        const QSize big(4000, 3000);
        QTest::newRow("opaque") << encoded(twoHalves(big, Qt::red, Qt::blue), "png") << QColor(Qt::red) << QColor(Qt::blue) << false;
        // The right half is fully transparent, so its expected colour is zero in all four
        // channels.
        QTest::newRow("half transparent")
            << encoded(twoHalves(big, Qt::darkGreen, Qt::transparent, QImage::Format_ARGB32), "png") << QColor(Qt::darkGreen)
            << QColor(Qt::transparent) << true;
        QTest::newRow("interlaced") << interlacedPng(twoHalves(big, Qt::yellow, Qt::blue)) << QColor(Qt::yellow) << QColor(Qt::blue) << true;
        // This row and the next cover pixel layouts other than 8-bit colour: one 16-bit grey
        // channel, and palette indices, which must be turned into colours before they can be
        // averaged.
        QTest::newRow("16-bit grey") << encoded(twoHalves(big, Qt::white, Qt::black, QImage::Format_Grayscale16), "png")
                                     << QColor(Qt::white) << QColor(Qt::black) << false;
        QTest::newRow("palette") << encoded(twoHalves(big, Qt::magenta, Qt::cyan).convertToFormat(QImage::Format_Indexed8), "png")
                                 << QColor(Qt::magenta) << QColor(Qt::cyan) << false;
    }
    void aBigPngDecodesShrunkUnderTheLimit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        QFETCH(bool, alpha);
        // Lies between the 7.3 MiB of the reduced picture and the 46 MiB of the whole one, so only
        // a decode that never holds the full picture can succeed.
        QImageReader::setAllocationLimit(8);
        QCOMPARE(decodedPicture(bytes), std::nullopt);
        // Being refused whole does not make a picture too large, as long as it can be decoded
        // smaller.
        QVERIFY(!isTooLargeToDecode(bytes));
        const auto picture = decodedPictureWithin(bytes, 1600);
        QVERIFY(picture);
        QCOMPARE(picture->size(), QSize(1600, 1200));
        QCOMPARE(picture->hasAlphaChannel(), alpha);
        // The halves meet at x = 800 in the result, so 790 and 810 test both sides of the border
        // closely. The other coordinates lie near the outer edges, which catches rows or columns
        // that were shifted or never filled.
        for (const auto &[at, colour] : {std::pair{QPoint(10, 10), left}, {QPoint(790, 1190), left}, {QPoint(810, 5), right}, {QPoint(1590, 600), right}}) {
            const QColor found = picture->pixelColor(at);
            // One step of difference per channel is allowed for rounding in the averaging.
            QVERIFY2(qAbs(found.red() - colour.red()) <= 1 && qAbs(found.green() - colour.green()) <= 1
                         && qAbs(found.blue() - colour.blue()) <= 1 && qAbs(found.alpha() - colour.alpha()) <= 1,
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(found.name(QColor::HexArgb)).arg(at.x()).arg(at.y())));
        }
    }

    void aShrunkPngAveragesWhatFallsOnAPixel_data()
    {
        // Stripes a pixel wide, shrunk by half each way: every pixel of the result is the mean of
        // two stripes, a transparent one counting for nothing but its share of the alpha.
        QTest::addColumn<QColor>("even");
        QTest::addColumn<QColor>("odd");
        QTest::addColumn<QColor>("mean");
        // The mean of 0 and 255 is 127.5, rounded to 128.
        QTest::newRow("black and white") << QColor(Qt::black) << QColor(Qt::white) << QColor(128, 128, 128);
        // Only the alpha is halved. Averaging the red channel without weighting it by alpha would
        // give about 128 instead of 255 and leave a dark fringe around transparent areas.
        QTest::newRow("red and clear") << QColor(Qt::red) << QColor(Qt::transparent) << QColor(255, 0, 0, 128);
    }
    void aShrunkPngAveragesWhatFallsOnAPixel()
    {
        QFETCH(QColor, even);
        QFETCH(QColor, odd);
        QFETCH(QColor, mean);
        // At four bytes a pixel this is about 29 MiB, well over the limit of 8, so the picture has
        // to take the shrinking path.
        QImage stripes(3200, 2400, QImage::Format_ARGB32);
        for (int y = 0; y < stripes.height(); ++y) {
            // The cast holds because Format_ARGB32 stores each pixel as one 32-bit QRgb.
            auto *row = reinterpret_cast<QRgb *>(stripes.scanLine(y));
            for (int x = 0; x < stripes.width(); ++x)
                row[x] = (x % 2 ? odd : even).rgba();
        }
        QImageReader::setAllocationLimit(8);
        const auto picture = decodedPictureWithin(encoded(stripes, "png"), 1600);
        QVERIFY(picture);
        QCOMPARE(picture->size(), QSize(1600, 1200));
        // Column 700 covers source columns 1400 and 1401, one even and one odd. The colour does
        // not vary with y, so the row chosen makes no difference.
        const QColor found = picture->pixelColor(700, 500);
        QVERIFY2(qAbs(found.red() - mean.red()) <= 1 && qAbs(found.green() - mean.green()) <= 1
                     && qAbs(found.blue() - mean.blue()) <= 1 && qAbs(found.alpha() - mean.alpha()) <= 1,
                 qPrintable(found.name(QColor::HexArgb)));
    }

    void tooLargeOnlyWhereNothingDecodesSmaller_data()
    {
        // Under a limit of 4 MiB: 1200 × 1000 needs 4.6 MiB whole, 800 × 600 1.8 MiB.
        QTest::addColumn<QByteArray>("bytes");
        // Kept apart from decodes because the two are not opposites: the last row is neither too
        // large nor decodable.
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<bool>("decodes"); // within 800 px
        const QImage big = twoHalves({1200, 1000}, Qt::red, Qt::blue);
        QTest::newRow("BMP over the limit") << encoded(big, "bmp") << true << false;
        QTest::newRow("TIFF over the limit") << encoded(big, "tiff") << true << false;
        // At 1.8 MiB it fits whole and is already 800 wide, so this format needs no reduced decode
        // here.
        QTest::newRow("BMP under it") << encoded(twoHalves({800, 600}, Qt::red, Qt::blue), "bmp") << false << true;
        QTest::newRow("PNG over it: read a row at a time") << encoded(big, "png") << false << true;
        QTest::newRow("JPEG over it: decoded small") << encoded(big, "jpeg") << false << true;
        QTest::newRow("WebP over the limit: Qt reads it whole") << encoded(big, "webp") << true << false;
        QTest::newRow("no picture") << QByteArray("a shopping list") << false << false;
    }
    void tooLargeOnlyWhereNothingDecodesSmaller()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, tooLarge);
        QFETCH(bool, decodes);
        // Guards the fixtures: if an encoder produced nothing, the row would be testing empty
        // input instead of its format.
        QVERIFY(!bytes.isEmpty());
        QImageReader::setAllocationLimit(4);
        QCOMPARE(isTooLargeToDecode(bytes), tooLarge);
        QCOMPARE(decodedPictureWithin(bytes, 800).has_value(), decodes);
    }

    void whatIsNoPictureGivesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray jpeg = encoded(twoHalves({64, 64}, Qt::red, Qt::blue), "jpeg");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello, this is no picture");
        // Twenty bytes keep the JPEG signature but reach no image data, so the format is
        // recognised and the decode must still fail cleanly.
        QTest::newRow("cut-off jpeg") << jpeg.left(20);
    }
    void whatIsNoPictureGivesNothing()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(decodedPictureWithin(bytes, 1600), std::nullopt);
    }

private:
    // Read while the test object is constructed, before any test has changed the limit, so it
    // holds the value the process started with.
    const int m_defaultLimit = QImageReader::allocationLimit();
};

// QImage and QImageReader work without a window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestPictureDecoding)
#include "tst_picture_decoding.moc"
