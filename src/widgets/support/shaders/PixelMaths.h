#pragma once

// The pixel maths the window's image functions share: colours as doubles, packing into
// premultiplied pixels, value noise, and reading the call's pictures. Only the shader files include
// it. Everything here runs per pixel, so it is inline and its bodies stay in sight of the loops
// that call them.

#include "widgets/support/shaders/WindowShaders.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace plinket::WindowShaders {

inline constexpr double kPi = std::numbers::pi;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

inline Rgb mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }
inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double smoothstep(double e0, double e1, double x)
{
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

inline Rgb rgbOf(const QColor &c) { return {c.redF(), c.greenF(), c.blueF()}; }
inline Rgb colorAt(const std::vector<QColor> &colors, size_t i, Rgb fallback)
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

inline QRgb pack(Rgb c, double alpha)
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

// A channel in 0 … 1 to its byte, as packOpaque rounds it. Clamped as a byte, which gives the same
// bytes: clamped first, GCC splits the loop on the two constant ends and no longer vectorises it.
inline int unitToByte(float v)
{
    return std::clamp(int(v * 255.0f + 0.5f), 0, 255);
}

inline QRgb packUnit(float r, float g, float b)
{
    return 0xFF000000u | (std::uint32_t(unitToByte(r)) << 16) | (std::uint32_t(unitToByte(g)) << 8)
           | std::uint32_t(unitToByte(b));
}

// 1 / a for every alpha, the same quotients unpack would divide out per pixel.
inline const std::array<double, 256> &inverseAlpha()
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

inline Rgb unpack(QRgb p) { return unpack(p, inverseAlpha()); }

// floor(v) for |v| < 2⁶³, exactly, without the library call the baseline instruction set needs.
inline double floorOf(double v)
{
    const double t = double(std::int64_t(v));
    return t > v ? t - 1 : t;
}

inline double luminance(Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// Integer hash to [0, 1).
inline double hash(std::int64_t x, std::int64_t y, std::uint32_t salt)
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

inline double valueNoise(double x, double y, std::uint32_t salt, NoiseCell &cell)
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

inline double fbm(double x, double y, std::uint32_t salt, int octaves, NoiseCells &cells)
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

inline QImage blankImage(const ShaderCall &call)
{
    const QSize px = call.pixelSize();
    QImage image(px.isEmpty() ? QSize(0, 0) : px, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

inline float at(const std::vector<float> &v, size_t i) { return i < v.size() ? v[i] : 0.0f; }

// Nearest sample of `image` at fractions (u, v) of its size; transparent outside.
inline QRgb sampleNearest(const QImage &image, double u, double v)
{
    if (image.isNull() || u < 0 || v < 0 || u >= 1 || v >= 1)
        return 0;
    const int x = std::clamp(int(u * image.width()), 0, image.width() - 1);
    const int y = std::clamp(int(v * image.height()), 0, image.height() - 1);
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

inline QImage premultiplied(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A soft copy: scaled down by `factor` and back up, smoothly.
inline QImage softened(const QImage &image, int factor)
{
    if (image.isNull())
        return image;
    const QSize small(std::max(1, image.width() / factor), std::max(1, image.height() / factor));
    return image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace plinket::WindowShaders
