// The sticker cutter with a fake segmenter and pictures made in code: which pictures are cut along
// their own alpha and which are segmented, the white edge, the rim and the crop in whole pixels,
// the dilation against a brute-force maximum filter, the size steps with an encoder that makes
// every PNG too big, unreadable bytes, and the thread the work and its result run on; and with
// the real segmenter, that no ground shows between a plain photo's subject and its rim.

#include "app/compose/sticker/StickerCutter.h"
#include "app/compose/sticker/StickerSteps.h"

#include "fakes/TaskRunning.h"
#include "fakes/app/FakeSubjectSegmenter.h"
#include "fakes/app/PictureFixtures.h"
#include "fakes/app/SubjectPictures.h"

#include <QColorSpace>
#include <QImageReader>
#include <QPainter>
#include <QThreadPool>
#include <QtMath>
#include <QtTest>

#include <atomic>
#include <cmath>

using namespace plinket;
using namespace plinket::test;

using Kind = StickerCutter::Failure::Kind;

namespace {

// A transparent picture with an opaque red rectangle.
QImage redOnTransparent(QSize size, QRect subject)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(subject, QColor(200, 30, 40));
    return image;
}

// A transparent picture with a subject that wears a white band `band` pixels wide around a red
// inside; its outermost pixels are white at alpha 128.
QImage whiteEdged(QSize size, QRect subject, int band = 8)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(subject, Qt::white);
    painter.fillRect(subject.adjusted(band, band, -band, -band), QColor(200, 30, 40));
    painter.end();
    for (int x = subject.left(); x <= subject.right(); ++x) {
        image.setPixel(x, subject.top(), qRgba(255, 255, 255, 128));
        image.setPixel(x, subject.bottom(), qRgba(255, 255, 255, 128));
    }
    for (int y = subject.top(); y <= subject.bottom(); ++y) {
        image.setPixel(subject.left(), y, qRgba(255, 255, 255, 128));
        image.setPixel(subject.right(), y, qRgba(255, 255, 255, 128));
    }
    return image;
}

QImage opaque(QSize size, QColor colour = QColor(40, 120, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

std::shared_ptr<FakeSubjectSegmenter> segmenterOf(QRect subject)
{
    return std::make_shared<FakeSubjectSegmenter>(FakeSubjectSegmenter::rectangle(subject));
}

Kind failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const StickerCutter::Failure &failure) {
        return failure.kind;
    }
    QTest::qFail("no failure was thrown", __FILE__, __LINE__);
    return Kind::unreadable;
}

// A plain photo's subject and ground: an orange disc on a sky blue.
const QColor kDisc(0xf0, 0x8a, 0x24);
const QColor kSky(0x8e, 0xc9, 0xf0);

// A sticker pixel's colour, no longer premultiplied, as a point in RGB.
struct Rgb {
    double r = 0, g = 0, b = 0;
    double distanceTo(QColor c) const { return std::hypot(r - c.red(), g - c.green(), b - c.blue()); }
};

Rgb unpremultiplied(const QImage &image, int x, int y)
{
    const QRgb c = qUnpremultiply(image.pixel(x, y));
    return {double(qRed(c)), double(qGreen(c)), double(qBlue(c))};
}

int alphaAt(const Sticker &sticker, int x, int y) { return qAlpha(sticker.image.pixel(x, y)); }

// Awaits a cut and notes the sticker and the thread the await resumed on.
QCoro::Task<void> awaitCut(StickerCutter &cutter, QByteArray bytes, std::optional<Sticker> &result, QThread *&resumedOn)
{
    QCoro::Task<Sticker> cutting = cutter.cut(std::move(bytes));
    result = co_await std::move(cutting);
    resumedOn = QThread::currentThread();
}

} // namespace

class TestStickerCutter : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QImageReader::setAllocationLimit(m_defaultLimit); }

    // MARK: Which way the subject is found

    void ownCutOrSegmented_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<bool>("segmented");
        QTest::addColumn<QSize>("sticker");
        // The fake segmenter's subject is (30, 20, 40, 50): rim 7, crop grown by 13.5 → 68 × 78.
        QImage nearlyOpaque(100, 100, QImage::Format_ARGB32);
        nearlyOpaque.fill(QColor(10, 200, 10));
        for (int i = 0; i < 199; ++i)
            nearlyOpaque.setPixel(i % 100, i / 100, qRgba(0, 0, 0, 127));
        QImage justTransparentEnough = nearlyOpaque;
        justTransparentEnough.setPixel(99, 1, qRgba(0, 0, 0, 0));
        QTest::newRow("no alpha channel") << opaque({100, 100}) << true << QSize(68, 78);
        QTest::newRow("199 of 10000 transparent") << nearlyOpaque << true << QSize(68, 78);
        // Its own box is all but the two transparent rows: 100 × 98 grown by 14 each side.
        QTest::newRow("200 of 10000 transparent") << justTransparentEnough << false << QSize(128, 126);
        QTest::newRow("subject 10 px wide") << redOnTransparent({100, 100}, QRect(40, 30, 10, 40)) << false << QSize(38, 68);
    }
    void ownCutOrSegmented()
    {
        QFETCH(QImage, picture);
        QFETCH(bool, segmented);
        QFETCH(QSize, sticker);
        auto segmenter = segmenterOf(QRect(30, 20, 40, 50));
        const StickerCutter cutter({segmenter, {}});
        const Sticker cut = cutter.cutNow(encoded(picture, "png"));
        QCOMPARE(segmenter->calls(), segmented ? 1 : 0);
        QCOMPARE(cut.image.size(), sticker);
        QCOMPARE(cut.image.format(), QImage::Format_RGBA8888_Premultiplied);
        QCOMPARE(QImage::fromData(cut.png, "png").size(), sticker);
    }

    void tooSmallOwnSubjectIsNoSubject_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::newRow("9 px wide") << redOnTransparent({100, 100}, QRect(40, 30, 9, 40));
        QTest::newRow("9 px tall") << redOnTransparent({100, 100}, QRect(40, 30, 40, 9));
        QTest::newRow("nothing opaque") << redOnTransparent({100, 100}, QRect());
    }
    void tooSmallOwnSubjectIsNoSubject()
    {
        QFETCH(QImage, picture);
        auto segmenter = segmenterOf(QRect(10, 10, 50, 50));
        const StickerCutter cutter({segmenter, {}});
        QCOMPARE(failureOf([&] { cutter.cutNow(encoded(picture, "png")); }), Kind::noSubject);
        QCOMPARE(segmenter->calls(), 0);
    }

    void segmenterWithoutSubject_data()
    {
        QTest::addColumn<FakeSubjectSegmenter::Answer>("answer");
        QTest::newRow("no subject") << FakeSubjectSegmenter::none();
        QTest::newRow("box 8 px wide") << FakeSubjectSegmenter::rectangle(QRect(10, 10, 8, 40));
        QTest::newRow("box 8 px tall") << FakeSubjectSegmenter::rectangle(QRect(10, 10, 40, 8));
        QTest::newRow("nothing above a half") << FakeSubjectSegmenter::Answer([](const QImage &picture) {
            return SoftMask{picture.width(), picture.height(), std::vector<float>(std::size_t(picture.width() * picture.height()), 0.5f)};
        });
    }
    void segmenterWithoutSubject()
    {
        QFETCH(FakeSubjectSegmenter::Answer, answer);
        const StickerCutter cutter({std::make_shared<FakeSubjectSegmenter>(answer), {}});
        QCOMPARE(failureOf([&] { cutter.cutNow(encoded(opaque({80, 60}), "png")); }), Kind::noSubject);
    }

    void workingPictureIsSrgb()
    {
        // A Display P3 picture: the sticker holds the colour as sRGB gives it, not the P3 numbers.
        QImage picture = opaque({80, 60}, QColor(40, 150, 90));
        picture.setColorSpace(QColorSpace::DisplayP3);
        const QByteArray png = encoded(picture, "png");
        QCOMPARE(QImage::fromData(png).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
        const QRgb expected = picture.convertedToColorSpace(QColorSpace::SRgb).pixel(40, 30);
        QVERIFY(expected != picture.pixel(40, 30));

        const StickerCutter cutter({segmenterOf(QRect(20, 15, 40, 30)), {}});
        const Sticker cut = cutter.cutNow(png);
        QCOMPARE(cut.image.colorSpace(), QColorSpace(QColorSpace::SRgb));
        const QRgb centre = cut.image.pixel(cut.image.width() / 2, cut.image.height() / 2);
        QVERIFY2(std::abs(qRed(centre) - qRed(expected)) <= 1 && std::abs(qGreen(centre) - qGreen(expected)) <= 1
                     && std::abs(qBlue(centre) - qBlue(expected)) <= 1,
                 qPrintable(QStringLiteral("%1 against %2").arg(centre, 0, 16).arg(expected, 0, 16)));
    }

    // MARK: White edge, rim and crop

    void whiteEdgeGetsNoRim_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QSize>("sticker");
        QTest::addColumn<int>("margin");
        // Subject (50, 40, 100, 80): with a white edge the crop is the box grown by 3; without,
        // the rim is 7 and the crop grows by 13.5, widened to 14.
        QTest::newRow("white edge") << whiteEdged({200, 160}, QRect(50, 40, 100, 80)) << QSize(106, 86) << 3;
        QTest::newRow("white band too thin") << whiteEdged({200, 160}, QRect(50, 40, 100, 80), 2) << QSize(128, 108) << 14;
        QTest::newRow("red edge") << redOnTransparent({200, 160}, QRect(50, 40, 100, 80)) << QSize(128, 108) << 14;
    }
    void whiteEdgeGetsNoRim()
    {
        QFETCH(QImage, picture);
        QFETCH(QSize, sticker);
        QFETCH(int, margin);
        const StickerCutter cutter({segmenterOf(QRect()), {}});
        const Sticker cut = cutter.cutNow(encoded(picture, "png"));
        QCOMPARE(cut.image.size(), sticker);
        // Just outside the subject's corner: transparent without a rim, white rim with one.
        const QRgb beside = cut.image.pixel(margin - 2, sticker.height() / 2);
        if (margin == 3) {
            QCOMPARE(qAlpha(beside), 0);
            // The edge pixel of alpha 128 ends at 128 × 128 / 255.
            QVERIFY(std::abs(alphaAt(cut, margin, sticker.height() / 2) - 64) <= 1);
        } else {
            QCOMPARE(beside, qRgba(255, 255, 255, 255));
        }
        QCOMPARE(qAlpha(cut.image.pixel(0, 0)), 0);
        QCOMPARE(cut.image.pixel(sticker.width() / 2, sticker.height() / 2), qRgba(200, 30, 40, 255));
    }

    void rimWidth_data()
    {
        QTest::addColumn<QRect>("box");
        QTest::addColumn<bool>("whiteEdge");
        QTest::addColumn<double>("rim");
        QTest::newRow("100 × 50 takes the least") << QRect(0, 0, 100, 50) << false << 7.0;
        QTest::newRow("longer side 1000") << QRect(5, 5, 300, 1000) << false << 34.0;
        QTest::newRow("fractional") << QRect(0, 0, 300, 200) << false << 10.2;
        QTest::newRow("white edge") << QRect(0, 0, 1000, 1000) << true << 0.0;
    }
    void rimWidth()
    {
        QFETCH(QRect, box);
        QFETCH(bool, whiteEdge);
        QFETCH(double, rim);
        stickersteps::Cut cut;
        cut.subjectRect = box;
        cut.whiteEdge = whiteEdge;
        QCOMPARE(stickersteps::rimWidth(cut), rim);
    }

    void cropLandsOnWholePixels_data()
    {
        QTest::addColumn<QRect>("box");
        QTest::addColumn<double>("rim");
        QTest::addColumn<QRect>("crop");
        QTest::newRow("rim 7: grown by 13.5, widened to 14") << QRect(20, 30, 100, 50) << 7.0 << QRect(6, 16, 128, 78);
        QTest::newRow("no rim: grown by 3") << QRect(20, 30, 100, 50) << 0.0 << QRect(17, 27, 106, 56);
        QTest::newRow("rim 10.2: grown by 18.3") << QRect(20, 30, 300, 200) << 10.2 << QRect(1, 11, 338, 238);
        QTest::newRow("past the picture's corner") << QRect(0, 0, 100, 50) << 7.0 << QRect(-14, -14, 128, 78);
    }
    void cropLandsOnWholePixels()
    {
        QFETCH(QRect, box);
        QFETCH(double, rim);
        QFETCH(QRect, crop);
        QCOMPARE(stickersteps::cropRect(box, rim), crop);
    }

    void segmentedStickerWithItsRim()
    {
        // A subject of 100 × 50 at (20, 30): rim 7, the sticker is 128 × 78, the subject 14 px in.
        const StickerCutter cutter({segmenterOf(QRect(20, 30, 100, 50)), {}});
        const Sticker cut = cutter.cutNow(encoded(opaque({300, 200}), "png"));
        QCOMPARE(cut.image.size(), QSize(128, 78));
        QCOMPARE(cut.image.pixel(14 + 50, 14 + 25), qRgba(40, 120, 200, 255));
        // The rim: white from the subject out to about 7 px, then an edge fading out.
        for (int x : {14 - 1, 14 - 4, 14 - 6})
            QCOMPARE(cut.image.pixel(x, 39), qRgba(255, 255, 255, 255));
        QCOMPARE(alphaAt(cut, 14 - 10, 39), 0);
        // Rounded corners: the rim does not reach the crop's corner.
        QCOMPARE(alphaAt(cut, 14 - 6, 14 - 6), 0);
        QCOMPARE(cut.aspect(), 128.0 / 78.0);
    }

    // A segmented subject's edge shows none of the ground. The mask's whole part reaches past the
    // subject by less than the segmenter's reach, as a coarse edge does, and its soft part further:
    // out from the middle the sticker goes from the subject's red straight to its white rim, never
    // darker than the red on the way.
    void aSegmentedEdgeShowsNoGround()
    {
        const QSize size(400, 300);
        const QPointF centre(200, 150);
        const qreal radius = 80;
        const QColor red(200, 30, 40);
        QImage picture(size, QImage::Format_RGBA8888_Premultiplied);
        picture.fill(Qt::black);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) <= radius)
                    picture.setPixelColor(x, y, red);
        // Whole out to 2 px past the disc, fading to nothing 2 px further, once segmentedCut's ramp
        // (3v - 1) has had its way.
        SoftMask mask{size.width(), size.height(), std::vector<float>(std::size_t(size.width() * size.height()))};
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                mask.values[std::size_t(y * size.width() + x)] = float(((radius + 4 - d) / 2 + 1) / 3);
            }
        const stickersteps::Cut cut = stickersteps::segmentedCut(std::move(mask), 2.5);
        const double rim = stickersteps::rimWidth(cut);
        const QImage sticker = stickersteps::cutOut(picture, cut, rim);
        const QPoint origin = stickersteps::cropRect(cut.subjectRect, rim).topLeft();
        for (int degrees = 0; degrees < 360; degrees += 15) {
            const QPointF way(std::cos(qDegreesToRadians(double(degrees))), std::sin(qDegreesToRadians(double(degrees))));
            for (qreal d = radius - 6; d < radius + rim; d += 0.5) {
                const QPoint at = (centre + way * d).toPoint() - origin;
                const QRgb c = sticker.pixel(at);
                if (qAlpha(c) < 250)
                    continue;
                QVERIFY2(qRed(c) >= red.red() - 6,
                         qPrintable(QStringLiteral("%1 at %2° and %3 px from the middle").arg(QColor(c).name()).arg(degrees).arg(d)));
            }
        }
    }

    // A plain photo's subject lifted by the real segmenter. Walking out from the disc's middle
    // along rays, the sticker goes from the subject (nearer its orange than the sky) to the rim
    // (nearer white than either); before the rim starts, no pixel may be nearer the sky than the
    // orange, but for the one where the photo's own edge blends the two.
    void aPhotosGroundShowsNowhereBetweenSubjectAndRim_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage picture = discOnGround({1200, 900}, 300, kDisc, kSky);
        QTest::newRow("1200 × 900 png") << encoded(picture, "png");
        QTest::newRow("1200 × 900 jpeg at 85") << encoded(picture, "jpeg", 85);
        QTest::newRow("640 × 480 jpeg at 70") << encoded(discOnGround({640, 480}, 160, kDisc, kSky), "jpeg", 70);
    }
    void aPhotosGroundShowsNowhereBetweenSubjectAndRim()
    {
        QFETCH(QByteArray, bytes);
        const Sticker sticker = StickerCutter().cutNow(bytes);
        const QImage &image = sticker.image;
        const QColor white(Qt::white);
        const auto isSubject = [&](const Rgb &c) { return c.distanceTo(kDisc) < std::min(c.distanceTo(kSky), c.distanceTo(white)); };

        // The disc's middle: the mean of its pixels.
        QPointF sum;
        qint64 count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (isSubject(unpremultiplied(image, x, y))) {
                    sum += QPointF(x + 0.5, y + 0.5);
                    ++count;
                }
        QVERIFY(count > 0);
        const QPointF middle = sum / double(count);

        int mostSky = 0;
        QString where;
        for (int degrees = 0; degrees < 360; degrees += 2) {
            const QPointF way(std::cos(qDegreesToRadians(double(degrees))), std::sin(qDegreesToRadians(double(degrees))));
            QPoint last(-1, -1);
            int sky = 0;
            bool rim = false;
            for (qreal d = 0; !rim; d += 0.25) {
                const QPointF point = middle + way * d;
                const QPoint at(int(std::floor(point.x())), int(std::floor(point.y())));
                if (!image.rect().contains(at) || qAlpha(image.pixel(at)) < 255)
                    break;
                if (at == last)
                    continue;
                last = at;
                const Rgb c = unpremultiplied(image, at.x(), at.y());
                rim = c.distanceTo(white) < std::min(c.distanceTo(kDisc), c.distanceTo(kSky));
                if (!rim && c.distanceTo(kSky) < c.distanceTo(kDisc))
                    ++sky;
            }
            QVERIFY2(rim, qPrintable(QStringLiteral("no rim at %1°").arg(degrees)));
            if (sky > mostSky) {
                mostSky = sky;
                where = QStringLiteral("%1 pixels nearer the sky than the disc at %2°").arg(sky).arg(degrees);
            }
        }
        QVERIFY2(mostSky <= 1, qPrintable(where));
    }

    void dilationMatchesTheMaximumFilter_data()
    {
        QTest::addColumn<double>("radius");
        QTest::newRow("7") << 7.0;
        QTest::newRow("7.48") << 7.48;
        QTest::newRow("2.5") << 2.5;
        QTest::newRow("15.3") << 15.3;
    }
    void dilationMatchesTheMaximumFilter()
    {
        QFETCH(double, radius);
        // Soft blobs with values on both sides of a half, and a lone pixel just above it.
        SoftMask mask{70, 55, std::vector<float>(70 * 55, 0.0f)};
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x) {
                const double a = std::hypot(x - 20.0, y - 18.0) / 9.0;
                const double b = std::hypot((x - 50.0) / 2.0, y - 38.0) / 6.0;
                mask.values[std::size_t(y * mask.width + x)] = float(std::max(0.0, std::max(1.0 - 0.6 * a, 0.9 - 0.5 * b)));
            }
        mask.values[std::size_t(50 * mask.width + 5)] = 0.51f;
        mask.values[std::size_t(5 * mask.width + 60)] = 0.5f; // not above a half: no seed
        const SoftMask fast = stickersteps::dilated(mask, radius);
        const int reach = int(std::ceil(radius));
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x) {
                float brightest = 0;
                for (int dy = -reach; dy <= reach; ++dy)
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= mask.width || sy >= mask.height || dx * dx + dy * dy > radius * radius)
                            continue;
                        brightest = std::max(brightest, mask.at(sx, sy));
                    }
                const float expected = brightest > 0.5f ? 1.0f : 0.0f;
                if (fast.at(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("(%1, %2): %3, the maximum filter gives %4").arg(x).arg(y).arg(fast.at(x, y)).arg(expected)));
            }
    }

    // MARK: Size

    void stickerSize_data()
    {
        QTest::addColumn<QSize>("crop");
        QTest::addColumn<QSize>("sticker");
        // White-edged subjects, so the crop is the box grown by 3.
        QTest::newRow("600 stays") << QSize(600, 300) << QSize(600, 300);
        QTest::newRow("1200 goes to 800") << QSize(1200, 600) << QSize(800, 400);
        QTest::newRow("widened outward") << QSize(601, 1201) << QSize(401, 800);
        QTest::newRow("800 stays") << QSize(400, 800) << QSize(400, 800);
    }
    void stickerSize()
    {
        QFETCH(QSize, crop);
        QFETCH(QSize, sticker);
        const QRect box(20, 20, crop.width() - 6, crop.height() - 6);
        const StickerCutter cutter({segmenterOf(QRect()), {}});
        const Sticker cut = cutter.cutNow(encoded(whiteEdged(box.size() + QSize(40, 40), box, 30), "png"));
        QCOMPARE(cut.image.size(), sticker);
        QCOMPARE(cut.aspect(), double(sticker.width()) / sticker.height());
        QCOMPARE(QImage::fromData(cut.png, "png").size(), sticker);
        // A premultiplied colour never exceeds its alpha, Lanczos's ringing included.
        for (int y = 0; y < cut.image.height(); y += 3) {
            const uchar *row = cut.image.constScanLine(y);
            for (int x = 0; x < cut.image.width(); ++x)
                QVERIFY(row[4 * x] <= row[4 * x + 3] && row[4 * x + 1] <= row[4 * x + 3] && row[4 * x + 2] <= row[4 * x + 3]);
        }
    }

    void sizeStepsWhilePngIsTooBig_data()
    {
        QTest::addColumn<QSize>("crop");
        QTest::addColumn<int>("tooBigFrom"); // the encoder's PNG is too big from this longer side up
        QTest::addColumn<QList<int>>("steps");
        QTest::newRow("always too big") << QSize(1200, 600) << 0 << QList<int>{800, 680, 578, 491, 417, 354, 301};
        QTest::newRow("fits at 680") << QSize(900, 1000) << 681 << QList<int>{800, 680};
        QTest::newRow("small crop") << QSize(500, 200) << 0 << QList<int>{500, 425, 361, 307};
        QTest::newRow("fits at once") << QSize(300, 700) << 100000 << QList<int>{700};
    }
    void sizeStepsWhilePngIsTooBig()
    {
        QFETCH(QSize, crop);
        QFETCH(int, tooBigFrom);
        QFETCH(QList<int>, steps);
        QList<int> tried;
        const auto encoder = [&](const QImage &image) -> std::optional<QByteArray> {
            const int longer = std::max(image.width(), image.height());
            tried.append(longer);
            return QByteArray(longer >= tooBigFrom ? 1'800'001 : 1'800'000, 'x');
        };
        const QRect box(20, 20, crop.width() - 6, crop.height() - 6);
        const StickerCutter cutter({segmenterOf(QRect()), encoder});
        const Sticker cut = cutter.cutNow(encoded(whiteEdged(box.size() + QSize(40, 40), box, 30), "png"));
        QCOMPARE(tried, steps);
        QCOMPARE(std::max(cut.image.width(), cut.image.height()), steps.last());
        QCOMPARE(cut.png.size(), steps.last() >= tooBigFrom ? 1'800'001 : 1'800'000);
    }

    // MARK: Failures

    void unreadable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("allocationLimit"); // MiB; 0 leaves it as it is
        const QByteArray png = encoded(redOnTransparent({2000, 2000}, QRect(500, 500, 800, 800)), "png");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("text") << QByteArray("not a picture at all") << 0;
        QTest::newRow("cut-off png") << png.left(png.size() / 3) << 0;
        QTest::newRow("over the allocation limit") << png << 8;
    }
    void unreadable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, allocationLimit);
        if (allocationLimit)
            QImageReader::setAllocationLimit(allocationLimit);
        auto segmenter = segmenterOf(QRect(0, 0, 50, 50));
        StickerCutter cutter({segmenter, {}});
        QCOMPARE(failureOf([&] { cutter.cutNow(bytes); }), Kind::unreadable);
        QCOMPARE(failureOf([&] { runTask(cutter.cut(bytes)); }), Kind::unreadable);
        QCOMPARE(segmenter->calls(), 0);
    }

    void aPngOverTheLimitIsCutFromItsShrunkCopy()
    {
        // 4000 × 3000 needs 46 MiB whole, over a limit of 16; its 1600 × 1200 working copy is
        // read a row at a time, also from an interlaced PNG (which Qt reads only whole). The
        // subject, 1000 × 1000 on the whole picture, is 400 × 400 there.
        QImageReader::setAllocationLimit(16);
        auto segmenter = segmenterOf(QRect(0, 0, 50, 50));
        const StickerCutter cutter({segmenter, {}});
        const Sticker cut = cutter.cutNow(interlacedPng(redOnTransparent({4000, 3000}, QRect(1500, 1000, 1000, 1000))));
        QCOMPARE(segmenter->calls(), 0);
        // Rim 13.6 (0.034 × 400): the crop grows by 23.4 each side, out to whole pixels.
        QCOMPARE(cut.image.size(), QSize(448, 448));
        QCOMPARE(alphaAt(cut, 224, 224), 255);
        QCOMPARE(alphaAt(cut, 0, 0), 0);
    }

    void encoderFailureIsUnreadable()
    {
        const StickerCutter cutter({segmenterOf(QRect(10, 10, 40, 40)), [](const QImage &) { return std::optional<QByteArray>(); }});
        QCOMPARE(failureOf([&] { cutter.cutNow(encoded(opaque({80, 80}), "png")); }), Kind::unreadable);
    }

    // MARK: Threads

    void worksOffTheCallingThreadAndAnswersOnIt()
    {
        auto segmenter = segmenterOf(QRect(10, 10, 40, 40));
        segmenter->hold();
        StickerCutter cutter({segmenter, {}});
        QThread *resumedOn = nullptr;
        std::optional<Sticker> result;
        auto caller = awaitCut(cutter, encoded(opaque({80, 80}), "png"), result, resumedOn);
        // The calling thread is free while the segmenter holds the job.
        segmenter->waitForCalls(1);
        bool loopRan = false;
        QTimer::singleShot(0, [&] { loopRan = true; });
        QTRY_VERIFY(loopRan);
        QVERIFY(!result);
        QVERIFY(segmenter->thread() != QThread::currentThread());
        // Not on Qt's global pool: from there Qt converts and scales a large image on one core.
        const bool onQtsPool = QThreadPool::globalInstance()->contains(segmenter->thread());
        segmenter->release();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(resumedOn, QThread::currentThread());
        QCOMPARE(result->image.size(), QSize(68, 68));
        QVERIFY(!onQtsPool);
    }

    void theJobOutlivesItsCutter()
    {
        auto segmenter = segmenterOf(QRect(10, 10, 40, 40));
        segmenter->hold();
        std::atomic<int> encoded{0};
        auto cutter = std::make_unique<StickerCutter>(StickerCutter::Parts{segmenter, [&encoded](const QImage &image) {
                                                                                ++encoded;
                                                                                return std::optional<QByteArray>(QByteArray::number(image.width()));
                                                                            }});
        std::optional<Sticker> result;
        QThread *resumedOn = nullptr;
        auto caller = awaitCut(*cutter, plinket::test::encoded(opaque({80, 80}), "png"), result, resumedOn);
        segmenter->waitForCalls(1);
        cutter.reset();
        segmenter->release();
        QTRY_COMPARE(encoded.load(), 1);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->png, QByteArray("68"));
        QCOMPARE(resumedOn, QThread::currentThread());
    }

private:
    const int m_defaultLimit = QImageReader::allocationLimit();
};

QTEST_GUILESS_MAIN(TestStickerCutter)
#include "tst_sticker_cutter.moc"
