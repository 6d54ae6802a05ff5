// bench-needs: plinket_app
// What each frame of the board page's opening costs beneath the page: a grab of the window content
// (the real editor at 1240 × 820 over the maximal board, in front of the painted window) at pixel
// ratio 2, and its blur with radius 12. Lines: grab_ms_2x, blur_ms_1x, blur_ms_2x (medians), then
// the grab and the blur at 2x drawn onto a 2x target (draw_ms_2x, the part of a frame that shows
// the blur); beside them the grab drawn at half the logical size and its blur (grab_ms_half,
// blur_ms_half, ratio_half); last, ratio: (grab + blur at 2x) ÷ 8 ms, one 120 Hz frame. The grab
// renders the widget tree into an image of that ratio, as QWidget::grab does on a 2x screen.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_window_blur

#include "BenchAppModel.h"

#include "app/editor/BoardEditorView.h"
#include "app/model/BoardFeed.h"
#include "design/Glass.h"
#include "widgets/background/WindowBackdrop.h"

#include <QApplication>
#include <QPainter>

#include <cstdio>

using namespace plinket;

namespace {

constexpr QSize windowSize(1240, 820);
constexpr qreal pageBlurRadius = 12;
constexpr double frameMs = 8;
constexpr int repeats = 21;

QImage grab(QWidget &content, qreal ratio)
{
    QImage image(content.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    content.render(&image);
    return image;
}

// The content drawn at half its logical size: what a blur of radius 12 leaves of it needs no more.
QImage halfGrab(QWidget &content)
{
    QImage image(content.size() / 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(0.5);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(0.5, 0.5);
    content.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bench::BenchAppModel setup;
    AppModel &model = *setup.model;

    // The board in front of the painted window, as in the board window.
    BoardSurfaceContext context;
    context.makeBackdrop = []() -> std::unique_ptr<BoardBackdrop> { return std::make_unique<WindowBackdrop>(); };
    BoardFeed feed(&model, context);
    BoardEditorView content(model, feed);
    content.resize(windowSize);
    content.show();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    QImage grab1x = grab(content, 1), grab2x = grab(content, 2);
    const double grabMs2x = bench::medianMs([&] { grab2x = grab(content, 2); }, repeats);
    QImage blurred1x, blurred2x;
    const double blurMs1x = bench::medianMs([&] { blurred1x = DS::blurred(grab1x, pageBlurRadius); }, repeats);
    const double blurMs2x = bench::medianMs([&] { blurred2x = DS::blurred(grab2x, pageBlurRadius); }, repeats);
    QImage frame(windowSize * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    const double drawMs2x = bench::medianMs([&] {
        QPainter p(&frame);
        p.drawImage(QPointF(0, 0), blurred2x);
    }, repeats);
    // Beside the figures asked for: the same at half the logical size, blurred by the same radius.
    QImage half = halfGrab(content), blurredHalf;
    const double grabMsHalf = bench::medianMs([&] { half = halfGrab(content); }, repeats);
    const double blurMsHalf = bench::medianMs([&] { blurredHalf = DS::blurred(half, pageBlurRadius); }, repeats);
    bench::keep(blurredHalf);
    bench::keep(blurred1x);
    bench::keep(frame);

    bench::figure("grab_ms_2x", grabMs2x, "ms");
    bench::figure("blur_ms_1x", blurMs1x, "ms");
    bench::figure("blur_ms_2x", blurMs2x, "ms");
    bench::figure("draw_ms_2x", drawMs2x, "ms");
    bench::figure("grab_ms_half", grabMsHalf, "ms");
    bench::figure("blur_ms_half", blurMsHalf, "ms");
    bench::figure("ratio_half", (grabMsHalf + blurMsHalf) / frameMs, "x");
    std::printf("ratio: %.2f\n", (grabMs2x + blurMs2x) / frameMs);
    return 0;
}
