#include "widgets/support/shaders/CityTerms.h"

#include "core/system/WideLoops.h"
#include "widgets/support/shaders/CityScene.h"

#include <bit>
#include <cstring>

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

// The per-pixel loops are built for AVX2 as well (PLINKET_WIDE_LOOP), where twice the lanes and its
// blends make them about three times as fast. Under the project's flags neither build fuses a
// multiply and an add, so both give the same bytes.

// The square root of x ≥ 0 without the library call: under -fmath-errno std::sqrt keeps one for
// negative arguments, and a loop that may call out is not vectorised. A first guess from the
// float's bits, then two Newton steps to single precision; 0 gives 0.
inline float rootOf(float x)
{
    float y = std::bit_cast<float>(0x5f375a86u - (std::bit_cast<std::uint32_t>(x) >> 1));
    y *= 1.5f - 0.5f * x * y * y;
    y *= 1.5f - 0.5f * x * y * y;
    return x * y;
}

struct F3 {
    float r, g, b;
};

inline F3 f3(const Rgb &c)
{
    return {float(c.r), float(c.g), float(c.b)};
}

// What every sky pixel of one light shares, and what one row of it shares.
struct SkyLook {
    F3 glow, face, lit, dark, ground, haze;
    // The bounds of a clamp, read rather than written as constants: with constant ends GCC splits
    // the loop on them and no longer vectorises it.
    float zero, one;
    float hazeK, glowGain, discGain, coverOffset, coverScale, cloudAmount, darkBase;
};
struct SkyRow {
    F3 base;
    float dy2, groundK;
    // The cloud noise: `cloudK` of the way from `cloudTop` to `cloudBottom`, per pixel.
    const float *cloudTop, *cloudBottom;
    float cloudK;
};

// The sky over pixels [from, to) of a row: the sun's glow and disc with `Sun`, the clouds with
// `Cloud`, then the ground and the haze. No branch in the loop, so it is vectorised.
template <bool Sun, bool Cloud>
PLINKET_WIDE_LOOP void skyRun(QRgb *line, int from, int to, const SkyLook &k, const SkyRow &row, const float *sunDx)
{
    const float *top = row.cloudTop, *bottom = row.cloudBottom;
    for (int px = from; px < to; ++px) {
        float r = row.base.r, g = row.base.g, b = row.base.b;
        if constexpr (Sun) {
            const float d2 = sunDx[px] * sunDx[px] + row.dy2;
            const float d = rootOf(d2), t = d * (1.0f / 14);
            const float glow = std::min(1.0f, k.glowGain / (1 + t * (1 + t * (0.5f + t * (1.0f / 6)))));
            const float reach = d2 < 90 * 90 ? glow : 0.0f;
            r += (k.glow.r - r) * reach;
            g += (k.glow.g - g) * reach;
            b += (k.glow.b - b) * reach;
            // Zero but within 1.6° of the sun, well inside the glow's reach.
            const float disc = std::clamp((1.6f - d) * 2, k.zero, k.one) * k.discGain;
            r += (k.face.r - r) * disc;
            g += (k.face.g - g) * disc;
            b += (k.face.b - b) * disc;
        }
        if constexpr (Cloud) {
            const float n = top[px] + (bottom[px] - top[px]) * row.cloudK;
            const float ct = std::clamp((n + k.coverOffset) * k.coverScale, k.zero, k.one);
            const float cover = ct * ct * (3 - 2 * ct) * k.cloudAmount;
            const float shade = k.darkBase * (0.4f + 0.6f * n);
            r += (k.lit.r + (k.dark.r - k.lit.r) * shade - r) * cover;
            g += (k.lit.g + (k.dark.g - k.lit.g) * shade - g) * cover;
            b += (k.lit.b + (k.dark.b - k.lit.b) * shade - b) * cover;
        }
        r += (k.ground.r - r) * row.groundK;
        g += (k.ground.g - g) * row.groundK;
        b += (k.ground.b - b) * row.groundK;
        r += (k.haze.r - r) * k.hazeK;
        g += (k.haze.g - g) * k.hazeK;
        b += (k.haze.b - b) * k.hazeK;
        line[px] = packUnit(r, g, b);
    }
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

// The lens's steps for one picture, everything that does not change across it folded once.
struct LensSteps {
    float focusK, glowR, glowG, glowB, tintR, tintG, tintB, keep, greyK, paperR, paperG, paperB, edgeK;
};

inline float lum(float r, float g, float b)
{
    return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

constexpr float toUnit = 1.0f / 255.0f;

// One row of the small picture widened to `width` pixels, in planes of red, green and blue.
void widenRow(const QRgb *row, const Tap *xs, int width, float *r, float *g, float *b)
{
    for (int x = 0; x < width; ++x) {
        const Tap &tx = xs[x];
        const QRgb p = row[tx.at], q = row[tx.next];
        r[x] = (float(qRed(p)) + float(qRed(q) - qRed(p)) * tx.weight) * toUnit;
        g[x] = (float(qGreen(p)) + float(qGreen(q) - qGreen(p)) * tx.weight) * toUnit;
        b[x] = (float(qBlue(p)) + float(qBlue(q) - qBlue(p)) * tx.weight) * toUnit;
    }
}

// The lens over one opaque row, in place: its soft copy blended `wy` of the way from the widened
// rows `top` to `bottom` (red, green, blue planes of `width` each).
PLINKET_WIDE_LOOP void lensRow(QRgb *line, int from, int to, int width, const LensSteps &k, const float *dx2, float dy2,
                               const float *top, const float *bottom, float wy)
{
    const float *tr = top, *tg = top + width, *tb = top + 2 * width;
    const float *ur = bottom, *ug = bottom + width, *ub = bottom + 2 * width;
    for (int x = from; x < to; ++x) {
        const QRgb p = line[x];
        const float r2 = (dx2[x] + dy2) * 2;
        const float m = std::min(1.0f, k.focusK * r2);
        float r = float(qRed(p)) * toUnit, g = float(qGreen(p)) * toUnit, b = float(qBlue(p)) * toUnit;
        const float sr = tr[x] + (ur[x] - tr[x]) * wy, sg = tg[x] + (ug[x] - tg[x]) * wy, sb = tb[x] + (ub[x] - tb[x]) * wy;
        r += (sr - r) * m;
        g += (sg - g) * m;
        b += (sb - b) * m;
        // Below the threshold the glow adds zero.
        const float over = std::max(0.0f, lum(sr, sg, sb) - 0.6f);
        r = (r + k.glowR * over) * k.tintR;
        g = (g + k.glowG * over) * k.tintG;
        b = (b + k.glowB * over) * k.tintB;
        const float grey = lum(r, g, b) * k.greyK;
        const float edge = 1 - k.edgeK * r2;
        line[x] = packUnit((r * k.keep + grey + k.paperR) * edge, (g * k.keep + grey + k.paperG) * edge,
                           (b * k.keep + grey + k.paperB) * edge);
    }
}

// Calls fn(first, end) for each part of [from, to) inside `spans`, or once for all of it without.
template <typename Fn>
void within(const std::vector<std::pair<int, int>> *spans, int from, int to, Fn &&fn)
{
    if (!spans) {
        if (from < to)
            fn(from, to);
        return;
    }
    for (const auto &[a, b] : *spans) {
        const int first = std::max(a, from), end = std::min(b, to);
        if (first < end)
            fn(first, end);
    }
}

// "windowLens" over an opaque picture, in place: its soft copy is Qt's smooth downscale, as the
// full lens makes it, read back up inside the lens's own pass instead of being scaled up into a
// picture of its own; the per-pixel steps are the lens's, in single precision. With `work`, only
// the spans of each row it lists.
void lensInPlace(QImage &image, const LensLook &lens, qreal scale, const CityTerms::RowSpans *work)
{
    const int factor = lensFactor(lens, scale);
    const int w = image.width(), h = image.height();
    const QImage small = image
                             .scaled(QSize(std::max(1, w / factor), std::max(1, h / factor)), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::vector<Tap> xs = upscaleTaps(small.width(), w), ys = upscaleTaps(small.height(), h);
    const double focus = lens.focus, warmth = lens.warmth, fade = lens.fade, halation = lens.halation;
    const double greyMix = 0.3 * fade, paperMix = 0.22 * fade;
    const LensSteps steps{float(std::max(0.0, focus * 8)),
                          float(1.0 * halation * 0.35 / 0.4),
                          float(0.55 * halation * 0.35 / 0.4),
                          float(0.4 * halation * 0.35 / 0.4),
                          float(1 + 0.08 * warmth),
                          float(1 + 0.015 * warmth),
                          float(1 - 0.09 * warmth),
                          float((1 - greyMix) * (1 - paperMix)),
                          float(greyMix * (1 - paperMix)),
                          float(0.93 * paperMix),
                          float(0.9 * paperMix),
                          float(0.86 * paperMix),
                          float(0.18 * std::max(focus, fade * 0.5))};
    std::vector<float> dx2(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        const double dx = (x + 0.5) / w - 0.5;
        dx2[size_t(x)] = float(dx * dx);
    }
    forRows(h, [&](int first, int end) {
        // The two rows of the small picture this band's rows blend between, widened; the
        // neighbouring rows of a band mostly share them.
        const size_t plane = 3 * size_t(w);
        std::vector<float> widened(2 * plane);
        float *top = widened.data(), *bottom = top + plane;
        int topRow = -1, bottomRow = -1;
        for (int y = first; y < end; ++y) {
            const auto *spans = work ? &(*work)[size_t(y)] : nullptr;
            if (spans && spans->empty())
                continue;
            const Tap &ty = ys[size_t(y)];
            if (ty.at != topRow) {
                if (ty.at == bottomRow) {
                    std::swap(top, bottom);
                    std::swap(topRow, bottomRow);
                } else {
                    widenRow(reinterpret_cast<const QRgb *>(small.constScanLine(ty.at)), xs.data(), w, top, top + w,
                             top + 2 * w);
                    topRow = ty.at;
                }
            }
            if (ty.next != bottomRow) {
                widenRow(reinterpret_cast<const QRgb *>(small.constScanLine(ty.next)), xs.data(), w, bottom,
                         bottom + w, bottom + 2 * w);
                bottomRow = ty.next;
            }
            const double dy = (y + 0.5) / h - 0.5;
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            within(spans, 0, w, [&](int from, int to) {
                lensRow(line, from, to, w, steps, dx2.data(), float(dy * dy), top, bottom, ty.weight);
            });
        }
    });
}

} // namespace

int lensFactor(const LensLook &lens, qreal scale)
{
    const double unit = std::max(0.3f, lens.unit);
    return std::clamp(int(std::lround(8 * unit * scale)), 2, 64);
}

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
    if (!placed.shown) {
        terms->findSkyRuns();
        return terms;
    }
    const bool wet = isWet(s);
    if (wet)
        terms->m_distance.assign(size_t(pw) * size_t(ph), 0);
    // Rows are independent; each band keeps its own windows, joined in row order after.
    std::vector<std::vector<Window>> windows(static_cast<size_t>(ph));
    const std::shared_ptr<const LitWindows> lit = LitWindows::of(city.image(1), city.image(2));
    forRows(ph, [&](int first, int end) {
        placed.forEachThing(first, end, [&](int py, int px, QRgb p, std::uint16_t d, const PhotoPlacement::Column &column,
                                            const PhotoPlacement::Row &row) {
            const size_t index = size_t(py) * size_t(pw) + size_t(px);
            terms->m_photo[index] = p;
            if (wet)
                terms->m_distance[index] = d;
            // A window ranked past the most any night lights is never lit.
            if (d < 4000) {
                const double rank = lit->rankAt(column.colour, row.line);
                if (rank < CityScene::mostWindowsLit)
                    windows[size_t(py)].push_back({std::uint32_t(index), rank});
            }
        });
    });
    for (const std::vector<Window> &row : windows)
        terms->m_windows.insert(terms->m_windows.end(), row.begin(), row.end());
    terms->findSkyRuns();
    return terms;
}

void CityTerms::findSkyRuns()
{
    const int pw = m_pixels.width(), ph = m_pixels.height();
    m_rowRuns.assign(size_t(ph) + 1, 0);
    m_skyRuns.clear();
    for (int py = 0; py < ph; ++py) {
        const QRgb *photo = m_photo.data() + size_t(py) * size_t(pw);
        for (int px = 0; px < pw;) {
            while (px < pw && qAlpha(photo[px]) == 255)
                ++px;
            if (px == pw)
                break;
            const int from = px;
            while (px < pw && qAlpha(photo[px]) != 255)
                ++px;
            m_skyRuns.insert(m_skyRuns.end(), {std::uint32_t(from), std::uint32_t(px)});
        }
        m_rowRuns[size_t(py) + 1] = std::uint32_t(m_skyRuns.size());
    }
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
           + (m_skyRuns.size() + m_rowRuns.size()) * sizeof(std::uint32_t) + m_uniforms.size() * sizeof(float);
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

void CityTerms::skyPass(QImage &image, const CityScene &s, const RowSpans *work) const
{
    // The full pass's steps in single precision, over the runs of each row the photo leaves
    // showing (what it hides is painted over unread). A row that neither the sun nor a cloud
    // reaches is its plain colour.
    const int pw = s.pw, ph = s.ph;
    const CloudGrid clouds = cloudGrid(s);
    std::vector<float> sunDx(static_cast<size_t>(pw));
    for (int px = 0; px < pw; ++px)
        sunDx[size_t(px)] = float(s.azimuthAt((px + 0.5) / s.scale / s.W) - s.sunAz);
    const SkyLook look{f3(s.sunGlow),
                       f3(s.sunFace),
                       f3(s.cloudLit),
                       f3(s.cloudDark),
                       f3(s.ground),
                       f3(s.haze),
                       0.0f,
                       1.0f,
                       float(s.hazeK),
                       float(s.glowGain),
                       s.sunDisc ? float(s.discGain) : 0.0f,
                       float(0.15 * s.cloud - s.coverLo),
                       float(1 / s.coverSpan),
                       float(s.cloudAmount),
                       float(s.darkBase)};
    const bool cloudy = !clouds.isEmpty();
    forRows(ph, [&](int first, int end) {
        // The two rows of the cloud grid this band's rows lie between, widened to the pane:
        // each pixel row's noise lies between them, as CloudGrid::row works it out.
        std::vector<float> widened(cloudy ? 2 * static_cast<size_t>(pw) : 0);
        float *top = widened.data(), *bottom = top + (cloudy ? pw : 0);
        int topRow = -1;
        for (int py = first; py < end; ++py) {
            const std::uint32_t *run = m_skyRuns.data() + m_rowRuns[size_t(py)];
            const std::uint32_t *runsEnd = m_skyRuns.data() + m_rowRuns[size_t(py) + 1];
            const auto *spans = work ? &(*work)[size_t(py)] : nullptr;
            if (run == runsEnd || (spans && spans->empty()))
                continue;
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const double alt = s.altitudeAt((py + 0.5) / s.scale / s.H);
            const double up = clamp01(alt / 55.0);
            const Rgb base = mix(s.horizon, s.zenith, std::pow(up, 0.6));
            const double dAlt2 = (alt - s.sunAlt) * (alt - s.sunAlt);
            const float groundK = alt < 0 ? float(clamp01(-alt / 3)) : 0.0f;
            const bool sunRow = s.sunUp && dAlt2 < 90 * 90;
            if (!sunRow && !cloudy) {
                Rgb plain = base;
                if (groundK > 0)
                    plain = mix(plain, s.ground, groundK);
                const QRgb colour = packOpaque(mix(plain, s.haze, s.hazeK));
                for (; run != runsEnd; run += 2)
                    within(spans, int(run[0]), int(run[1]), [&](int from, int to) { std::fill(line + from, line + to, colour); });
                continue;
            }
            float cloudK = 0;
            if (cloudy) {
                const int gy = py / clouds.step;
                if (gy != topRow) {
                    if (topRow >= 0 && gy == topRow + 1)
                        std::swap(top, bottom);
                    else
                        clouds.widen(gy, pw, top);
                    clouds.widen(gy + 1, pw, bottom);
                    topRow = gy;
                }
                cloudK = float(py - gy * clouds.step) / float(clouds.step);
            }
            const SkyRow row{f3(base), float(dAlt2), groundK, top, bottom, cloudK};
            const auto fill = sunRow ? (cloudy ? &skyRun<true, true> : &skyRun<true, false>) : &skyRun<false, true>;
            for (; run != runsEnd; run += 2)
                within(spans, int(run[0]), int(run[1]),
                       [&](int from, int to) { fill(line, from, to, look, row, sunDx.data()); });
        }
    });
}

void CityTerms::photoPass(QImage &image, const CityScene &s, const RowSpans *work) const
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
        for (int py = first; py < end; ++py) {
            const auto *spans = work ? &(*work)[size_t(py)] : nullptr;
            if (spans && spans->empty())
                continue;
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const size_t start = size_t(py) * size_t(pw);
            const QRgb *photo = m_photo.data() + start;
            within(spans, 0, pw, [&](int from, int to) {
                auto window = s.litWindows ? windowAt(start + size_t(from)) : m_windows.end();
                for (int px = from; px < to; ++px) {
                    const QRgb p = photo[px];
                    const int a = qAlpha(p);
                    if (a == 0)
                        continue;
                    double rank = 1.0;
                    if (window != m_windows.end() && window->index == start + size_t(px)) {
                        rank = window->rank;
                        ++window;
                    }
                    if (a == 255 && !wet && !(rank < s.windowShare)) {
                        line[px] = 0xFF000000u | table[0][size_t(qRed(p))] | table[1][size_t(qGreen(p))]
                                   | table[2][size_t(qBlue(p))];
                        continue;
                    }
                    const std::uint16_t d = wet ? m_distance[start + size_t(px)] : 0;
                    const Rgb c = photoLit(s, unpack(p, inverse), rank, d);
                    line[px] = a == 255 ? packOpaque(c) : packOpaque(mix(unpack(line[px], inverse), c, a / 255.0));
                }
            });
        }
    });
}

QImage CityTerms::relight(const std::vector<float> &uniforms) const
{
    if (!fits(uniforms))
        return {};
    QImage image = freshPicture(m_pixels);
    if (image.isNull())
        return image;
    const CityScene s = CityScene::of(m_size, m_scale, m_pixels, uniforms, m_palette);
    skyPass(image, s, nullptr);
    // The moon and the lights paint over the sky, the photo then over them: what it covers was
    // never read.
    paintSkyLights(image, s, uniforms, m_moon);
    photoPass(image, s, nullptr);
    // Every pixel is the sky's or the photo's packed opaque: the lens may work in place.
    if (m_lens)
        lensInPlace(image, *m_lens, m_scale, nullptr);
    return image;
}

int CityTerms::reach() const
{
    // A lens pixel blends the two pixels of the soft copy nearest it, each the mean of a block of
    // about `factor` pixels a side: they reach a block and a half from it, two with the scaling's
    // rounding.
    return m_lens ? 2 * lensFactor(*m_lens, m_scale) + 2 : 0;
}

QImage CityTerms::relight(const std::vector<float> &uniforms, const QRegion &shown, const QImage &previous) const
{
    const QRect all(QPoint(0, 0), m_pixels);
    const int margin = reach();
    QRegion work;
    for (const QRect &r : shown & all)
        work += r.adjusted(-margin, -margin, margin, margin);
    work &= all;
    if (work == QRegion(all) || previous.size() != m_pixels || previous.format() != QImage::Format_ARGB32_Premultiplied)
        return relight(uniforms);
    if (!fits(uniforms))
        return {};
    QImage image = freshPicture(m_pixels);
    if (image.isNull())
        return image;
    // What stays hidden keeps the picture before: whatever uncovers it later shows a plausible sky
    // until it is relit too.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), previous.constScanLine(y), size_t(image.width()) * sizeof(QRgb));
    if (work.isEmpty())
        return image;
    RowSpans spans(static_cast<size_t>(m_pixels.height()));
    for (const QRect &r : work)
        for (int y = r.top(); y <= r.bottom(); ++y)
            spans[size_t(y)].emplace_back(r.left(), r.right() + 1);
    const CityScene s = CityScene::of(m_size, m_scale, m_pixels, uniforms, m_palette);
    skyPass(image, s, &spans);
    paintSkyLights(image, s, uniforms, m_moon, work);
    photoPass(image, s, &spans);
    if (m_lens)
        lensInPlace(image, *m_lens, m_scale, &spans);
    return image;
}

} // namespace plinket::WindowShaders
