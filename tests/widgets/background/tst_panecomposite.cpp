/*
 * Checks the numbers and pictures the window composite hands to its shaders: the flat float list
 * from uniforms(), the choice and order of sky lights, the mist, and the layers and arguments sent
 * by CompositeCanvas::render(). Numeric tests read the list by index, so moving an entry breaks
 * them. Render tests install a recording library in place of real shaders and read back the calls
 * it received. That choice of library outlives a test function, so cleanup() resets it. A method
 * ending in _data supplies the rows for the test of the same name.
 */
#include "widgets/background/PaneComposite.h"

#include "design/DesignTokens.h"
#include "fakes/widgets/RecordingShaderLibrary.h"
#include "support/PlaceSamples.h"

#include <QTest>

#include <cmath>

using namespace plinket;
using Skylight::Light;

// QFETCH and addColumn carry values through QVariant, which needs the type known to the meta-type
// system.
Q_DECLARE_METATYPE(plinket::WindowLens)
Q_DECLARE_METATYPE(std::optional<plinket::Weather>)

namespace {

// Takes azimuth before altitude, while the position inside Light is filled altitude first; the
// swap in the body is deliberate.
Light light(double azimuth, double altitude, double magnitude, double colorIndex = 0.5)
{
    return Light{{altitude, azimuth}, magnitude, colorIndex};
}

Here lisbon(std::optional<Weather> weather = std::nullopt)
{
    Here h = test::hereAt(38.72, -9.14);
    h.weather = weather;
    return h;
}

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

// Same coordinates as lisbon(), heading 250°, and false for the wide view. Expected values below
// that subtract 250 depend on this heading.
const CityViewKey kPaneKey(38.72, -9.14, 250, false);
const Date kNoon(1'721'044'800); // 2024-07-15 12:00 UTC

} // namespace

class TestPaneComposite : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and data row, even a failed one, so an override
    // set halfway through cannot reach the next test.
    void cleanup()
    {
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(std::nullopt);
    }

    // The result keeps both ends of the range: +180 and -180 stay as they are and are not folded
    // into one another. Beyond them a full turn is added or taken, so 30 - 250 = -220 becomes 140
    // and 350 - 10 = 340 becomes -20.
    void wrapDegrees_data()
    {
        QTest::addColumn<double>("heading");
        QTest::addColumn<double>("azimuth");
        QTest::addColumn<double>("relative");
        QTest::newRow("250 and 30") << 250.0 << 30.0 << 140.0;
        QTest::newRow("10 and 350") << 10.0 << 350.0 << -20.0;
        QTest::newRow("350 and 10") << 350.0 << 10.0 << 20.0;
        QTest::newRow("straight ahead") << 90.0 << 90.0 << 0.0;
        QTest::newRow("exactly behind stays +180") << 0.0 << 180.0 << 180.0;
        QTest::newRow("-180 stays") << 180.0 << 0.0 << -180.0;
    }
    void wrapDegrees()
    {
        QFETCH(double, heading);
        QFETCH(double, azimuth);
        QFETCH(double, relative);
        QCOMPARE(PaneComposite::wrapDegrees(azimuth - heading), relative);
    }

    // fmod takes the sign of its first operand, so western or southern places can have a negative
    // seed. For 38.72, -9.14 the sum is about 502.97 - 715.05 = -212.08, which leaves about -18.08
    // after fmod by 97. For 1, 1 the sum is 91.22, already below 97, and passes unchanged.
    void placeSeedKeepsItsSign()
    {
        QCOMPARE(PaneComposite::placeSeed(1, 1), 12.9898 + 78.233);
        QVERIFY(PaneComposite::placeSeed(38.72, -9.14) < 0);
        QCOMPARE(PaneComposite::placeSeed(38.72, -9.14), std::fmod(38.72 * 12.9898 - 9.14 * 78.233, 97.0));
    }

    // The picture's shape is 1500 / 1700 = 0.882 wide to high. A pane of 800 × 600 has 1.333, so
    // it takes the full width and 0.882 / 1.333 = 0.6618 of the height. A pane of 300 × 600 has
    // 0.5, so it takes the full height and 0.5 / 0.882 = 0.5667 of the width.
    void crop_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<float>("across");
        QTest::addColumn<float>("down");
        QTest::newRow("wide pane shows the photo's middle height") << QSizeF(800, 600) << 1.0f << 0.6618f;
        QTest::newRow("narrow pane shows the middle width") << QSizeF(300, 600) << 0.5667f << 1.0f;
        QTest::newRow("a flat pane counts its height as 1") << QSizeF(40, 0.5) << 1.0f << float((1500.0 / 1700.0) / 40);
    }
    void crop()
    {
        QFETCH(QSizeF, size);
        QFETCH(float, across);
        QFETCH(float, down);
        // The crop must not depend on having a photo, so both cases expect the same two shares.
        for (bool photo : {true, false}) {
            const std::vector<float> u = PaneComposite::uniforms(lisbon(), kPaneKey, kNoon, size, photo, {});
            QVERIFY(std::abs(u[25] - across) < 1e-4f);
            QVERIFY(std::abs(u[26] - down) < 1e-4f);
        }
    }

    // Pins entries of the list by position. With no lights passed, the list is just its fixed head
    // of 28 floats; light data starts at index 28.
    void fixedEntries()
    {
        const Here here = lisbon(weather(14, 63, 270, 15));
        const std::vector<float> u = PaneComposite::uniforms(here, kPaneKey, kNoon + 3725.5, QSizeF(500, 500), true, {});
        QCOMPARE(u.size(), size_t(28));
        QCOMPARE(u[6], -6.0f);
        QCOMPARE(u[7], 56.0f);
        QCOMPARE(u[8], float(1500.0 / 1700.0));
        QCOMPARE(u[12], 0.8f); // rain of code 63
        QCOMPARE(u[18], 15.0f);
        // Toward 90°, seen from 250°: −160°, in radians.
        QVERIFY(std::abs(u[17] - float(-160 * M_PI / 180)) < 1e-5f);
        // Seconds within the UTC day, here 43200 + 3725.5 = 46925.5. A float near 1.7 billion can
        // only step by 128 seconds, so the remainder has to be taken in double before narrowing.
        QCOMPARE(u[19], float(std::fmod(kNoon.seconds + 3725.5, 86400.0)));
        QCOMPARE(u[20], float(PaneComposite::placeSeed(38.72, -9.14)));
        QCOMPARE(u[21], 1.0f);
        QCOMPARE(u[22], 1.0f);
        QCOMPARE(u[23], 4.0f);
        QCOMPARE(u[24], 0.0f);
        QCOMPARE(u[27], 0.55f);
        // The moon must be computed for the same shifted instant as the uniforms, not for kNoon.
        const Skylight::Moon moon = Skylight::moon(here.lat, here.lon, kNoon + 3725.5);
        QCOMPARE(u[4], float(moon.parallacticAngle));
        QCOMPARE(u[5], float(moon.distanceKm));
    }

    // Pitch in degrees for the four pairs of view and photo: without a photo the camera tilts up
    // from slightly below the horizon, and the wide view has its own two angles.
    void withoutAPhotoTheCameraLooksUp_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<float>("pitch");
        QTest::newRow("pane with photo") << false << true << -6.0f;
        QTest::newRow("pane, sky only") << false << false << 27.0f;
        QTest::newRow("whole with photo") << true << true << -4.0f;
        QTest::newRow("whole, sky only") << true << false << 22.0f;
    }
    void withoutAPhotoTheCameraLooksUp()
    {
        QFETCH(bool, wide);
        QFETCH(bool, photo);
        QFETCH(float, pitch);
        const CityViewKey key(38.72, -9.14, 250, wide);
        QCOMPARE(PaneComposite::uniforms(lisbon(), key, kNoon, QSizeF(400, 300), photo, {})[6], pitch);
    }

    // Both altitude limits are exclusive: a light at exactly -1° or exactly at the top is dropped.
    // The tops match pitch + 28 + 3, half of the 56° view plus the 3° margin: -6 + 31 = 25 and 27
    // + 31 = 58.
    void visibleEdges_data()
    {
        QTest::addColumn<double>("azimuth");
        QTest::addColumn<double>("altitude");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<bool>("kept");
        // A pane shot: half width 25.1°, so up to 28.1° either side; top 25° with a photo, 58° without.
        QTest::newRow("inside the right margin") << 28.0 << 10.0 << -6.0 << true;
        QTest::newRow("past the right margin") << 28.2 << 10.0 << -6.0 << false;
        QTest::newRow("inside the left margin, across north") << -28.0 << 10.0 << -6.0 << true;
        QTest::newRow("altitude exactly -1") << 0.0 << -1.0 << -6.0 << false;
        QTest::newRow("just above -1") << 0.0 << -0.99 << -6.0 << true;
        QTest::newRow("exactly at the top") << 0.0 << 25.0 << -6.0 << false;
        QTest::newRow("just under the top") << 0.0 << 24.99 << -6.0 << true;
        QTest::newRow("higher without a photo") << 0.0 << 57.9 << 27.0 << true;
        QTest::newRow("the sky-only top") << 0.0 << 58.0 << 27.0 << false;
    }
    // The azimuth column is relative to the heading of 10°, so the light is built at 10 + azimuth.
    // One light goes in, which makes the result's size a plain yes or no.
    void visibleEdges()
    {
        QFETCH(double, azimuth);
        QFETCH(double, altitude);
        QFETCH(double, pitch);
        QFETCH(bool, kept);
        // Looking at 10°: relative azimuths are wrapped across north.
        const auto shown = PaneComposite::visible({light(10 + azimuth, altitude, 1)}, 10, pitch, CityCamera::pane);
        QCOMPARE(shown.size(), kept ? size_t(1) : size_t(0));
    }

    void visibleSendsTheBrightestNinetySixInOrder()
    {
        std::vector<Light> lights;
        // All 150 lights are within view, at 230° to 269° and 5° to 19°, so the limit of 96 alone
        // decides what is dropped. Lights i and i + 75 share a magnitude, which gives the sort
        // ties to keep in order, and i is stored as the colour index to trace them.
        for (int i = 0; i < 150; ++i)
            lights.push_back(light(250 + (i % 40) - 20, 5 + i % 15, 6.0 - (i % 75) * 0.05, i));
        const auto shown = PaneComposite::visible(lights, 250, -6, CityCamera::pane);
        QCOMPARE(shown.size(), size_t(96));
        for (size_t k = 1; k < shown.size(); ++k) {
            QVERIFY(shown[k - 1].magnitude <= shown[k].magnitude);
            // Equal magnitudes keep their order (colorIndex holds the original index).
            if (shown[k - 1].magnitude == shown[k].magnitude)
                QVERIFY(shown[k - 1].colorIndex < shown[k].colorIndex);
        }
        // The 96 smallest magnitudes of the 150 (two each of 75 values).
        QCOMPARE(shown.back().magnitude, 6.0 - 27 * 0.05);
        QVERIFY(PaneComposite::visible({}, 0, 0, CityCamera::pane).empty());

        // uniforms() must make the same selection itself and append four floats per light:
        // relative azimuth, altitude, magnitude, colour index. The first is i = 74, at 264° and
        // 19°, so the entries from 28 on are 14, 19, 2.3 and 74.
        const std::vector<float> u = PaneComposite::uniforms(lisbon(), kPaneKey, kNoon, QSizeF(300, 300), true, lights);
        QCOMPARE(u.size(), size_t(28 + 4 * 96));
        QCOMPARE(u[24], 96.0f);
        QCOMPARE(u[28], float(PaneComposite::wrapDegrees(shown[0].position.azimuth - 250)));
        QCOMPARE(u[29], float(shown[0].position.altitude));
        QCOMPARE(u[30], float(shown[0].magnitude));
        QCOMPARE(u[31], float(shown[0].colorIndex));
    }

    // Mist is the weather's own strength scaled down by warmth. Fog has 0.85 in full at 2 °C, half
    // of it at 7 °C and none at 12 °C. Cold alone makes no mist, as the clear row shows.
    void mist_data()
    {
        QTest::addColumn<std::optional<Weather>>("weather");
        QTest::addColumn<double>("mist");
        QTest::newRow("no weather") << std::optional<Weather>() << 0.0;
        QTest::newRow("fog at 7 °C") << std::optional(weather(7, 45)) << 0.425;
        QTest::newRow("fog at 12 °C") << std::optional(weather(12, 45)) << 0.0;
        QTest::newRow("fog at 2 °C is full") << std::optional(weather(2, 45)) << 0.85;
        QTest::newRow("heavy snow at -5 °C") << std::optional(weather(-5, 75)) << 0.6;
        QTest::newRow("clear and cold") << std::optional(weather(-5, 0)) << 0.0;
    }
    void mist()
    {
        QFETCH(std::optional<Weather>, weather);
        QFETCH(double, mist);
        QVERIFY(std::abs(PaneComposite::mist(weather, WindowWeather::from(weather)) - mist) < 1e-9);
    }

    void fixedPictures()
    {
        QCOMPARE(CompositeCanvas::emptyCity().size(), QSize(1, 1));
        QCOMPARE(CompositeCanvas::emptyCity().pixel(0, 0), qRgba(0, 0, 0, 0));
        QCOMPARE(CompositeCanvas::emptyDepth().pixel(0, 0), qRgba(255, 255, 0, 255));
        // The resource's moon: a grey disc, transparent in its corners.
        const QImage moon = CompositeCanvas::moon();
        QCOMPARE(moon.size(), QSize(256, 256));
        QCOMPARE(qAlpha(moon.pixel(2, 2)), 0);
        QCOMPARE(qAlpha(moon.pixel(128, 128)), 255);
        QVERIFY(std::abs(qRed(moon.pixel(128, 40)) - qBlue(moon.pixel(128, 40))) < 20);
        const QImage missing = CompositeCanvas::readMoon(QStringLiteral("/nonexistent/moon.png"));
        QCOMPARE(missing.size(), QSize(1, 1));
        QCOMPARE(missing.pixel(0, 0), qRgba(200, 200, 200, 255));
    }

    // The lens pass is skipped when all four values are zero. Negative zero compares equal to zero
    // and must count as none, while a single non-zero value is enough to run the pass.
    void renderPassesThePicturesAndTheLensOnlyWhenSet_data()
    {
        QTest::addColumn<WindowLens>("lens");
        QTest::addColumn<bool>("lensed");
        QTest::newRow("no lens") << WindowLens{} << false;
        QTest::newRow("negative zeros are no lens") << WindowLens{-0.0, -0.0, 0, -0.0} << false;
        QTest::newRow("fade alone") << WindowLens{0, 0, 0.1, 0} << true;
        QTest::newRow("oak") << WindowLens::of(DS::Window::Style::oak()) << true;
    }
    void renderPassesThePicturesAndTheLensOnlyWhenSet()
    {
        QFETCH(WindowLens, lens);
        QFETCH(bool, lensed);
        test::RecordingShaderLibrary shaders;
        shaders.install();
        const std::vector<float> u = PaneComposite::uniforms(lisbon(), kPaneKey, kNoon, QSizeF(300, 180), false, {});
        const QImage image = CompositeCanvas::render(nullptr, u, lens, QSizeF(300, 180), 2);
        // Logical size times the scale of 2 gives the pixels, yet argument 0 below stays in
        // logical units.
        QCOMPARE(image.size(), QSize(600, 360));
        const auto city = shaders.calls(QStringLiteral("cityWindow"));
        QCOMPARE(city.size(), size_t(1));
        const ShaderCall &c = city[0].call;
        QCOMPARE(c.float2(0), (ShaderFloat2{300, 180}));
        QCOMPARE(c.image(1), CompositeCanvas::emptyCity());
        QCOMPARE(c.image(2), CompositeCanvas::emptyDepth());
        QCOMPARE(c.image(3), CompositeCanvas::moon());
        QCOMPARE(c.floats(4), u);
        QCOMPARE(c.colors(5).size(), size_t(12));
        QCOMPARE(c.colors(5).front(), DS::Window::skyPalette.front());
        const auto look = shaders.calls(QStringLiteral("windowLens"));
        QCOMPARE(look.size(), lensed ? size_t(1) : size_t(0));
        if (lensed) {
            const ShaderCall &l = look[0].call;
            // The lens works on the city pass's output, so its layer already has the full pixel
            // size.
            QCOMPARE(l.layer.size(), QSize(600, 360));
            QCOMPARE(l.number(1), float(lens.focus));
            QCOMPARE(l.number(4), float(lens.halation));
            // The ratio uses the height: 180 / 900 = 0.2 is raised to 0.3, while the width would
            // have given 0.333.
            QCOMPARE(l.number(5), 0.3f); // 180 / 900 is under the floor
        }
    }

    // With a photo, its own colour and depth pictures replace the fixed ones. The height of 900
    // gives a lens scale of 900 / 900 = 1, although the pane is 1800 wide.
    void renderHandsOverThePhotosPictures()
    {
        test::RecordingShaderLibrary shaders;
        shaders.install();
        QImage colour(30, 20, QImage::Format_ARGB32_Premultiplied);
        colour.fill(Qt::red);
        QImage depth(30, 20, QImage::Format_ARGB32);
        depth.fill(Qt::black);
        const auto photo = CityPhoto::make(colour, depth, {QStringLiteral("a")}, Date(5), true);
        CompositeCanvas::render(photo.get(), {}, WindowLens{0, 0, 0, 0.2}, QSizeF(1800, 900), 1);
        const ShaderCall c = shaders.calls(QStringLiteral("cityWindow")).at(0).call;
        QCOMPARE(c.image(1), colour);
        QCOMPARE(c.image(2), depth);
        QCOMPARE(shaders.calls(QStringLiteral("windowLens")).at(0).call.number(5), 1.0f);
    }

    // A null image is how render() reports that nothing could be made, so callers have to test for
    // it.
    void withoutShadersThereIsNoComposite()
    {
        ShaderLibrary::setBundleHoldsLibraryForTesting(false);
        QVERIFY(CompositeCanvas::render(nullptr, {}, WindowLens{}, QSizeF(100, 100), 1).isNull());
        // An empty override counts as having shaders, but makes nothing.
        ShaderLibrary::setShaderOverride(ShaderLibrary());
        QVERIFY(CompositeCanvas::render(nullptr, {}, WindowLens{}, QSizeF(100, 100), 1).isNull());
    }

    // Equal keys need equal hashes. -0.0 == 0.0 although their bits differ, so hashing raw bits
    // would split equal lenses into separate entries.
    void lensHashesZerosAlike()
    {
        QCOMPARE(qHash(WindowLens{-0.0, 0, -0.0, 0}), qHash(WindowLens{}));
        QVERIFY((WindowLens{-0.0, 0, 0, 0}.isNone()));
        QVERIFY(!(WindowLens{0, 0, 0, 0.01}.isNone()));
    }
};

// The class with Q_OBJECT lives in this .cpp, so the generated moc code has to be included after
// it.
QTEST_MAIN(TestPaneComposite)
#include "tst_panecomposite.moc"
