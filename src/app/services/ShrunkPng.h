#pragma once

// PNG bytes decoded a row at a time and shrunk as the rows come, so that the picture is never held
// at its full size. QImageReader decodes an interlaced, 16-bit or palette PNG whole before it
// scales it, and so refuses one whose whole size is over its allocation limit however small it is
// wanted; the PNGs it does shrink as they come, it averages without weighing colours by alpha.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace plinket {

// Whether shrunkPng reads a PNG of this stored size (libpng's bound on either side).
bool pngShrinks(QSize stored);

// The PNG shrunk to `size` (neither side larger than the picture's), each pixel the average of the
// picture's pixels that fall on it; an interlaced PNG is shrunk from its last pass, every other
// row. Premultiplied RGBA when the picture has transparency, else RGBX; its colour space as the
// file states it. Nothing when the bytes are no whole PNG, when `size` is empty or larger than the
// picture, or when even the shrunk picture is over the allocation limit. Any thread.
std::optional<QImage> shrunkPng(const QByteArray &bytes, QSize size);

} // namespace plinket
