#include "widgets/support/shaders/PixelMaths.h"

namespace plinket::WindowShaders {

namespace {

struct RectF {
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

RectF rectAt(const std::vector<float> &u, size_t i) { return {at(u, i), at(u, i + 1), at(u, i + 2), at(u, i + 3)}; }

bool present(float line) { return line > -999999.0f; }

} // namespace

QImage windowFrame(const ShaderCall &call)
{
    QImage image = blankImage(call);
    const std::vector<float> &u = call.floats(1);
    if (image.isNull() || u.size() < 43)
        return image;
    const std::vector<QColor> &palette = call.colors(2);
    const Rgb body = colorAt(palette, 0, {0.96, 0.93, 0.89});
    const Rgb shade = colorAt(palette, 1, {0.79, 0.73, 0.64});
    const Rgb accent = colorAt(palette, 2, {0.79, 0.64, 0.42});
    const Rgb glow = colorAt(palette, 3, {1.0, 0.87, 0.72});
    const Rgb gap = colorAt(palette, 4, {0.24, 0.2, 0.17});

    const ShaderFloat2 size = call.float2(0);
    const double W = size.x > 0 ? size.x : call.size.width();
    const double unit = std::max(0.3f, at(u, 0));
    const RectF glass[2] = {rectAt(u, 1), rectAt(u, 5)};
    const RectF sash[2] = {rectAt(u, 9), rectAt(u, 13)};
    const double bar = at(u, 17);
    const double ovolo = std::max(0.5f, at(u, 25));
    const double bead = std::max(0.5f, at(u, 26));
    const double sashGap = std::max(0.5f, at(u, 27));
    const double lamp = at(u, 28);
    const Rgb light[2] = {{at(u, 29), at(u, 30), at(u, 31)}, {at(u, 32), at(u, 33), at(u, 34)}};
    const double day[2] = {at(u, 35), at(u, 36)};
    const double grainScale = std::max(0.1f, at(u, 37));
    const double material = at(u, 38);
    const double warmth = at(u, 39);
    const double fade = at(u, 40);
    const double strength = at(u, 41);
    const double fastenerY = at(u, 42);
    const double centre = (sash[0].x1 + sash[1].x0) / 2;

    // A glazing bar crosses a glass at a row (across) or a column of its side (along).
    const auto barAcross = [&](double y) {
        if (bar <= 0)
            return false;
        for (size_t i = 18; i <= 20; ++i)
            if (present(at(u, i)) && std::abs(y - at(u, i)) < bar / 2)
                return true;
        return false;
    };
    const auto barAlong = [&](int g, double x) {
        if (bar <= 0)
            return false;
        const size_t first = g == 0 ? 21 : 23;
        for (size_t i = first; i < first + 2; ++i)
            if (present(at(u, i)) && std::abs(x - at(u, i)) < bar / 2)
                return true;
        return false;
    };

    const double scale = call.scale;
    const int pw = image.width();
    // What depends on the column alone, worked out once: most of the picture is clear glass, and
    // telling so is then a look-up.
    struct FrameColumn {
        double x = 0;
        int side = 0;
        bool inGlass = false; // within its side's glass, left to right
        bool onBar = false;
    };
    std::vector<FrameColumn> columns(static_cast<size_t>(std::max(0, pw)));
    for (int px = 0; px < pw; ++px) {
        const double x = (px + 0.5) / scale;
        const int side = x < centre ? 0 : 1;
        columns[size_t(px)] = {x, side, x >= glass[side].x0 && x < glass[side].x1, barAlong(side, x)};
    }
    forRows(image.height(), [&](int first, int end) {
        NoiseCells grainCells, brushCells;
        Recalled ovoloRow, casingRow;
        std::vector<Recalled> ovoloColumns(columns.size()), casingColumns(columns.size());
        for (int py = first; py < end; ++py) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const double y = (py + 0.5) / scale;
            const bool glassRow[2] = {y >= glass[0].y0 && y < glass[0].y1, y >= glass[1].y0 && y < glass[1].y1};
            const bool barRow = barAcross(y);
            for (int px = 0; px < pw; ++px) {
                const FrameColumn &column = columns[size_t(px)];
                const double x = column.x;
                const int side = column.side;
                double relief = 0;      // −1 deep shadow … +1 highlight
                bool vertical = false;  // which way the grain runs
                bool dark = false;      // the gap between frame and sash, and the seam
                if (glassRow[side] && column.inGlass) {
                    if (!barRow && !column.onBar) {
                        line[px] = 0;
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
                        relief = 0.35 * recall(ovoloRow, ovoloColumns[size_t(px)], (d - bead) / ovolo * kPi,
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
                                                : 0.06 - 0.22 * recall(casingRow, casingColumns[size_t(px)], falloff,
                                                                       [](double a) { return std::exp(a); });
                    }
                }

                Rgb c;
                if (dark) {
                    c = gap;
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
                // The light of the pane beside it, the room's lamp and the style's lens.
                const double t = clamp01(x / std::max(1.0, W));
                const Rgb through = mix(light[0], light[1], t);
                const double daylight = day[0] * (1 - t) + day[1] * t;
                const Rgb lit = mix({0.55, 0.56, 0.62}, through, 0.45 + 0.55 * daylight);
                c = c * mix({1, 1, 1}, lit, clamp01(strength));
                c = mix(c, c * glow, clamp01(lamp * 0.35 + warmth * 0.15));
                c = mix(c, {0.86, 0.84, 0.8}, clamp01(fade * 0.18));
                if (!dark && std::abs(x - centre) < 5 * unit && std::abs(y - fastenerY) < 5 * unit
                    && std::hypot(x - centre, y - fastenerY) < 5 * unit)
                    c = mix(accent, {1, 1, 1}, 0.3 * (1 - std::hypot(x - centre, y - fastenerY + 2 * unit) / (5 * unit)));
                line[px] = packOpaque(c);
            }
        }
    });
    return image;
}

} // namespace plinket::WindowShaders
