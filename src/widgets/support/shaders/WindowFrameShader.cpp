/*
 * Decodes a call's flat uniforms and palette into a FrameScene, then renders that scene as an
 * image whose pixels are either clear or opaque. FrameScene::of names the values and works out
 * each pixel column's side, glass and bar hits once. windowFrame passes bands of rows to frameRows
 * with a sink that lights and packs the pixels it is given. lightAt gives the same light for a
 * column as one factor and one sum, read from uniforms passed in.
 */
#include "widgets/support/shaders/FrameScene.h"

namespace plinket::WindowShaders {

namespace {

FrameRect rectAt(const std::vector<float> &u, size_t i) { return {at(u, i), at(u, i + 1), at(u, i + 2), at(u, i + 3)}; }

} // namespace

std::optional<FrameScene> FrameScene::of(const ShaderCall &call)
{
    const QSize pixels = call.pixelSize();
    const std::vector<float> &u = call.floats(1);
    // The highest uniform read is index 42, so a shorter list makes no scene.
    if (pixels.isEmpty() || u.size() < 43)
        return std::nullopt;
    FrameScene s;
    // Kept whole because barAcross looks up its bar positions here later.
    s.u = u;
    s.pw = pixels.width();
    s.ph = pixels.height();
    const std::vector<QColor> &palette = call.colors(2);
    s.body = colorAt(palette, 0, {0.96, 0.93, 0.89});
    s.shade = colorAt(palette, 1, {0.79, 0.73, 0.64});
    s.accent = colorAt(palette, 2, {0.79, 0.64, 0.42});
    s.glow = colorAt(palette, 3, {1.0, 0.87, 0.72});
    s.gap = colorAt(palette, 4, {0.24, 0.2, 0.17});

    const ShaderFloat2 size = call.float2(0);
    s.W = size.x > 0 ? size.x : call.size.width();
    // The floors here and below keep these sizes above zero when a uniform is zero or negative.
    s.unit = std::max(0.3f, at(u, 0));
    s.glass[0] = rectAt(u, 1);
    s.glass[1] = rectAt(u, 5);
    s.sash[0] = rectAt(u, 9);
    s.sash[1] = rectAt(u, 13);
    s.bar = at(u, 17);
    s.ovolo = std::max(0.5f, at(u, 25));
    s.bead = std::max(0.5f, at(u, 26));
    s.sashGap = std::max(0.5f, at(u, 27));
    s.lamp = at(u, 28);
    s.light[0] = {at(u, 29), at(u, 30), at(u, 31)};
    s.light[1] = {at(u, 32), at(u, 33), at(u, 34)};
    s.day[0] = at(u, 35);
    s.day[1] = at(u, 36);
    s.grainScale = std::max(0.1f, at(u, 37));
    s.material = at(u, 38);
    s.warmth = at(u, 39);
    s.fade = at(u, 40);
    s.strength = at(u, 41);
    s.fastenerY = at(u, 42);
    // Midway between the sashes' facing edges: 395 and 405 give 400. Columns left of it belong to
    // side 0, the rest to side 1.
    s.centre = (s.sash[0].x1 + s.sash[1].x0) / 2;
    s.scale = call.scale;

    // A glazing bar crosses a glass along a column of its side.
    const auto barAlong = [&](int g, double x) {
        if (s.bar <= 0)
            return false;
        // Side 0 has its two bar positions at 21 and 22, side 1 at 23 and 24. A bar 8 wide at 100
        // covers x strictly between 96 and 104.
        const size_t first = g == 0 ? 21 : 23;
        for (size_t i = first; i < first + 2; ++i)
            if (detail::present(at(u, i)) && std::abs(x - at(u, i)) < s.bar / 2)
                return true;
        return false;
    };
    s.columns.resize(size_t(s.pw));
    for (int px = 0; px < s.pw; ++px) {
        const double x = (px + 0.5) / s.scale;
        const int side = x < s.centre ? 0 : 1;
        s.columns[size_t(px)] = {x, side, x >= s.glass[side].x0 && x < s.glass[side].x1, barAlong(side, x)};
    }
    return s;
}

bool FrameScene::barAcross(double y) const
{
    if (bar <= 0)
        return false;
    for (size_t i = 18; i <= 20; ++i)
        if (detail::present(at(u, i)) && std::abs(y - at(u, i)) < bar / 2)
            return true;
    return false;
}

// Tinting by the glow is c × mix(1, glow, g) and fading is c × (1 − f) + haze × f, so the steps
// collapse to c × factor + sum. The light comes from the `u` passed in, while the columns, W and
// glow colour stay the scene's own.
FrameLight FrameScene::lightAt(int px, const std::vector<float> &u) const
{
    // The full render's light (below) folded into one product and one sum.
    const Rgb lights[2] = {{at(u, 29), at(u, 30), at(u, 31)}, {at(u, 32), at(u, 33), at(u, 34)}};
    const double t = clamp01(columns[size_t(px)].x / std::max(1.0, W));
    const Rgb through = mix(lights[0], lights[1], t);
    const double daylight = at(u, 35) * (1 - t) + at(u, 36) * t;
    // Without daylight the pane's light still counts for 0.45 against the grey; at full daylight
    // it replaces the grey.
    const Rgb lit = mix({0.55, 0.56, 0.62}, through, 0.45 + 0.55 * daylight);
    const double g = clamp01(at(u, 28) * 0.35 + at(u, 39) * 0.15);
    const double f = clamp01(at(u, 40) * 0.18);
    const Rgb factor = mix({1, 1, 1}, lit, clamp01(at(u, 41))) * mix({1, 1, 1}, glow, g) * (1 - f);
    return {factor, Rgb{0.86, 0.84, 0.8} * f};
}

QImage windowFrame(const ShaderCall &call)
{
    const std::optional<FrameScene> scene = FrameScene::of(call);
    if (!scene)
        return blankImage(call);
    const FrameScene &s = *scene;
    // Every pixel is written below.
    QImage image(s.pw, s.ph, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // Each band builds its own sink, so the current line pointer is never shared between bands.
    forRows(s.ph, [&](int first, int end) {
        struct Sink {
            const FrameScene &s;
            QImage &image;
            QRgb *line = nullptr;
            // Must run before any pixel of the row, since `line` starts null.
            void row(int py) { line = reinterpret_cast<QRgb *>(image.scanLine(py)); }
            void pixel(int px, FramePixel kind, Rgb c)
            {
                if (kind == FramePixel::clear) {
                    line[px] = 0;
                    return;
                }
                // Kinds other than clear and lit keep their colour unlit.
                if (kind == FramePixel::lit) {
                    // The light of the pane beside it, the room's lamp and the style's lens.
                    const double t = clamp01(s.columns[size_t(px)].x / std::max(1.0, s.W));
                    const Rgb through = mix(s.light[0], s.light[1], t);
                    const double daylight = s.day[0] * (1 - t) + s.day[1] * t;
                    const Rgb lit = mix({0.55, 0.56, 0.62}, through, 0.45 + 0.55 * daylight);
                    c = c * mix({1, 1, 1}, lit, clamp01(s.strength));
                    c = mix(c, c * s.glow, clamp01(s.lamp * 0.35 + s.warmth * 0.15));
                    c = mix(c, {0.86, 0.84, 0.8}, clamp01(s.fade * 0.18));
                }
                line[px] = packOpaque(c);
            }
        } sink{s, image};
        frameRows(s, first, end, sink);
    });
    return image;
}

} // namespace plinket::WindowShaders
