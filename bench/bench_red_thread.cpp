// bench-needs: plinket_widgets
// One frame of the red thread (the drawn part of the line, its glow and the bow) into a
// 2560 × 1600 ARGB32 image at canvas scale 1.6, at 1 s (line partly drawn, no bow), 2 s (the
// bow springing in) and 4 s (all of it) after the tie: the median of each, next to its floor, a
// bare stroke of the whole line with no glow in the same run. Also the making of the line's and
// the glow's pictures, once per outline (the median of fresh ones). The same figures follow on an
// ARGB32 premultiplied image, the format windows paint into (Qt strokes far faster there). Last
// line: the worst frame over its floor.

#include "BenchBoards.h"

#include "widgets/thread/RedThreadGeometry.h"
#include "widgets/thread/RedThreadItem.h"
#include "widgets/thread/ThreadPicture.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace plinket;

namespace {

constexpr int repeats = 300;

void line(const char *name, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const CanvasTransform transform{1.6, QPointF(0, 0)};

    ThreadPicture picture;
    {
        QImage target(2560, 1600, QImage::Format_ARGB32);
        QPainter painter(&target);
        picture.paint(painter, transform, 1);
        line("pictures_build", bench::medianMs([&] {
                 ThreadPicture fresh;
                 fresh.paint(painter, transform, 1);
             }, repeats),
             "ms");
    }

    double worst = 0;
    for (const auto &[format, tag] : {std::pair{QImage::Format_ARGB32, ""}, std::pair{QImage::Format_ARGB32_Premultiplied, "_premultiplied"}}) {
        QImage target(2560, 1600, format);
        target.fill(QColor(0xF3, 0xEC, 0xDF));
        const double floor = bench::medianMs([&] {
            QPainter painter(&target);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(RedThread::pen(transform));
            painter.drawPath(RedThread::threadPath(transform));
        }, repeats);
        line(("floor_bare_stroke" + QByteArray(tag)).constData(), floor, "ms");
        for (const double t : {1.0, 2.0, 4.0}) {
            const RedThread::Frame frame = RedThread::frameAt(t, 0);
            const double ms = bench::medianMs([&] {
                QPainter painter(&target);
                RedThreadItem::paintFrame(painter, transform, frame, picture);
            }, repeats);
            const QByteArray name = "frame_t" + QByteArray::number(t, 'f', 0) + "s" + tag;
            line(name.constData(), ms, "ms");
            worst = std::max(worst, ms / floor);
        }
    }
    if (picture.builds() != 1)
        std::fprintf(stderr, "bench_red_thread: the pictures were made %d times\n", picture.builds());
    std::printf("ratio: %.2f\n", worst);
    return 0;
}
