// bench-needs: plinket_widgets
// The desktop windows at rest on two offscreen screens (1920 × 1080 at dpr 1, 2560 × 1440 at dpr
// 2) with a full 60-item board over the painted window (stub city views, clear weather), fake
// sleep sources and no network. Prints the CPU time of one full composite of every pane
// (`composite_ms:`) and of one update of all panes to the next two minutes' light from their kept
// terms (`light_update_ms:`, with how far it lies from the full one), the CPU time per second of
// wall time over the run (`idle_cpu_percent:`, argument: seconds, default 240), the paints while
// the screens are locked and while the windows are hidden, the same CPU figure while one person has no place (a curtain breathing),
// the peak RSS, then one full-board paint of each window's view next to its floor (the same
// rectangles as plain pixmaps with the same transforms, plus one screen-sized image for the
// backdrop). Last line: the worst ratio. A second argument runs the board's clock from that UTC
// hour of today instead of now (the window's light changes fastest around dusk and dawn). After the
// idle run, one step of the items' five-minute timeline at that hour: while the lamp level moves
// (dusk, dawn), every item is tinted anew (`tint_step_cpu_ms:`, and the longest the main thread
// did not get back to its event loop meanwhile). Last of the CPU figures, the same with a board
// whose countdown and pomodoro block tick every second, with both people placed and with the
// partner's curtain breathing (`desktop_live_cards_cpu_percent:`,
// `desktop_live_cards_curtain_cpu_percent:`, seconds / 4 each); with PLINKET_BENCH_EVENTS set,
// their paints and timers per second go to stderr.

#include "BenchBoards.h"
#include "BenchCityViews.h"
#include "EventCensus.h"

#include "widgets/background/GpuComposer.h"
#include "widgets/background/RoomLight.h"
#include "widgets/background/WindowBackdrop.h"
#include "widgets/background/WindowFrame.h"
#include "widgets/background/PaneComposite.h"
#include "widgets/background/WindowPane.h"
#include "widgets/background/PaneGlass.h"
#include "widgets/background/WindowFrame.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/shaders/GlCityWindow.h"
#include "widgets/board/BoardView.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/board/ItemReach.h"
#include "widgets/support/LayerPicture.h"
#include "platform/desktopwindows/DesktopWindowPlatform.h"
#include "widgets/desktop/WallpaperController.h"
#include "core/system/FreedMemory.h"
#include "platform/desktopsignals/ScreenSleepSource.h"
#include "platform/desktopsignals/SystemSleepSource.h"

#include <QApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace plinket;
using namespace plinket::bench;

namespace {

class BenchScreenSleep final : public ScreenSleepSource {
public:
    bool asleep = false;
    bool isAvailable() const override { return true; }
    bool isAsleep() const override { return asleep; }
    void set(bool value)
    {
        asleep = value;
        emit asleepChanged(value);
    }
};

// Wall time moved by a fixed shift.
class ShiftedClock final : public ViewClock {
public:
    double shift = 0;
    Date now() const override { return ViewClock::system().now() + shift; }
    std::unique_ptr<ClockWakeup> wakeAt(Date at, std::function<void()> wake) override
    {
        return ViewClock::system().wakeAt(at - shift, std::move(wake));
    }
};

class BenchSystemSleep final : public SystemSleepSource {
public:
    bool isAvailable() const override { return true; }
};

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double statusMegabytes(const char *key);
// The peak of the whole run: the kernel's high-water mark is reset at each phase so that the
// phase that made it can be named. The bench's own composites, made beside the panes' to time
// them, are not the program's and count for none.
double s_runPeak = 0;
double peakMegabytes()
{
    s_runPeak = std::max(s_runPeak, statusMegabytes("VmHWM:"));
    return s_runPeak;
}
// Prints the peak since the last phase's end and starts the next phase's.
void phasePeak(const char *phase, bool theProgram = true)
{
    const double peak = statusMegabytes("VmHWM:");
    if (theProgram)
        s_runPeak = std::max(s_runPeak, peak);
    std::printf("peak during %s: %.0f MB\n", phase, peak);
    std::fflush(stdout);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
double statusMegabytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU seconds per wall second over `seconds` of the event loop.
double cpuShare(double seconds)
{
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds);
    return (cpuSeconds() - cpu) / (double(wall.elapsed()) / 1000);
}

Board restingBoard()
{
    Board board = maximalBoard();
    board.threadTiedAt.reset();
    for (BoardItem &item : board.items)
        if (auto *card = item.payload.pomodoro())
            card->phase = PomodoroPhase::resting;
    return board;
}

// Both people placed under a clear sky (nothing rains, no curtain), or the partner without a place.
BoardPresence placedPresence(bool bothPlaced, Date now)
{
    BoardPresence presence;
    presence.me = PartnerID::a;
    presence.names = {{PartnerID::a, QStringLiteral("ada")}, {PartnerID::b, QStringLiteral("bo")}};
    presence.paired = {PartnerID::a, PartnerID::b};
    presence.online = {PartnerID::a, PartnerID::b};
    Weather clear;
    clear.tempC = 21;
    clear.code = 0;
    clear.sampledAt = now;
    Here here;
    here.lat = 48.85;
    here.lon = 2.35;
    here.label = QStringLiteral("paris");
    here.tz = QStringLiteral("Europe/Paris");
    here.sampledAt = now;
    here.weather = clear;
    presence.here[PartnerID::a] = here;
    if (bothPlaced) {
        here.lat = 40.71;
        here.lon = -74.0;
        here.label = QStringLiteral("new york");
        here.tz = QStringLiteral("America/New_York");
        presence.here[PartnerID::b] = here;
    }
    return presence;
}

// Until every window's panes show their composites (at most 60 s).
void waitForWindows(const std::vector<BoardView *> &views)
{
    QElapsedTimer waited;
    waited.start();
    const auto ready = [&] {
        for (BoardView *view : views) {
            auto &backdrop = static_cast<WindowBackdrop &>(view->backdrop());
            for (const char *id : {"a", "b", "whole"})
                if (WindowPane *pane = backdrop.pane(QString::fromLatin1(id)); pane && !pane->showsComposite())
                    return false;
        }
        return true;
    };
    while (!ready() && waited.elapsed() < 60'000)
        runFor(0.1);
    std::printf("windows ready after %.1f s\n", double(waited.elapsed()) / 1000);
}

// Waits until no window has filled its picture of the items for two seconds running (a minute at
// most).
void waitForStillPictures(const std::vector<BoardView *> &views)
{
    QElapsedTimer waited, quiet;
    waited.start();
    quiet.start();
    const auto fills = [&] {
        int sum = 0;
        for (BoardView *view : views)
            sum += view->stillItems().fills();
        return sum;
    };
    int last = fills();
    while (quiet.elapsed() < 2000 && waited.elapsed() < 60'000) {
        runFor(0.25);
        if (const int now = fills(); now != last) {
            last = now;
            quiet.restart();
        }
    }
    std::printf("the items' pictures still after %.1f s\n", double(waited.elapsed()) / 1000);
}

// The panes of every window, each with the pixels per point it renders at.
std::vector<std::pair<WindowPane *, qreal>> windowPanes(WallpaperController &controller)
{
    std::vector<std::pair<WindowPane *, qreal>> panes;
    for (const QString &id : controller.windowIds()) {
        auto *view = static_cast<BoardView *>(controller.window(id)->root());
        auto &backdrop = static_cast<WindowBackdrop &>(view->backdrop());
        for (const char *pane : {"a", "b", "whole"})
            if (WindowPane *found = backdrop.pane(QString::fromLatin1(pane)))
                if (const auto scale = WindowPane::renderScale(found->size(), found->inputs().key.shot(),
                                                               controller.window(id)->devicePixelRatioF()))
                    panes.emplace_back(found, *scale);
    }
    return panes;
}

// The median of `repeats` CPU times of fn (every thread's), in milliseconds.
template <typename Fn>
double medianCpuMilliseconds(int repeats, Fn &&fn)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const double before = cpuSeconds();
        fn();
        times.push_back((cpuSeconds() - before) * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// One full composite of every pane for the next bucket's light, beside one light update of every
// pane from the terms kept at this bucket's, and how far apart their pictures are.
void compositeFigures(WallpaperController &controller, Date now)
{
    const auto panes = windowPanes(controller);
    const Date next = now + WindowPane::bucketSeconds;
    const auto uniformsAt = [](const WindowPane *pane, Date at) {
        return PaneComposite::uniforms(pane->inputs().here, pane->inputs().key, at, pane->size(), bool(pane->photo()));
    };
    // One pane's composite at a time, as the panes make them: the bench holds no more pictures
    // than the program would, so that the peak it prints is the program's.
    const auto fullAt = [&](size_t i) {
        const auto &[pane, scale] = panes[i];
        return CompositeCanvas::render(ShaderLibrary::board(), pane->photo().get(), uniformsAt(pane, next),
                                       pane->inputs().lens, pane->size(), scale);
    };
    const double compositeMs = medianCpuMilliseconds(3, [&] {
        for (size_t i = 0; i < panes.size(); ++i)
            fullAt(i);
    });
    std::vector<std::shared_ptr<const WindowShaders::CityTerms>> terms;
    for (const auto &[pane, scale] : panes)
        terms.push_back(CompositeCanvas::renderKeeping(ShaderLibrary::board(), pane->photo().get(), uniformsAt(pane, now),
                                                       pane->inputs().lens, pane->size(), scale)
                            .terms);
    // As a pane does: each update makes new pictures on fresh memory, and the ones they replace go
    // back to the system. The median is of the steady ones after the first two.
    std::vector<QImage> relit(panes.size());
    const auto update = [&] {
        for (size_t i = 0; i < panes.size(); ++i)
            if (terms[i])
                relit[i] = CompositeCanvas::relight(*terms[i], uniformsAt(panes[i].first, next));
    };
    const double firstMs = medianCpuMilliseconds(1, update);
    update();
    const double lightMs = medianCpuMilliseconds(5, update);
    int most = 0;
    double sum = 0, count = 0;
    for (size_t i = 0; i < panes.size(); ++i) {
        const QImage full = fullAt(i);
        if (relit[i].size() != full.size() || full.isNull()) {
            std::printf("pane %zu: no light update\n", i);
            continue;
        }
        for (int y = 0; y < full.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(full.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(relit[i].constScanLine(y));
            for (int x = 0; x < full.width(); ++x)
                for (int shift : {0, 8, 16, 24}) {
                    const int d = std::abs(int((a[x] >> shift) & 0xFF) - int((b[x] >> shift) & 0xFF));
                    most = std::max(most, d);
                    sum += d;
                    ++count;
                }
        }
    }
    std::printf("panes: %zu\n", panes.size());
    figure("composite_ms", compositeMs, "ms");
    figure("light_update_ms", lightMs, "ms");
    std::printf("the first light update: %.1f ms\n", firstMs);
    std::printf("light update against the full composite: max %d, mean %.4f per channel\n", most, count > 0 ? sum / count : 0);
    // The same update where the board's opaque items leave the panes showing, as the panes make it.
    std::vector<QRegion> shown(panes.size());
    double shownPixels = 0, workedPixels = 0, allPixels = 0;
    for (size_t i = 0; i < panes.size(); ++i) {
        shown[i] = panes[i].first->shownPixels();
        for (const QRect &r : shown[i])
            shownPixels += double(r.width()) * r.height();
        if (!terms[i])
            continue;
        allPixels += double(terms[i]->pixels().width()) * terms[i]->pixels().height();
        const int reach = terms[i]->reach();
        QRegion worked;
        for (const QRect &r : shown[i])
            worked += r.adjusted(-reach, -reach, reach, reach);
        for (const QRect &r : worked & QRect(QPoint(0, 0), terms[i]->pixels()))
            workedPixels += double(r.width()) * r.height();
    }
    const double shownMs = medianCpuMilliseconds(5, [&] {
        for (size_t i = 0; i < panes.size(); ++i)
            if (terms[i] && panes[i].first->composite())
                relit[i] = CompositeCanvas::relight(*terms[i], uniformsAt(panes[i].first, next), shown[i],
                                                    panes[i].first->composite()->image);
    });
    std::printf("light update where the panes show: %.1f ms (%.0f %% of their pixels show, %.0f %% worked on with "
                "the lens's reach)\n",
                shownMs, allPixels > 0 ? 100 * shownPixels / allPixels : 0.0,
                allPixels > 0 ? 100 * workedPixels / allPixels : 0.0);
}

// The wall time of one full composite of every pane on the GPU (`gpu_composite_ms:`), where
// OpenGL 3.3 is at hand (under an X server; a software renderer with PLINKET_WINDOW_GPU=1): the
// median of three after one that uploads the photos. Last, so that no other figure sees the GPU.
void gpuCompositeFigure(WallpaperController &controller, Date now)
{
    const auto panes = windowPanes(controller);
    const auto composite = [&](size_t i) {
        const auto &[pane, scale] = panes[i];
        const auto uniforms = PaneComposite::uniforms(pane->inputs().here, pane->inputs().key, now, pane->size(),
                                                      bool(pane->photo()));
        return CompositeCanvas::render(ShaderLibrary::board(), pane->photo().get(), uniforms, pane->inputs().lens,
                                       pane->size(), scale);
    };
    const auto all = [&] {
        for (size_t i = 0; i < panes.size(); ++i)
            composite(i);
    };
    // The CPU's composites first, before the GPU is chosen, to measure the GPU's against.
    std::vector<QImage> cpu;
    for (size_t i = 0; i < panes.size(); ++i)
        cpu.push_back(composite(i));
    GpuComposer::start();
    if (!GpuComposer::waitForChoice()) {
        std::printf("gpu_composite_ms: none (%s)\n", qPrintable(GpuComposer::choice()));
        GpuComposer::stop();
        return;
    }
    int most = 0;
    double sum = 0;
    for (size_t i = 0; i < panes.size(); ++i) {
        const WindowShaders::Apart d = WindowShaders::apart(composite(i), cpu[i]);
        most = std::max(most, d.most);
        sum += d.mean;
    }
    std::printf("gpu composite against the cpu's: max %d, mean %.4f per channel\n", most,
                panes.empty() ? 0.0 : sum / double(panes.size()));
    std::vector<double> times;
    const double cpuBefore = cpuSeconds();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        all();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double cpuMs = (cpuSeconds() - cpuBefore) * 1000 / 3;
    std::sort(times.begin(), times.end());
    std::printf("gpu renderer: %s\n", qPrintable(GpuComposer::choice()));
    figure("gpu_composite_ms", times[1], "ms");
    // A software renderer's work is the process's own CPU time.
    std::printf("the gpu composite's cpu time: %.1f ms\n", cpuMs);
    GpuComposer::stop();
}

// Where the memory at rest goes, kind by kind, beside the heap's own figures.
void restAccount(WallpaperController &controller, const std::vector<BoardView *> &views, const char *when)
{
    constexpr double mb = 1024 * 1024;
    double still = 0, resident = 0, tickers = 0, layers = 0, stores = 0;
    for (BoardView *view : views) {
        still += double(view->stillItems().bytes());
        resident += double(view->stillItems().residentBytes());
        tickers += double(view->stillBytes() - view->stillItems().bytes());
        for (QGraphicsItem *item : view->scene()->items())
            if (auto *layer = dynamic_cast<ItemLayer *>(item))
                layers += double(layer->picture()->keptBytes());
    }
    // The frames keep their pieces and the terms: beside the whole picture each would be.
    double frames = 0, wholeFrames = 0;
    for (const QString &id : controller.windowIds()) {
        const QWidget *window = controller.window(id);
        const QSizeF pixels = QSizeF(window->size()) * window->devicePixelRatioF();
        stores += pixels.width() * pixels.height() * 4;
        auto &backdrop = static_cast<WindowBackdrop &>(static_cast<BoardView *>(controller.window(id)->root())->backdrop());
        if (const WindowFrame *frame = backdrop.frame()) {
            frames += double(frame->keptBytes());
            if (const auto &shown = frame->frameImage())
                wholeFrames += 4.0 * shown->picture.pixels.width() * shown->picture.pixels.height();
        }
    }
    double composites = 0, glass = 0, terms = 0;
    for (const auto &[pane, scale] : windowPanes(controller)) {
        if (pane->composite())
            composites += double(pane->composite()->image.sizeInBytes());
        if (pane->glass())
            glass += double(pane->glass()->keptBytes());
        if (pane->keptTerms())
            terms += double(pane->keptTerms()->bytes());
    }
    // How much of the views the items reach: what a picture kept only there would hold.
    double reached = 0, tiles = 0;
    for (BoardView *view : views) {
        constexpr int tile = 128;
        const qreal dpr = view->viewport()->devicePixelRatioF();
        const QSize pixels = (QSizeF(view->viewport()->size()) * dpr).toSize();
        QRegion reach;
        for (QGraphicsItem *item : view->scene()->items())
            if (!item->parentItem())
                reach += QTransform::fromScale(dpr, dpr).mapRect(view->viewportTransform().mapRect(reachOf(*item))).toAlignedRect();
        for (int y = 0; y < pixels.height(); y += tile)
            for (int x = 0; x < pixels.width(); x += tile) {
                const QRect cell(x, y, tile, tile);
                tiles += 1;
                reached += reach.intersects(cell) ? 1 : 0;
            }
    }
    std::printf("tiles of 128 device pixels the items reach: %.0f of %.0f\n", reached, tiles);
    // What of the views the items hide wholly: what their picture need not hold beside the screen.
    double opaque = 0, viewArea = 0;
    for (BoardView *view : views) {
        for (const QRect &r : view->stillItems().opaque())
            opaque += double(r.width()) * r.height();
        viewArea += double(view->viewport()->width()) * view->viewport()->height();
    }
    std::printf("the items' picture wholly opaque over %.0f %% of the views\n", viewArea > 0 ? 100 * opaque / viewArea : 0.0);
    for (const int side : {32, 64, 128, 256}) {
        double hidden = 0, bytes = 0, all = 0;
        for (BoardView *view : views) {
            const qreal dpr = view->viewport()->devicePixelRatioF();
            const QSize pixels = (QSizeF(view->viewport()->size()) * dpr).toSize();
            const QRegion &solid = view->stillItems().opaque();
            for (int y = 0; y < pixels.height(); y += side)
                for (int x = 0; x < pixels.width(); x += side) {
                    const QRect device = QRect(x, y, side, side) & QRect(QPoint(), pixels);
                    const QRect onView = QRectF(QPointF(device.topLeft()) / dpr, QSizeF(device.size()) / dpr).toAlignedRect();
                    const double b = 4.0 * device.width() * device.height();
                    all += b;
                    if ((QRegion(onView) - solid).isEmpty()) {
                        hidden += 1;
                        bytes += b;
                    }
                }
        }
        std::printf("tiles of %d device pixels wholly hidden: %.0f, %.1f MB of %.1f MB\n", side, hidden, bytes / mb, all / mb);
    }
    std::printf("kept %s:\n", when);
    std::printf("  the items' still pictures: %.1f MB (%.1f MB of it held by the system)\n", still / mb, resident / mb);
    std::printf("  the ticking cards' below/above pictures: %.1f MB\n", tickers / mb);
    std::printf("  item layers' pictures: %.1f MB\n", layers / mb);
    std::printf("  frames (shown pieces, light-free terms): %.1f MB (whole pictures %.1f MB)\n", frames / mb,
                wholeFrames / mb);
    std::printf("  panes' shown composites: %.1f MB\n", composites / mb);
    std::printf("  panes' glass pictures: %.1f MB\n", glass / mb);
    std::printf("  panes' light terms: %.1f MB\n", terms / mb);
    std::printf("  windows' backing stores (screen-sized): %.1f MB\n", stores / mb);
#if defined(__GLIBC__)
    const struct mallinfo2 heap = mallinfo2();
    std::printf("  heap: %.1f MB in use, %.1f MB of it mapped blocks, %.1f MB free but held (%.1f MB trimmable)\n",
                double(heap.uordblks + heap.hblkhd) / mb, double(heap.hblkhd) / mb, double(heap.fordblks) / mb,
                double(heap.keepcost) / mb);
#endif
    std::fflush(stdout);
}

// The median of `repeats` timings of fn, in milliseconds.
template <typename Fn>
double medianMilliseconds(int repeats, Fn &&fn)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    // The 2× screen is given as an X server gives one: its device pixels at twice the base DPI,
    // which Qt scales to 2560 × 1440 points. Given as "dpr":2 instead, the offscreen platform keeps
    // a backing store of 2560 × 1440 pixels and every paint of that screen is scaled down into it.
    file.write(R"({"screens":[
        {"name":"left","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
        {"name":"right","x":1920,"y":0,"width":5120,"height":2880,"logicalDpi":192,"logicalBaseDpi":96,"dpr":1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    returnFreedBlocksToTheSystem(); // as the program does
    QApplication app(argc, argv);
    const double startMegabytes = statusMegabytes("VmRSS:");
    std::printf("rss at start: %.0f MB\n", startMegabytes);
    const double seconds = argc > 1 ? std::max(4.0, QByteArray(argv[1]).toDouble()) : 240.0;
    ShiftedClock clock;
    if (argc > 2) {
        const double today = std::floor(Date::now().seconds / 86400) * 86400;
        clock.shift = today + QByteArray(argv[2]).toDouble() * 3600 - Date::now().seconds;
    }
    std::printf("board clock: %s UTC\n", qPrintable(QDateTime::fromSecsSinceEpoch(qint64(clock.now().seconds), QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd hh:mm"))));

    Board board = restingBoard();
    BoardPresence presence = placedPresence(true, clock.now());
    QtScreenList screens;
    auto platform = DesktopWindowPlatform::create();
    BenchSystemSleep systemSleep;
    BenchScreenSleep screenSleep;
    auto cityViews = stubCityViews(&clock, &screenSleep);
    BoardEnvironment environment;
    environment.clock = &clock;
    environment.cityViews = cityViews.get();
    std::vector<BoardView *> views;
    PaintCounter counter;
    WallpaperController controller(
        [&](const ScreenInfo &) {
            return DesktopRootRecipe{QStringLiteral("board"),
                                   [&] {
                                       auto *view = new BoardView(std::make_unique<WindowBackdrop>(
                                           environment, WindowBackdrop::Dependencies{nullptr, &screenSleep}));
                                       view->setEnvironment(environment);
                                       view->viewport()->installEventFilter(&counter);
                                       views.push_back(view);
                                       return view;
                                   },
                                   [&](QWidget *root) {
                                       static_cast<BoardView *>(root)->setInputs(board, presence, BoardMode::desktop, {},
                                                                                 BoardCallbacks::inert(), QStringLiteral("couple"));
                                   }};
        },
        screens, *platform, systemSleep, &screenSleep);
    controller.setEnabled(true);
    std::printf("windows: %d\n", int(controller.windowIds().size()));
    // First paints, the stub photographs and the panes' composites, then a moment of rest.
    waitForWindows(views);
    runFor(2);
    phasePeak("the start and the first composites");
    std::printf("rss at rest: %.0f MB (peak %.0f MB)\n", statusMegabytes("VmRSS:"), peakMegabytes());
    // The floor: the process as it starts, with each window's backing store and one backdrop per
    // screen, each a screen of 32-bit device pixels.
    double pictures = 0;
    for (const QString &id : controller.windowIds()) {
        const QWidget *window = controller.window(id);
        const QSizeF pixels = QSizeF(window->size()) * window->devicePixelRatioF();
        pictures += 2 * pixels.width() * pixels.height() * 4 / (1024 * 1024);
    }
    std::printf("screen-sized pictures: %.0f MB over a start of %.0f MB\n", pictures, startMegabytes);
    const double floorMegabytes = startMegabytes + pictures;
    figure("floor_rest_mb", floorMegabytes, "MB");
    const double rest = statusMegabytes("VmRSS:");
    figure("rest_rss_mb", rest, "MB");
    restAccount(controller, views, "at rest");
    compositeFigures(controller, clock.now());
    phasePeak("the bench's own composites (not the program's)", false);
    runFor(2);
    const auto stillFills = [&views] {
        int fills = 0;
        for (BoardView *view : views)
            fills += view->stillItems().fills();
        return fills;
    };
    const int fillsBefore = stillFills();
    counter.paints = 0;
    // The main thread's sleeps ended: each wake-up costs far more than the little a tick does.
    const double wokenBefore = statusMegabytes("voluntary_ctxt_switches:") * 1024;
    figure("idle_cpu_percent", 100 * cpuShare(seconds), "% of one core");
    std::printf("paints while idle: %d, main thread wake-ups per second: %.2f\n", counter.paints,
                (statusMegabytes("voluntary_ctxt_switches:") * 1024 - wokenBefore) / seconds);
    std::printf("fills of the items' pictures while idle: %d\n", stillFills() - fillsBefore);
    for (BoardView *view : views) {
        const WindowFrame::Renders renders = static_cast<WindowBackdrop &>(view->backdrop()).frame()->renders();
        std::printf("frame pictures so far: %d whole, %d relit\n", renders.full, renders.relit);
    }
    figure("rss after the idle run", statusMegabytes("VmRSS:"), "MB");
    restAccount(controller, views, "after the idle run");
    phasePeak("the idle run");

    {
        const auto tint = [&] { return BoardView::roomTint(RoomLight::lamp(presence, clock.now(), QTimeZone::utc())); };
        const QColor before = tint();
        clock.shift += 300;
        const int fills = stillFills();
        // How long the event loop went without a turn: what a person using the app would wait.
        QElapsedTimer turn;
        qint64 longest = 0;
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, turn.restart());
        });
        const double cpu = cpuSeconds();
        turn.start();
        ticks.start();
        for (BoardView *view : views)
            view->rebuild();
        runFor(4);
        ticks.stop();
        std::printf("a step of the items' timeline: tint %s to %s, %d fills\n", qPrintable(before.name()),
                    qPrintable(tint().name()), stillFills() - fills);
        figure("tint_step_cpu_ms", (cpuSeconds() - cpu) * 1000, "ms");
        figure("tint_step_longest_main_thread_turn_ms", double(longest), "ms");
        phasePeak("the step of the items' timeline");
        runFor(2);
    }

    screenSleep.set(true);
    counter.paints = 0;
    runFor(seconds / 8);
    figure("paints while locked", counter.paints, "paints");
    screenSleep.set(false);
    runFor(1);

    for (const QString &id : controller.windowIds())
        controller.window(id)->hide();
    counter.paints = 0;
    runFor(seconds / 8);
    figure("paints while hidden", counter.paints, "paints");
    for (const QString &id : controller.windowIds())
        controller.window(id)->show();
    runFor(1);
    phasePeak("locked and hidden");

    presence = placedPresence(false, clock.now());
    controller.refresh();
    // The refresh's own repaint and the remaining pane's new composite are not the steady state.
    waitForWindows(views);
    runFor(seconds / 16);
    counter.paints = 0;
    QElapsedTimer breathing;
    breathing.start();
    figure("curtain_cpu_percent", 100 * cpuShare(seconds / 4), "% of one core");
    figure("paints per second while the curtain breathes", counter.paints / (double(breathing.elapsed()) / 1000), "paints/s");
    phasePeak("the curtain");
    figure("peak_rss_mb", peakMegabytes(), "MB");
    std::printf("rest and peak over the floor: %.2f and %.2f\n", rest / floorMegabytes, peakMegabytes() / floorMegabytes);

    // The live-cards board: a countdown and a pomodoro block that tick every second, still records;
    // both people placed, then the partner curtained. Then the bench board again.
    {
        std::unique_ptr<EventCensus> census;
        if (qEnvironmentVariableIsSet("PLINKET_BENCH_EVENTS"))
            census = std::make_unique<EventCensus>();
        for (const bool placed : {true, false}) {
            board = liveCardsBoard(clock.now());
            presence = placedPresence(placed, clock.now());
            controller.refresh();
            waitForWindows(views);
            // A new board's items go into the desktop's picture over some seconds; the cards'
            // ticks at rest come after that.
            waitForStillPictures(views);
            runFor(std::max(3.0, seconds / 16));
            const char *name = placed ? "desktop_live_cards_cpu_percent" : "desktop_live_cards_curtain_cpu_percent";
            counter.paints = 0;
            QElapsedTimer live;
            live.start();
            if (census)
                census->reset();
            figure(name, 100 * cpuShare(seconds / 4), "% of one core");
            const double liveSeconds = double(live.elapsed()) / 1000;
            if (census)
                census->report(name, liveSeconds);
            std::printf("paints per second with the live cards: %.2f\n", counter.paints / liveSeconds);
        }
        phasePeak("the live cards");
        board = restingBoard();
        presence = placedPresence(false, clock.now());
        controller.refresh();
        waitForWindows(views);
        runFor(1);
    }

    double worst = 0;
    for (const QString &id : controller.windowIds()) {
        auto *view = static_cast<BoardView *>(controller.window(id)->root());
        const qreal dpr = controller.window(id)->devicePixelRatioF();
        const QSize size = view->viewport()->size();
        QImage target(size * dpr, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(dpr);
        auto paintBoard = [&] {
            QPainter painter(&target);
            view->paintBoard(painter);
        };
        paintBoard(); // warm the caches
        const double boardMs = medianMilliseconds(15, paintBoard);

        const CanvasTransform t = view->canvasTransform();
        QImage screenImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
        screenImage.setDevicePixelRatio(dpr);
        screenImage.fill(Qt::darkGreen);
        std::vector<std::pair<QPixmap, const BoardItem *>> pixmaps;
        for (const BoardItem &item : board.items) {
            QPixmap pixmap((item.scaledSize() * t.scale * dpr).toSize().expandedTo(QSize(1, 1)));
            pixmap.setDevicePixelRatio(dpr);
            pixmap.fill(QColor(200, 180, 120));
            pixmaps.emplace_back(pixmap, &item);
        }
        auto paintFloor = [&] {
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(0, 0, screenImage);
            for (const auto &[pixmap, item] : pixmaps) {
                painter.save();
                painter.translate(t.viewPoint(item->center));
                painter.rotate(item->rotationDegrees);
                const QSizeF s = item->scaledSize() * t.scale;
                painter.drawPixmap(QPointF(-s.width() / 2, -s.height() / 2), pixmap);
                painter.restore();
            }
        };
        paintFloor();
        const double floorMs = medianMilliseconds(15, paintFloor);
        std::printf("full board paint %s: %.3f ms\n", qPrintable(id), boardMs);
        std::printf("floor %s: %.3f ms\n", qPrintable(id), floorMs);
        worst = std::max(worst, boardMs / floorMs);
    }
    gpuCompositeFigure(controller, clock.now());
    controller.setEnabled(false);
    std::printf("ratio: %.3f\n", worst);
    return 0;
}
