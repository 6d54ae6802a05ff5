#pragma once

// How far apart two pictures of one size are, channel by channel (alpha included): the tolerance a
// fast path is held to against the render it stands for.

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace plinket::test {

struct PixelDifference {
    int largest = 0;
    double mean = 0;
};

inline PixelDifference pixelDifference(const QImage &a, const QImage &b)
{
    PixelDifference d;
    const QImage p = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::min(p.width(), q.width()), h = std::min(p.height(), q.height());
    if (w <= 0 || h <= 0)
        return d;
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        const auto *s = reinterpret_cast<const QRgb *>(p.constScanLine(y));
        const auto *t = reinterpret_cast<const QRgb *>(q.constScanLine(y));
        for (int x = 0; x < w; ++x)
            for (int shift : {0, 8, 16, 24}) {
                const int step = std::abs(int((s[x] >> shift) & 0xFF) - int((t[x] >> shift) & 0xFF));
                d.largest = std::max(d.largest, step);
                sum += step;
            }
    }
    d.mean = sum / (4.0 * w * h);
    return d;
}

} // namespace plinket::test
