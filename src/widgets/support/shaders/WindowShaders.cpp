#include "widgets/support/shaders/WindowShaders.h"

#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>

namespace plinket::WindowShaders {

namespace {

constexpr double kPi = std::numbers::pi;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

Rgb mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }
double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
double smoothstep(double e0, double e1, double x)
{
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

Rgb rgbOf(const QColor &c) { return {c.redF(), c.greenF(), c.blueF()}; }
Rgb colorAt(const std::vector<QColor> &colors, size_t i, Rgb fallback)
{
    return i < colors.size() ? rgbOf(colors[i]) : fallback;
}

// std::lround for 0 ≤ v < 2³¹ without the library call. Adding a half and truncating rounds every
// such v as lround does but one: 0.5 − 2⁻⁵⁴, whose sum with a half rounds up to 1.
Q_ALWAYS_INLINE int roundHalfUp(double v)
{
    constexpr double justUnderHalf = 0.49999999999999994;
    static_assert(justUnderHalf < 0.5 && justUnderHalf + 0.5 == 1.0);
    return v == justUnderHalf ? 0 : int(v + 0.5);
}

QRgb pack(Rgb c, double alpha)
{
    const double a = clamp01(alpha);
    const auto ch = [a](double v) { return roundHalfUp(clamp01(v) * a * 255.0); };
    return qRgba(ch(c.r), ch(c.g), ch(c.b), roundHalfUp(a * 255.0));
}

// pack(c, 1), its alpha multiplications left out (× 1 changes nothing).
Q_ALWAYS_INLINE QRgb packOpaque(Rgb c)
{
    const auto ch = [](double v) { return roundHalfUp(clamp01(v) * 255.0); };
    return qRgba(ch(c.r), ch(c.g), ch(c.b), 255);
}

// 1 / a for every alpha, the same quotients unpack would divide out per pixel.
const std::array<double, 256> &inverseAlpha()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int a = 1; a < 256; ++a)
            t[size_t(a)] = 1.0 / a;
        return t;
    }();
    return table;
}

Q_ALWAYS_INLINE Rgb unpack(QRgb p, const std::array<double, 256> &inverse)
{
    const int a = qAlpha(p);
    if (a == 0)
        return {};
    const double k = inverse[size_t(a)];
    return {qRed(p) * k, qGreen(p) * k, qBlue(p) * k};
}

Rgb unpack(QRgb p) { return unpack(p, inverseAlpha()); }

// floor(v) for |v| < 2⁶³, exactly, without the library call the baseline instruction set needs.
double floorOf(double v)
{
    const double t = double(std::int64_t(v));
    return t > v ? t - 1 : t;
}

double luminance(Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// Integer hash to [0, 1).
double hash(std::int64_t x, std::int64_t y, std::uint32_t salt)
{
    std::uint64_t h = std::uint64_t(x) * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(y) + 0x632BE59BD9B4E019ull + salt);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 33;
    return double(h >> 11) / 9007199254740992.0;
}


// The corner values of the last lattice cell one octave of a noise read: neighbouring pixels mostly
// fall in the same cell, and its four hashes are then not worked out again.
struct NoiseCell {
    std::int64_t ix = 0, iy = 0;
    std::uint32_t salt = 0;
    bool known = false;
    double a = 0, b = 0, c = 0, d = 0;
};

double valueNoise(double x, double y, std::uint32_t salt, NoiseCell &cell)
{
    const double fx = floorOf(x), fy = floorOf(y);
    const auto ix = std::int64_t(fx), iy = std::int64_t(fy);
    const double tx = x - fx, ty = y - fy;
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    if (!cell.known || cell.ix != ix || cell.iy != iy || cell.salt != salt) {
        cell = {ix, iy, salt, true, hash(ix, iy, salt), hash(ix + 1, iy, salt), hash(ix, iy + 1, salt),
                hash(ix + 1, iy + 1, salt)};
    }
    const double a = cell.a, b = cell.b, c = cell.c, d = cell.d;
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// Enough cells for the most octaves any caller reads.
using NoiseCells = std::array<NoiseCell, 5>;

double fbm(double x, double y, std::uint32_t salt, int octaves, NoiseCells &cells)
{
    double sum = 0, amp = 0.5, norm = 0;
    const int count = std::min(octaves, int(cells.size()));
    for (int i = 0; i < count; ++i) {
        sum += amp * valueNoise(x, y, salt + std::uint32_t(i) * 131u, cells[size_t(i)]);
        norm += amp;
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum / norm;
}

QImage blankImage(const ShaderCall &call)
{
    const QSize px = call.pixelSize();
    QImage image(px.isEmpty() ? QSize(0, 0) : px, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

float at(const std::vector<float> &v, size_t i) { return i < v.size() ? v[i] : 0.0f; }

// Nearest sample of `image` at fractions (u, v) of its size; transparent outside.
QRgb sampleNearest(const QImage &image, double u, double v)
{
    if (image.isNull() || u < 0 || v < 0 || u >= 1 || v >= 1)
        return 0;
    const int x = std::clamp(int(u * image.width()), 0, image.width() - 1);
    const int y = std::clamp(int(v * image.height()), 0, image.height() - 1);
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

QImage premultiplied(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A soft copy: scaled down by `factor` and back up, smoothly.
QImage softened(const QImage &image, int factor)
{
    if (image.isNull())
        return image;
    const QSize small(std::max(1, image.width() / factor), std::max(1, image.height() / factor));
    return image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// ---------------------------------------------------------------------------------------------
// Frame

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

void forRows(int height, const std::function<void(int first, int end)> &rows)
{
    if (height <= 0)
        return;
    const int bandHeight = std::max(8, height / 32);
    const int bands = (height + bandHeight - 1) / bandHeight;
    struct Shared {
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable done;
        int finished = 0;
    };
    auto shared = std::make_shared<Shared>();
    const auto work = [shared, bands, bandHeight, height, &rows] {
        for (;;) {
            const int band = shared->next.fetch_add(1);
            if (band >= bands)
                return;
            rows(band * bandHeight, std::min(height, (band + 1) * bandHeight));
            std::lock_guard lock(shared->mutex);
            if (++shared->finished == bands)
                shared->done.notify_all();
        }
    };
    // The application deletes the global pool before the pools it owns: a render still running
    // as it quits has no helpers.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int helpers = pool ? std::min(bands - 1, std::max(0, pool->maxThreadCount() - 1)) : 0;
    for (int i = 0; i < helpers; ++i) {
        // tryStart never queues: a helper that cannot start now leaves its bands to this thread.
        if (!pool->tryStart(std::function<void()>(work)))
            break;
    }
    work();
    std::unique_lock lock(shared->mutex);
    shared->done.wait(lock, [&] { return shared->finished == bands; });
}

QRgb encodeDepth(std::uint16_t metres)
{
    return qRgba(metres >> 8, metres & 0xFF, 0, 255);
}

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

// ---------------------------------------------------------------------------------------------
// Curtain

CurtainSpan curtainSpan(const std::vector<float> &u)
{
    const double unit = std::max(0.3f, at(u, 0));
    const double dir = at(u, 4) < 0 ? -1 : 1;
    const double outer = dir > 0 ? at(u, 1) : at(u, 2);
    const double leading = at(u, 3) + dir * 4 * unit;
    return {outer, leading, at(u, 13)};
}

double curtainSwing(const std::vector<float> &u, double y)
{
    if (at(u, 6) == 0.0f)
        return 0;
    const double unit = std::max(0.3f, at(u, 0));
    const CurtainSpan span = curtainSpan(u);
    const double depth = clamp01(y / std::max(1.0, span.hem));
    const double phase = 2 * kPi * double(at(u, 5));
    return 6 * unit * std::pow(depth, 1.5) * std::sin(phase + y / (160 * unit)) * 0.5 * (1 - std::cos(phase * 0.5 + 1));
}

QImage windowCurtain(const ShaderCall &call)
{
    QImage image = blankImage(call);
    const std::vector<float> &u = call.floats(1);
    if (image.isNull() || u.size() < 18)
        return image;
    const std::vector<QColor> &linen = call.colors(2);
    const Rgb cloth = colorAt(linen, 0, {0.96, 0.93, 0.89});
    const Rgb fold = colorAt(linen, 1, {0.86, 0.82, 0.76});
    const Rgb warm = colorAt(linen, 2, {1.0, 0.87, 0.72});
    const double unit = std::max(0.3f, at(u, 0));
    const CurtainSpan span = curtainSpan(u);
    const double dir = span.leading >= span.outer ? 1 : -1;
    const double width = std::abs(span.leading - span.outer);
    const double lamp = at(u, 7);
    const Rgb tint{at(u, 8), at(u, 9), at(u, 10)};
    const double dark = at(u, 11);
    const double day = at(u, 12);
    const double warmth = at(u, 14);
    const double fade = at(u, 15);
    const auto salt = std::uint32_t(std::lround(at(u, 16) * 1000));
    const double origin = at(u, 17);
    const double scale = call.scale;

    const int pw = image.width();
    forRows(image.height(), [&](int first, int end) {
        NoiseCells wobbleCells, slubCells;
        for (int py = first; py < end; ++py) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const double y = (py + 0.5) / scale;
            if (y >= span.hem + 1) {
                std::fill(line, line + pw, 0);
                continue;
            }
            const double swing = curtainSwing(u, y);
            const double stretch = width > 0 ? (width + swing) / width : 1;
            const double hemAlpha = clamp01(span.hem + 1 - y);
            for (int px = 0; px < pw; ++px) {
                const double x = origin + (px + 0.5) / scale;
                // Where this point lies on the still linen: each row stretches from its outer edge.
                const double t = dir * (x - span.outer) / stretch;
                if (t < 0 || t >= width) {
                    line[px] = 0;
                    continue;
                }
                // Folds: a few broad waves of uneven width, deepest near the top where the linen
                // gathers, and a fine weave over them.
                const double wobble = fbm(t / (120 * unit), y / (700 * unit), salt, 4, wobbleCells);
                const double phase = t / (56 * unit) * 2 * kPi + 7 * wobble;
                const double gather = 0.55 + 0.45 * (1 - clamp01(y / std::max(1.0, span.hem)));
                const double wave = 0.5 + 0.5 * std::cos(phase);
                const double weave = 0.5 + 0.25 * (std::sin(x * 2 * kPi / (1.7 * unit)) + std::sin(y * 2 * kPi / (1.7 * unit)));
                const double slub = fbm(x / (3 * unit), y / (0.8 * unit), salt + 7, 4, slubCells);
                Rgb c = mix(cloth, fold, std::pow(wave, 1.6) * 0.75 * gather);
                c = c * (0.97 + 0.04 * weave + 0.05 * (slub - 0.5));
                // Light through the linen: daylight from behind, the lamp from the room.
                const double glowAmount = 0.25 * day * (1 - wave) + 0.3 * lamp;
                c = mix(c, warm, clamp01(glowAmount + warmth * 0.1));
                c = c * mix({1, 1, 1}, tint, 0.6);
                c = c * (1 - 0.35 * dark * (1 - day));
                c = mix(c, {0.9, 0.88, 0.85}, clamp01(fade * 0.15));
                // The leading edge and the hem are folded over: a darker seam.
                const double edge = std::min(width - t, span.hem - y);
                if (edge < 3 * unit)
                    c = c * (0.9 + 0.1 * edge / (3 * unit));
                const double edgeAlpha = clamp01((width - t) * scale);
                line[px] = pack(c, std::min(hemAlpha, edgeAlpha));
            }
        }
    });
    return image;
}

// ---------------------------------------------------------------------------------------------
// City photo painting

QImage cityPaint(const ShaderCall &call)
{
    QImage image = blankImage(call);
    if (image.isNull())
        return image;
    QImage colour = premultiplied(call.image(1));
    if (colour.isNull())
        return image;
    if (colour.size() != image.size())
        colour = colour.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage depth = call.image(2).convertToFormat(QImage::Format_ARGB32);
    const int radius = std::clamp(int(std::lround(call.number(3))), 0, 16);
    const double strength = clamp01(call.number(4));
    const int w = image.width(), h = image.height();

    // A box blur in two passes; the paint takes the broad colour of the blur and the edges of the
    // photo.
    QImage across(w, h, QImage::Format_ARGB32_Premultiplied);
    forRows(h, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const auto *src = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
            auto *dst = reinterpret_cast<QRgb *>(across.scanLine(y));
            for (int x = 0; x < w; ++x) {
                int r = 0, g = 0, b = 0, a = 0, n = 0;
                for (int k = std::max(0, x - radius); k <= std::min(w - 1, x + radius); ++k, ++n) {
                    r += qRed(src[k]), g += qGreen(src[k]), b += qBlue(src[k]), a += qAlpha(src[k]);
                }
                dst[x] = qRgba(r / n, g / n, b / n, a / n);
            }
        }
    });
    forRows(h, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const auto *src = reinterpret_cast<const QRgb *>(colour.constScanLine(y));
            auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                int r = 0, g = 0, b = 0, a = 0, n = 0;
                for (int k = std::max(0, y - radius); k <= std::min(h - 1, y + radius); ++k, ++n) {
                    const QRgb p = reinterpret_cast<const QRgb *>(across.constScanLine(k))[x];
                    r += qRed(p), g += qGreen(p), b += qBlue(p), a += qAlpha(p);
                }
                const QRgb blurred = qRgba(r / n, g / n, b / n, a / n);
                const Rgb photo = unpack(src[x]);
                Rgb soft = unpack(blurred);
                // Posterise the broad colour a little, like strokes of flat paint.
                soft = {std::round(soft.r * 12) / 12, std::round(soft.g * 12) / 12, std::round(soft.b * 12) / 12};
                const double detail = luminance(photo) - luminance(unpack(blurred));
                Rgb c = mix(photo, soft + Rgb{detail, detail, detail} * 0.6, strength);
                // Far things fade into the air.
                if (!depth.isNull()) {
                    const std::uint16_t d = decodeDepth(depth.pixel(std::min(depth.width() - 1, x * depth.width() / w),
                                                                    std::min(depth.height() - 1, y * depth.height() / h)));
                    if (d != skyDepth)
                        c = mix(c, {0.82, 0.85, 0.9}, clamp01(d / 6000.0) * 0.35 * strength);
                }
                dst[x] = pack(c, qAlpha(src[x]) / 255.0);
            }
        }
    });
    return image;
}

// ---------------------------------------------------------------------------------------------
// The pane: sky, weather, photo

QImage cityWindow(const ShaderCall &call)
{
    QImage image = blankImage(call);
    if (image.isNull())
        return image;
    const std::vector<float> &u = call.floats(4);
    const std::vector<QColor> &pal = call.colors(5);
    const QImage colour = premultiplied(call.image(1));
    const QImage depth = call.image(2).convertToFormat(QImage::Format_ARGB32);
    const QImage moon = premultiplied(call.image(3));
    const auto P = [&](size_t i) { return colorAt(pal, i, {0.5, 0.5, 0.5}); };

    const double W = call.size.width(), H = call.size.height();
    const double sunAlt = at(u, 0), sunAz = at(u, 1);
    const double moonAlt = at(u, 2), moonAz = at(u, 3), moonTurn = at(u, 4);
    const double pitch = at(u, 6), fov = std::max(1.0f, at(u, 7)), aspect = std::max(0.05f, at(u, 8));
    const double cloud = clamp01(std::max({at(u, 9), at(u, 10), at(u, 11)}));
    const double low = clamp01(at(u, 9));
    const double rain = clamp01(at(u, 12)), fog = clamp01(at(u, 13)), snow = clamp01(at(u, 14)), storm = clamp01(at(u, 15));
    const double windToward = at(u, 17), windKmh = at(u, 18);
    const double dayTime = at(u, 19), seed = at(u, 20);
    const double skyGain = at(u, 21), photoGain = at(u, 22), starSize = at(u, 23);
    const int lightCount = std::clamp(int(at(u, 24)), 0, 96);
    const double cropX = at(u, 25) > 0 ? at(u, 25) : 1, cropY = at(u, 26) > 0 ? at(u, 26) : 1;
    const double softness = at(u, 27);
    const auto salt = std::uint32_t(std::lround(std::abs(seed) * 1000));

    const double halfH = std::atan(std::tan(fov / 2 * kPi / 180) * aspect) * 180 / kPi;
    // Screen fraction → angles, and back.
    const auto azimuthAt = [&](double px) { return ((0.5 + (px - 0.5) * cropX) - 0.5) * 2 * halfH; };
    const auto altitudeAt = [&](double py) { return pitch + (0.5 - (0.5 + (py - 0.5) * cropY)) * fov; };
    const auto screenX = [&](double az) { return (0.5 + (az / (2 * halfH)) / cropX) * W; };
    const auto screenY = [&](double alt) { return (0.5 - ((alt - pitch) / fov) / cropY) * H; };

    const double day = smoothstep(-10, 6, sunAlt);
    const double dusk = std::exp(-std::pow(sunAlt / 7.0, 2));
    const double night = 1 - smoothstep(-14, -4, sunAlt);
    const Rgb zenith = mix(mix(P(0), P(2), dusk * (1 - day) + 0.2 * dusk), mix(P(5), P(9), 0.35), day) * skyGain;
    const Rgb horizon = mix(mix(P(1), P(6), dusk), P(8), day * (1 - dusk * 0.6)) * skyGain;
    const Rgb cloudLit = mix(mix(P(4), P(10), 0.5 + 0.5 * day), P(9), day * (1 - rain) * 0.7);
    const Rgb cloudDark = mix(P(4), P(10), day) * (1 - 0.4 * storm);
    const double drift = dayTime * windKmh / 3600.0 * 0.05;
    const double windX = std::sin(windToward) * drift, windY = std::cos(windToward) * drift * 0.2;

    const double scale = call.scale;
    const int pw = image.width(), ph = image.height();

    // The cloud field is soft: its finest octave spans many pixels, so it is worked out on a grid
    // a fraction of that apart and interpolated in between, which the eye cannot tell apart.
    int step = 1, gridW = 0;
    std::vector<float> cloudGrid;
    if (cloud > 0.01) {
        const double degPerPxX = cropX * 2 * halfH / (W * scale), degPerPxY = cropY * fov / (H * scale);
        const double finest = 2.03 * 2.03;
        const double cellPx = std::min(28 / finest / std::max(1e-9, degPerPxX), 9 / finest / std::max(1e-9, degPerPxY));
        step = std::clamp(int(cellPx / 8), 1, 8);
        gridW = pw / step + 2;
        const int gridH = ph / step + 2;
        cloudGrid.resize(size_t(gridW) * size_t(gridH));
        forRows(gridH, [&](int first, int end) {
            NoiseCells cells;
            for (int gy = first; gy < end; ++gy) {
                const double alt = altitudeAt((gy * step + 0.5) / scale / H);
                float *row = cloudGrid.data() + size_t(gy) * size_t(gridW);
                for (int gx = 0; gx < gridW; ++gx) {
                    const double az = azimuthAt((gx * step + 0.5) / scale / W);
                    row[gx] = float(fbm(az / 28 + windX + seed, alt / 9 + windY, salt, 3, cells));
                }
            }
        });
    }

    const bool sunUp = sunAlt > -8;
    const double glowGain = (0.5 * day + 0.8 * dusk) * (1 - cloud * 0.6);
    const bool sunDisc = sunAlt > -1;
    const double discGain = 1 - cloud * 0.8;
    const double coverLo = 1 - cloud, coverHi = 1 - cloud + 0.25 + softness * 0.3;
    const double coverSpan = coverHi - coverLo;
    const double darkBase = clamp01(low * 0.6 + rain * 0.5);
    const double cloudAmount = 0.55 + 0.45 * cloud;
    const Rgb ground = P(3) * (0.6 + 0.4 * day);
    const Rgb haze = P(11) * (0.45 + 0.55 * day);
    const double hazeK = clamp01(fog * 0.75 + rain * 0.2 + snow * 0.25);
    const Rgb sunGlow = P(7), sunFace = P(9);
    std::vector<double> azimuths(static_cast<size_t>(pw));
    for (int px = 0; px < pw; ++px)
        azimuths[size_t(px)] = azimuthAt((px + 0.5) / scale / W);

    // Where the photo lies, for both passes: each pixel column's photo columns (sampleNearest's,
    // worked out once; -1 outside the photo) and each row's lines. Without a depth picture
    // everything reads as sky and the photo covers nothing.
    const bool photoShown = !(qAlpha(sampleNearest(colour, 0.5, 0.5)) == 0 && colour.width() <= 1) && !depth.isNull();
    struct PhotoColumn {
        int colour = -1;
        int depth = -1;
        std::int64_t cell = 0;
    };
    struct PhotoRow {
        const QRgb *colour = nullptr; // null outside the photo
        const QRgb *depth = nullptr;
        double v = 0;
    };
    const auto nearestIndex = [](double f, int size) { return std::clamp(int(f * size), 0, size - 1); };
    std::vector<PhotoColumn> columns(photoShown ? static_cast<size_t>(pw) : 0);
    for (int px = 0; px < int(columns.size()); ++px) {
        const double uu = 0.5 + ((px + 0.5) / scale / W - 0.5) * cropX;
        if (uu < 0 || uu >= 1)
            continue;
        columns[size_t(px)] = {nearestIndex(uu, colour.width()), nearestIndex(uu, depth.width()), std::int64_t(uu * 400)};
    }
    const auto photoRow = [&](int py) {
        const double v = 0.5 + ((py + 0.5) / scale / H - 0.5) * cropY;
        if (!photoShown || v < 0 || v >= 1)
            return PhotoRow{};
        return PhotoRow{reinterpret_cast<const QRgb *>(colour.constScanLine(nearestIndex(v, colour.height()))),
                        reinterpret_cast<const QRgb *>(depth.constScanLine(nearestIndex(v, depth.height()))), v};
    };

    forRows(ph, [&](int first, int end) {
        std::vector<float> noiseRow(cloudGrid.empty() ? 0 : size_t(pw));
        for (int py = first; py < end; ++py) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const PhotoRow photo = photoRow(py);
            const double fy = (py + 0.5) / scale / H;
            const double alt = altitudeAt(fy);
            const double up = clamp01(alt / 55.0);
            const Rgb base = mix(horizon, zenith, std::pow(up, 0.6));
            const double dAlt2 = (alt - sunAlt) * (alt - sunAlt);
            const double groundK = alt < 0 ? clamp01(-alt / 3) : 0;
            if (!noiseRow.empty()) {
                const int gy = py / step;
                const float ty = float(py - gy * step) / float(step);
                const float *g0 = cloudGrid.data() + size_t(gy) * size_t(gridW);
                const float *g1 = g0 + gridW;
                for (int px = 0; px < pw; ++px) {
                    const int gx = px / step;
                    const float tx = float(px - gx * step) / float(step);
                    const float top = g0[gx] + (g0[gx + 1] - g0[gx]) * tx;
                    const float bottom = g1[gx] + (g1[gx + 1] - g1[gx]) * tx;
                    noiseRow[size_t(px)] = top + (bottom - top) * ty;
                }
            }
            // Away from the sun and the clouds a row is one colour: worked out once.
            Rgb plainColour = base;
            if (groundK > 0)
                plainColour = mix(plainColour, ground, groundK);
            const QRgb plain = packOpaque(mix(plainColour, haze, hazeK));
            for (int px = 0; px < pw; ++px) {
                // An opaque photo pixel over something replaces the sky whatever it was: the photo
                // pass mixes it in at full weight. Its sky is not worked out.
                if (photo.colour) {
                    const PhotoColumn &column = columns[size_t(px)];
                    if (column.colour >= 0 && qAlpha(photo.colour[column.colour]) == 255
                        && decodeDepth(photo.depth[column.depth]) != skyDepth)
                        continue;
                }
                const double az = azimuths[size_t(px)];
                Rgb c = base;
                bool lit = false;
                // The sun's glow and disc.
                if (sunUp) {
                    const double d2 = (az - sunAz) * (az - sunAz) + dAlt2;
                    if (d2 < 90 * 90) {
                        const double dSun = std::sqrt(d2);
                        // exp(−t) by its first terms in the denominator: the same soft falloff near
                        // the sun, at a fraction of the cost per pixel.
                        const double t = dSun / 14;
                        const double glowK = 1.0 / (1 + t * (1 + t * (0.5 + t / 6))) * glowGain;
                        c = mix(c, sunGlow, clamp01(glowK));
                        if (dSun < 1.6 && sunDisc)
                            c = mix(c, sunFace, clamp01((1.6 - dSun) * 2) * discGain);
                        lit = true;
                    }
                }
                // Clouds: drifting noise, thicker as the cover grows, low cloud darker underneath.
                if (!noiseRow.empty()) {
                    const double n = noiseRow[size_t(px)];
                    const double ct = clamp01((n + 0.15 * cloud - coverLo) / coverSpan);
                    const double cover = ct * ct * (3 - 2 * ct);
                    if (cover > 0) {
                        const Rgb cc = mix(cloudLit, cloudDark, darkBase * (0.4 + 0.6 * n));
                        c = mix(c, cc, cover * cloudAmount);
                        lit = true;
                    }
                }
                if (!lit) {
                    line[px] = plain;
                    continue;
                }
                if (groundK > 0)
                    c = mix(c, ground, groundK);
                c = mix(c, haze, hazeK);
                line[px] = packOpaque(c);
            }
        }
    });

    // Moon and lights over the sky, before the photo covers the ground.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    const double clearSky = (1 - cloud * 0.85) * (1 - fog) * (1 - rain * 0.7);
    if (night > 0.05 && clearSky > 0.05) {
        painter.setPen(Qt::NoPen);
        for (int k = 0; k < lightCount && 28 + 4 * size_t(k) + 3 < u.size(); ++k) {
            const double az = at(u, 28 + 4 * k), alt = at(u, 29 + 4 * k), mag = at(u, 30 + 4 * k), bv = at(u, 31 + 4 * k);
            const double x = screenX(az), y = screenY(alt);
            if (x < -4 || x > W + 4 || y < -4 || y > H + 4)
                continue;
            const double bright = clamp01((4.5 - mag) / 5.5) * night * clearSky;
            if (bright <= 0.02)
                continue;
            const Rgb tone = bv < 0.2 ? Rgb{0.8, 0.87, 1} : (bv < 0.9 ? Rgb{1, 0.98, 0.92} : Rgb{1, 0.85, 0.68});
            const double r = std::max(0.35, (starSize / 4) * (0.5 + 0.35 * (2.5 - mag))) * (H / 900 + 0.3);
            QColor col = QColor::fromRgbF(float(tone.r), float(tone.g), float(tone.b), float(bright));
            painter.setBrush(col);
            painter.drawEllipse(QPointF(x, y), r, r);
        }
    }
    if (moonAlt > -2 && !moon.isNull()) {
        const double x = screenX(moonAz), y = screenY(moonAlt);
        const double r = H * 2.4 / fov;
        const double vis = clamp01(1 - cloud * 0.7) * clamp01(1 - fog * 0.8) * (0.55 + 0.45 * (1 - day));
        if (x > -2 * r && x < W + 2 * r && y > -2 * r && y < H + 2 * r && vis > 0.02) {
            QRadialGradient halo(QPointF(x, y), r * 3);
            halo.setColorAt(0, QColor(255, 250, 235, int(90 * vis * (1 - day))));
            halo.setColorAt(1, QColor(255, 250, 235, 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(halo);
            painter.drawEllipse(QPointF(x, y), r * 3, r * 3);
            painter.save();
            painter.translate(x, y);
            painter.rotate(moonTurn * 180 / kPi);
            painter.setOpacity(vis);
            QPainterPath disc;
            disc.addEllipse(QPointF(0, 0), r, r);
            painter.setClipPath(disc);
            painter.drawImage(QRectF(-r, -r, 2 * r, 2 * r), moon);
            painter.restore();
        }
    }
    painter.end();

    // The photo over the sky, wherever its depth says something is there.
    if (!photoShown)
        return image;
    const double lightLevel = 0.22 + 0.78 * day;
    const Rgb nightTint = mix(P(0), {1, 1, 1}, 0.35);
    const Rgb dayTint = mix(nightTint, {1, 1, 1}, day);
    const Rgb duskTone = P(6), windowLight = P(7);
    const Rgb far = P(11) * (0.45 + 0.55 * day);
    const bool litWindows = night > 0.2;
    const double windowShare = 0.02 * night;
    const std::array<double, 256> &inverse = inverseAlpha();
    forRows(ph, [&](int first, int end) {
        for (int py = first; py < end; ++py) {
            const PhotoRow row = photoRow(py);
            if (!row.colour)
                continue;
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const auto cellRow = std::int64_t(row.v * 500);
            for (int px = 0; px < pw; ++px) {
                const PhotoColumn &column = columns[size_t(px)];
                if (column.colour < 0)
                    continue;
                const QRgb p = row.colour[column.colour];
                if (qAlpha(p) == 0)
                    continue;
                const std::uint16_t d = decodeDepth(row.depth[column.depth]);
                if (d == skyDepth)
                    continue;
                Rgb c = unpack(p, inverse) * photoGain;
                c = c * dayTint * lightLevel;
                c = mix(c, c * duskTone * 1.3, dusk * 0.35);
                // Lit windows after dark, placed by the place's seed.
                if (litWindows) {
                    const double cell = hash(column.cell, cellRow, salt);
                    if (cell < windowShare && d < 4000)
                        c = mix(c, windowLight, 0.85);
                }
                const double distance = clamp01(d / 3000.0);
                c = mix(c, far, clamp01(fog * (0.3 + 0.7 * distance) + rain * 0.15 * distance + snow * 0.2 * distance));
                line[px] = packOpaque(mix(unpack(line[px], inverse), c, qAlpha(p) / 255.0));
            }
        }
    });
    return image;
}

// ---------------------------------------------------------------------------------------------
// Lens

QImage windowLens(const ShaderCall &call)
{
    QImage layer = premultiplied(call.layer);
    if (layer.isNull())
        return blankImage(call);
    const double focus = call.number(1), warmth = call.number(2), fade = call.number(3), halation = call.number(4);
    const double unit = std::max(0.3f, call.number(5));
    // The soft copy reaches about 24u points, the most the lens looks away.
    const int factor = std::clamp(int(std::lround(8 * unit * call.scale)), 2, 64);
    const QImage soft = softened(layer, factor);
    QImage image(layer.size(), QImage::Format_ARGB32_Premultiplied);
    const int w = layer.width(), h = layer.height();
    // The per-pixel steps below, with everything that does not change across the picture folded
    // once: the blur mix, the halation glow, the warm tint, the fade toward grey and toward paper,
    // and the darkened edge.
    const double focusK = std::max(0.0, focus * 8);
    const Rgb glow = Rgb{1.0, 0.55, 0.4} * (halation * 0.35);
    const Rgb tint{1 + 0.08 * warmth, 1 + 0.015 * warmth, 1 - 0.09 * warmth};
    const double greyMix = 0.3 * fade, paperMix = 0.22 * fade;
    const double keep = (1 - greyMix) * (1 - paperMix), greyK = greyMix * (1 - paperMix);
    const Rgb paper = Rgb{0.93, 0.9, 0.86} * paperMix;
    const double edgeK = 0.18 * std::max(focus, fade * 0.5);
    std::vector<double> dx2(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        const double dx = (x + 0.5) / w - 0.5;
        dx2[size_t(x)] = dx * dx;
    }
    const std::array<double, 256> &inverse = inverseAlpha();
    forRows(h, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const auto *src = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
            const auto *blur = reinterpret_cast<const QRgb *>(soft.constScanLine(y));
            auto *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
            const double dy = (y + 0.5) / h - 0.5;
            const double dy2 = dy * dy;
            for (int x = 0; x < w; ++x) {
                const double r2 = (dx2[size_t(x)] + dy2) * 2; // 0 centre … 1 corner
                const int a = qAlpha(src[x]);
                Rgb c = unpack(src[x], inverse);
                const Rgb b = unpack(blur[x], inverse);
                c = mix(c, b, std::min(1.0, focusK * r2));
                // Below the threshold the glow adds zero.
                const double over = luminance(b) - 0.6;
                if (over > 0)
                    c = c + glow * (over / 0.4);
                c = c * tint;
                const double grey = luminance(c) * greyK;
                c = Rgb{c.r * keep + grey + paper.r, c.g * keep + grey + paper.g, c.b * keep + grey + paper.b};
                c = c * (1 - edgeK * r2);
                dst[x] = a == 255 ? packOpaque(c) : pack(c, a / 255.0);
            }
        }
    });
    return image;
}

// ---------------------------------------------------------------------------------------------
// Glass

namespace {

struct TextureKey {
    qint64 layer = 0;
    QSize pixels;
    double seed = 0;
    double scale = 0;
    bool operator==(const TextureKey &) const = default;
};

// The last mist and frost textures made, reused while their key holds (a paused or animated pane
// asks for the same ones every frame).
struct GlassTextures {
    QMutex mutex;
    TextureKey mistKey;
    QImage mist;
    TextureKey frostKey;
    QImage frost;
};

GlassTextures &glassTextures()
{
    static GlassTextures textures;
    return textures;
}

QImage mistTexture(const QImage &layer, const TextureKey &key)
{
    GlassTextures &t = glassTextures();
    QMutexLocker lock(&t.mutex);
    if (t.mistKey == key && !t.mist.isNull())
        return t.mist;
    QImage mist = softened(layer, std::max(2, int(24 * key.scale * (layer.height() / 900.0 + 0.5))));
    const auto salt = std::uint32_t(std::lround(std::abs(key.seed) * 1000));
    NoiseCells cells;
    for (int y = 0; y < mist.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(mist.scanLine(y));
        for (int x = 0; x < mist.width(); ++x) {
            const double n = fbm(x / 180.0, y / 140.0, salt, 3, cells);
            const Rgb c = mix(unpack(line[x]), {0.93, 0.94, 0.95}, 0.45 + 0.25 * n);
            line[x] = pack(c, 0.85 + 0.15 * n);
        }
    }
    t.mistKey = key;
    t.mist = mist;
    return mist;
}

QImage frostTexture(const TextureKey &key)
{
    GlassTextures &t = glassTextures();
    QMutexLocker lock(&t.mutex);
    if (t.frostKey == key && !t.frost.isNull())
        return t.frost;
    QImage frost(key.pixels, QImage::Format_ARGB32_Premultiplied);
    const auto salt = std::uint32_t(std::lround(std::abs(key.seed) * 1000)) + 99;
    const double cell = 40.0 * std::max(0.3, key.scale);
    const int w = frost.width(), h = frost.height();
    forRows(h, [&](int first, int end) {
        NoiseCells cells;
        for (int y = first; y < end; ++y) {
            auto *line = reinterpret_cast<QRgb *>(frost.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const double edge = std::min({x, y, w - 1 - x, h - 1 - y}) / std::max(1.0, std::min(w, h) * 0.32);
                const double n = fbm(x / cell, y / cell, salt, 5, cells);
                const double fern = std::abs(std::sin((x + y * 0.6) / (cell * 0.12) + 9 * n));
                const double a = clamp01((1 - edge) * 1.2 + (n - 0.5)) * (0.55 + 0.45 * fern);
                line[x] = pack({0.94, 0.97, 1.0}, a * 0.9);
            }
        }
    });
    t.frostKey = key;
    t.frost = frost;
    return frost;
}

QPainterPath heartPath(QPointF centre, double size)
{
    QPainterPath p;
    const double s = size / 2;
    p.moveTo(centre.x(), centre.y() + s * 0.9);
    p.cubicTo(centre.x() - s * 1.2, centre.y() + s * 0.1, centre.x() - s * 1.0, centre.y() - s * 0.9,
              centre.x(), centre.y() - s * 0.35);
    p.cubicTo(centre.x() + s * 1.0, centre.y() - s * 0.9, centre.x() + s * 1.2, centre.y() + s * 0.1,
              centre.x(), centre.y() + s * 0.9);
    return p;
}

} // namespace

namespace {

QImage makeDrop(bool running)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(32 - 9, 32 - 10), 38);
    g.setColorAt(0, QColor(255, 255, 255, running ? 190 : 150));
    g.setColorAt(0.35, QColor(255, 255, 255, running ? 40 : 30));
    g.setColorAt(0.8, QColor(20, 24, 32, 40));
    g.setColorAt(1, QColor(20, 24, 32, running ? 110 : 90));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(1, 1, 62, 62));
    return image;
}

// A drop on the glass, lit from the top left: made once, drawn scaled for every drop.
const QImage &dropSprite(bool running)
{
    static const QImage bead = makeDrop(false);
    static const QImage run = makeDrop(true);
    return running ? run : bead;
}

struct BaseKey {
    TextureKey texture;
    double mist = 0, frost = 0, heartX = 0;
    bool heart = false;
    bool operator==(const BaseKey &) const = default;
};

// The still part of the glass (the layer under mist, frost and the wiped heart), which changes
// only with its inputs; each frame draws it in one copy and the moving drops over it.
QImage glassBase(const QImage &layer, const ShaderCall &call, const TextureKey &textures, double mist, double frost,
                 bool heart, double heartX, double unit)
{
    if (mist <= 0.001 && frost <= 0.001 && !heart)
        return layer;
    static QMutex mutex;
    static BaseKey cachedKey;
    static QImage cached;
    const BaseKey key{textures, mist, frost, heartX, heart};
    {
        QMutexLocker lock(&mutex);
        if (cachedKey == key && !cached.isNull())
            return cached;
    }
    const double W = layer.width() / call.scale, H = layer.height() / call.scale;
    const QRectF all(0, 0, W, H);
    QImage base = layer.copy();
    QPainter p(&base);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(call.scale, call.scale);
    if (mist > 0.001) {
        p.setOpacity(mist);
        p.drawImage(all, mistTexture(layer, textures));
    }
    if (frost > 0.001) {
        p.setOpacity(frost);
        p.drawImage(all, frostTexture(textures));
    }
    p.setOpacity(1);
    if (heart) {
        const QPainterPath shape = heartPath(QPointF(heartX * W, H * 0.66), 70 * unit);
        if (mist > 0.02 || frost > 0.02) {
            // Wiped clear with a finger: the picture itself shows through the heart.
            p.save();
            p.setClipPath(shape);
            p.drawImage(all, layer);
            p.restore();
            p.setPen(QPen(QColor(255, 255, 255, 60), 1.5 * unit));
        } else {
            // A breath's trace on clear glass.
            p.setPen(QPen(QColor(255, 255, 255, 46), 3 * unit, Qt::SolidLine, Qt::RoundCap));
        }
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    p.end();
    QMutexLocker lock(&mutex);
    cachedKey = key;
    cached = base;
    return base;
}

// The glass's still part for a premultiplied layer: the layer under mist, frost and the heart.
QImage stillGlass(const QImage &layer, const ShaderCall &call)
{
    const double frost = clamp01(call.number(4)), mist = clamp01(call.number(5));
    const double seed = call.number(7), unit = std::max(0.05f, call.number(8));
    const TextureKey key{layer.cacheKey(), layer.size(), seed, unit * call.scale};
    return glassBase(layer, call, key, mist, frost, call.number(9) > 0.5f, call.number(10), unit);
}

bool hasDrops(const ShaderCall &call)
{
    return clamp01(call.number(2)) > 0.001 || clamp01(call.number(3)) > 0.001;
}

} // namespace

void paintGlass(QPainter &p, const QRectF &target, const ShaderCall &call)
{
    const QImage layer = premultiplied(call.layer);
    if (layer.isNull() || target.isEmpty())
        return;
    const double time = call.number(1), rain = clamp01(call.number(2)), snow = clamp01(call.number(3));
    const double wind = std::clamp(call.number(6), -1.0f, 1.0f);
    const double seed = call.number(7), unit = std::max(0.05f, call.number(8));
    const double W = call.size.width(), H = call.size.height();
    if (!(W > 0 && H > 0))
        return;
    const auto salt = std::uint32_t(std::lround(std::abs(seed) * 1000));

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(target.topLeft());
    p.scale(target.width() / W, target.height() / H);
    const QRectF all(0, 0, W, H);
    // Whole-pane pictures drawn pixel for pixel take the plain copy, far cheaper than a filtered
    // one; only a picture that really is stretched is filtered.
    const QTransform device = p.deviceTransform();
    const bool oneToOne = device.type() <= QTransform::TxScale && std::abs(device.m11() * W - layer.width()) < 0.5
                          && std::abs(device.m22() * H - layer.height()) < 0.5;
    p.setRenderHint(QPainter::SmoothPixmapTransform, !oneToOne);
    p.drawImage(all, stillGlass(layer, call));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (rain > 0.001) {
        // Beads that sit on the glass, appearing and drying on their own slow cycle.
        const QImage &bead = dropSprite(false);
        const int beads = int(rain * 140 * (W * H) / (900.0 * 900.0) + 0.5);
        for (int i = 0; i < beads; ++i) {
            const double life = 40 + 40 * hash(i, 1, salt);
            const double cycle = time / life + hash(i, 2, salt);
            const double phase = cycle - std::floor(cycle);
            const auto gen = std::int64_t(std::floor(cycle));
            const double x = hash(i, gen * 3 + 3, salt) * W, y = hash(i, gen * 3 + 4, salt) * H;
            const double r = (2.5 + 5.5 * hash(i, 5, salt)) * unit * std::sin(phase * kPi);
            if (r < 0.3)
                continue;
            p.drawImage(QRectF(x - r, y - r * 1.08, 2 * r, 2 * r * 1.08), bead);
        }
        // Runs: a drop that slides down, slanted by the wind, leaving a thin trail.
        const QImage &head = dropSprite(true);
        const int runs = int(rain * 26 * W / 900.0 + 0.5);
        for (int i = 0; i < runs; ++i) {
            const double speed = (60 + 90 * hash(i, 11, salt)) * unit;
            const double span = H + 120 * unit;
            const double y = std::fmod(hash(i, 12, salt) * span + time * speed, span) - 60 * unit;
            const double x = hash(i, 13, salt) * W + wind * 0.3 * (y + 60 * unit);
            const double r = (3.5 + 3.5 * hash(i, 14, salt)) * unit;
            const double trail = (40 + 80 * hash(i, 15, salt)) * unit;
            QLinearGradient tg(QPointF(x, y - trail), QPointF(x, y));
            tg.setColorAt(0, QColor(255, 255, 255, 0));
            tg.setColorAt(1, QColor(255, 255, 255, 70));
            p.setPen(QPen(QBrush(tg), r * 0.7, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(x - wind * 0.3 * trail, y - trail), QPointF(x, y));
            p.drawImage(QRectF(x - r, y - r * 1.25, 2 * r, 2 * r * 1.25), head);
        }
    }
    if (snow > 0.001) {
        const int flakes = int(snow * 160 * W / 900.0 + 0.5);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < flakes; ++i) {
            const double fall = (18 + 30 * hash(i, 21, salt)) * unit;
            const double y = std::fmod(hash(i, 22, salt) * H + time * fall, H);
            double x = hash(i, 23, salt) * W + wind * time * 12 * unit + std::sin(time * 0.7 + i) * 6 * unit;
            x = std::fmod(std::fmod(x, W) + W, W);
            const double r = (1 + 2.5 * hash(i, 24, salt)) * unit;
            p.setBrush(QColor(255, 255, 255, int(150 + 90 * hash(i, 25, salt))));
            p.drawEllipse(QPointF(x, y), r, r);
        }
    }
    p.restore();
}

QImage windowGlass(const ShaderCall &call)
{
    const QImage layer = premultiplied(call.layer);
    if (layer.isNull())
        return blankImage(call);
    ShaderCall sized = call;
    if (!(sized.size.width() > 0 && sized.size.height() > 0))
        sized.size = QSizeF(layer.width() / call.scale, layer.height() / call.scale);
    // Without drops, the still part drawn pixel for pixel onto nothing is that picture itself: a
    // still pane costs no copy.
    if (!hasDrops(sized) && sized.size.width() > 0 && sized.size.height() > 0)
        return stillGlass(layer, sized);
    QImage image(layer.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintGlass(p, QRectF(QPointF(0, 0), QSizeF(layer.size())), sized);
    p.end();
    return image;
}

} // namespace plinket::WindowShaders
