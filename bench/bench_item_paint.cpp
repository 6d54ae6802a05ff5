// bench-needs: plinket_widgets
// Paints every registered item kind at device pixel ratio 1 and 2 under a typical item transform
// (tilt 3°, scale 1) onto an ARGB32 premultiplied image, as a window's backing store would be.
// Per kind and scale: the floor (a plain image of the item's size drawn with the same transform
// and smooth pixmap transformation), warm (inputs unchanged), cold (first paint after an input
// change) and, where the kind moves by itself, one frame. Last line: the largest warm ratio.
// An argument limits the run to the kinds whose names contain it (for profiling one kind).

#include "item_paint/ItemPaintCases.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace plinket::bench {

static std::vector<ItemPaintCaseMaker> &makers()
{
    static std::vector<ItemPaintCaseMaker> list;
    return list;
}

bool registerItemPaintCases(ItemPaintCaseMaker maker)
{
    makers().push_back(std::move(maker));
    return true;
}

} // namespace plinket::bench

using namespace plinket::bench;

namespace {

constexpr int kRepeats = 200;

// The median time of `repeats` calls of fn, in milliseconds; `before` runs untimed ahead of each.
double medianMs(const std::function<void()> &fn, const std::function<void()> &before = {}, int repeats = kRepeats)
{
    std::vector<double> times;
    times.reserve(repeats);
    for (int i = 0; i < repeats; ++i) {
        if (before)
            before();
        QElapsedTimer timer;
        timer.start();
        fn();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + repeats / 2, times.end());
    return times[repeats / 2];
}

// A target a little larger than the item so that the tilted corners stay on it.
QImage targetFor(QSizeF size, qreal dpr)
{
    const int side = int(std::ceil(std::max(size.width(), size.height()) * 1.6 + 64));
    QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    return image;
}

void prepare(QPainter &painter, QSizeF size, const QImage &target)
{
    const qreal side = target.width() / target.devicePixelRatio();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(side / 2, side / 2);
    painter.rotate(3);
    painter.translate(-size.width() / 2, -size.height() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::string only = argc > 1 ? argv[1] : "";
    double worstRatio = 0;
    for (const auto &maker : makers()) {
        for (auto &c : maker()) {
            if (c.name.find(only) == std::string::npos)
                continue;
            for (qreal dpr : {1.0, 2.0}) {
                const std::string at = dpr == 1.0 ? "1x" : "2x";
                QImage target = targetFor(c.size, dpr);
                QImage plain((c.size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
                plain.setDevicePixelRatio(dpr);
                plain.fill(QColor(240, 230, 220));

                auto drawWith = [&](const std::function<void(QPainter &)> &draw) {
                    QPainter painter(&target);
                    prepare(painter, c.size, target);
                    draw(painter);
                };
                const double floor = medianMs([&] { drawWith([&](QPainter &p) { p.drawImage(QPointF(0, 0), plain); }); });
                drawWith(c.paint); // fills the caches once before the warm figure
                const double warm = medianMs([&] { drawWith(c.paint); });
                const double cold = c.invalidate ? medianMs([&] { drawWith(c.paint); }, c.invalidate, 50) : warm;
                const double ratio = floor > 0 ? warm / floor : 0;
                worstRatio = std::max(worstRatio, ratio);
                std::printf("%s_%s_floor: %.4f ms\n", c.name.c_str(), at.c_str(), floor);
                std::printf("%s_%s_warm: %.4f ms\n", c.name.c_str(), at.c_str(), warm);
                std::printf("%s_%s_cold: %.4f ms\n", c.name.c_str(), at.c_str(), cold);
                if (c.frame) {
                    const double frame = medianMs([&] { drawWith(c.frame); }, {}, 100);
                    std::printf("%s_%s_frame: %.4f ms (goal %.1f ms at 2x)\n", c.name.c_str(), at.c_str(), frame,
                                c.frameGoalMs);
                }
                std::printf("%s_%s_warm_ratio: %.3f x\n", c.name.c_str(), at.c_str(), ratio);
            }
        }
    }
    std::printf("ratio: %.3f\n", worstRatio);
    return 0;
}
