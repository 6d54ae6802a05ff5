#include "widgets/support/shaders/CurtainCloth.h"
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

namespace {

// What a call's shape fixes for every pixel.
struct Linen {
    explicit Linen(const std::vector<float> &u, qreal pixelScale)
        : unit(std::max(0.3f, at(u, 0))), span(curtainSpan(u)), dir(span.leading >= span.outer ? 1 : -1),
          width(std::abs(span.leading - span.outer)), salt(std::uint32_t(std::lround(at(u, 16) * 1000))),
          origin(at(u, 17)), scale(pixelScale)
    {
    }
    double unit;
    CurtainSpan span;
    double dir;
    double width;
    std::uint32_t salt;
    double origin;
    double scale;

    double gather(double y) const { return 0.55 + 0.45 * (1 - clamp01(y / std::max(1.0, span.hem))); }
};

// The light-free cloth at one point of the still linen (t across from its outer edge, x and y in
// backdrop points): how deep in a fold, and the weave's shade.
struct Weave {
    double wave;
    double shade;
};

Q_ALWAYS_INLINE Weave weaveAt(const Linen &d, double t, double x, double y, NoiseCells &wobbleCells, NoiseCells &slubCells)
{
    // Folds: a few broad waves of uneven width, deepest near the top where the linen gathers, and
    // a fine weave over them.
    const double wobble = fbm(t / (120 * d.unit), y / (700 * d.unit), d.salt, 4, wobbleCells);
    const double phase = t / (56 * d.unit) * 2 * kPi + 7 * wobble;
    const double wave = 0.5 + 0.5 * std::cos(phase);
    const double weave = 0.5 + 0.25 * (std::sin(x * 2 * kPi / (1.7 * d.unit)) + std::sin(y * 2 * kPi / (1.7 * d.unit)));
    const double slub = fbm(x / (3 * d.unit), y / (0.8 * d.unit), d.salt + 7, 4, slubCells);
    return {wave, 0.97 + 0.04 * weave + 0.05 * (slub - 0.5)};
}

// The light's part, the same for every pixel of a call.
struct Lighting {
    explicit Lighting(const std::vector<float> &u, const std::vector<QColor> &linen)
        : cloth(colorAt(linen, 0, {0.96, 0.93, 0.89})), fold(colorAt(linen, 1, {0.86, 0.82, 0.76})),
          warm(colorAt(linen, 2, {1.0, 0.87, 0.72})), dayGlow(0.25 * double(at(u, 12))), lampGlow(0.3 * double(at(u, 7))),
          warmth(at(u, 14)), tint(mix({1, 1, 1}, {at(u, 8), at(u, 9), at(u, 10)}, 0.6)),
          dim(1 - 0.35 * double(at(u, 11)) * (1 - double(at(u, 12)))), fade(clamp01(double(at(u, 15)) * 0.15))
    {
    }
    Rgb cloth, fold, warm;
    double dayGlow, lampGlow, warmth;
    Rgb tint;
    double dim, fade;

    // `folded`: how much of the fold colour, pow(wave, 1.6) × 0.75 × the gather of the row.
    Q_ALWAYS_INLINE Rgb colour(double folded, double wave, double shade) const
    {
        Rgb c = mix(cloth, fold, folded);
        c = c * shade;
        // Light through the linen: daylight from behind, the lamp from the room.
        const double glowAmount = dayGlow * (1 - wave) + lampGlow;
        c = mix(c, warm, clamp01(glowAmount + warmth * 0.1));
        c = c * tint;
        c = c * dim;
        return mix(c, {0.9, 0.88, 0.85}, fade);
    }
};

// The leading edge and the hem are folded over: a darker seam, and the linen's cut edges.
Q_ALWAYS_INLINE QRgb hemmed(const Linen &d, Rgb c, double t, double y, double hemAlpha)
{
    const double edge = std::min(d.width - t, d.span.hem - y);
    if (edge < 3 * d.unit)
        c = c * (0.9 + 0.1 * edge / (3 * d.unit));
    const double edgeAlpha = clamp01((d.width - t) * d.scale);
    return pack(c, std::min(hemAlpha, edgeAlpha));
}

// The cloth's terms in a byte each: the wave over [0, 1], the shade over what the weave and the
// slub can make of it (0.945 to 1.035) with a little room.
constexpr double shadeLow = 0.94, shadeRange = 0.1;

std::uint16_t packWeave(Weave w)
{
    const int wave = roundHalfUp(clamp01(w.wave) * 255);
    const int shade = roundHalfUp(clamp01((w.shade - shadeLow) / shadeRange) * 255);
    return std::uint16_t(wave << 8 | shade);
}

} // namespace

QImage windowCurtain(const ShaderCall &call)
{
    QImage image = blankImage(call);
    const std::vector<float> &u = call.floats(1);
    if (image.isNull() || u.size() < 18)
        return image;
    const Linen d(u, call.scale);
    const Lighting light(u, call.colors(2));

    const int pw = image.width();
    forRows(image.height(), [&](int first, int end) {
        NoiseCells wobbleCells, slubCells;
        for (int py = first; py < end; ++py) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const double y = (py + 0.5) / d.scale;
            if (y >= d.span.hem + 1) {
                std::fill(line, line + pw, 0);
                continue;
            }
            const double swing = curtainSwing(u, y);
            const double stretch = d.width > 0 ? (d.width + swing) / d.width : 1;
            const double hemAlpha = clamp01(d.span.hem + 1 - y);
            const double gather = d.gather(y);
            for (int px = 0; px < pw; ++px) {
                const double x = d.origin + (px + 0.5) / d.scale;
                // Where this point lies on the still linen: each row stretches from its outer edge.
                const double t = d.dir * (x - d.span.outer) / stretch;
                if (t < 0 || t >= d.width) {
                    line[px] = 0;
                    continue;
                }
                const Weave w = weaveAt(d, t, x, y, wobbleCells, slubCells);
                line[px] = hemmed(d, light.colour(std::pow(w.wave, 1.6) * 0.75 * gather, w.wave, w.shade), t, y, hemAlpha);
            }
        }
    });
    return image;
}

std::vector<float> curtainShape(const std::vector<float> &uniforms)
{
    std::vector<float> shape = uniforms;
    for (size_t i : {5, 6, 7, 8, 9, 10, 11, 12, 14, 15})
        if (i < shape.size())
            shape[i] = 0;
    return shape;
}

CurtainCloth curtainCloth(const ShaderCall &call)
{
    CurtainCloth cloth;
    const std::vector<float> &u = call.floats(1);
    const QSize pixels = call.pixelSize();
    if (pixels.isEmpty() || u.size() < 18)
        return cloth;
    cloth.pixels = pixels;
    cloth.scale = call.scale;
    cloth.shape = curtainShape(u);
    cloth.terms.assign(size_t(pixels.width()) * size_t(pixels.height()), 0);
    const Linen d(u, call.scale);
    const int pw = pixels.width();
    forRows(pixels.height(), [&](int first, int end) {
        NoiseCells wobbleCells, slubCells;
        for (int py = first; py < end; ++py) {
            std::uint16_t *line = cloth.terms.data() + size_t(py) * size_t(pw);
            const double y = (py + 0.5) / d.scale;
            if (y >= d.span.hem + 1)
                continue;
            for (int px = 0; px < pw; ++px) {
                const double x = d.origin + (px + 0.5) / d.scale;
                const double t = d.dir * (x - d.span.outer);
                if (t >= 0 && t < d.width)
                    line[px] = packWeave(weaveAt(d, t, x, y, wobbleCells, slubCells));
            }
        }
    });
    return cloth;
}

QImage curtainLit(const CurtainCloth &cloth, const ShaderCall &call, QImage into)
{
    const std::vector<float> &u = call.floats(1);
    if (cloth.isNull() || call.pixelSize() != cloth.pixels || call.scale != cloth.scale || curtainShape(u) != cloth.shape)
        return {};
    // Every pixel is written below.
    QImage image = into.size() == cloth.pixels && into.format() == QImage::Format_ARGB32_Premultiplied && into.isDetached()
                       ? std::move(into)
                       : QImage(cloth.pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    const Linen d(u, call.scale);
    const Lighting light(u, call.colors(2));
    // A byte's worth of each term, looked up rather than worked out per pixel.
    static const auto folds = [] {
        std::array<double, 256> t{};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = std::pow(double(i) / 255, 1.6);
        return t;
    }();
    std::array<double, 256> shades{};
    for (size_t i = 0; i < shades.size(); ++i)
        shades[i] = shadeLow + shadeRange * double(i) / 255;

    // Along a row the light of a pixel is its wave's colour times its shade plus its wave's glow:
    // Lighting::colour taken apart, worked out once per wave and row.
    const Rgb through = light.tint * light.dim * (1 - light.fade);
    const Rgb haze = Rgb{0.9, 0.88, 0.85} * light.fade;
    const int pw = image.width();
    forRows(image.height(), [&](int first, int end) {
        std::array<Rgb, 256> times, plus;
        for (int py = first; py < end; ++py) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const std::uint16_t *terms = cloth.terms.data() + size_t(py) * size_t(pw);
            const double y = (py + 0.5) / d.scale;
            if (y >= d.span.hem + 1) {
                std::fill(line, line + pw, 0);
                continue;
            }
            const double hemAlpha = clamp01(d.span.hem + 1 - y);
            const double gather = d.gather(y);
            for (size_t wave = 0; wave < times.size(); ++wave) {
                const double w = double(wave) / 255.0;
                const double glow = clamp01(light.dayGlow * (1 - w) + light.lampGlow + light.warmth * 0.1);
                times[wave] = mix(light.cloth, light.fold, folds[wave] * 0.75 * gather) * (1 - glow) * through;
                plus[wave] = light.warm * glow * through + haze;
            }
            for (int px = 0; px < pw; ++px) {
                const double x = d.origin + (px + 0.5) / d.scale;
                const double t = d.dir * (x - d.span.outer);
                if (t < 0 || t >= d.width) {
                    line[px] = 0;
                    continue;
                }
                const size_t wave = terms[px] >> 8;
                line[px] = hemmed(d, times[wave] * shades[terms[px] & 0xff] + plus[wave], t, y, hemAlpha);
            }
        }
    });
    return image;
}

} // namespace plinket::WindowShaders
