/*
 * Repaints a photo so that it looks painted, blending each pixel toward a blurred, flattened
 * colour with the photo's own light and dark detail put back. Rows are worked in bands: a
 * horizontal blur fills a scratch picture, then a vertical pass finishes the blur and does the
 * colour work in the same loop. An optional depth picture fades distant things toward a pale blue.
 */
#include "widgets/support/shaders/PixelMaths.h"

namespace plinket::WindowShaders {

QImage cityPaint(const ShaderCall &call)
{
    QImage image = blankImage(call);
    if (image.isNull())
        return image;
    QImage colour = premultiplied(call.image(1));
    // Without a photo the blank picture goes back as it is.
    if (colour.isNull())
        return image;
    // Both passes index the photo by the output's x and y, so the sizes must match.
    if (colour.size() != image.size())
        colour = colour.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage depth = call.image(2).convertToFormat(QImage::Format_ARGB32);
    // Radius 0 makes the blur the pixel itself, leaving only the posterising and the fade.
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
                // The window is cut at the borders and n counts what remains: at x = 0 with radius
                // 4 it averages 5 pixels, not 9.
                for (int k = std::max(0, x - radius); k <= std::min(w - 1, x + radius); ++k, ++n) {
                    r += qRed(src[k]), g += qGreen(src[k]), b += qBlue(src[k]), a += qAlpha(src[k]);
                }
                dst[x] = qRgba(r / n, g / n, b / n, a / n);
            }
        }
    });
    // Needs the first pass finished for all rows, since it reads up to `radius` rows either side,
    // beyond its own band.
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
                // Measured against the blur before posterising, so the colour steps don't leak
                // into the detail.
                const double detail = luminance(photo) - luminance(unpack(blurred));
                Rgb c = mix(photo, soft + Rgb{detail, detail, detail} * 0.6, strength);
                // Far things fade into the air.
                if (!depth.isNull()) {
                    // Nearest depth pixel, as the depth picture may have another size.
                    const std::uint16_t d = decodeDepth(depth.pixel(std::min(depth.width() - 1, x * depth.width() / w),
                                                                    std::min(depth.height() - 1, y * depth.height() / h)));
                    // At full strength, 3000 gives a fade of 0.175; from 6000 on it stays at 0.35.
                    if (d != skyDepth)
                        c = mix(c, {0.82, 0.85, 0.9}, clamp01(d / 6000.0) * 0.35 * strength);
                }
                // Alpha comes from the unblurred photo, which keeps outlines sharp.
                dst[x] = pack(c, qAlpha(src[x]) / 255.0);
            }
        }
    });
    return image;
}

} // namespace plinket::WindowShaders
