/*
 * Checks that CityPhoto packs a colour picture and a depth picture and gives both back byte for
 * byte, in the same format and colour space. The helpers build pictures that are hard to pack or
 * easy to damage, from fixed seeds so that a failure repeats, and sameBytes() is the strict
 * comparison the tests rest on. The last tests look at bytes(), the size a photo reports: small
 * for smooth pictures, full for a format that is not packed, zero when there is no picture.
 */
#include "widgets/cityview/CityPhoto.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

using namespace plinket;

namespace {

// Premultiplied pixels no compressor can shrink, so a fault in packing can't hide behind runs of
// one colour; opaque, or with every alpha.
QImage noise(QSize size, bool transparent)
{
    QRandomGenerator random(7);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int a = transparent ? int(random.bounded(256)) : 255;
            // The bound is exclusive, so a + 1 lets a part reach its alpha but never pass it, as
            // premultiplied pixels require; at alpha 0 the only value left is 0.
            const auto part = [&] { return int(random.bounded(a + 1)); };
            // Separate declarators fix the order of the draws; as arguments of one call they could
            // be evaluated in any order, and the picture would depend on the compiler.
            const int r = part(), g = part(), b = part();
            line[x] = qRgba(r, g, b, a);
        }
    }
    return image;
}

QImage noiseIn(QImage::Format format, QSize size, bool transparent)
{
    return noise(size, transparent).convertToFormat(format);
}

// Random bytes, alpha among them: premultiplied, a colour may stand above its alpha.
QImage anyBytes(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(5);
    for (int y = 0; y < size.height(); ++y)
        random.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), size.width());
    return image;
}

// White at every alpha, unpremultiplied: each byte but the alpha is full, so the alpha must be read
// where it is.
QImage whiteVeil(QImage::Format format, QSize size)
{
    // Built unpremultiplied because premultiplying would pull white down to its alpha, and to
    // black at alpha 0.
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(9);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(255, 255, 255, int(random.bounded(256))));
    return image.convertToFormat(format);
}

// Every byte of every pixel the same; QImage's own comparison leaves out the alpha byte of RGB32.
bool sameBytes(const QImage &a, const QImage &b)
{
    // Lines can only be compared byte by byte when size and format agree. Two null images pass:
    // they have the same size and format, and no lines.
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    // Covers the pixels only, since the padding after them holds nothing defined: 213 pixels of 16
    // bits are 426 bytes in a line of 428.
    const size_t line = size_t(a.width()) * size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), line) != 0)
            return false;
    }
    return true;
}

QImage encodedDepth(QSize size, const std::function<std::uint16_t(int x, int y)> &metres)
{
    QImage depth(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            depth.setPixel(x, y, WindowShaders::encodeDepth(metres(x, y)));
    return depth;
}

// An odd width, so that lines of 16-bit pixels need padding, and sides that differ, so that
// swapping them would show.
const QSize odd(213, 97);

} // namespace

class TestCityPhoto : public QObject {
    Q_OBJECT

private slots:
    void colourComesBackWhole_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::newRow("RGB32") << noiseIn(QImage::Format_RGB32, odd, false);
        QTest::newRow("premultiplied, opaque (painted)") << noise(odd, false);
        QTest::newRow("premultiplied, partly transparent") << noise(odd, true);
        QImage lastPixel = noise(odd, false);
        // The one pixel that is not opaque comes last, so a scan for transparency that stops early
        // would lose its alpha.
        lastPixel.setPixel(odd.width() - 1, odd.height() - 1, qRgba(10, 20, 30, 40));
        QTest::newRow("premultiplied, opaque but for the last pixel") << lastPixel;
        QTest::newRow("premultiplied, any bytes") << anyBytes(odd);
        QTest::newRow("ARGB32, partly transparent") << noiseIn(QImage::Format_ARGB32, odd, true);
        QTest::newRow("RGBA8888, partly transparent") << noiseIn(QImage::Format_RGBA8888, odd, true);
        QTest::newRow("ARGB32, white veil") << whiteVeil(QImage::Format_ARGB32, odd);
        QTest::newRow("RGBA8888, white veil") << whiteVeil(QImage::Format_RGBA8888, odd);
        QImage fitted = noiseIn(QImage::Format_RGBA8888_Premultiplied, odd, false);
        // This only labels the pixels and converts nothing; the label has to survive the packing
        // too.
        fitted.setColorSpace(QColorSpace::DisplayP3);
        QTest::newRow("RGBA8888 premultiplied, opaque, Display P3 (fitted)") << fitted;
        QTest::newRow("RGBA8888 premultiplied, partly transparent")
            << noiseIn(QImage::Format_RGBA8888_Premultiplied, odd, true);
    }
    void colourComesBackWhole()
    {
        QFETCH(QImage, picture);
        const CityPhotoRef photo = CityPhoto::make(picture, QImage(), {}, Date(0), true);
        const QImage back = photo->color();
        QCOMPARE(back.format(), picture.format());
        // sameBytes() does not look at the colour space, so it is compared on its own.
        QCOMPARE(back.colorSpace(), picture.colorSpace());
        QCOMPARE(back, picture);
        QVERIFY(sameBytes(back, picture));
        // Read again: the photo gives the same picture every time.
        QVERIFY(sameBytes(photo->color(), picture));
    }

    // Every distance 16 bits hold, shuffled, on lines whose 16-bit pixels leave padding at the end.
    void depthComesBackWhole()
    {
        const QSize size(257, 256);
        std::vector<std::uint16_t> all(size_t(size.width()) * size_t(size.height()));
        // The count from 0 ends at 65535 just as the range does, so each value is written once
        // before it would wrap.
        std::iota(all.begin(), all.begin() + 65536, std::uint16_t(0));
        // The 256 pixels left over become sky.
        std::fill(all.begin() + 65536, all.end(), WindowShaders::skyDepth);
        std::shuffle(all.begin(), all.end(), QRandomGenerator(11));
        const QImage depth = encodedDepth(size, [&](int x, int y) { return all[size_t(y * size.width() + x)]; });

        const CityPhotoRef photo = CityPhoto::make(noise(size, false), depth, {}, Date(0), true);
        const QImage back = photo->depth();
        QCOMPARE(back.format(), QImage::Format_ARGB32);
        QVERIFY(sameBytes(back, depth));
    }

    void nullPicturesStayNull_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::addColumn<bool>("depth");
        QTest::newRow("no colour") << false << true;
        QTest::newRow("no depth") << true << false;
        QTest::newRow("neither") << false << false;
    }
    void nullPicturesStayNull()
    {
        QFETCH(bool, colour);
        QFETCH(bool, depth);
        const QImage colourPicture = colour ? noise(odd, false) : QImage();
        // The largest product is 212 × 96 = 20,352, so the cast to 16 bits cuts nothing off.
        const QImage depthPicture = depth ? encodedDepth(odd, [](int x, int y) { return std::uint16_t(x * y); }) : QImage();
        const CityPhotoRef photo = CityPhoto::make(colourPicture, depthPicture, {}, Date(0), true);
        QCOMPARE(photo->color().isNull(), !colour);
        QCOMPARE(photo->depth().isNull(), !depth);
        QVERIFY(sameBytes(photo->color(), colourPicture));
        QVERIFY(sameBytes(photo->depth(), depthPicture));
        if (!colour && !depth)
            QCOMPARE(photo->bytes(), size_t(0));
    }

    // A photo's smooth sky and ground, and its depth, are held in a small part of their pixels.
    void smoothPhotoIsHeldSmall()
    {
        const QSize size(1500, 1700);
        QImage colour(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(colour.scanLine(y));
            // The slopes keep each channel within a byte over the whole picture: red runs from 40
            // to 209, green from 90 to 164, blue from 200 down to 59. qRgb sets full alpha, so the
            // pixels are valid premultiplied ones as they stand.
            for (int x = 0; x < size.width(); ++x)
                line[x] = qRgb(40 + y / 10, 90 + x / 20, 200 - y / 12);
        }
        const QImage depth = encodedDepth(size, [&](int x, int y) {
            return y < 600 ? WindowShaders::skyDepth : std::uint16_t(20 + (size.height() - y) * 12 + x / 50);
        });
        const CityPhotoRef photo = CityPhoto::make(colour, depth, {QStringLiteral("Data A")}, Date(0), true);
        // Depth counts as two bytes a pixel, the 16 bits it really carries, not the four of its
        // ARGB32 form. That makes 10,200,000 + 5,100,000 bytes, so the photo must stay under
        // 765,000.
        const size_t raw = size_t(colour.sizeInBytes()) + size_t(size.width()) * size_t(size.height()) * 2;
        QVERIFY2(photo->bytes() < raw / 20, qPrintable(QStringLiteral("%1 bytes held").arg(photo->bytes())));
        QVERIFY(photo->bytes() > 0);
        QVERIFY(sameBytes(photo->color(), colour));
        QVERIFY(sameBytes(photo->depth(), depth));
    }

    // A format PNG can't give back is held as it came, and counted at its full size.
    void unpackableFormatIsHeldAsItIs()
    {
        const QImage picture = noiseIn(QImage::Format_RGB16, odd, false);
        const CityPhotoRef photo = CityPhoto::make(picture, QImage(), {}, Date(0), true);
        QVERIFY(sameBytes(photo->color(), picture));
        // sizeInBytes() includes line padding, so the photo must report 428 × 97 = 41,516 bytes
        // here.
        QCOMPARE(photo->bytes(), size_t(picture.sizeInBytes()));
    }
};

QTEST_MAIN(TestCityPhoto)
#include "tst_cityphoto.moc"
