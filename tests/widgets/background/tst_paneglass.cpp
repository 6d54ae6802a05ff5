/*
 * Checks the glass laid over a finished window picture: how weather, heading and time become
 * shader arguments, when the glass animates, and what it paints and keeps in memory. Tests of
 * glassArguments() and glassMoves() need no widget. The others build a PaneGlass on a fake clock
 * and a fake motion monitor, give it a picture with setInputs(), then paint it or advance the
 * clock. Some record shader calls, while the memory test runs the built-in shader for a reference
 * picture. Clock and monitor are shared by the tests, and cleanup() resets low power and the
 * shader overrides.
 */
#include "widgets/background/PaneGlass.h"

#include "design/ImageProbe.h"
#include "fakes/widgets/FakeAmbientMotionMonitor.h"
#include "fakes/widgets/FakeViewClock.h"
#include "fakes/widgets/RecordingShaderLibrary.h"
#include "support/PlaceSamples.h"
#include "widgets/support/Timeline.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace plinket;
using PaneComposite::GlassArguments;

Q_DECLARE_METATYPE(std::optional<plinket::Weather>)

namespace {

Weather weather(double tempC, int code, std::optional<double> windDeg = std::nullopt,
                std::optional<double> windKmh = std::nullopt)
{
    Weather w;
    w.tempC = tempC;
    w.code = code;
    w.isDay = true;
    w.windDeg = windDeg;
    w.windKmh = windKmh;
    return w;
}

Here place(std::optional<Weather> w)
{
    Here h = test::hereAt(51.5, -0.12);
    h.weather = w;
    return h;
}

// 200 × 180 pixels for a pane of 100 × 90, so the shader is expected to see a scale of 2. The flat
// opaque colour makes a bare, untreated picture easy to recognise.
QImage picture()
{
    QImage image(200, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 120, 160));
    return image;
}

// Starts from a transparent image, so a glass that paints nothing cannot pass for one that does.
QImage painted(PaneGlass &glass)
{
    QImage image(100, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    glass.paintGlass(p);
    return image;
}

} // namespace

class TestPaneGlass : public QObject {
    Q_OBJECT

    test::FakeViewClock m_clock;
    // Environments hold plain pointers to these two fakes. As members of the test object they
    // outlive the PaneGlass locals that use them.
    test::FakeAmbientMotionMonitor m_monitor;

    // A new environment on the shared fakes. Passing false switches ambient motion off, which the
    // tests use to get a still pane whatever the weather.
    BoardEnvironment environment(bool enabled = true)
    {
        BoardEnvironment e;
        e.clock = &m_clock;
        e.ambientMonitor = &m_monitor;
        e.ambientEnabled = enabled;
        return e;
    }

private slots:
    void cleanup()
    {
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(std::nullopt);
        m_monitor.setLowPower(false);
    }

    // Frost jumps in just below zero instead of growing from nothing. The rows fit 0.25 plus an
    // eighth per degree of cold: 0.25 + 0.0625 = 0.3125 at -0.5 °C, 0.5 at -2 °C and 1 at -6 °C,
    // where it is capped. Exactly 0 °C gives none.
    void frost_data()
    {
        QTest::addColumn<std::optional<Weather>>("weather");
        QTest::addColumn<float>("frost");
        QTest::newRow("no weather") << std::optional<Weather>() << 0.0f;
        QTest::newRow("0 °C") << std::optional(weather(0, 1)) << 0.0f;
        QTest::newRow("-2 °C") << std::optional(weather(-2, 1)) << 0.5f;
        QTest::newRow("-6 °C") << std::optional(weather(-6, 1)) << 1.0f;
        QTest::newRow("-20 °C is still 1") << std::optional(weather(-20, 1)) << 1.0f;
        QTest::newRow("just below zero") << std::optional(weather(-0.5, 1)) << 0.3125f;
    }
    void frost()
    {
        QFETCH(std::optional<Weather>, weather);
        QFETCH(float, frost);
        QCOMPARE(PaneComposite::glassArguments(place(weather), 0, Date(0), QSizeF(450, 900), false, 0).frost, frost);
    }

    // windDeg says where the wind comes from, so 270 blows toward 90. The argument is its sideways
    // part as seen through the pane, with 30 km/h as full strength: looking north, 15 / 30 × sin
    // 90° = 0.5, and looking south the sign flips. 90 km/h would give 3 and is capped at 1.
    void wind_data()
    {
        QTest::addColumn<double>("heading");
        QTest::addColumn<double>("kmh");
        QTest::addColumn<float>("wind");
        QTest::newRow("west wind looking north blows right") << 0.0 << 15.0 << 0.5f;
        QTest::newRow("looking south blows left") << 180.0 << 15.0 << -0.5f;
        QTest::newRow("strong wind is capped at 1") << 0.0 << 90.0 << 1.0f;
        QTest::newRow("looking along it, none") << 90.0 << 15.0 << 0.0f;
    }
    void wind()
    {
        QFETCH(double, heading);
        QFETCH(double, kmh);
        QFETCH(float, wind);
        const GlassArguments a =
            PaneComposite::glassArguments(place(weather(10, 1, 270, kmh)), heading, Date(0), QSizeF(1, 1), false, 0);
        // An absolute tolerance, because QCOMPARE's relative one is of little use when the
        // expected value is 0 and the sine leaves a tiny remainder.
        QVERIFY2(std::abs(a.wind - wind) < 1e-6f, qPrintable(QString::number(a.wind)));
    }

    void otherArguments()
    {
        const Date at(1'700'000'123.5);
        const GlassArguments a =
            PaneComposite::glassArguments(place(weather(7, 95)), 250, at, QSizeF(400, 450), true, 0.82);
        // Time wraps every 600 seconds to stay precise as a float; this instant gives 323.5.
        QCOMPARE(a.time, float(std::fmod(at.seconds, 600.0)));
        // Rain is not limited to 1: this sum is 1.04.
        QCOMPARE(a.rain, float(0.8 + 0.3 * 0.8)); // a thunderstorm's rain and storm
        QCOMPARE(a.snow, 0.0f);
        // 7 °C lets half the mist through, so a strength of 0.8 gives 0.4.
        QCOMPARE(a.mist, float(0.5 * 0.8));
        QCOMPARE(a.seed, float(PaneComposite::placeSeed(51.5, -0.12)));
        // Height over 900, so 450 gives 0.5. The 90-high pane below gives 0.1, with no lower limit
        // applied.
        QCOMPARE(a.scale, 0.5f); // no floor
        QCOMPARE(a.heart, 1.0f);
        QCOMPARE(a.heartX, 0.82f);
        QCOMPARE(PaneComposite::glassArguments(place(std::nullopt), 0, at, QSizeF(1, 90), false, 0).scale, 0.1f);
    }

    // The limit of 0.01 is exclusive, and either rain or snow above it is enough to move.
    void movesOnlyInRainOrSnow_data()
    {
        QTest::addColumn<double>("rain");
        QTest::addColumn<double>("snow");
        QTest::addColumn<bool>("moves");
        QTest::newRow("rain exactly 0.01 stays paused") << 0.01 << 0.0 << false;
        QTest::newRow("rain just above") << 0.0101 << 0.0 << true;
        QTest::newRow("snow exactly 0.01 stays paused") << 0.0 << 0.01 << false;
        QTest::newRow("snow just above") << 0.0 << 0.011 << true;
        QTest::newRow("dry") << 0.0 << 0.0 << false;
    }
    void movesOnlyInRainOrSnow()
    {
        QFETCH(double, rain);
        QFETCH(double, snow);
        QFETCH(bool, moves);
        // A local copy of the unknown weather, so just the two amounts under test differ from it.
        WindowWeather w = WindowWeather::unknown;
        w.rain = rain;
        w.snow = snow;
        QCOMPARE(PaneComposite::glassMoves(w), moves);
    }

    // Ticking needs rain or snow, ambient motion enabled and no low power, together. The last two
    // rows keep the rain and close one gate each.
    void ticksOnlyInWeatherWithTheGateOpen_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("lowPower");
        QTest::addColumn<bool>("ticks");
        QTest::newRow("rain, open") << 63 << true << false << true;
        QTest::newRow("snow, open") << 73 << true << false << true;
        QTest::newRow("clear, open") << 1 << true << false << false;
        QTest::newRow("rain, ambient off") << 63 << false << false << false;
        QTest::newRow("rain, low power") << 63 << true << true << false;
    }
    void ticksOnlyInWeatherWithTheGateOpen()
    {
        QFETCH(int, code);
        QFETCH(bool, enabled);
        QFETCH(bool, lowPower);
        QFETCH(bool, ticks);
        // Without a shader library the glass stays paused whatever the weather, so this has to be
        // set before the glass is built.
        ShaderLibrary::setBundleHoldsLibraryForTesting(true);
        m_monitor.setLowPower(lowPower);
        PaneGlass glass(environment(enabled));
        glass.setInputs({picture(), place(weather(5, code)), 0, true, 0.5}, QSizeF(100, 90));
        QCOMPARE(glass.isPaused(), !ticks);
        QSignalSpy spy(&glass.timeline(), &Timeline::ticked);
        m_clock.advance(1.0);
        // The timeline runs at 12 ticks a second. Counting them on a fake clock keeps the test
        // free of real time.
        QCOMPARE(spy.size(), ticks ? 12 : 0);
        // The gate closing stops it.
        m_monitor.setLowPower(true);
        m_clock.advance(1.0);
        QCOMPARE(spy.size(), ticks ? 12 : 0);
    }

    // A paused glass calls the shader once and reuses that picture for later paints, while a
    // moving one calls it again when time has passed.
    void paintsWithTheElevenArgumentsAndKeepsAStill()
    {
        test::RecordingShaderLibrary shaders;
        shaders.setFill(QColor(10, 200, 10));
        shaders.install();
        const Here here = place(weather(-2, 73, 270, 15));
        PaneGlass glass(environment(false)); // paused: a still
        glass.setInputs({picture(), here, 0, true, 0.18}, QSizeF(100, 90));
        const QImage image = painted(glass);
        QCOMPARE(image.pixel(50, 45), qRgb(10, 200, 10));
        // Three seconds pass between two paints, yet a single call is expected: the still does not
        // depend on the clock.
        m_clock.advance(3);
        painted(glass);
        const auto calls = shaders.calls(QStringLiteral("windowGlass"));
        QCOMPARE(calls.size(), size_t(1));
        const ShaderCall &c = calls[0].call;
        QCOMPARE(c.layer, picture());
        QCOMPARE(c.scale, 2.0);
        QCOMPARE(c.float2(0), (ShaderFloat2{100, 90}));
        // Read after the clock moved, yet compared with the earlier call, so a paused glass must
        // also hold its time argument.
        const GlassArguments a = glass.arguments();
        const std::vector<float> expected{a.time, a.rain, a.snow, a.frost, a.mist, a.wind, a.seed, a.scale, a.heart, a.heartX};
        QCOMPARE(c.arguments.size(), size_t(11));
        // Argument 0 is the pane size, hence the shift by one. The order of the ten floats is what
        // the shader relies on; reordering them on one side would swap their meanings.
        for (size_t i = 0; i < expected.size(); ++i)
            QCOMPARE(c.number(i + 1), expected[i]);
        QCOMPARE(c.number(4), 0.5f);  // frost at −2 °C
        QCOMPARE(c.number(10), 0.18f);

        // Moving, each frame makes its own picture.
        PaneGlass moving(environment(true));
        moving.setInputs({picture(), here, 0, true, 0.18}, QSizeF(100, 90));
        shaders.clear();
        painted(moving);
        // A quarter of a second is 3 ticks at 12 a second, enough for the time argument to change
        // between the two frames.
        m_clock.advance(0.25);
        painted(moving);
        const auto frames = shaders.calls(QStringLiteral("windowGlass"));
        QCOMPARE(frames.size(), size_t(2));
        QVERIFY(frames[0].call.number(1) != frames[1].call.number(1));
    }

    // Still over clear glass, the pane keeps the picture it is given and strokes the heart over it
    // as it paints: what shows is the glass's own picture, and nothing pane-sized is kept beside
    // the picture. Misted or frosted glass keeps a picture of its own.
    void clearGlassKeepsNoCopy_data()
    {
        QTest::addColumn<std::optional<Weather>>("weather");
        QTest::addColumn<bool>("heart");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<bool>("copies");
        QTest::addColumn<QSize>("pixels"); // of the picture, over a pane of 200 × 180
        const QSize whole(400, 360);
        // At 14 °C under a clear sky there is neither frost nor mist nor rain, so the heart is all
        // the glass could add.
        const auto clear = std::optional(weather(14, 0));
        QTest::newRow("clear, heart, 2×") << clear << true << qreal(2) << false << whole;
        QTest::newRow("clear, heart, 1×") << clear << true << qreal(1) << false << whole;
        // A picture rounded to whole pixels is stretched over the pane: the heart goes with it.
        QTest::newRow("clear, heart, a picture a little short") << clear << true << qreal(2) << false << QSize(400, 351);
        QTest::newRow("clear, no heart") << clear << false << qreal(2) << false << whole;
        QTest::newRow("no weather") << std::optional<Weather>() << true << qreal(2) << false << whole;
        // Cold or fog changes the whole picture, not just the heart's outline, so here a copy is
        // expected. By the frost table -4 °C gives 0.75.
        QTest::newRow("frost") << std::optional(weather(-4, 0)) << true << qreal(2) << true << whole;
        QTest::newRow("fog") << std::optional(weather(4, 45)) << true << qreal(2) << true << whole;
    }
    void clearGlassKeepsNoCopy()
    {
        QFETCH(std::optional<Weather>, weather);
        QFETCH(bool, heart);
        QFETCH(qreal, dpr);
        QFETCH(bool, copies);
        QFETCH(QSize, pixels);
        // Real pixels are compared here, so the built-in shaders are used and not the recorder.
        ShaderLibrary::setShaderOverride(ShaderLibrary::builtIn());
        // A gradient, so a shifted or wrongly stretched picture would show up in the comparison; a
        // flat colour would hide it.
        QImage sky(pixels, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&sky);
            QLinearGradient g(0, 0, 0, pixels.height());
            g.setColorAt(0, QColor(40, 60, 120));
            g.setColorAt(1, QColor(230, 170, 120));
            p.fillRect(sky.rect(), g);
        }
        const QSizeF size(200, 180);
        PaneGlass glass(environment(false));
        glass.setInputs({sky, place(weather), 0, heart, 0.3}, size);
        QVERIFY(glass.isPaused());
        // Setting the device pixel ratio lets the painter work in pane units, so the same drawing
        // code serves 1× and 2×. All three pictures go through it and can be compared pixel by
        // pixel.
        const auto paint = [&](const std::function<void(QPainter &)> &draw) {
            QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter p(&image);
            draw(p);
            return image;
        };
        const QImage shown = paint([&](QPainter &p) { glass.paintGlass(p); });
        // Takes the arguments from the glass itself, so the reference is rendered for the same
        // time and weather.
        const GlassArguments a = glass.arguments();
        ShaderCall call;
        call.size = size;
        call.scale = sky.width() / size.width();
        call.layer = sky;
        call.arguments = {ShaderFloat2{float(size.width()), float(size.height())},
                          a.time, a.rain, a.snow, a.frost, a.mist, a.wind, a.seed, a.scale, a.heart, a.heartX};
        // A failed render becomes a null image, which the next line turns into a test failure.
        const QImage whole = ShaderLibrary::builtIn().render(QStringLiteral("windowGlass"), call).value_or(QImage());
        QVERIFY(!whole.isNull());
        const QImage reference = paint([&](QPainter &p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(), size), whole);
        });
        // Stroking the heart with the painter and drawing it in the shader round differently, so a
        // difference of up to 2 is accepted.
        QVERIFY2(test::maxDifference(shown, reference) <= 2, qPrintable(QString::number(test::maxDifference(shown, reference))));
        // The heart shows at all.
        const QImage bare = paint([&](QPainter &p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(), size), sky);
        });
        // The glass must differ from the bare picture exactly when there is a heart or a treated
        // copy. Clear glass without a heart has to look like the picture alone.
        QCOMPARE(test::maxDifference(shown, bare) > 8, heart || copies);
        // At 400 × 360 and 4 bytes a pixel the picture takes 576000 bytes. A treated glass keeps
        // exactly that much; clear glass must stay under an eighth, 72000, which leaves no room
        // for a second picture.
        if (copies)
            QCOMPARE(glass.keptBytes(), sky.sizeInBytes());
        else
            QVERIFY2(glass.keptBytes() < sky.sizeInBytes() / 8, qPrintable(QString::number(glass.keptBytes())));
    }

    // Rain with the gate open would normally tick, but with no shader to animate the glass stays
    // paused and paints the given picture unchanged.
    void withoutShadersThePictureIsDrawnBare()
    {
        ShaderLibrary::setBundleHoldsLibraryForTesting(false);
        PaneGlass glass(environment());
        glass.setInputs({picture(), place(weather(5, 63)), 0, true, 0.5}, QSizeF(100, 90));
        QVERIFY(glass.isPaused());
        QCOMPARE(painted(glass).pixel(50, 45), qRgb(90, 120, 160));
    }
};

QTEST_MAIN(TestPaneGlass)
#include "tst_paneglass.moc"
