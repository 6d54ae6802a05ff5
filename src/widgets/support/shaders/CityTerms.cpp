#include "widgets/support/shaders/CityTerms.h"

#include "widgets/support/shaders/CityScene.h"

namespace plinket::WindowShaders {

namespace {

// The floats that carry the light; every other one must match the kept call's.
bool isLight(size_t i)
{
    return i <= 5 || i == 19 || i == 24 || i >= 28;
}

bool isWet(const CityScene &s)
{
    return s.fog > 0 || s.rain > 0 || s.snow > 0;
}

// Rounds a light value to a grid far finer than a channel step (1/255), so that drift below it
// reads as no change.
double rounded(double v, double grid = 1.0 / 16384)
{
    return std::round(v / grid) * grid;
}

void addColour(std::vector<double> &key, const Rgb &c)
{
    key.insert(key.end(), {rounded(c.r), rounded(c.g), rounded(c.b)});
}

// A channel in 0 … 1 to its byte, as packOpaque rounds it.
inline int unitToByte(float v)
{
    return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Where Qt's smooth upscale of `s` pixels to `d` reads each output pixel: the first source pixel
// and the weight of the next, out of 256 (its own fixed-point steps, so the soft copy below lands
// where the full composite's does).
struct Tap {
    int at = 0;
    int next = 0; // the index of the second pixel, clamped to the picture
    float weight = 0;
};

std::vector<Tap> upscaleTaps(int s, int d)
{
    std::vector<Tap> taps(static_cast<size_t>(d));
    qint64 val = 0x8000 * qint64(s) / d - 0x8000;
    const qint64 inc = (qint64(s) << 16) / d;
    for (int i = 0; i < d; ++i) {
        const int pos = int(val >> 16);
        const int at = std::max(0, pos);
        const int weight = pos < 0 || pos >= s - 1 ? 0 : int((val >> 8) & 0xff);
        taps[size_t(i)] = {at, std::min(at + 1, s - 1), float(weight) / 256.0f};
        val += inc;
    }
    return taps;
}

// "windowLens" over an opaque picture, in place: its soft copy is Qt's smooth downscale, as the
// full lens makes it, read back up per pixel inside the lens's own pass instead of being scaled
// up into a picture of its own; the per-pixel steps are the lens's, in single precision.
void lensInPlace(QImage &image, const LensLook &lens, qreal scale)
{
    const double unit = std::max(0.3f, lens.unit);
    const int factor = std::clamp(int(std::lround(8 * unit * scale)), 2, 64);
    const int w = image.width(), h = image.height();
    const QImage small = image
                             .scaled(QSize(std::max(1, w / factor), std::max(1, h / factor)), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::vector<Tap> xs = upscaleTaps(small.width(), w), ys = upscaleTaps(small.height(), h);
    const double focus = lens.focus, warmth = lens.warmth, fade = lens.fade, halation = lens.halation;
    const float focusK = float(std::max(0.0, focus * 8));
    const float glowR = float(1.0 * halation * 0.35 / 0.4), glowG = float(0.55 * halation * 0.35 / 0.4),
                glowB = float(0.4 * halation * 0.35 / 0.4);
    const float tintR = float(1 + 0.08 * warmth), tintG = float(1 + 0.015 * warmth), tintB = float(1 - 0.09 * warmth);
    const double greyMix = 0.3 * fade, paperMix = 0.22 * fade;
    const float keep = float((1 - greyMix) * (1 - paperMix)), greyK = float(greyMix * (1 - paperMix));
    const float paperR = float(0.93 * paperMix), paperG = float(0.9 * paperMix), paperB = float(0.86 * paperMix);
    const float edgeK = float(0.18 * std::max(focus, fade * 0.5));
    std::vector<float> dx2(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        const double dx = (x + 0.5) / w - 0.5;
        dx2[size_t(x)] = float(dx * dx);
    }
    constexpr float toUnit = 1.0f / 255.0f;
    const auto lum = [](float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; };
    const int sw = small.width();
    forRows(h, [&](int first, int end) {
        std::vector<float> column(static_cast<size_t>(3 * sw));
        std::vector<float> br(static_cast<size_t>(w)), bg(static_cast<size_t>(w)), bb(static_cast<size_t>(w));
        for (int y = first; y < end; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            const Tap &ty = ys[size_t(y)];
            const auto *top = reinterpret_cast<const QRgb *>(small.constScanLine(ty.at));
            const auto *bottom = reinterpret_cast<const QRgb *>(small.constScanLine(ty.next));
            // The soft copy's row: the small picture's two rows blended once, then each pixel
            // blended from its two columns.
            for (int x = 0; x < sw; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int shift = 16 - 8 * c;
                    const float t = float((top[x] >> shift) & 0xff), u = float((bottom[x] >> shift) & 0xff);
                    column[size_t(3 * x + c)] = (t + (u - t) * ty.weight) * toUnit;
                }
            for (int x = 0; x < w; ++x) {
                const Tap &tx = xs[size_t(x)];
                const float *a = &column[size_t(3 * tx.at)], *b = &column[size_t(3 * tx.next)];
                br[size_t(x)] = a[0] + (b[0] - a[0]) * tx.weight;
                bg[size_t(x)] = a[1] + (b[1] - a[1]) * tx.weight;
                bb[size_t(x)] = a[2] + (b[2] - a[2]) * tx.weight;
            }
            const double dy = (y + 0.5) / h - 0.5;
            const float dy2 = float(dy * dy);
            for (int x = 0; x < w; ++x) {
                const QRgb p = line[x];
                const float r2 = (dx2[size_t(x)] + dy2) * 2;
                const float m = std::min(1.0f, focusK * r2);
                float r = float(qRed(p)) * toUnit, g = float(qGreen(p)) * toUnit, b = float(qBlue(p)) * toUnit;
                const float sr = br[size_t(x)], sg = bg[size_t(x)], sb = bb[size_t(x)];
                r += (sr - r) * m;
                g += (sg - g) * m;
                b += (sb - b) * m;
                // Below the threshold the glow adds zero.
                const float over = std::max(0.0f, lum(sr, sg, sb) - 0.6f);
                r = (r + glowR * over) * tintR;
                g = (g + glowG * over) * tintG;
                b = (b + glowB * over) * tintB;
                const float grey = lum(r, g, b) * greyK;
                const float edge = 1 - edgeK * r2;
                r = (r * keep + grey + paperR) * edge;
                g = (g * keep + grey + paperG) * edge;
                b = (b * keep + grey + paperB) * edge;
                line[x] = qRgba(unitToByte(r), unitToByte(g), unitToByte(b), 255);
            }
        }
    });
}

} // namespace

std::shared_ptr<const CityTerms> CityTerms::make(const ShaderCall &city, std::optional<LensLook> lens)
{
    const QSize pixels = city.pixelSize();
    if (pixels.isEmpty())
        return nullptr;
    std::shared_ptr<CityTerms> terms(new CityTerms);
    terms->m_size = city.size;
    terms->m_scale = city.scale;
    terms->m_pixels = pixels;
    terms->m_uniforms = city.floats(4);
    terms->m_palette = city.colors(5);
    terms->m_moon = premultiplied(city.image(3));
    terms->m_lens = lens;

    const QImage colour = premultiplied(city.image(1));
    const QImage depth = city.image(2).convertToFormat(QImage::Format_ARGB32);
    const CityScene s = CityScene::of(city.size, city.scale, pixels, terms->m_uniforms, terms->m_palette);
    const PhotoPlacement placed = PhotoPlacement::of(s, colour, depth);
    const int pw = pixels.width(), ph = pixels.height();
    terms->m_photo.assign(size_t(pw) * size_t(ph), 0);
    if (!placed.shown)
        return terms;
    const bool wet = isWet(s);
    if (wet)
        terms->m_distance.assign(size_t(pw) * size_t(ph), 0);
    // Rows are independent; each band keeps its own windows, joined in row order after.
    std::vector<std::vector<Window>> windows(static_cast<size_t>(ph));
    forRows(ph, [&](int first, int end) {
        placed.forEachThing(first, end, [&](int py, int px, QRgb p, std::uint16_t d, const PhotoPlacement::Column &column,
                                            std::int64_t cellRow) {
            const size_t index = size_t(py) * size_t(pw) + size_t(px);
            terms->m_photo[index] = p;
            if (wet)
                terms->m_distance[index] = d;
            // The night's share is at most 0.02: no cell above it is ever lit.
            if (d < 4000) {
                const double cell = hash(column.cell, cellRow, s.salt);
                if (cell < 0.02)
                    windows[size_t(py)].push_back({std::uint32_t(index), cell});
            }
        });
    });
    for (const std::vector<Window> &row : windows)
        terms->m_windows.insert(terms->m_windows.end(), row.begin(), row.end());
    return terms;
}

bool CityTerms::fits(const std::vector<float> &uniforms) const
{
    const size_t fixed = std::min<size_t>(28, std::max(uniforms.size(), m_uniforms.size()));
    for (size_t i = 0; i < fixed; ++i)
        if (!isLight(i) && at(uniforms, i) != at(m_uniforms, i))
            return false;
    return true;
}

size_t CityTerms::bytes() const
{
    return m_photo.size() * sizeof(QRgb) + m_distance.size() * sizeof(std::uint16_t) + m_windows.size() * sizeof(Window)
           + m_uniforms.size() * sizeof(float);
}

std::vector<double> CityTerms::lightKey(const std::vector<float> &uniforms) const
{
    if (!fits(uniforms))
        return {};
    const CityScene s = CityScene::of(m_size, m_scale, m_pixels, uniforms, m_palette);
    std::vector<double> key;
    // The sky's rows, ground and haze.
    addColour(key, s.zenith);
    addColour(key, s.horizon);
    addColour(key, s.ground);
    addColour(key, s.haze);
    // The sun where it glows, and where its disc shows.
    key.push_back(s.sunUp ? 1 : 0);
    if (s.sunUp)
        key.insert(key.end(), {rounded(s.sunAlt, 1e-4), rounded(s.sunAz, 1e-4), rounded(s.glowGain)});
    key.push_back(s.sunDisc ? 1 : 0);
    // The clouds' colours and their drift.
    if (s.cloud > 0.01) {
        addColour(key, s.cloudLit);
        addColour(key, s.cloudDark);
        key.insert(key.end(), {rounded(s.windX, 1e-6), rounded(s.windY, 1e-6)});
    }
    // The lights and the moon exactly as drawn: any move moves pixels.
    key.push_back(s.drawsLights() ? 1 : 0);
    if (s.drawsLights()) {
        key.push_back(rounded(s.night));
        key.push_back(at(uniforms, 24));
        key.insert(key.end(), uniforms.begin() + std::min<ptrdiff_t>(28, ptrdiff_t(uniforms.size())), uniforms.end());
    }
    const bool moonShows = s.moonAlt > -2 && [&] {
        const double x = s.screenX(s.moonAz), y = s.screenY(s.moonAlt), r = s.H * 2.4 / s.fov;
        return x > -2 * r && x < s.W + 2 * r && y > -2 * r && y < s.H + 2 * r;
    }();
    key.push_back(moonShows ? 1 : 0);
    if (moonShows)
        key.insert(key.end(), {double(at(uniforms, 2)), double(at(uniforms, 3)), double(at(uniforms, 4)),
                               double(at(uniforms, 5)), double(at(uniforms, 0)), double(at(uniforms, 1)), rounded(s.day)});
    // The photo's tint and the lit windows' share.
    key.insert(key.end(), {rounded(s.lightLevel), rounded(s.dusk)});
    addColour(key, s.dayTint);
    addColour(key, s.far);
    key.push_back(s.litWindows ? s.windowShare : -1);
    return key;
}

void CityTerms::skyPass(QImage &image, const CityScene &s) const
{
    // The full pass's steps, in single precision and without branches, over every pixel of a row:
    // where neither the sun nor a cloud reaches, its weights are zero and the row's plain colour
    // comes out. Pixels the photo covers are painted over by the photo pass, unread.
    const int pw = s.pw, ph = s.ph;
    const CloudGrid clouds = cloudGrid(s);
    std::vector<float> sunDx(static_cast<size_t>(pw));
    for (int px = 0; px < pw; ++px)
        sunDx[size_t(px)] = float(s.azimuthAt((px + 0.5) / s.scale / s.W) - s.sunAz);
    struct F3 {
        float r, g, b;
    };
    const auto f3 = [](const Rgb &c) { return F3{float(c.r), float(c.g), float(c.b)}; };
    const F3 glow = f3(s.sunGlow), face = f3(s.sunFace), lit = f3(s.cloudLit), dark = f3(s.cloudDark);
    const F3 ground = f3(s.ground), haze = f3(s.haze);
    const float hazeK = float(s.hazeK), glowGain = float(s.glowGain), discGain = s.sunDisc ? float(s.discGain) : 0.0f;
    const float coverOffset = float(0.15 * s.cloud - s.coverLo), coverScale = float(1 / s.coverSpan);
    const float cloudAmount = float(s.cloudAmount), darkBase = float(s.darkBase);
    forRows(ph, [&](int first, int end) {
        std::vector<float> noise(clouds.isEmpty() ? 0 : static_cast<size_t>(pw));
        for (int py = first; py < end; ++py) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const double alt = s.altitudeAt((py + 0.5) / s.scale / s.H);
            const double up = clamp01(alt / 55.0);
            const F3 base = f3(mix(s.horizon, s.zenith, std::pow(up, 0.6)));
            const double dAlt2 = (alt - s.sunAlt) * (alt - s.sunAlt);
            const float groundK = alt < 0 ? float(clamp01(-alt / 3)) : 0.0f;
            const bool sunRow = s.sunUp && dAlt2 < 90 * 90;
            if (!sunRow && noise.empty()) {
                Rgb plain = mix(s.horizon, s.zenith, std::pow(up, 0.6));
                if (groundK > 0)
                    plain = mix(plain, s.ground, groundK);
                std::fill(line, line + pw, packOpaque(mix(plain, s.haze, s.hazeK)));
                continue;
            }
            if (!noise.empty())
                clouds.row(py, pw, noise.data());
            const float dy2 = float(dAlt2);
            for (int px = 0; px < pw; ++px) {
                float r = base.r, g = base.g, b = base.b;
                if (sunRow) {
                    const float d2 = sunDx[size_t(px)] * sunDx[size_t(px)] + dy2;
                    if (d2 < 90 * 90) {
                        const float d = std::sqrt(d2), t = d * (1.0f / 14);
                        const float k = std::min(1.0f, glowGain / (1 + t * (1 + t * (0.5f + t * (1.0f / 6)))));
                        r += (glow.r - r) * k;
                        g += (glow.g - g) * k;
                        b += (glow.b - b) * k;
                        const float disc = std::clamp((1.6f - d) * 2, 0.0f, 1.0f) * discGain;
                        r += (face.r - r) * disc;
                        g += (face.g - g) * disc;
                        b += (face.b - b) * disc;
                    }
                }
                if (!noise.empty()) {
                    const float n = noise[size_t(px)];
                    const float ct = std::clamp((n + coverOffset) * coverScale, 0.0f, 1.0f);
                    const float k = ct * ct * (3 - 2 * ct) * cloudAmount;
                    const float shade = darkBase * (0.4f + 0.6f * n);
                    r += (lit.r + (dark.r - lit.r) * shade - r) * k;
                    g += (lit.g + (dark.g - lit.g) * shade - g) * k;
                    b += (lit.b + (dark.b - lit.b) * shade - b) * k;
                }
                r += (ground.r - r) * groundK;
                g += (ground.g - g) * groundK;
                b += (ground.b - b) * groundK;
                r += (haze.r - r) * hazeK;
                g += (haze.g - g) * hazeK;
                b += (haze.b - b) * hazeK;
                line[px] = qRgba(unitToByte(r), unitToByte(g), unitToByte(b), 255);
            }
        }
    });
}

void CityTerms::photoPass(QImage &image, const CityScene &s) const
{
    const int pw = s.pw, ph = s.ph;
    const bool wet = !m_distance.empty();
    const std::array<double, 256> &inverse = inverseAlpha();
    // Dry, an opaque pixel's channels are each a function of that channel alone: a table per
    // channel gives what the full pass works out, to the bit.
    std::array<std::array<QRgb, 256>, 3> table{};
    if (!wet) {
        for (int v = 0; v < 256; ++v) {
            const double k = v * inverse[255];
            const QRgb lit = packOpaque(photoLit(s, Rgb{k, k, k}, 1.0, 0));
            table[0][size_t(v)] = lit & 0x00FF0000u;
            table[1][size_t(v)] = lit & 0x0000FF00u;
            table[2][size_t(v)] = lit & 0x000000FFu;
        }
    }
    const auto windowAt = [&](size_t index) {
        const auto found = std::lower_bound(m_windows.begin(), m_windows.end(), index,
                                            [](const Window &w, size_t i) { return w.index < i; });
        return found;
    };
    forRows(ph, [&](int first, int end) {
        const size_t rowStart = size_t(first) * size_t(pw);
        auto window = s.litWindows ? windowAt(rowStart) : m_windows.end();
        for (int py = first; py < end; ++py) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const size_t start = size_t(py) * size_t(pw);
            const QRgb *photo = m_photo.data() + start;
            for (int px = 0; px < pw; ++px) {
                const QRgb p = photo[px];
                const int a = qAlpha(p);
                if (a == 0)
                    continue;
                double cell = 1.0;
                if (window != m_windows.end() && window->index == start + size_t(px)) {
                    cell = window->cell;
                    ++window;
                }
                if (a == 255 && !wet && !(cell < s.windowShare)) {
                    line[px] = 0xFF000000u | table[0][size_t(qRed(p))] | table[1][size_t(qGreen(p))]
                               | table[2][size_t(qBlue(p))];
                    continue;
                }
                const std::uint16_t d = wet ? m_distance[start + size_t(px)] : 0;
                const Rgb c = photoLit(s, unpack(p, inverse), cell, d);
                line[px] = a == 255 ? packOpaque(c) : packOpaque(mix(unpack(line[px], inverse), c, a / 255.0));
            }
        }
    });
}

QImage CityTerms::relight(const std::vector<float> &uniforms) const
{
    if (!fits(uniforms))
        return {};
    QImage image = reusedPicture(m_pixels);
    if (image.isNull())
        return image;
    const CityScene s = CityScene::of(m_size, m_scale, m_pixels, uniforms, m_palette);
    skyPass(image, s);
    // The moon and the lights paint over the sky, the photo then over them: what it covers was
    // never read.
    paintSkyLights(image, s, uniforms, m_moon);
    photoPass(image, s);
    // Every pixel is the sky's or the photo's packed opaque: the lens may work in place.
    if (m_lens)
        lensInPlace(image, *m_lens, m_scale);
    return image;
}

} // namespace plinket::WindowShaders
