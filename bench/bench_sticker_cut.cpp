// bench-needs: plinket_app
// Cuts a sticker out of a 12-megapixel photo (4000 × 3000 JPEG at quality 90: a textured
// background with a coloured subject) with StickerCutter::cut, and compares the median with a
// floor measured on the same bytes in the same run: a QImageReader decode straight at 1600 px on
// the longer side. Prints the phases of the pipeline (from cutNow) and how long the calling
// thread was blocked by cut(). Usage: bench_sticker_cut [runs; default 5]

#include "app/compose/sticker/StickerCutter.h"

#include "fakes/app/SubjectPictures.h"

#include "BenchPictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace plinket;

namespace {

constexpr QSize photoSize(4000, 3000);


QImage floorDecode(const QByteArray &bytes)
{
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const double scale = std::min(1.0, 1600.0 / std::max(stored.width(), stored.height()));
    reader.setScaledSize(QSize(qRound(stored.width() * scale), qRound(stored.height() * scale)));
    return reader.read();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

struct TimedCut {
    double totalMs = 0;
    double blockedMs = 0; // the calling thread inside cut() and in its resumption
    bool ok = false;
};

QCoro::Task<void> awaitCut(StickerCutter &cutter, QByteArray bytes, TimedCut &timed, QElapsedTimer &clock, QEventLoop &loop)
{
    QElapsedTimer blocked;
    blocked.start();
    QCoro::Task<Sticker> cutting = cutter.cut(std::move(bytes));
    timed.blockedMs = millisecondsSince(blocked);
    try {
        Sticker sticker = co_await std::move(cutting);
        blocked.restart();
        timed.ok = !sticker.png.isEmpty();
    } catch (const StickerCutter::Failure &) {
        blocked.restart();
    }
    timed.totalMs = millisecondsSince(clock);
    timed.blockedMs += millisecondsSince(blocked);
    loop.quit();
}

TimedCut timedCut(StickerCutter &cutter, const QByteArray &bytes)
{
    TimedCut timed;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    auto task = awaitCut(cutter, bytes, timed, clock, loop);
    if (timed.totalMs == 0)
        loop.exec();
    return timed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    // The segmenter test's picture at 12 megapixels: a shaded orange shape on waves and grain.
    const QByteArray photo = bench::jpeg(test::shapeOnTexture(photoSize).picture, 90);
    StickerCutter cutter;

    // One untimed pass of each warms the plugins and the caches, and checks the result.
    StickerCutter::Timings timings;
    Sticker sticker;
    try {
        sticker = cutter.cutNow(photo, &timings);
    } catch (const StickerCutter::Failure &failure) {
        std::fprintf(stderr, "the photo could not be cut (%s)\n", failure.kind == StickerCutter::Failure::noSubject ? "no subject" : "unreadable");
        return 1;
    }
    floorDecode(photo);

    std::vector<double> floorTimes, cutTimes, blockedTimes, decodeTimes, segmentTimes, rimTimes, encodeTimes;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        floorDecode(photo);
        floorTimes.push_back(millisecondsSince(timer));

        const TimedCut timed = timedCut(cutter, photo);
        if (!timed.ok) {
            std::fprintf(stderr, "a timed cut failed\n");
            return 1;
        }
        cutTimes.push_back(timed.totalMs);
        blockedTimes.push_back(timed.blockedMs);

        cutter.cutNow(photo, &timings);
        decodeTimes.push_back(timings.decode);
        segmentTimes.push_back(timings.segment);
        rimTimes.push_back(timings.rim);
        encodeTimes.push_back(timings.encode);
    }
    const double floorMedian = median(floorTimes);
    const double cutMedian = median(cutTimes);

    std::printf("source_bytes: %lld bytes\n", static_cast<long long>(photo.size()));
    std::printf("sticker_size: %dx%d px\n", sticker.image.width(), sticker.image.height());
    std::printf("sticker_png_bytes: %lld bytes\n", static_cast<long long>(sticker.png.size()));
    std::printf("runs: %d count\n", runs);
    std::printf("floor_decode_median: %.1f ms\n", floorMedian);
    std::printf("cut_median: %.1f ms\n", cutMedian);
    std::printf("phase_decode_median: %.1f ms\n", median(decodeTimes));
    std::printf("phase_segment_median: %.1f ms\n", median(segmentTimes));
    std::printf("phase_rim_median: %.1f ms\n", median(rimTimes));
    std::printf("phase_encode_median: %.1f ms\n", median(encodeTimes));
    std::printf("gui_thread_ms: %.2f ms\n", median(blockedTimes));
    std::printf("ratio: %.2f\n", cutMedian / floorMedian);
    return 0;
}
