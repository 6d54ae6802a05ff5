/*
 * Runs window composites on one worker thread that owns the OpenGL context, and hands them back to
 * whichever thread asked. start() makes the offscreen surface and launches run(), where check()
 * compares a probe pane with the CPU's before the path is set. From then on composite() queues a
 * job and blocks on its future, while run() takes jobs in order and answers with an image, or with
 * nothing when the caller must use the CPU. The path, queue and flags sit in one shared Composer
 * under its mutex. stop() ends the thread, after which start() may choose afresh.
 */
#include "widgets/background/GpuComposer.h"

#include "design/DesignTokens.h"
#include "widgets/background/PaneComposite.h"
#include "widgets/cityview/WindowLog.h"
#include "widgets/support/shaders/GlCityWindow.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace plinket::GpuComposer {

namespace {

// Unchosen holds from start() until the verdict and again after stop(); composite() turns work
// away then just as it does for cpu.
enum class Path { unchosen, gpu, cpu };

// Shared between the caller and the worker: a caller woken by the result may drop its reference
// while the worker is still inside set_value, and the promise must outlive that.
struct Job {
    ShaderCall city;
    std::optional<WindowShaders::LensLook> lens;
    std::promise<std::optional<QImage>> result;
};

struct Composer {
    std::mutex mutex;
    // Wakes the worker, for a new job or for quitting; `chosen` wakes those in waitForChoice().
    std::condition_variable wake;
    std::condition_variable chosen;
    bool started = false;
    bool quitting = false;
    Path path = Path::unchosen;
    QString choice;
    // A GPU that failed after it was chosen is not tried again.
    bool failedForGood = false;
    std::deque<std::shared_ptr<Job>> jobs;
    std::thread thread;
    // Made and deleted on the thread that calls start() and stop(), as Qt wants of an offscreen
    // surface; the worker only makes its context current on it.
    QOffscreenSurface *surface = nullptr;
};

Composer &composer()
{
    // Never destroyed: stop() runs from the application's end, after statics may be gone.
    static Composer *c = new Composer;
    return *c;
}

// Under the lock.
void choose(Composer &c, Path path, const QString &why)
{
    c.path = path;
    c.choice = why;
    c.chosen.notify_all();
    if (path == Path::gpu)
        qCInfo(lcWindow).noquote() << QStringLiteral("window: composites on the gpu (%1)").arg(why);
    else
        qCInfo(lcWindow).noquote() << QStringLiteral("window: composites on the cpu (%1)").arg(why);
}

// A small pane at dusk under some cloud, the moon up, a street photo with a lit-window night share
// of zero, and a lens: every pass the composite has.
ShaderCall probeCall()
{
    QImage colour(40, 20, QImage::Format_ARGB32_Premultiplied);
    colour.fill(Qt::transparent);
    QImage depth(40, 20, QImage::Format_ARGB32);
    depth.fill(WindowShaders::encodeDepth(WindowShaders::skyDepth));
    // Five blocks, 7 wide at a step of 8, so a column of sky stays between neighbours. For i = 2
    // the block starts at (16, 12) with depth 300 + 1800 = 2100; its height of 20 runs past the
    // image's lower edge and is clipped there.
    for (int i = 0; i < 5; ++i) {
        const QRect block(i * 8, 8 + 2 * (i % 3), 7, 20);
        QPainter(&colour).fillRect(block, QColor::fromHsv(40 * i, 60, 160));
        QPainter(&depth).fillRect(block, QColor::fromRgb(WindowShaders::encodeDepth(std::uint16_t(300 + 900 * i))));
    }
    ShaderCall call;
    call.size = QSizeF(96, 60);
    call.scale = 1;
    const std::vector<float> uniforms{2,    10,  20,   -15,  0.3f, 384400, 5,    60,    1.6f, 0.5f,
                                      0.2f, 0.1f, 0,   0.1f, 0,    0,      10,   0.5f,  10,   60000,
                                      12.3f, 1,   1,   4,    0,    1,      0.9f, 0.55f};
    call.arguments = {ShaderFloat2{96, 60},
                      colour,
                      depth,
                      CompositeCanvas::moon(),
                      uniforms,
                      std::vector<QColor>(DS::Window::skyPalette.begin(), DS::Window::skyPalette.end())};
    return call;
}

// Looks for the names anywhere in the renderer's text, whatever the case. An empty name matches
// none and so counts as hardware.
bool isSoftware(const QString &renderer)
{
    for (const char *name : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast"})
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

// Why the context and its programs cannot serve, or empty when they can.
QString check(QOpenGLContext &context, QOffscreenSurface *surface, WindowShaders::GlCityWindow &gl)
{
    if (!context.create())
        return QStringLiteral("no opengl context");
    // Must come before the renderer's name is read and the programs are built: both need a current
    // context on this thread.
    if (!context.makeCurrent(surface))
        return QStringLiteral("the opengl context cannot be made current");
    const QSurfaceFormat made = context.format();
    // Pairs compare major first, then minor: 4.1 passes and 3.2 does not.
    if (context.isOpenGLES() || made.version() < qMakePair(3, 3))
        return QStringLiteral("opengl %1.%2 is older than 3.3 core").arg(made.majorVersion()).arg(made.minorVersion());
    // A software renderer runs the programs on the CPU's own cores, at no gain over the CPU path;
    // PLINKET_WINDOW_GPU=1 takes it all the same (the tests compare the two paths under one).
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    if (isSoftware(renderer) && qEnvironmentVariable("PLINKET_WINDOW_GPU") != QLatin1String("1"))
        return QStringLiteral("opengl is a software renderer: %1").arg(renderer);
    if (QString why = gl.prepare(); !why.isEmpty())
        return why;
    const WindowShaders::LensLook look{0.4f, 0.3f, 0.25f, 0.5f, 0.3f};
    const ShaderCall call = probeCall();
    const QImage gpu = gl.render(call, look);
    if (gpu.isNull())
        return QStringLiteral("the probe did not render: %1").arg(gl.error());
    const QImage cpu = WindowShaders::cpuComposite(call, look);
    if (gpu.size() != cpu.size())
        return QStringLiteral("the probe came out at another size");
    const auto [most, mean] = WindowShaders::apart(gpu, cpu);
    // Either limit alone refuses the GPU: one channel 4 steps off is enough, however small the
    // average.
    if (most > maxStep || mean > meanStep)
        return QStringLiteral("the probe lies %1 steps from the cpu's, %2 on average").arg(most).arg(mean, 0, 'f', 3);
    return {};
}

// The worker's whole life. The lock is held except while checking and rendering, so callers can
// queue jobs during a render.
void run(QSurfaceFormat format)
{
    Composer &c = composer();
    QOpenGLContext context;
    context.setFormat(format);
    {
        WindowShaders::GlCityWindow gl;
        const QString why = check(context, c.surface, gl);
        std::unique_lock lock(c.mutex);
        if (!why.isEmpty()) {
            choose(c, Path::cpu, why);
        } else {
            const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
            choose(c, Path::gpu, name ? QString::fromLatin1(name) : QStringLiteral("unnamed"));
        }
        // Both ways out, quitting and a failed render, reach the draining below without letting go
        // of the lock. As composite() tests the path and `quitting` under that lock, no job can
        // slip in after the queue is cleared and leave its caller waiting forever.
        while (c.path == Path::gpu) {
            c.wake.wait(lock, [&] { return c.quitting || !c.jobs.empty(); });
            if (c.quitting)
                break;
            const std::shared_ptr<Job> job = c.jobs.front();
            c.jobs.pop_front();
            lock.unlock();
            QImage image = gl.render(job->city, job->lens);
            // A null image is a failure only when the pane has pixels; for an empty pane it is
            // passed on as the result.
            const bool failed = image.isNull() && !job->city.pixelSize().isEmpty();
            lock.lock();
            if (failed) {
                c.failedForGood = true;
                choose(c, Path::cpu, QStringLiteral("the gpu failed: %1").arg(gl.error()));
                job->result.set_value(std::nullopt);
            } else {
                job->result.set_value(std::move(image));
            }
        }
        // Whoever still waits makes the composite on the CPU.
        for (const std::shared_ptr<Job> &job : c.jobs)
            job->result.set_value(std::nullopt);
        c.jobs.clear();
        lock.unlock();
        // The programs and textures go while their context is current.
    }
    context.doneCurrent();
}

} // namespace

void start()
{
    Composer &c = composer();
    std::unique_lock lock(c.mutex);
    if (c.started)
        return;
    // Set before the early returns, so a start that settles on the CPU also counts as started, and
    // another choice needs stop() first.
    c.started = true;
    c.quitting = false;
    c.path = Path::unchosen;
    // A static's initialiser runs once, so starting again after stop() doesn't register the
    // routine twice.
    static const bool guarded = [] {
        qAddPostRoutine(&stop);
        return true;
    }();
    Q_UNUSED(guarded);
    if (qEnvironmentVariable("PLINKET_WINDOW_GPU") == QLatin1String("0"))
        return choose(c, Path::cpu, QStringLiteral("PLINKET_WINDOW_GPU=0"));
    if (c.failedForGood)
        return choose(c, Path::cpu, c.choice);
    // The cast is null without a GUI application, and the || then skips the thread test, which
    // would dereference the instance.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return choose(c, Path::cpu, QStringLiteral("not started on the gui thread"));
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    c.surface = new QOffscreenSurface;
    c.surface->setFormat(format);
    c.surface->create();
    if (!c.surface->isValid()) {
        delete c.surface;
        c.surface = nullptr;
        return choose(c, Path::cpu, QStringLiteral("no offscreen surface"));
    }
    // The surface is set before the thread exists, so run() may read it without the lock.
    c.thread = std::thread(run, format);
}

void stop()
{
    Composer &c = composer();
    std::thread thread;
    {
        std::lock_guard lock(c.mutex);
        if (!c.started)
            return;
        c.quitting = true;
        c.wake.notify_all();
        // Moved out so that the join happens without the lock: run() needs the lock to see
        // `quitting` and finish.
        thread = std::move(c.thread);
    }
    if (thread.joinable())
        thread.join();
    std::lock_guard lock(c.mutex);
    // Only after the join, when the worker's context is gone and nothing can still be using the
    // surface.
    delete c.surface;
    c.surface = nullptr;
    c.started = false;
    if (c.path == Path::unchosen)
        c.chosen.notify_all();
    c.path = Path::unchosen;
}

// Returns false at once when nothing is started, and a stop() during the wait ends it too.
bool waitForChoice()
{
    Composer &c = composer();
    std::unique_lock lock(c.mutex);
    c.chosen.wait(lock, [&] { return !c.started || c.path != Path::unchosen; });
    return c.path == Path::gpu;
}

// A snapshot: the path may change right after, so composite() tests it again and its answer is the
// one to act on.
bool onGpu()
{
    Composer &c = composer();
    std::lock_guard lock(c.mutex);
    return c.path == Path::gpu;
}

// Empty before the first choice; stop() leaves the last text in place.
QString choice()
{
    Composer &c = composer();
    std::lock_guard lock(c.mutex);
    return c.choice;
}

// Blocks until the worker answers, so calling it from the worker's own thread would never return.
std::optional<QImage> composite(const ShaderCall &city, std::optional<WindowShaders::LensLook> lens)
{
    Composer &c = composer();
    auto job = std::make_shared<Job>();
    std::future<std::optional<QImage>> result = job->result.get_future();
    {
        std::lock_guard lock(c.mutex);
        if (c.path != Path::gpu || c.quitting)
            return std::nullopt;
        // Filled in only once the job is accepted, so a call turned away copies none of its
        // inputs.
        job->city = city;
        job->lens = lens;
        c.jobs.push_back(job);
        c.wake.notify_one();
    }
    // Waits outside the lock, which the worker must take to pick up the job and to answer it.
    return result.get();
}

} // namespace plinket::GpuComposer
