#pragma once

// A picture's subject cut out as a die-cut sticker: the bitmap, and the PNG bytes that are cached
// and uploaded for it.

#include <QByteArray>
#include <QImage>

#include <algorithm>

namespace plinket {

struct Sticker {
    // RGBA8888, premultiplied, sRGB.
    QImage image;
    QByteArray png;

    // Width over height in pixels, the height counted as at least 1.
    double aspect() const { return double(image.width()) / double(std::max(image.height(), 1)); }
};

} // namespace plinket
