/*
 * Renders the "cityWindow" picture on the CPU, in three layers whose order matters: the sky, then
 * stars and moon, then the photo mixed over both by its alpha. CityScene::of first turns the
 * call's raw floats and palette into named, clamped values, and every later step reads those. The
 * cloud noise is sampled on a coarse grid and interpolated per row, while PhotoPlacement maps pane
 * pixels to photo and depth pixels for both the sky and the photo pass. Those passes run in bands
 * of rows; the painter's pass between them works on the whole image.
 */
#include "widgets/support/shaders/CityScene.h"

#include <QPainter>
#include <QPainterPath>

namespace plinket::WindowShaders {

// Takes angles in degrees and gets the moon's phase from the sun–moon separation and the two
// distances. With the sun opposite, cosPsi is -1 and sinPsi 0, so phase is 0 and illumination 1;
// with both in the same direction, atan2 gets a negative second argument, phase is pi and
// illumination 0.
MoonFace moonFace(double sunAltitude, double sunAzimuth, double moonAltitude, double moonAzimuth, double distanceKm)
{
    constexpr double rad = kPi / 180, sunKm = 1.49598e8;
    const double hs = sunAltitude * rad, hm = moonAltitude * rad, dA = (sunAzimuth - moonAzimuth) * rad;
    // Rounding can carry the sum just past 1 or -1, and the square root below would then give NaN;
    // hence the clamp.
    const double cosPsi = std::clamp(std::sin(hs) * std::sin(hm) + std::cos(hs) * std::cos(hm) * std::cos(dA), -1.0, 1.0);
    const double sinPsi = std::sqrt(1 - cosPsi * cosPsi);
    // A distance of 1000 or less, zero included, is taken as not given and replaced by a mean one.
    const double km = distanceKm > 1000 ? distanceKm : 384400;
    const double phase = std::atan2(sunKm * sinPsi, km - sunKm * cosPsi);
    MoonFace face;
    face.illumination = std::clamp((1 + std::cos(phase)) / 2, 0.0, 1.0);
    // The great circle from the moon toward the sun, in the moon's own up and right.
    const double right = std::cos(hs) * std::sin(dA);
    const double up = std::sin(hs) * std::cos(hm) - std::cos(hs) * std::sin(hm) * std::cos(dA);
    // With right first and up second, the angle is 0 toward the zenith and grows clockwise toward
    // the right: a sun directly to the moon's right gives 90 degrees.
    face.limbAngle = std::atan2(right, up);
    return face;
}

// Outlines the lit part as half the limb out and the terminator back, the latter a half ellipse
// whose width is 1 - 2k. For k = 0.5 it is a straight line, for k = 1 the opposite limb (a full
// disc), and for k = 0 it retraces the limb and encloses nothing.
QPainterPath moonLit(double radius, const MoonFace &face)
{
    // Built with the bright limb to the right (+x), then turned to face the limb's direction.
    const double k = std::clamp(face.illumination, 0.0, 1.0);
    constexpr int steps = 48;
    QPainterPath path;
    for (int i = 0; i <= steps; ++i) {
        const double phi = -kPi / 2 + kPi * i / steps;
        const QPointF limb(radius * std::cos(phi), radius * std::sin(phi));
        i == 0 ? path.moveTo(limb) : path.lineTo(limb);
    }
    for (int i = steps; i >= 0; --i) {
        const double phi = -kPi / 2 + kPi * i / steps;
        path.lineTo((1 - 2 * k) * radius * std::cos(phi), radius * std::sin(phi));
    }
    path.closeSubpath();
    // The path faces +x, which is a limbAngle of 90 degrees, so 90 is taken off: an angle of 0
    // turns it by -90, which on a y-down canvas points it up.
    return QTransform().rotate(face.limbAngle * 180 / kPi - 90).map(path);
}

// The order of statements matters: weather and angles are read and clamped first, then day, dusk
// and night follow from the sun's altitude, and the colours and gains are built from those.
CityScene CityScene::of(QSizeF size, qreal scale, QSize pixels, const std::vector<float> &u,
                        const std::vector<QColor> &pal)
{
    const auto P = [&](size_t i) { return colorAt(pal, i, {0.5, 0.5, 0.5}); };
    CityScene s;
    s.W = size.width();
    s.H = size.height();
    s.scale = scale;
    s.pw = pixels.width();
    s.ph = pixels.height();
    s.sunAlt = at(u, 0);
    s.sunAz = at(u, 1);
    s.moonAlt = at(u, 2);
    s.moonAz = at(u, 3);
    s.moonTurn = at(u, 4);
    s.moonKm = at(u, 5);
    s.pitch = at(u, 6);
    // The floors keep later divisions sound: the moon's radius divides by fov.
    s.fov = std::max(1.0f, at(u, 7));
    s.aspect = std::max(0.05f, at(u, 8));
    s.cloud = clamp01(std::max({at(u, 9), at(u, 10), at(u, 11)}));
    s.low = clamp01(at(u, 9));
    s.rain = clamp01(at(u, 12));
    s.fog = clamp01(at(u, 13));
    s.snow = clamp01(at(u, 14));
    s.storm = clamp01(at(u, 15));
    s.windToward = at(u, 17);
    s.windKmh = at(u, 18);
    s.dayTime = at(u, 19);
    s.seed = at(u, 20);
    s.skyGain = at(u, 21);
    s.photoGain = at(u, 22);
    s.starSize = at(u, 23);
    s.lightCount = std::clamp(int(at(u, 24)), 0, 96);
    // A crop of zero or less means no crop, that is the full width or height.
    s.cropX = at(u, 25) > 0 ? at(u, 25) : 1;
    s.cropY = at(u, 26) > 0 ? at(u, 26) : 1;
    s.softness = at(u, 27);
    // The salt drops the seed's sign and anything finer than a thousandth: 1.25 and -1.25 both
    // give 1250. The cloud field still tells them apart, because it also adds the seed itself to
    // its x coordinate.
    s.salt = std::uint32_t(std::lround(std::abs(s.seed) * 1000));
    // Half the horizontal view in degrees, widened through the tangent, not in proportion: fov 60
    // and aspect 1.5 give atan(0.577 × 1.5), about 40.9, where plain scaling would give 45.
    s.halfH = std::atan(std::tan(s.fov / 2 * kPi / 180) * s.aspect) * 180 / kPi;

    const double sunAlt = s.sunAlt;
    // The three weights overlap and do not sum to 1. Day rises from -10 to 6 degrees, night fades
    // out from -14 to -4, and dusk is a bell around 0 that has dropped to 0.37 at 7 degrees either
    // side.
    s.day = smoothstep(-10, 6, sunAlt);
    s.dusk = std::exp(-std::pow(sunAlt / 7.0, 2));
    s.night = 1 - smoothstep(-14, -4, sunAlt);
    const double day = s.day, dusk = s.dusk;
    // The dusk tone gets its weight from both terms: with the sun at 0, dusk is 1 and day about
    // 0.68, so the weight is 0.32 + 0.2 = 0.52 before the day colour is mixed over it.
    s.zenith = mix(mix(P(0), P(2), dusk * (1 - day) + 0.2 * dusk), mix(P(5), P(9), 0.35), day) * s.skyGain;
    s.horizon = mix(mix(P(1), P(6), dusk), P(8), day * (1 - dusk * 0.6)) * s.skyGain;
    s.cloudLit = mix(mix(P(4), P(10), 0.5 + 0.5 * day), P(9), day * (1 - s.rain) * 0.7);
    s.cloudDark = mix(P(4), P(10), day) * (1 - 0.4 * s.storm);
    // The clouds' offset in noise units, a function of the time alone, so the same time and wind
    // give the same sky: dayTime 36000 at windKmh 20 gives 10.
    const double drift = s.dayTime * s.windKmh / 3600.0 * 0.05;
    s.windX = std::sin(s.windToward) * drift;
    s.windY = std::cos(s.windToward) * drift * 0.2;

    s.sunUp = sunAlt > -8;
    s.glowGain = (0.5 * day + 0.8 * dusk) * (1 - s.cloud * 0.6);
    // The disc goes at -1 degree, while the glow set by sunUp lasts down to -8.
    s.sunDisc = sunAlt > -1;
    s.discGain = 1 - s.cloud * 0.8;
    s.coverLo = 1 - s.cloud;
    // Kept as a width, which comes to 0.25 + 0.3 × softness: cloud 0.6 with softness 0 starts at
    // 0.4 and spans 0.25.
    s.coverSpan = (1 - s.cloud + 0.25 + s.softness * 0.3) - s.coverLo;
    s.darkBase = clamp01(s.low * 0.6 + s.rain * 0.5);
    s.cloudAmount = 0.55 + 0.45 * s.cloud;
    s.ground = P(3) * (0.6 + 0.4 * day);
    s.haze = P(11) * (0.45 + 0.55 * day);
    s.hazeK = clamp01(s.fog * 0.75 + s.rain * 0.2 + s.snow * 0.25);
    s.sunGlow = P(7);
    s.sunFace = P(9);

    s.lightLevel = 0.22 + 0.78 * day;
    const Rgb nightTint = mix(P(0), {1, 1, 1}, 0.35);
    s.dayTint = mix(nightTint, {1, 1, 1}, day);
    s.duskTone = P(6);
    s.windowLight = P(7);
    s.far = P(11) * (0.45 + 0.55 * day);
    // Below this much night the photo pass does not look up the windows at all.
    s.litWindows = s.night > 0.2;
    s.windowShare = CityScene::mostWindowsLit * s.night;
    return s;
}

// Bilinear interpolation of one pixel row. It reads grid row gy + 1 and column gx + 1, so the grid
// must reach one node past the last pixel's cell; cloudGrid sizes it that way. With step 8, py 19
// lies in cell row 2 at ty 0.375.
void CloudGrid::row(int py, int pw, float *out) const
{
    const int gy = py / step;
    const float ty = float(py - gy * step) / float(step);
    const float *g0 = values.data() + size_t(gy) * size_t(width);
    const float *g1 = g0 + width;
    // Cell by cell, so no pixel divides to find its cell.
    for (int gx = 0, px = 0; px < pw; ++gx) {
        for (int k = 0; k < step && px < pw; ++k, ++px) {
            const float tx = float(k) / float(step);
            const float top = g0[gx] + (g0[gx + 1] - g0[gx]) * tx;
            const float bottom = g1[gx] + (g1[gx + 1] - g1[gx]) * tx;
            out[px] = top + (bottom - top) * ty;
        }
    }
}

// The horizontal half of row() for a single grid row: two neighbouring rows widened this way and
// blended by ty give the values row() gives.
void CloudGrid::widen(int gy, int pw, float *out) const
{
    const float *g = values.data() + size_t(gy) * size_t(width);
    for (int gx = 0, px = 0; px < pw; ++gx) {
        for (int k = 0; k < step && px < pw; ++k, ++px) {
            const float tx = float(k) / float(step);
            out[px] = g[gx] + (g[gx + 1] - g[gx]) * tx;
        }
    }
}

CloudGrid cloudGrid(const CityScene &s)
{
    // The cloud field is soft: its finest octave spans many pixels, so it is worked out on a grid
    // a fraction of that apart and interpolated in between, which the eye cannot tell apart.
    CloudGrid grid;
    // An almost cloudless sky leaves the grid empty, which cityWindow takes as the sign to pass no
    // noise to skyAt.
    if (!(s.cloud > 0.01))
        return grid;
    const double degPerPxX = s.cropX * 2 * s.halfH / (s.W * s.scale), degPerPxY = s.cropY * s.fov / (s.H * s.scale);
    const double finest = 2.03 * 2.03;
    // The divisors 28 and 9 are those of the fbm call below. At 0.05 degrees a pixel both ways,
    // the finest octave spans about 136 pixels across and 44 down; the smaller one counts, and 44
    // / 8 gives step 5.
    const double cellPx = std::min(28 / finest / std::max(1e-9, degPerPxX), 9 / finest / std::max(1e-9, degPerPxY));
    grid.step = std::clamp(int(cellPx / 8), 1, 8);
    // One extra node for a partly filled last cell and one for its right neighbour: 100 pixels at
    // step 8 end in cell 12, which reads node 13, so the width is 14.
    grid.width = s.pw / grid.step + 2;
    const int gridH = s.ph / grid.step + 2;
    grid.values.resize(size_t(grid.width) * size_t(gridH));
    forRows(gridH, [&](int first, int end) {
        NoiseCells cells;
        for (int gy = first; gy < end; ++gy) {
            // The half pixel puts each node on the centre of pixel gy × step, where row() returns
            // the node's value unblended.
            const double alt = s.altitudeAt((gy * grid.step + 0.5) / s.scale / s.H);
            float *row = grid.values.data() + size_t(gy) * size_t(grid.width);
            for (int gx = 0; gx < grid.width; ++gx) {
                const double az = s.azimuthAt((gx * grid.step + 0.5) / s.scale / s.W);
                row[gx] = float(fbm(az / 28 + s.windX + s.seed, alt / 9 + s.windY, s.salt, 3, cells));
            }
        }
    });
    return grid;
}

// Draws in the pane's logical units, since the painter is scaled. An empty clip means the whole
// picture, so a caller with nothing to repaint must not call this with an empty region.
void paintSkyLights(QImage &image, const CityScene &s, const std::vector<float> &u, const QImage &moon,
                    const QRegion &clip)
{
    const double W = s.W, H = s.H;
    QPainter painter(&image);
    if (!clip.isEmpty())
        painter.setClipRegion(clip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(s.scale, s.scale);
    const double clearSky = s.clearSky();
    if (s.drawsLights()) {
        painter.setPen(Qt::NoPen);
        // Each light takes four floats from index 28 on. The second test stops at the last
        // complete group: with 36 floats and a count of 10, only two are drawn.
        for (int k = 0; k < s.lightCount && 28 + 4 * size_t(k) + 3 < u.size(); ++k) {
            const double az = at(u, 28 + 4 * k), alt = at(u, 29 + 4 * k), mag = at(u, 30 + 4 * k), bv = at(u, 31 + 4 * k);
            const double x = s.screenX(az), y = s.screenY(alt);
            if (x < -4 || x > W + 4 || y < -4 || y > H + 4)
                continue;
            const double bright = clamp01((4.5 - mag) / 5.5) * s.night * clearSky;
            if (bright <= 0.02)
                continue;
            const Rgb tone = bv < 0.2 ? Rgb{0.8, 0.87, 1} : (bv < 0.9 ? Rgb{1, 0.98, 0.92} : Rgb{1, 0.85, 0.68});
            // The bracket turns negative for magnitudes above about 3.9, so the floor of 0.35
            // keeps faint stars visible before the pane's height scales them.
            const double r = std::max(0.35, (s.starSize / 4) * (0.5 + 0.35 * (2.5 - mag))) * (H / 900 + 0.3);
            QColor col = QColor::fromRgbF(float(tone.r), float(tone.g), float(tone.b), float(bright));
            painter.setBrush(col);
            painter.drawEllipse(QPointF(x, y), r, r);
        }
    }
    if (s.moonAlt > -2 && !moon.isNull()) {
        const double x = s.screenX(s.moonAz), y = s.screenY(s.moonAlt);
        const double r = H * 2.4 / s.fov;
        const double vis = clamp01(1 - s.cloud * 0.7) * clamp01(1 - s.fog * 0.8) * (0.55 + 0.45 * (1 - s.day));
        // Only the part the sun lights is drawn; the rest is sky.
        const MoonFace face = moonFace(s.sunAlt, s.sunAz, s.moonAlt, s.moonAz, s.moonKm);
        if (x > -2 * r && x < W + 2 * r && y > -2 * r && y < H + 2 * r && vis > 0.02 && face.illumination > 0.005) {
            QRadialGradient halo(QPointF(x, y), r * 3);
            halo.setColorAt(0, QColor(255, 250, 235, int(90 * vis * (1 - s.day) * face.illumination)));
            halo.setColorAt(1, QColor(255, 250, 235, 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(halo);
            painter.drawEllipse(QPointF(x, y), r * 3, r * 3);
            painter.save();
            painter.translate(x, y);
            // The clip is set before the rotation, so the lit limb keeps pointing at the sun while
            // only the moon's picture turns by moonTurn.
            painter.setClipPath(moonLit(r, face));
            painter.rotate(s.moonTurn * 180 / kPi);
            painter.setOpacity(vis);
            painter.drawImage(QRectF(-r, -r, 2 * r, 2 * r), moon);
            painter.restore();
        }
    }
}

// The result keeps pointers to the scene and both images, so all three must outlive it and stay
// unchanged while it is used.
PhotoPlacement PhotoPlacement::of(const CityScene &s, const QImage &colour, const QImage &depth)
{
    PhotoPlacement p;
    // Without a depth picture everything reads as sky and the photo covers nothing.
    p.shown = !(qAlpha(sampleNearest(colour, 0.5, 0.5)) == 0 && colour.width() <= 1) && !depth.isNull();
    if (!p.shown)
        return p;
    p.colour = &colour;
    p.depth = &depth;
    p.columns.resize(size_t(s.pw));
    for (int px = 0; px < s.pw; ++px) {
        // The crop scales about the centre: cropX 0.5 maps the left edge to 0.25 and the right to
        // 0.75. Above 1, the outer columns fall outside the photo and keep the default Column.
        const double uu = 0.5 + ((px + 0.5) / s.scale / s.W - 0.5) * s.cropX;
        if (uu < 0 || uu >= 1)
            continue;
        p.columns[size_t(px)] = {nearestIndex(uu, colour.width()), nearestIndex(uu, depth.width())};
    }
    p.s = &s;
    return p;
}

// Returns an empty Row where no photo lies, which callers detect by its null colour pointer.
// Colour and depth lines are looked up separately, as the two images may differ in height.
PhotoPlacement::Row PhotoPlacement::row(int py) const
{
    if (!shown)
        return {};
    const double v = 0.5 + ((py + 0.5) / s->scale / s->H - 0.5) * s->cropY;
    if (v < 0 || v >= 1)
        return {};
    const int line = nearestIndex(v, colour->height());
    return {reinterpret_cast<const QRgb *>(colour->constScanLine(line)),
            reinterpret_cast<const QRgb *>(depth->constScanLine(nearestIndex(v, depth->height()))), line};
}

QImage cityWindow(const ShaderCall &call)
{
    QImage image = blankImage(call);
    if (image.isNull())
        return image;
    const std::vector<float> &u = call.floats(4);
    const QImage colour = premultiplied(call.image(1));
    const QImage depth = call.image(2).convertToFormat(QImage::Format_ARGB32);
    const QImage moon = premultiplied(call.image(3));
    const CityScene s = CityScene::of(call.size, call.scale, image.size(), u, call.colors(5));
    const double scale = s.scale, H = s.H, W = s.W;
    const int pw = s.pw, ph = s.ph;
    const CloudGrid clouds = cloudGrid(s);
    std::vector<double> azimuths(static_cast<size_t>(pw));
    for (int px = 0; px < pw; ++px)
        azimuths[size_t(px)] = s.azimuthAt((px + 0.5) / scale / W);
    // Where the photo lies, for both passes.
    const PhotoPlacement placed = PhotoPlacement::of(s, colour, depth);

    forRows(ph, [&](int first, int end) {
        std::vector<float> noiseRow(clouds.isEmpty() ? 0 : size_t(pw));
        for (int py = first; py < end; ++py) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const PhotoPlacement::Row photo = placed.row(py);
            const double fy = (py + 0.5) / scale / H;
            const double alt = s.altitudeAt(fy);
            const double up = clamp01(alt / 55.0);
            const Rgb base = mix(s.horizon, s.zenith, std::pow(up, 0.6));
            const double dAlt2 = (alt - s.sunAlt) * (alt - s.sunAlt);
            const double groundK = alt < 0 ? clamp01(-alt / 3) : 0;
            if (!noiseRow.empty())
                clouds.row(py, pw, noiseRow.data());
            // Away from the sun and the clouds a row is one colour: worked out once.
            Rgb plainColour = base;
            if (groundK > 0)
                plainColour = mix(plainColour, s.ground, groundK);
            // Ground first, then haze, the same order as for the single pixels below; otherwise
            // plain and worked-out pixels would differ visibly side by side.
            const QRgb plain = packOpaque(mix(plainColour, s.haze, s.hazeK));
            for (int px = 0; px < pw; ++px) {
                // An opaque photo pixel over something replaces the sky whatever it was: the photo
                // pass mixes it in at full weight. Its sky is not worked out.
                if (photo.colour && placed.covers(photo, px))
                    continue;
                Rgb c;
                if (!skyAt(s, base, azimuths[size_t(px)], dAlt2, noiseRow.empty() ? nullptr : &noiseRow[size_t(px)], c)) {
                    line[px] = plain;
                    continue;
                }
                if (groundK > 0)
                    c = mix(c, s.ground, groundK);
                c = mix(c, s.haze, s.hazeK);
                line[px] = packOpaque(c);
            }
        }
    });

    // Moon and lights over the sky, before the photo covers the ground.
    paintSkyLights(image, s, u, moon);

    // The photo over the sky, wherever its depth says something is there.
    if (!placed.shown)
        return image;
    const std::array<double, 256> &inverse = inverseAlpha();
    // Taken once, before the bands start, because bits() may detach the image; the bands then
    // share one buffer and write separate rows.
    auto *bits = reinterpret_cast<QRgb *>(image.bits());
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    // After dark the photo's own windows light up, whole.
    const std::shared_ptr<const LitWindows> windows = s.litWindows ? LitWindows::of(call.image(1), call.image(2)) : nullptr;
    forRows(ph, [&](int first, int end) {
        placed.forEachThing(first, end, [&](int py, int px, QRgb p, std::uint16_t d, const PhotoPlacement::Column &column,
                                            const PhotoPlacement::Row &row) {
            QRgb &pixel = bits[py * stride + px];
            const double rank = windows ? windows->rankAt(column.colour, row.line) : 1.0;
            const Rgb c = photoLit(s, unpack(p, inverse), rank, d);
            // Alpha 255 replaces the pixel entirely, which is what lets the sky pass leave covered
            // pixels unpainted; covers() must therefore hold only where this weight is full.
            pixel = packOpaque(mix(unpack(pixel, inverse), c, qAlpha(p) / 255.0));
        });
    });
    return image;
}

} // namespace plinket::WindowShaders
