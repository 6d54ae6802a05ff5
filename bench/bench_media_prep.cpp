// bench-needs: plinket_app
// Prepares a 12-megapixel photo (4000 × 3000 JPEG, EXIF orientation 6) with
// MediaStore::downscaledJPEG and compares the median with a floor measured on the same bytes in
// the same run: a bare QImageReader decode, QImage::scaled to 1600 px on the longer side (smooth)
// and a QImageWriter JPEG at quality 82 into a buffer.
// Usage: bench_media_prep [runs; default 9]

#include "app/services/MediaStore.h"

#include "BenchPictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace plinket;

namespace {

constexpr QSize photoSize(4000, 3000);

// Something like a photo: smooth gradients with fine texture, so the JPEG has real detail.
QImage makePhoto()
{
    QImage image(photoSize, QImage::Format_RGB32);
    quint32 noise = 2463534242u;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int grain = int(noise & 31) - 16;
            line[x] = qRgb(std::clamp(x * 255 / image.width() + grain, 0, 255), std::clamp(y * 255 / image.height() + grain, 0, 255),
                           std::clamp(((x / 40 + y / 40) % 2) * 120 + 60 + grain, 0, 255));
        }
    }
    return image;
}


// An APP1 segment whose EXIF holds only the orientation (little-endian TIFF, one IFD entry).
QByteArray withOrientation(const QByteArray &jpegBytes, quint16 orientation)
{
    const unsigned char tiff[] = {
        'I', 'I', 42, 0, 8, 0, 0, 0, // byte order, magic, offset of IFD0
        1, 0, // one entry
        0x12, 0x01, 3, 0, 1, 0, 0, 0, // tag 0x0112 (orientation), SHORT, count 1
        static_cast<unsigned char>(orientation & 0xFF), static_cast<unsigned char>(orientation >> 8), 0, 0,
        0, 0, 0, 0, // no next IFD
    };
    QByteArray payload("Exif\0\0", 6);
    payload.append(reinterpret_cast<const char *>(tiff), sizeof tiff);
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((payload.size() + 2) >> 8));
    segment.append(char((payload.size() + 2) & 0xFF));
    return jpegBytes.left(2) + segment + payload + jpegBytes.mid(2);
}

QByteArray floorPreparation(const QByteArray &bytes)
{
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    const QImage decoded = reader.read();
    const QImage scaled = decoded.scaled(MediaStore::maxPixelSize, MediaStore::maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return bench::jpeg(scaled, 82);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Fn>
double millisecondsOf(Fn &&fn)
{
    QElapsedTimer timer;
    timer.start();
    fn();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;

    const QByteArray photo = withOrientation(bench::jpeg(makePhoto(), 90), 6);

    // One untimed pass of each warms the plugin and the caches, and checks the result.
    const auto prepared = MediaStore::downscaledJPEG(photo, MediaStore::jpegQuality);
    if (!prepared) {
        std::fprintf(stderr, "the photo could not be prepared\n");
        return 1;
    }
    const QImage check = QImage::fromData(*prepared);
    floorPreparation(photo);

    std::vector<double> preparedTimes;
    std::vector<double> floorTimes;
    for (int i = 0; i < runs; ++i) {
        preparedTimes.push_back(millisecondsOf([&] { MediaStore::downscaledJPEG(photo, MediaStore::jpegQuality); }));
        floorTimes.push_back(millisecondsOf([&] { floorPreparation(photo); }));
    }
    const double preparedMedian = median(preparedTimes);
    const double floorMedian = median(floorTimes);

    std::printf("source_bytes: %lld bytes\n", static_cast<long long>(photo.size()));
    std::printf("prepared_size: %dx%d px\n", check.width(), check.height());
    std::printf("prepared_bytes: %lld bytes\n", static_cast<long long>(prepared->size()));
    std::printf("runs: %d count\n", runs);
    std::printf("downscaled_jpeg_median: %.1f ms\n", preparedMedian);
    std::printf("floor_median: %.1f ms\n", floorMedian);
    std::printf("ratio: %.2f\n", preparedMedian / floorMedian);
    return 0;
}
