#include "widgets/background/GpuComposer.h"
#include "widgets/background/PaneComposite.h"

#include "design/DesignTokens.h"
#include "fakes/widgets/RecordingShaderLibrary.h"
#include "support/XvfbServer.h"
#include "widgets/support/Skylight.h"
#include "widgets/support/shaders/GlCityWindow.h"
#include "widgets/support/shaders/LitWindows.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::test;

namespace {

QString displayMissing;
// The renderer the composites run on.
QString renderer;

// A photo whose pictures come as a camera hands them over, not as the composite reads them: the
// colour straight (not premultiplied) and the depth without alpha. Over a sky left empty stand
// blocks at differing depths, the nearest close enough for lit windows and one past where they
// show, each with rows of windows; the blocks' tops fade in over a few rows, so some pixels only
// partly cover the sky.
CityPhotoRef street()
{
    const QSize size(240, 120);
    QImage colour(size, QImage::Format_ARGB32);
    colour.fill(Qt::transparent);
    QImage depth(size, QImage::Format_RGB32);
    depth.fill(WindowShaders::encodeDepth(WindowShaders::skyDepth));
    QPainter c(&colour);
    QPainter d(&depth);
    c.setCompositionMode(QPainter::CompositionMode_Source);
    for (int i = 0; i < 8; ++i) {
        const int h = 30 + 9 * ((i * 5) % 7);
        const QRect block(i * 30, size.height() - h, 28, h);
        c.fillRect(block, QColor::fromHsv(35 * i, 50, 140 + 12 * (i % 3)));
        // Windows, dark by day, some lit after dark.
        for (int y = block.top() + 7; y + 5 < block.bottom(); y += 9)
            for (int x = block.left() + 3; x + 4 < block.right(); x += 8)
                c.fillRect(QRect(x, y, 4, 5), QColor::fromHsv(35 * i, 30, 40));
        for (int k = 0; k < 5; ++k)
            c.fillRect(QRect(block.left(), block.top() + k, block.width(), 1), QColor(110, 90, 70, 45 * k + 20));
        const auto metres = std::uint16_t(i == 5 ? 5200 : 150 + 400 * i);
        d.fillRect(block, QColor::fromRgb(WindowShaders::encodeDepth(metres)));
    }
    return CityPhoto::make(colour, depth, {}, Date(0), true);
}

Here paris(int weatherCode)
{
    Here h;
    h.lat = 48.85;
    h.lon = 2.35;
    h.label = QStringLiteral("paris");
    Weather w;
    w.tempC = 6;
    w.code = weatherCode;
    w.isDay = true;
    w.windDeg = 240;
    w.windKmh = 18;
    h.weather = w;
    return h;
}

// 2024-12-10 in Paris.
constexpr double kDay = 1'733'788'800;

enum class Light { noon, dusk, night };

// The light of the day, its weather, and a camera turned toward what that light shows: the sun
// low in the south at noon under broken cloud, its glow at dusk in the rain, and the moon and the
// stars of a clear night.
struct Scene {
    Here here;
    Date at;
    CityViewKey key;
};

Scene sceneOf(Light light)
{
    switch (light) {
    case Light::noon:
        return {paris(2), Date(kDay + 11.75 * 3600), CityViewKey(48.85, 2.35, 180, false)};
    case Light::dusk: {
        const Date at(kDay + 16.1 * 3600);
        const auto sun = Skylight::sun(48.85, 2.35, at);
        return {paris(61), at, CityViewKey(48.85, 2.35, std::int64_t(std::lround(sun.azimuth)), false)};
    }
    case Light::night:
        break;
    }
    // Six days on, the moon a few days past full stands low in the east.
    const Date at(kDay + (6 * 24 + 19) * 3600);
    const auto moon = Skylight::moon(48.85, 2.35, at);
    return {paris(0), at, CityViewKey(48.85, 2.35, std::int64_t(std::lround(moon.position.azimuth)), false)};
}

const WindowLens kLens{0.35, 0.4, 0.3, 0.5};

// The "cityWindow" call of a pane without a photo, as the composite makes it.
ShaderCall cityCallFor(const std::vector<float> &uniforms, QSizeF size)
{
    ShaderCall call;
    call.size = size;
    call.scale = 1;
    call.arguments = {ShaderFloat2{float(size.width()), float(size.height())}, CompositeCanvas::emptyCity(),
                      CompositeCanvas::emptyDepth(), CompositeCanvas::moon(), uniforms,
                      std::vector<QColor>(DS::Window::skyPalette.begin(), DS::Window::skyPalette.end())};
    return call;
}

} // namespace

Q_DECLARE_METATYPE(Light)
Q_DECLARE_METATYPE(plinket::WindowLens)

class TestGpuComposite : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!displayMissing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X server for an OpenGL context: ") + displayMissing));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^window: composites on the (gpu|cpu) \\(.+\\)$")));
        GpuComposer::start();
        if (!GpuComposer::waitForChoice()) {
            // Only a machine without OpenGL 3.3 may skip; programs that do not build, or a probe
            // that comes out unlike the CPU's, are this program's faults.
            const QString why = GpuComposer::choice();
            const bool noOpenGL = why == QLatin1String("no offscreen surface") || why == QLatin1String("no opengl context")
                                  || why.startsWith(QLatin1String("the opengl context")) || why.endsWith(QLatin1String("older than 3.3 core"));
            if (!noOpenGL)
                QFAIL(qPrintable(QStringLiteral("composites stay on the cpu: ") + why));
            QSKIP(qPrintable(QStringLiteral("composites stay on the cpu: ") + why));
        }
        renderer = GpuComposer::choice();
    }
    void cleanupTestCase() { GpuComposer::stop(); }
    void cleanup() { ShaderLibrary::setShaderOverride(std::nullopt); }

    void matchesTheCpu_data()
    {
        QTest::addColumn<Light>("light");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<WindowLens>("lens");
        QTest::addColumn<qreal>("scale");
        const std::pair<Light, const char *> lights[] = {{Light::noon, "noon"}, {Light::dusk, "dusk"}, {Light::night, "night"}};
        for (const auto &[light, name] : lights)
            for (bool photo : {true, false})
                for (bool lens : {true, false})
                    for (qreal scale : {1.0, 2.0})
                        QTest::addRow("%s, %s, %s, %gx", name, photo ? "photo" : "sky alone", lens ? "lens" : "no lens", scale)
                            << light << photo << (lens ? kLens : WindowLens{}) << scale;
    }
    // The GPU's composite lies within the stated steps of the CPU's, which stays the reference:
    // the CPU's is made through a library whose functions are not this program's own, which the
    // GPU never stands in for.
    void matchesTheCpu()
    {
        QFETCH(Light, light);
        QFETCH(bool, photo);
        QFETCH(WindowLens, lens);
        QFETCH(qreal, scale);
        const Scene scene = sceneOf(light);
        const QSizeF size(300, 190);
        const CityPhotoRef picture = photo ? street() : nullptr;
        const std::vector<float> uniforms = PaneComposite::uniforms(scene.here, scene.key, scene.at, size, photo);

        ShaderLibrary reference;
        reference.add(QStringLiteral("cityWindow"), ShaderLibrary::ImageFunction([](const ShaderCall &call) {
            return WindowShaders::cityWindow(call);
        }));
        reference.add(QStringLiteral("windowLens"), ShaderLibrary::ImageFunction([](const ShaderCall &call) {
            return WindowShaders::windowLens(call);
        }));
        const QImage cpu = CompositeCanvas::render(reference, picture.get(), uniforms, lens, size, scale);
        const QImage gpu = CompositeCanvas::render(ShaderLibrary::builtIn(), picture.get(), uniforms, lens, size, scale);

        QVERIFY(GpuComposer::onGpu());
        QCOMPARE(gpu.size(), (size * scale).toSize());
        QCOMPARE(gpu.format(), cpu.format());
        QCOMPARE(gpu.size(), cpu.size());
        const WindowShaders::Apart d = WindowShaders::apart(gpu, cpu);
        QVERIFY2(d.most <= GpuComposer::maxStep && d.mean <= GpuComposer::meanStep,
                 qPrintable(QStringLiteral("max %1, mean %2").arg(d.most).arg(d.mean, 0, 'f', 4)));
    }

    // The measure the comparison above trusts: one channel of one pixel off by 9, another pixel's
    // alpha off by 3, over 2 × 2 pixels of 4 channels.
    void apartMeasuresEveryChannel()
    {
        QImage a(2, 2, QImage::Format_ARGB32_Premultiplied);
        a.fill(qRgba(40, 50, 60, 255));
        QImage b = a.copy();
        b.setPixel(1, 0, qRgba(40, 59, 60, 255));
        b.setPixel(0, 1, qRgba(40, 50, 60, 252));
        const WindowShaders::Apart d = WindowShaders::apart(a, b);
        QCOMPARE(d.most, 9);
        QCOMPARE(d.mean, 12.0 / 16);
        QCOMPARE(WindowShaders::apart(a, a).most, 0);
    }

    // The scenes show what they are chosen for, or the comparison above proves less than it says.
    void theScenesShowTheirLight()
    {
        const QSizeF size(300, 190);
        const auto at = [&](Light light) {
            const Scene s = sceneOf(light);
            return PaneComposite::uniforms(s.here, s.key, s.at, size, false);
        };
        // The sun in view at noon and at dusk (its azimuth within the half width, 0 is straight
        // ahead), the moon straight ahead at night, within the sky's view (its pitch ± half the
        // field), the sun far below.
        QVERIFY(std::abs(at(Light::noon)[1]) < 20 && at(Light::noon)[0] > 5);
        QVERIFY(std::abs(at(Light::dusk)[1]) < 1 && std::abs(at(Light::dusk)[0]) < 6);
        const std::vector<float> night = at(Light::night);
        QVERIFY(std::abs(night[3]) < 1 && std::abs(night[2] - night[6]) < night[7] / 2 && night[0] < -14);
        // The street's windows are found, so that the night's comparison takes lit ones in.
        const CityPhotoRef photo = street();
        QVERIFY(WindowShaders::LitWindows::of(photo->color(), photo->depth())->windows >= 20);
    }

    // A new light on the GPU is a new composite there: nothing is kept for the CPU's relight.
    void keepsNoTermsOnTheGpu()
    {
        const Scene scene = sceneOf(Light::dusk);
        const QSizeF size(200, 120);
        const CityPhotoRef picture = street();
        const std::vector<float> uniforms = PaneComposite::uniforms(scene.here, scene.key, scene.at, size, true);
        const CompositeCanvas::Kept kept =
            CompositeCanvas::renderKeeping(ShaderLibrary::builtIn(), picture.get(), uniforms, kLens, size, 1);
        QVERIFY(!kept.image.isNull());
        QVERIFY(!kept.terms);
        QCOMPARE(kept.image, CompositeCanvas::render(ShaderLibrary::builtIn(), picture.get(), uniforms, kLens, size, 1));
    }

    // A library that is not this program's own is called as before, GPU or not.
    void anotherLibraryIsCalled()
    {
        RecordingShaderLibrary recording;
        const Scene scene = sceneOf(Light::noon);
        const QSizeF size(100, 60);
        const std::vector<float> uniforms = PaneComposite::uniforms(scene.here, scene.key, scene.at, size, false);
        const QImage image = CompositeCanvas::render(recording.library(), nullptr, uniforms, kLens, size, 1);
        QCOMPARE(recording.calls(QStringLiteral("cityWindow")).size(), size_t(1));
        QCOMPARE(recording.calls(QStringLiteral("windowLens")).size(), size_t(1));
        QCOMPARE(image.size(), QSize(100, 60));
    }

    void theCpuIsKept_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("why");
        QTest::newRow("PLINKET_WINDOW_GPU=0") << QByteArray("0") << QStringLiteral("PLINKET_WINDOW_GPU=0");
        QTest::newRow("a software renderer, unasked")
            << QByteArray() << QStringLiteral("opengl is a software renderer: ") + renderer;
    }
    // The CPU keeps the composites when told to, or when the GPU is the CPU after all; it says
    // why once, and keeps the terms for the next light again. Last: it stops the GPU.
    void theCpuIsKept()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, why);
        if (setting.isEmpty() && !renderer.contains(QLatin1String("llvmpipe")))
            QSKIP("the renderer here is not Mesa's software one");
        GpuComposer::stop();
        if (setting.isEmpty())
            qunsetenv("PLINKET_WINDOW_GPU");
        else
            qputenv("PLINKET_WINDOW_GPU", setting);
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("window: composites on the cpu (%1)").arg(why)));
        GpuComposer::start();
        const bool onGpu = GpuComposer::waitForChoice();
        GpuComposer::stop();
        qputenv("PLINKET_WINDOW_GPU", "1");
        QVERIFY(!onGpu);
        QCOMPARE(GpuComposer::choice(), why);
        QVERIFY(!GpuComposer::composite({}, std::nullopt));
        const Scene scene = sceneOf(Light::dusk);
        const QSizeF size(120, 80);
        const std::vector<float> uniforms = PaneComposite::uniforms(scene.here, scene.key, scene.at, size, false);
        QVERIFY(CompositeCanvas::renderKeeping(ShaderLibrary::builtIn(), nullptr, uniforms, kLens, size, 1).terms);
    }

    // A GPU that fails (here: a pane wider than any texture it takes) leaves that composite and
    // every later one to the CPU, and says so once; starting again does not try it again. Last:
    // the GPU is gone for the rest of the process.
    void aFailingGpuLeavesTheCompositesToTheCpuForGood()
    {
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^window: composites on the gpu \\(.+\\)$")));
        GpuComposer::start();
        QVERIFY(GpuComposer::waitForChoice());
        const Scene scene = sceneOf(Light::noon);
        const QSizeF wide(30000, 4);
        const std::vector<float> uniforms = PaneComposite::uniforms(scene.here, scene.key, scene.at, wide, false);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^window: composites on the cpu \\(the gpu failed: .+\\)$")));
        const QImage image = CompositeCanvas::render(ShaderLibrary::builtIn(), nullptr, uniforms, {}, wide, 1);
        QCOMPARE(image.size(), QSize(30000, 4));
        QCOMPARE(image, WindowShaders::cpuComposite(cityCallFor(uniforms, wide), std::nullopt));
        QVERIFY(!GpuComposer::onGpu());
        const QSizeF size(120, 80);
        const std::vector<float> small = PaneComposite::uniforms(scene.here, scene.key, scene.at, size, false);
        QVERIFY(CompositeCanvas::renderKeeping(ShaderLibrary::builtIn(), nullptr, small, kLens, size, 1).terms);
        GpuComposer::stop();
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^window: composites on the cpu \\(the gpu failed: .+\\)$")));
        GpuComposer::start();
        QVERIFY(!GpuComposer::waitForChoice());
    }
};

int main(int argc, char **argv)
{
    // The offscreen platform makes its OpenGL contexts through an X server's GLX: one of our own.
    XvfbServer xvfb;
    displayMissing = xvfb.start(QStringLiteral("640x480x24"));
    // Mesa's software renderer is what this machine and CI have.
    qputenv("PLINKET_WINDOW_GPU", "1");
    QApplication app(argc, argv);
    TestGpuComposite test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gpucomposite.moc"
