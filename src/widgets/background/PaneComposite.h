#pragma once

// What a window pane shows under and on its glass: the composite of the city photo with the place's
// sky and weather seen through the style's lens, and the values handed to the glass over it. Pure
// functions over plain values; the fixed pictures are made once, from any thread.

#include "widgets/background/WindowLens.h"
#include "core/board/Wire.h"
#include "widgets/cityview/CityPhoto.h"
#include "widgets/cityview/CityViewKey.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/Skylight.h"
#include "widgets/support/WindowWeather.h"
#include "widgets/support/shaders/CityTerms.h"
#include "core/sync/Here.h"

#include <QImage>
#include <QSizeF>

#include <optional>
#include <vector>

namespace plinket {

namespace CompositeCanvas {

// "Sky/moon.png" of the widgets resources, or a 1 × 1 grey (200, 200, 200, 255) picture when it is
// missing or unreadable.
const QImage &moon();
// 1 × 1 transparent: no colour picture.
const QImage &emptyCity();
// 1 × 1 (255, 255, 0, 255): no depth picture, which reads as all sky.
const QImage &emptyDepth();
// The moon as read from `path`, with the grey fallback; moon() is this of the resource, once.
QImage readMoon(const QString &path);

// The composite at `scale` pixels per point: "cityWindow" with the photo's pictures (or the empty
// ones), the moon, `uniforms` and the sky palette; then "windowLens" unless the lens is none. A
// null image without the board's shaders or when the library makes none.
QImage render(const CityPhoto *photo, const std::vector<float> &uniforms, const WindowLens &lens, QSizeF size,
              qreal scale);
// The same with `library` for the board's, whatever the board holds: a worker renders with its
// own copy of the board's library.
QImage render(const ShaderLibrary &library, const CityPhoto *photo, const std::vector<float> &uniforms,
              const WindowLens &lens, QSizeF size, qreal scale);

// A composite and the terms a later light needs of it: none when the library's "cityWindow" or
// lens is not this program's own.
struct Kept {
    QImage image;
    std::shared_ptr<const WindowShaders::CityTerms> terms;
};
Kept renderKeeping(const ShaderLibrary &library, const CityPhoto *photo, const std::vector<float> &uniforms,
                   const WindowLens &lens, QSizeF size, qreal scale);
// The composite for other uniforms of the same pane, photo, weather and lens, from its kept terms;
// null when the uniforms differ in more than the light.
QImage relight(const WindowShaders::CityTerms &terms, const std::vector<float> &uniforms);
// The same only where the pane shows (`shown`, pixels, and what the lens reads around it); the
// rest keeps `previous`'s pixels.
QImage relight(const WindowShaders::CityTerms &terms, const std::vector<float> &uniforms, const QRegion &shown,
               const QImage &previous);

} // namespace CompositeCanvas

namespace PaneComposite {

// Into −180 … 180: the remainder by 360 keeping the sign, > 180 less 360, < −180 plus 360.
double wrapDegrees(double degrees);
// (lat × 12.9898 + lon × 78.233) mod 97, keeping the sign.
double placeSeed(double lat, double lon);

// The lights a shot at `heading` and `pitch` can show: within the half width plus 3° either side
// and between −1° and the top plus 3° (both strict), brightest first (stable), at most 96.
std::vector<Skylight::Light> visible(const std::vector<Skylight::Light> &lights, double heading, double pitch,
                                     const CityCamera::Shot &shot);
inline constexpr int maxLights = 96;

// The sky, camera and weather values of "cityWindow" for a pane of `size` points at `at`: 28 floats
// plus 4 per visible light. Without a photo the camera looks up to the shot's sky pitch.
std::vector<float> uniforms(const Here &here, const CityViewKey &key, Date at, QSizeF size, bool hasPhoto);
// The same over a given list of lights (the sky's lights at `at` in the overload above).
std::vector<float> uniforms(const Here &here, const CityViewKey &key, Date at, QSizeF size, bool hasPhoto,
                            const std::vector<Skylight::Light> &lights);

// Condensation: 0 without weather or from 12 °C up; else min((12 − t) / 10, 1) × the largest of
// rain, fog and 0.6 × snow.
double mist(const std::optional<Weather> &weather, const WindowWeather &window);

// The eleven values of "windowGlass" after the size.
struct GlassArguments {
    float time = 0;
    float rain = 0;
    float snow = 0;
    float frost = 0;
    float mist = 0;
    float wind = 0;
    float seed = 0;
    float scale = 0;
    float heart = 0;
    float heartX = 0;

    bool operator==(const GlassArguments &) const = default;
};
GlassArguments glassArguments(const Here &here, double heading, Date at, QSizeF size, bool heart, double heartX);
// The glass moves only in rain or snow above 0.01 (and while the ambient gate is open).
bool glassMoves(const WindowWeather &weather);

QDebug operator<<(QDebug d, const GlassArguments &a);

} // namespace PaneComposite

} // namespace plinket
