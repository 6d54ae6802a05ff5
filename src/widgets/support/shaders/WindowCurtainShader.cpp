#include "widgets/support/shaders/PixelMaths.h"

namespace plinket::WindowShaders {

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

} // namespace plinket::WindowShaders
