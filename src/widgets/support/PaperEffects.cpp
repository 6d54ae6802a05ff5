#include "widgets/support/PaperEffects.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <bit>
#include <cmath>
#include <cstdint>

namespace plinket::PaperEffects {

namespace {

// Side of a tile in logical pixels; the tiles repeat seamlessly.
constexpr int tileSide = 128;

enum class Kind { grain, tooth };

std::uint32_t mix(std::uint32_t x)
{
    // A 32-bit integer finaliser: every input bit moves every output bit.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// A number in [0, 1) for a lattice point and a seed.
double noise(int x, int y, std::uint32_t seed)
{
    return mix(std::uint32_t(x) * 0x9E3779B1U ^ mix(std::uint32_t(y) * 0x85EBCA77U ^ seed)) / 4294967296.0;
}

std::uint32_t seedBits(float seed)
{
    return std::bit_cast<std::uint32_t>(seed == 0 ? 0.0f : seed); // -0 and 0 are one seed
}

double paperSmooth(double t) { return t * t * (3 - 2 * t); }

// Value noise over a lattice of `cells` × `cells` across the tile, wrapping at its edges.
double fibres(double x, double y, std::uint32_t seed, int cells)
{
    const double cell = double(tileSide) / cells;
    const double gx = x / cell, gy = y / cell;
    const int x0 = int(std::floor(gx)), y0 = int(std::floor(gy));
    const double fx = paperSmooth(gx - x0), fy = paperSmooth(gy - y0);
    const auto at = [&](int i, int j) {
        return noise((i % cells + cells) % cells, (j % cells + cells) % cells, seed);
    };
    const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return top + (bottom - top) * fy;
}

QImage makeTile(Kind kind, float seed, qreal dpr)
{
    const int side = std::max(1, int(std::lround(tileSide * dpr)));
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    const std::uint32_t s = seedBits(seed) ^ (kind == Kind::grain ? 0x47524E00U : 0x544F5448U);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(tile.scanLine(y));
        for (int x = 0; x < side; ++x) {
            int grey = 0;
            double alpha = 0;
            if (kind == Kind::grain) {
                // Two uniforms summed: a softer, bell-shaped speckle in [−1, 1).
                const double n = noise(x, y, s) + noise(x + side, y, s) - 1;
                grey = n > 0 ? 255 : 0;
                alpha = std::abs(n);
            } else {
                // Two octaves of soft fibres in logical pixels (the look keeps its size at any
                // ratio), a fine tooth per device pixel and a few darker pores.
                const double lx = x / dpr, ly = y / dpr;
                const double f = 0.6 * fibres(lx, ly, s, 32) + 0.4 * fibres(lx, ly, s + 7, 16);
                const double fine = noise(x, y, s + 1);
                const double pore = noise(x, y, s + 2);
                alpha = 0.055 * f * f + 0.03 * fine + (pore > 0.985 ? 0.04 : 0.0);
            }
            const int a = std::clamp(int(std::lround(alpha * 255)), 0, 255);
            const int c = grey * a / 255;
            line[x] = qRgba(c, c, c, a);
        }
    }
    tile.setDevicePixelRatio(dpr);
    return tile;
}

struct TileKey {
    Kind kind;
    std::uint32_t seed;
    std::uint64_t dpr;
    bool operator==(const TileKey &) const = default;
};

size_t qHash(const TileKey &key, size_t seed = 0)
{
    return qHashMulti(seed, int(key.kind), key.seed, key.dpr);
}

// Bounded by bytes: 64 tiles of 256 × 256 at ratio 2.
QCache<TileKey, QPixmap> &pixmapCache()
{
    static QCache<TileKey, QPixmap> cache(16 * 1024 * 1024);
    return cache;
}

QPixmap tilePixmap(Kind kind, float seed, qreal dpr)
{
    const TileKey key{kind, seedBits(seed), std::bit_cast<std::uint64_t>(double(dpr))};
    if (QPixmap *cached = pixmapCache().object(key))
        return *cached;
    QPixmap pixmap = QPixmap::fromImage(makeTile(kind, seed, dpr));
    pixmapCache().insert(key, new QPixmap(pixmap), int(pixmap.width() * pixmap.height() * 4));
    return pixmap;
}

void overlay(Kind kind, QPainter &painter, const QRectF &area, float seed, float strength)
{
    if (!(strength > 0) || area.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.setOpacity(painter.opacity() * std::min(1.0f, strength));
    // Tiles line up with the painter's origin, not with the area, so neighbouring areas and
    // repaints of part of an area meet without seams.
    painter.drawTiledPixmap(area, tilePixmap(kind, seed, dpr), area.topLeft());
    painter.restore();
}

} // namespace

void grain(QPainter &painter, const QRectF &area, float intensity, float seed)
{
    overlay(Kind::grain, painter, area, seed, intensity);
}

void tooth(QPainter &painter, const QRectF &area, float seed, float amount)
{
    overlay(Kind::tooth, painter, area, seed, amount);
}

QImage grainTile(float seed, qreal devicePixelRatio)
{
    return makeTile(Kind::grain, seed, devicePixelRatio);
}

QImage toothTile(float seed, qreal devicePixelRatio)
{
    return makeTile(Kind::tooth, seed, devicePixelRatio);
}

} // namespace plinket::PaperEffects
