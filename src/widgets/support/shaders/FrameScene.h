#pragma once

// What one call of "windowFrame" works from, and the walk over its pixels that tells each one's
// unlit colour. Shared by the full render and by the relight of kept terms (FrameTerms): the light
// acts on a pixel's unlit colour only through a factor and an offset per channel that depend on
// the column alone, so both read the wood, the paint and the light alike. Only the shader files
// include it.

#include "widgets/support/shaders/PixelMaths.h"

#include <optional>

namespace plinket::WindowShaders {

struct FrameRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    // Distance from a point outside to the rectangle (0 inside).
    double distance(double x, double y) const
    {
        const double dx = std::max({x0 - x, 0.0, x - x1});
        const double dy = std::max({y0 - y, 0.0, y - y1});
        return std::sqrt(dx * dx + dy * dy);
    }
};

// The light's share of a frame pixel: lit = unlit × factor + offset, per channel.
struct FrameLight {
    Rgb factor;
    Rgb offset;
};

struct FrameScene {
    // The floats that carry the light (the lamp, the panes' light and daylight, warmth, fade,
    // strength); every other one shapes the wood.
    static bool isLight(size_t i) { return (i >= 28 && i <= 36) || (i >= 39 && i <= 41); }

    // Null when the call has too few floats or makes no pixels.
    static std::optional<FrameScene> of(const ShaderCall &call);

    std::vector<float> u;
    int pw = 0, ph = 0;
    double scale = 1, W = 0, unit = 1;
    Rgb body, shade, accent, glow, gap;
    FrameRect glass[2], sash[2];
    double bar = 0, ovolo = 1, bead = 1, sashGap = 1;
    double lamp = 0;
    Rgb light[2];
    double day[2] = {0, 0};
    double grainScale = 1, material = 0, warmth = 0, fade = 0, strength = 0, fastenerY = 0, centre = 0;

    // What depends on the column alone, worked out once: most of the picture is clear glass, and
    // telling so is then a look-up.
    struct Column {
        double x = 0;
        int side = 0;
        bool inGlass = false; // within its side's glass, left to right
        bool onBar = false;
    };
    std::vector<Column> columns;

    bool barAcross(double y) const;
    bool glassRow(int side, double y) const { return y >= glass[side].y0 && y < glass[side].y1; }
    // The light at column px, under the light values of the frame floats `u`.
    FrameLight lightAt(int px, const std::vector<float> &u) const;
};

enum class FramePixel { clear, lit, fixed };

// Calls sink.row(py) once per row of [first, end), then sink.pixel(px, kind, c) for each of its
// pixels left to right: for a lit pixel c is its colour before the light, for a fixed one (the
// fastener, drawn over the light) its final colour; for clear glass c is not set.
template <typename Sink>
void frameRows(const FrameScene &s, int first, int end, Sink &sink);

namespace detail {

// The last argument and value of a costly function of one number. Across a frame's side pieces a
// distance changes only from column to column, across its top and bottom only from row to row, so a
// value is kept for the row's last pixel and for each column.
struct Recalled {
    double in = 0;
    double out = 0;
    bool known = false;
};

template <typename F>
double recall(Recalled &row, Recalled &column, double in, F &&f)
{
    if (row.known && row.in == in) {
        column = row;
        return row.out;
    }
    if (column.known && column.in == in) {
        row = column;
        return column.out;
    }
    row = column = {in, f(in), true};
    return row.out;
}

inline bool present(float line) { return line > -999999.0f; }

} // namespace detail

template <typename Sink>
void frameRows(const FrameScene &s, int first, int end, Sink &sink)
{
    using detail::present;
    const std::vector<float> &u = s.u;
    const double unit = s.unit, bar = s.bar, bead = s.bead, ovolo = s.ovolo, sashGap = s.sashGap;
    const double material = s.material, grainScale = s.grainScale, centre = s.centre, fastenerY = s.fastenerY;
    const FrameRect *glass = s.glass, *sash = s.sash;
    const Rgb body = s.body, shade = s.shade;
    NoiseCells grainCells, brushCells;
    detail::Recalled ovoloRow, casingRow;
    std::vector<detail::Recalled> ovoloColumns(s.columns.size()), casingColumns(s.columns.size());
    for (int py = first; py < end; ++py) {
        sink.row(py);
        const double y = (py + 0.5) / s.scale;
        const bool glassRow[2] = {s.glassRow(0, y), s.glassRow(1, y)};
        const bool barRow = s.barAcross(y);
        for (int px = 0; px < s.pw; ++px) {
            const FrameScene::Column &column = s.columns[size_t(px)];
            const double x = column.x;
            const int side = column.side;
            double relief = 0;      // −1 deep shadow … +1 highlight
            bool vertical = false;  // which way the grain runs
            bool dark = false;      // the gap between frame and sash, and the seam
            if (glassRow[side] && column.inGlass) {
                if (!barRow && !column.onBar) {
                    sink.pixel(px, FramePixel::clear, Rgb{});
                    continue;
                }
                // A glazing bar: a small moulding, lit from above.
                relief = 0.15;
                vertical = false;
                for (size_t i = 18; i <= 20; ++i)
                    if (present(at(u, i)) && std::abs(y - at(u, i)) < bar / 2)
                        relief = 0.3 * std::cos((y - at(u, i)) / (bar / 2) * kPi / 2) - 0.1;
                if (relief == 0.15)
                    vertical = true;
            } else if (sash[side].contains(x, y)) {
                const double d = glass[side].distance(x, y);
                vertical = x < glass[side].x0 || x >= glass[side].x1;
                if (d < bead)
                    relief = 0.25 - 0.5 * (d / bead);
                else if (d < bead + ovolo)
                    relief = 0.35 * detail::recall(ovoloRow, ovoloColumns[size_t(px)], (d - bead) / ovolo * kPi,
                                                   [](double a) { return std::sin(a); })
                             - 0.05;
                // The sash's own edge stands a little proud.
                const double toEdge = std::min({x - sash[side].x0, sash[side].x1 - x, y - sash[side].y0, sash[side].y1 - y});
                if (toEdge < sashGap * 1.5)
                    relief += 0.18 * (1 - toEdge / (sashGap * 1.5));
            } else {
                const double d = std::min(sash[0].distance(x, y), sash[1].distance(x, y));
                if (d < sashGap || (x > sash[0].x1 && x < sash[1].x0 && y > sash[0].y0 && y < sash[0].y1)) {
                    dark = true;
                } else {
                    // The casing: a broad flat board that catches the light away from the sashes.
                    vertical = y > sash[0].y0 && y < sash[0].y1;
                    // Past e⁻⁴⁰ the falloff is under half a unit in the last place of 0.06,
                    // so the difference is 0.06 exactly: no exp is needed out there.
                    const double falloff = -(d - sashGap) / (3 * unit);
                    relief = falloff < -40 ? 0.06
                                            : 0.06 - 0.22 * detail::recall(casingRow, casingColumns[size_t(px)], falloff,
                                                                           [](double a) { return std::exp(a); });
                }
            }

            Rgb c;
            if (dark) {
                c = s.gap;
            } else {
                const double along = vertical ? y : x;
                const double across = vertical ? x : y;
                // Wood shows long grain; paint a faint brush texture.
                // A zero weight makes its term zero whatever the noise: it is not read then.
                const double grain = material == 0 ? 0.0
                    : material * (0.5 + 0.5 * std::sin(across / (unit * grainScale) * 2.1
                                                        + 5 * fbm(across / (40 * unit), along / (400 * unit), 11, 4, grainCells)));
                const double brush = material == 1 ? 0.0
                    : (1 - material) * (fbm(across / (2 * unit), along / (60 * unit), 23, 4, brushCells) - 0.5) * 0.05;
                c = mix(body, shade, grain * 0.55);
                c = c * (1 + brush);
                c = relief >= 0 ? mix(c, {1, 1, 1}, relief * 0.5) : mix(c, shade * 0.6, -relief);
            }
            // The fastener is drawn over the light.
            if (!dark && std::abs(x - centre) < 5 * unit && std::abs(y - fastenerY) < 5 * unit
                && std::hypot(x - centre, y - fastenerY) < 5 * unit) {
                sink.pixel(px, FramePixel::fixed,
                           mix(s.accent, {1, 1, 1}, 0.3 * (1 - std::hypot(x - centre, y - fastenerY + 2 * unit) / (5 * unit))));
                continue;
            }
            sink.pixel(px, FramePixel::lit, c);
        }
    }
}

} // namespace plinket::WindowShaders
