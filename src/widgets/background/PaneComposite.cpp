/*
 * Turns a place, a time, a camera view and a pane size into the pictures and numbers a window pane
 * is drawn from. The float list from uniforms(), its lights filtered by visible(), goes to
 * render() or renderKeeping(), which pack it with the photo, moon and palette into a shader call.
 * The GPU composes it where it can; else the CPU does, with the lens as a second pass over the
 * first picture. Only renderKeeping() yields the terms relight() needs for a later light.
 */
#include "widgets/background/PaneComposite.h"

#include "design/DesignTokens.h"
#include "widgets/background/GpuComposer.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/WidgetsBundle.h"
#include "widgets/support/shaders/GlCityWindow.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plinket {

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;

// setPixel() stores the value as given and the format is premultiplied, so r, g and b must not
// exceed a; the three colours used below keep to that.
QImage pixel(int r, int g, int b, int a)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgba(r, g, b, a));
    return image;
}

} // namespace

namespace CompositeCanvas {

QImage readMoon(const QString &path)
{
    // The size is asked for before read(), so an oversized picture is turned down before its
    // pixels are decoded.
    QImageReader reader(path);
    // The resource is ours and small; a larger picture is not a moon we made.
    if (reader.canRead() && reader.size().isValid() && reader.size().width() <= 2048 && reader.size().height() <= 2048) {
        const QImage image = reader.read();
        if (!image.isNull())
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return pixel(200, 200, 200, 255);
}

const QImage &moon()
{
    // Initialised once, even when several threads arrive together, and kept to the program's end;
    // so is the grey fallback if that one read fails.
    static const QImage image = readMoon(WidgetsBundle::path() + QStringLiteral("/Sky/moon.png"));
    return image;
}

const QImage &emptyCity()
{
    static const QImage image = pixel(0, 0, 0, 0);
    return image;
}

const QImage &emptyDepth()
{
    static const QImage image = pixel(255, 255, 0, 255);
    return image;
}

QImage render(const CityPhoto *photo, const std::vector<float> &uniforms, const WindowLens &lens, QSizeF size,
              qreal scale)
{
    if (!ShaderLibrary::hasShaders())
        return {};
    return render(ShaderLibrary::board(), photo, uniforms, lens, size, scale);
}

namespace {

ShaderCall cityCall(const CityPhoto *photo, const std::vector<float> &uniforms, QSizeF size, qreal scale)
{
    ShaderCall city;
    city.size = size;
    city.scale = scale;
    // Each read of a photo's picture unpacks it anew: read each once.
    const QImage color = photo ? photo->color() : QImage();
    const QImage depth = photo ? photo->depth() : QImage();
    // The values are told apart by position, so their order must stay. Colour and depth fall back
    // separately: a null depth still leaves the photo its colour.
    city.arguments = {
        ShaderFloat2{float(size.width()), float(size.height())},
        !color.isNull() ? color : emptyCity(),
        !depth.isNull() ? depth : emptyDepth(),
        moon(),
        uniforms,
        std::vector<QColor>(DS::Window::skyPalette.begin(), DS::Window::skyPalette.end()),
    };
    return city;
}

std::optional<WindowShaders::LensLook> lensLook(const WindowLens &lens, QSizeF size)
{
    if (lens.isNone())
        return std::nullopt;
    // The last value grows with the pane's height: 1080 points give 1.2, and below 270 points it
    // stays at 0.3.
    const double u = std::max(0.3, size.height() / 900.0);
    return WindowShaders::LensLook{float(lens.focus), float(lens.warmth), float(lens.fade), float(lens.halation),
                                   float(u)};
}

// The composite on the GPU, when composites run there and the library's functions are this
// program's own (the GPU knows no other).
std::optional<QImage> onGpu(const ShaderLibrary &library, const CityPhoto *photo, const std::vector<float> &uniforms,
                            const WindowLens &lens, QSizeF size, qreal scale)
{
    // Tested before cityCall(), so a composite bound for the CPU does not unpack the photo here
    // for nothing. Without a lens only "cityWindow" has to be built in.
    if (!GpuComposer::onGpu() || !library.carriesBuiltIn(QStringLiteral("cityWindow"))
        || !(lens.isNone() || library.carriesBuiltIn(QStringLiteral("windowLens"))))
        return std::nullopt;
    return GpuComposer::composite(cityCall(photo, uniforms, size, scale), lensLook(lens, size));
}

// The city pass decides success: without its picture the result is null, while a failed lens pass
// still gives the city picture, unlensed.
QImage onCpu(const ShaderLibrary &library, const ShaderCall &city, const WindowLens &lens, QSizeF size)
{
    std::optional<QImage> image = library.render(QStringLiteral("cityWindow"), city);
    if (!image || image->isNull())
        return {};
    const std::optional<WindowShaders::LensLook> look = lensLook(lens, size);
    if (!look)
        return *image;
    std::optional<QImage> lensed = library.render(QStringLiteral("windowLens"), WindowShaders::lensCall(city, *image, *look));
    return lensed && !lensed->isNull() ? *lensed : *image;
}

} // namespace

QImage render(const ShaderLibrary &library, const CityPhoto *photo, const std::vector<float> &uniforms,
              const WindowLens &lens, QSizeF size, qreal scale)
{
    if (std::optional<QImage> image = onGpu(library, photo, uniforms, lens, size, scale))
        return *image;
    return onCpu(library, cityCall(photo, uniforms, size, scale), lens, size);
}

Kept renderKeeping(const ShaderLibrary &library, const CityPhoto *photo, const std::vector<float> &uniforms,
                   const WindowLens &lens, QSizeF size, qreal scale)
{
    // On the GPU a new light is a new composite there, as cheap as a relight: nothing is kept.
    if (std::optional<QImage> image = onGpu(library, photo, uniforms, lens, size, scale))
        return {*image, nullptr};
    // The terms read the call the composite read: the photo's pictures are unpacked once.
    const ShaderCall city = cityCall(photo, uniforms, size, scale);
    Kept kept{onCpu(library, city, lens, size), nullptr};
    // Only this program's own functions are known to split by the light; another library's
    // composite is made whole each time.
    const bool own = library.carriesBuiltIn(QStringLiteral("cityWindow"))
                     && (lens.isNone() || library.carriesBuiltIn(QStringLiteral("windowLens")));
    if (!kept.image.isNull() && own)
        kept.terms = WindowShaders::CityTerms::make(city, lensLook(lens, size));
    return kept;
}

QImage relight(const WindowShaders::CityTerms &terms, const std::vector<float> &uniforms)
{
    return terms.relight(uniforms);
}

QImage relight(const WindowShaders::CityTerms &terms, const std::vector<float> &uniforms, const QRegion &shown,
               const QImage &previous)
{
    return terms.relight(uniforms, shown, previous);
}

} // namespace CompositeCanvas

namespace PaneComposite {

// fmod() leaves a value strictly between −360 and 360, so one turn added or taken is enough: 350
// becomes −10 and −190 becomes 170. Both 180 and −180 come back unchanged.
double wrapDegrees(double degrees)
{
    double r = std::fmod(degrees, 360.0);
    if (r > 180)
        r -= 360;
    if (r < -180)
        r += 360;
    return r;
}

double placeSeed(double lat, double lon)
{
    return std::fmod(lat * 12.9898 + lon * 78.233, 97.0);
}

std::vector<Skylight::Light> visible(const std::vector<Skylight::Light> &lights, double heading, double pitch,
                                     const CityCamera::Shot &shot)
{
    if (lights.empty() || shot.height == 0)
        return {};
    // The half angle is carried from the shot's height to its width through the tangent. With a
    // field of 60° and a shot twice as wide as high, tan 30° × 2 is about 1.155, so half is about
    // 49.1° and lights pass up to 52.1° either side.
    const double half = std::atan(std::tan(shot.fov / 2 * kRadians) * shot.width / shot.height) / kRadians;
    const double top = shot.fov / 2 + pitch + 3;
    std::vector<Skylight::Light> kept;
    for (const Skylight::Light &light : lights) {
        // Wrapped so that north does not split the view: azimuth 355 seen at heading 5 is −10, not
        // 350.
        const double relative = wrapDegrees(light.position.azimuth - heading);
        if (std::abs(relative) < half + 3 && light.position.altitude > -1 && light.position.altitude < top)
            kept.push_back(light);
    }
    // A smaller magnitude is a brighter light, so the cut after the sort drops the faintest; equal
    // ones keep the list's order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Skylight::Light &a, const Skylight::Light &b) { return a.magnitude < b.magnitude; });
    if (kept.size() > size_t(maxLights))
        kept.resize(maxLights);
    return kept;
}

std::vector<float> uniforms(const Here &here, const CityViewKey &key, Date at, QSizeF size, bool hasPhoto)
{
    return uniforms(here, key, at, size, hasPhoto, Skylight::lights(here.lat, here.lon, at));
}

std::vector<float> uniforms(const Here &here, const CityViewKey &key, Date at, QSizeF size, bool hasPhoto,
                            const std::vector<Skylight::Light> &lights)
{
    const CityCamera::Shot &shot = key.shot();
    const double heading = key.heading;
    const Skylight::Position sun = Skylight::sun(here.lat, here.lon, at);
    const Skylight::Moon moon = Skylight::moon(here.lat, here.lon, at);
    const WindowWeather weather = WindowWeather::from(here.weather);
    const double pitch = hasPhoto ? shot.pitch : shot.skyPitch();
    const double paneAspect = size.width() / (size.height() > 1 ? size.height() : 1.0);
    const double photoAspect = shot.aspect();
    // Decides which of entries 25 and 26 may fall below 1. A square pane with a photo of aspect
    // 1.5 gives 0.667 and 1; a pane of aspect 2 gives 1 and 0.75.
    const bool narrower = paneAspect < photoAspect;

    const std::vector<Skylight::Light> shown = visible(lights, heading, pitch, shot);
    std::vector<float> u;
    u.reserve(28 + 4 * shown.size());
    // Moving or inserting a value shifts the meaning of those after it. Counted from 0, entry 24
    // is the number of lights, and their groups of four start at entry 28.
    u = {
        float(sun.altitude),
        float(wrapDegrees(sun.azimuth - heading)),
        float(moon.position.altitude),
        float(wrapDegrees(moon.position.azimuth - heading)),
        float(moon.parallacticAngle),
        float(moon.distanceKm),
        float(pitch),
        float(shot.fov),
        float(photoAspect),
        float(weather.cloudLow),
        float(weather.cloudMid),
        float(weather.cloudHigh),
        float(weather.rain),
        float(weather.fog),
        float(weather.snow),
        float(weather.storm),
        float(weather.visibilityKm),
        float(wrapDegrees(weather.windFromDeg + 180 - heading) * kRadians),
        float(weather.windKmh),
        float(std::fmod(at.seconds, 86400.0)),
        float(placeSeed(here.lat, here.lon)),
        1.0f,
        1.0f,
        4.0f,
        float(shown.size()),
        float(narrower ? paneAspect / photoAspect : 1.0),
        float(narrower ? 1.0 : photoAspect / paneAspect),
        0.55f,
    };
    for (const Skylight::Light &light : shown) {
        u.push_back(float(wrapDegrees(light.position.azimuth - heading)));
        u.push_back(float(light.position.altitude));
        u.push_back(float(light.magnitude));
        u.push_back(float(light.colorIndex));
    }
    return u;
}

double mist(const std::optional<Weather> &weather, const WindowWeather &window)
{
    if (!weather)
        return 0;
    const double t = weather->tempC;
    if (t >= 12)
        return 0;
    // At 7° the cold factor is (12 − 7) / 10 = 0.5, so rain of 0.4 with less fog and snow gives
    // 0.2; from 2° down the factor stays 1.
    const double wet = std::max({window.rain, window.fog, 0.6 * window.snow});
    return std::min((12 - t) / 10, 1.0) * wet;
}

GlassArguments glassArguments(const Here &here, double heading, Date at, QSizeF size, bool heart, double heartX)
{
    const WindowWeather weather = WindowWeather::from(here.weather);
    GlassArguments a;
    // Folded while still a double: a float holds present-day seconds since 1970 only in steps of
    // 128. The value starts again at 0 every ten minutes.
    a.time = float(std::fmod(at.seconds, 600.0));
    a.rain = float(weather.rain + 0.3 * weather.storm);
    a.snow = float(weather.snow);
    // Frost starts at 0.25 just below freezing and is full from −6°: −2° gives 0.25 + 0.25 = 0.5.
    // Otherwise the default 0 stays.
    if (here.weather && here.weather->tempC < 0)
        a.frost = float(std::min(0.25 - here.weather->tempC * 0.125, 1.0));
    a.mist = float(mist(here.weather, weather));
    // The share of the wind blowing across the view, positive to the right and at full strength
    // from 30 km/h. At heading 0, 15 km/h from 270° gives 0.5 × sin 450° = 0.5; wind along the
    // line of sight gives about 0.
    a.wind = float(std::min(weather.windKmh / 30, 1.0) * std::sin((weather.windFromDeg + 180 - heading) * kRadians));
    a.seed = float(placeSeed(here.lat, here.lon));
    a.scale = float(size.height() / 900.0);
    a.heart = heart ? 1.0f : 0.0f;
    a.heartX = float(heartX);
    return a;
}

bool glassMoves(const WindowWeather &weather)
{
    return weather.rain > 0.01 || weather.snow > 0.01;
}

QDebug operator<<(QDebug d, const GlassArguments &a)
{
    QDebugStateSaver saver(d);
    d.nospace() << "GlassArguments(time " << a.time << ", rain " << a.rain << ", snow " << a.snow << ", frost " << a.frost
                << ", mist " << a.mist << ", wind " << a.wind << ", seed " << a.seed << ", scale " << a.scale
                << ", heart " << a.heart << ", heartX " << a.heartX << ')';
    return d;
}

} // namespace PaneComposite

} // namespace plinket
