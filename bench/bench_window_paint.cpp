// bench-needs: plinket_widgets
// The painted window's costs. Animated frames: the breathing curtain over its reach in a
// 1920 × 1080 backdrop, and the glass of a 960 × 1000 pane in rain, each at device pixel ratio 1
// and 2, next to their floor (a plain image of the same pixel size drawn onto a target of that
// size in the same run). One-time renders: the frame picture at 1920 × 1080 (1x and 2x), the
// composite (cityWindow with the oak lens) of a 960 × 1000 pane at 1x, and cityPaint of a
// 1500 × 1700 photo, in wall and process CPU milliseconds. Last line: the worst animated ratio.

#include "BenchBoards.h"

#include "widgets/background/LinenCurtain.h"
#include "widgets/background/PaneComposite.h"
#include "widgets/background/PaneGlass.h"
#include "widgets/background/WindowFrame.h"
#include "widgets/background/WindowLayout.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/ViewClock.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace plinket;

namespace {

// A clock the bench moves by hand, one frame at a time.
class StepClock final : public ViewClock {
public:
    Date now() const override { return m_now; }
    // Holds one callback and ignores the requested date: a later call replaces the armed one, and
    // the next step() runs it however early that is.
    std::unique_ptr<ClockWakeup> wakeAt(Date, std::function<void()> wake) override
    {
        m_wake = std::move(wake);
        return std::make_unique<ClockWakeup>();
    }
    void step(double seconds)
    {
        m_now = m_now + seconds;
        // Moved to a local before it runs because the callback may call wakeAt() again, and
        // assigning m_wake would then replace the function while it is running. Time has already
        // moved, so the callback reads the new now().
        if (auto wake = std::move(m_wake))
            wake();
    }

private:
    Date m_now{1'721'048'820};
    std::function<void()> m_wake;
};

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

// Takes a single sample, with no median. Where std::clock() counts processor time across threads,
// as on POSIX, cpuMs can exceed wallMs when fn spreads its work over several.
Cost once(const std::function<void()> &fn)
{
    QElapsedTimer timer;
    const std::clock_t cpu = std::clock();
    timer.start();
    fn();
    return {timer.nsecsElapsed() / 1e6, double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC};
}

// Allocates points times dpr pixels and sets the ratio so that painters keep working in points:
// 960 × 1000 at 2 becomes a 1920 × 2000 image still addressed as 960 × 1000.
QImage target(QSizeF points, qreal dpr)
{
    QImage image((points * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(0xA9, 0xBF, 0xD9));
    return image;
}

double floorMs(QSizeF points, qreal dpr, int repeats)
{
    // The source keeps ratio 1 and is drawn into a rectangle given in points, so its pixels land
    // one to one on the target's, apart from the rounding of a fractional size.
    QImage plain((points * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(QColor(200, 180, 150, 255));
    QImage out = target(points, dpr);
    return bench::medianMs([&] {
        QPainter p(&out);
        p.drawImage(QRectF(QPointF(0, 0), points), plain);
    }, repeats);
}

void line(const char *name, double value, const char *unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    // Flushed per figure so that finished results reach a pipe or log even if a later section
    // aborts.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!ShaderLibrary::hasShaders()) {
        std::fprintf(stderr, "bench_window_paint: the widgets resources hold no shader library\n");
        return 1;
    }
    // An optional argument keeps only the sections whose name starts with it ("glass", "frame" …).
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    // The section name must start with the argument, not the reverse: "c" runs curtain, composite
    // and citypaint, while "glass_rain" matches nothing.
    const auto wanted = [&](const char *section) { return only.isEmpty() || QByteArray(section).startsWith(only); };
    constexpr int kRepeats = 40;
    StepClock clock;
    BoardEnvironment environment;
    // The environment gets the address of a local, so the clock is declared before the widgets
    // that use it and outlives them.
    environment.clock = &clock;
    const RoomLight day{{1.0f, 0.97f, 0.92f}, 1.0f};
    const WindowLight light(day, day, 0.2);
    double worst = 0;

    const QSizeF backdrop(1920, 1080);
    const WindowLayout layout(backdrop, BoardPresence::empty(), DS::Window::Style::cream());
    // Half the backdrop plus 48 layout units. The curtain's floor is measured over this size, not
    // the whole backdrop, so that the ratio compares equal areas.
    const QRectF reach(0, 0, backdrop.width() / 2 + 48 * layout.unit, backdrop.height());
    for (qreal dpr : {1.0, 2.0}) {
        if (!wanted("curtain"))
            break;
        LinenCurtain curtain(environment);
        curtain.setInputs(backdrop, layout.curtainUniforms(0, light, 0), reach);
        QImage out = target(backdrop, dpr);
        { QPainter p(&out); curtain.paintCurtain(p, dpr); } // the still, once
        // The clock step is inside the timed part, so work done by the armed wake-up counts
        // towards the frame along with the painting.
        const double frame = bench::medianMs([&] {
            clock.step(1.0 / 12);
            QPainter p(&out);
            curtain.paintCurtain(p, dpr);
        }, kRepeats);
        const double floor = floorMs(reach.size(), dpr, kRepeats);
        const QByteArray tag = dpr == 1 ? "1x" : "2x";
        line("curtain_frame_" + tag, frame, "ms");
        line("curtain_floor_" + tag, floor, "ms");
        line("curtain_ratio_" + tag, frame / floor, "x");
        worst = std::max(worst, frame / floor);
    }

    const QSizeF pane(960, 1000);
    Here rainy;
    rainy.lat = 51.5;
    rainy.lon = -0.12;
    Weather w;
    w.tempC = 8;
    w.code = 63;
    w.isDay = true;
    rainy.weather = w;
    const CityViewKey key(rainy.lat, rainy.lon, 250, false);
    // Shared by the glass and composite sections. clock.now() includes the curtain's steps if that
    // section ran, so a filtered run can pass an earlier time here.
    const std::vector<float> paneUniforms = PaneComposite::uniforms(rainy, key, clock.now(), pane, false);
    for (qreal dpr : {1.0, 2.0}) {
        if (!wanted("glass"))
            break;
        // Rendered before timing starts and at the target's own ratio, so the glass figure leaves
        // out the composite's cost, which has its own section below.
        const QImage composite = CompositeCanvas::render(nullptr, paneUniforms, WindowLens::of(DS::Window::Style::oak()), pane, dpr);
        PaneGlass glass(environment);
        glass.setInputs({composite, rainy, 250, true, 0.82}, pane);
        QImage out = target(pane, dpr);
        { QPainter p(&out); glass.paintGlass(p); }
        const double frame = bench::medianMs([&] {
            clock.step(1.0 / 12);
            QPainter p(&out);
            glass.paintGlass(p);
        }, kRepeats);
        const double floor = floorMs(pane, dpr, kRepeats);
        const QByteArray tag = dpr == 1 ? "1x" : "2x";
        line("glass_rain_frame_" + tag, frame, "ms");
        line("glass_rain_floor_" + tag, floor, "ms");
        line("glass_rain_ratio_" + tag, frame / floor, "x");
        worst = std::max(worst, frame / floor);
    }

    const std::vector<float> frameUniforms = WindowFrame::rounded(layout.frameUniforms(light));
    for (qreal dpr : {1.0, 2.0}) {
        if (!wanted("frame"))
            break;
        const Cost c = once([&] { WindowFrame::render(backdrop, frameUniforms, DS::Window::Finish::oak, dpr); });
        const QByteArray tag = dpr == 1 ? "1x" : "2x";
        line("frame_render_" + tag + "_wall", c.wallMs, "ms");
        line("frame_render_" + tag + "_cpu", c.cpuMs, "ms");
    }
    if (wanted("composite")) {
        const Cost c = once([&] {
            CompositeCanvas::render(nullptr, paneUniforms, WindowLens::of(DS::Window::Style::oak()), pane, 1);
        });
        line("composite_960x1000_1x_wall", c.wallMs, "ms");
        line("composite_960x1000_1x_cpu", c.cpuMs, "ms");
    }
    if (wanted("citypaint")) {
        QImage colour(1500, 1700, QImage::Format_ARGB32_Premultiplied);
        // These pixels carry a packed 16-bit number rather than a colour, hence the format without
        // premultiplied alpha.
        QImage depth(1500, 1700, QImage::Format_ARGB32);
        for (int y = 0; y < colour.height(); ++y)
            for (int x = 0; x < colour.width(); ++x) {
                colour.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, ((x + y) * 5) & 255));
                // Rows 0 to 599 hold 65535; at row 600 the value drops to 700 and then climbs by
                // one per row to 1799 at row 1699.
                depth.setPixel(x, y, WindowShaders::encodeDepth(std::uint16_t(y < 600 ? 65535 : 100 + y)));
            }
        ShaderCall call;
        call.size = QSizeF(1500, 1700);
        call.arguments = {ShaderFloat2{1500, 1700}, colour, depth, 2.0f, 0.55f};
        const Cost c = once([&] { ShaderLibrary::board().render(QStringLiteral("cityPaint"), call); });
        line("citypaint_1500x1700_wall", c.wallMs, "ms");
        line("citypaint_1500x1700_cpu", c.cpuMs, "ms");
    }
    // Only the curtain and glass loops raise worst, so a run filtered to other sections prints
    // 0.00.
    std::printf("ratio: %.2f\n", worst);
    return 0;
}
