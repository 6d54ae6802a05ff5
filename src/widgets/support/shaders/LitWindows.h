#pragma once

// Which of a photographed city's windows can light up after dark. They are the photo's own
// windows: small, squarish patches darker than the facade around them (glass with a dark room
// behind it, by day). Each window found gets one number in [0, 1), its rank: as the night deepens
// more of the share of windows is lit, lowest ranks first, and every pixel of a window goes with
// it, so a window lights whole or not at all. Trees, walls, the gaps between buildings and the
// ground light nothing. Worked out once per photo and kept; usable from any thread.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

namespace plinket::WindowShaders {

struct LitWindows {
    // The colour picture's size: one entry per pixel of it, row by row.
    QSize size;
    // 0 where no window is; else 1 + the window's rank × 254.
    std::vector<std::uint8_t> ranks;
    int windows = 0; // how many were found

    // The rank of the window at pixel (x, y) of the colour picture; 1 (never lit) for no window.
    double rankAt(int x, int y) const
    {
        const std::uint8_t r = ranks[size_t(y) * size_t(size.width()) + size_t(x)];
        return r == 0 ? 1.0 : (r - 1) / 254.0;
    }

    // The windows of a photo: `colour` premultiplied or not, `depth` as the composite reads it
    // (sky where nothing is). Kept per pair of pictures' contents; an empty map for empty pictures.
    static std::shared_ptr<const LitWindows> of(const QImage &colour, const QImage &depth);
    // The same worked out afresh, not kept.
    static std::shared_ptr<const LitWindows> find(const QImage &colour, const QImage &depth);
};

} // namespace plinket::WindowShaders
