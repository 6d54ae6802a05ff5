#pragma once

// What one call of "cityWindow" works from: the pane's geometry and weather read from its floats,
// and the colours its light gives the sky and the photo. Shared by the full composite and by the
// relight of kept terms (CityTerms), so both read the light alike. Only the shader files include it.

#include "widgets/support/shaders/LitWindows.h"
#include "widgets/support/shaders/PixelMaths.h"

#include <QRegion>

namespace plinket::WindowShaders {

struct CityScene {
    // Geometry: the pane in points and pixels, the camera and the crop.
    double W = 0, H = 0, scale = 1;
    int pw = 0, ph = 0;
    double pitch = 0, fov = 1, aspect = 1, cropX = 1, cropY = 1, halfH = 0;
    // Weather and the fixed gains.
    double cloud = 0, low = 0, rain = 0, fog = 0, snow = 0, storm = 0, windToward = 0, windKmh = 0;
    double seed = 0, skyGain = 1, photoGain = 1, starSize = 4, softness = 0;
    std::uint32_t salt = 0;
    // The light: the sun, the moon, the time of day and what they make of the sky's colours.
    double sunAlt = 0, sunAz = 0, moonAlt = 0, moonAz = 0, moonTurn = 0, moonKm = 0, dayTime = 0;
    int lightCount = 0;
    double day = 0, dusk = 0, night = 0;
    Rgb zenith, horizon, cloudLit, cloudDark;
    double windX = 0, windY = 0;
    bool sunUp = false, sunDisc = false;
    double glowGain = 0, discGain = 0;
    double coverLo = 0, coverSpan = 1, darkBase = 0, cloudAmount = 0;
    Rgb ground, haze, sunGlow, sunFace;
    double hazeK = 0;
    // The photo under that light.
    double lightLevel = 0;
    Rgb dayTint, duskTone, windowLight, far;
    bool litWindows = false;
    double windowShare = 0; // of the photo's windows, lit at this light: up to mostWindowsLit
    static constexpr double mostWindowsLit = 0.35;

    static CityScene of(QSizeF size, qreal scale, QSize pixels, const std::vector<float> &u,
                        const std::vector<QColor> &palette);

    // Screen fraction → angles, and back.
    double azimuthAt(double px) const { return ((0.5 + (px - 0.5) * cropX) - 0.5) * 2 * halfH; }
    double altitudeAt(double py) const { return pitch + (0.5 - (0.5 + (py - 0.5) * cropY)) * fov; }
    double screenX(double az) const { return (0.5 + (az / (2 * halfH)) / cropX) * W; }
    double screenY(double alt) const { return (0.5 - ((alt - pitch) / fov) / cropY) * H; }
    // The moon and the lights are drawn at all.
    double clearSky() const { return (1 - cloud * 0.85) * (1 - fog) * (1 - rain * 0.7); }
    bool drawsLights() const { return night > 0.05 && clearSky() > 0.05; }
};

// The cloud noise worked out every `step` pixels (empty without cloud), to interpolate per pixel.
struct CloudGrid {
    int step = 1;
    int width = 0;
    std::vector<float> values;

    bool isEmpty() const { return values.empty(); }
    // The interpolated noise of pixel row `py`, `pw` values into `out`.
    void row(int py, int pw, float *out) const;
    // Grid row `gy` interpolated along the row, `pw` values into `out`: row() blends two of these
    // (gy = py / step and the next) by (py mod step) / step, to the bit.
    void widen(int gy, int pw, float *out) const;
};
CloudGrid cloudGrid(const CityScene &s);

// The sky's colour at a pixel of azimuth `az` on a row of altitude difference to the sun `dAlt2`
// (squared) and interpolated cloud noise `noise` (none: no cloud), before ground and haze; false
// when neither the sun nor a cloud touches it, so the row's plain colour holds.
inline bool skyAt(const CityScene &s, const Rgb &base, double az, double dAlt2, const float *noise, Rgb &c)
{
    c = base;
    bool lit = false;
    // The sun's glow and disc.
    if (s.sunUp) {
        const double d2 = (az - s.sunAz) * (az - s.sunAz) + dAlt2;
        if (d2 < 90 * 90) {
            const double dSun = std::sqrt(d2);
            // exp(−t) by its first terms in the denominator: the same soft falloff near the sun,
            // at a fraction of the cost per pixel.
            const double t = dSun / 14;
            const double glowK = 1.0 / (1 + t * (1 + t * (0.5 + t / 6))) * s.glowGain;
            c = mix(c, s.sunGlow, clamp01(glowK));
            if (dSun < 1.6 && s.sunDisc)
                c = mix(c, s.sunFace, clamp01((1.6 - dSun) * 2) * s.discGain);
            lit = true;
        }
    }
    // Clouds: drifting noise, thicker as the cover grows, low cloud darker underneath.
    if (noise) {
        const double n = *noise;
        const double ct = clamp01((n + 0.15 * s.cloud - s.coverLo) / s.coverSpan);
        const double cover = ct * ct * (3 - 2 * ct);
        if (cover > 0) {
            const Rgb cc = mix(s.cloudLit, s.cloudDark, s.darkBase * (0.4 + 0.6 * n));
            c = mix(c, cc, cover * s.cloudAmount);
            lit = true;
        }
    }
    return lit;
}

// The photo's colour `c` (unpacked) at `distance` metres under the scene's light: tinted by the
// time of day, a lit window after dark where the window's `rank` (LitWindows; 1 for no window)
// falls under the night's share, the first lit the brightest, and faded toward the far haze by the
// weather.
inline Rgb photoLit(const CityScene &s, Rgb c, double rank, std::uint16_t distance)
{
    c = c * s.photoGain;
    c = c * s.dayTint * s.lightLevel;
    c = mix(c, c * s.duskTone * 1.3, s.dusk * 0.35);
    if (s.litWindows && rank < s.windowShare && distance < 4000)
        c = mix(c, s.windowLight * (1.1 - 0.35 * rank / s.windowShare), 0.85);
    const double d = clamp01(distance / 3000.0);
    return mix(c, s.far, clamp01(s.fog * (0.3 + 0.7 * d) + s.rain * 0.15 * d + s.snow * 0.2 * d));
}

inline int nearestIndex(double f, int size)
{
    return std::clamp(int(f * size), 0, size - 1);
}

// Where the photo lies in the pane's pixels: each pixel column's photo columns (sampleNearest's,
// worked out once; -1 outside the photo) and each row's lines. The pictures and the scene must
// outlive it.
struct PhotoPlacement {
    struct Column {
        int colour = -1;
        int depth = -1;
    };
    struct Row {
        const QRgb *colour = nullptr; // null outside the photo
        const QRgb *depth = nullptr;
        int line = -1; // of the colour picture
    };
    bool shown = false;
    std::vector<Column> columns;
    const QImage *colour = nullptr;
    const QImage *depth = nullptr;
    const CityScene *s = nullptr;

    // `colour` premultiplied, `depth` ARGB32.
    static PhotoPlacement of(const CityScene &s, const QImage &colour, const QImage &depth);
    Row row(int py) const;
    // Calls fn(py, px, pixel, metres, column, row) for each pixel of rows [first, end) where the
    // photo shows something: a colour not wholly transparent over a depth that is not sky.
    template <typename Fn>
    void forEachThing(int first, int end, Fn &&fn) const
    {
        for (int py = first; py < end; ++py) {
            const Row r = row(py);
            if (!r.colour)
                continue;
            for (int px = 0; px < int(columns.size()); ++px) {
                const Column &column = columns[size_t(px)];
                if (column.colour < 0)
                    continue;
                const QRgb p = r.colour[column.colour];
                if (qAlpha(p) == 0)
                    continue;
                const std::uint16_t d = decodeDepth(r.depth[column.depth]);
                if (d != skyDepth)
                    fn(py, px, p, d, column, r);
            }
        }
    }
    // An opaque photo pixel with something there hides the sky under it.
    bool covers(const Row &r, int px) const
    {
        const Column &column = columns[size_t(px)];
        return column.colour >= 0 && qAlpha(r.colour[column.colour]) == 255
               && decodeDepth(r.depth[column.depth]) != skyDepth;
    }
};

// The moon and the brighter lights over the sky, at the scene's scale; only inside `clip` (pixels)
// when it is not empty.
void paintSkyLights(QImage &image, const CityScene &s, const std::vector<float> &u, const QImage &moon,
                    const QRegion &clip = QRegion());

} // namespace plinket::WindowShaders
