#include "widgets/support/shaders/PixelMaths.h"

namespace plinket::WindowShaders {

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

} // namespace plinket::WindowShaders
