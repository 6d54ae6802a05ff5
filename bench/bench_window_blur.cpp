// bench-needs: plinket_app
// What each frame of the board page's opening costs beneath the page: the window's picture of its
// content (the real editor at 1240 × 820 over the maximal board, in front of the painted window),
// taken as the window takes it on a 2x screen (WindowBlur::picture at its reduced ratio), and its
// blur with radius 12 out to the screen's ratio, 1x and 2x. Lines: grab_ms_2x, blur_ms_1x,
// blur_ms_2x (medians); then the blurred picture drawn as the blur layer paints it onto a 2x frame
// (draw_ms_2x, the part of a frame that shows the blur); last, ratio: (grab + blur at 2x) ÷ 8 ms,
// one 120 Hz frame.
//
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_window_blur

#include "BenchAppModel.h"

#include "app/editor/BoardEditorView.h"
#include "app/model/BoardFeed.h"
#include "app/shell/WindowBlur.h"
#include "design/GlassBlur.h"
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

QImage grab(QWidget &content)
{
    return WindowBlur::picture({&content}, content.size(), WindowBlur::pictureRatio);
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

    QImage picture = grab(content);
    const double grabMs2x = bench::medianMs([&] { picture = grab(content); }, repeats);
    QImage blurred1x, blurred2x;
    // As the blur layer does on each frame of the motion, into the picture of the frame before.
    const double blurMs1x = bench::medianMs([&] { DS::blurred(picture, pageBlurRadius, 1, blurred1x); }, repeats);
    const double blurMs2x = bench::medianMs([&] { DS::blurred(picture, pageBlurRadius, 2, blurred2x); }, repeats);
    QImage frame(windowSize * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    const double drawMs2x = bench::medianMs([&] {
        QPainter p(&frame);
        p.fillRect(QRect(QPoint(), windowSize), content.palette().window());
        p.drawImage(QPointF(0, 0), blurred2x);
    }, repeats);
    bench::keep(blurred1x);
    bench::keep(frame);

    bench::figure("grab_ms_2x", grabMs2x, "ms");
    bench::figure("blur_ms_1x", blurMs1x, "ms");
    bench::figure("blur_ms_2x", blurMs2x, "ms");
    bench::figure("draw_ms_2x", drawMs2x, "ms");
    std::printf("ratio: %.2f\n", (grabMs2x + blurMs2x) / frameMs);
    return 0;
}
