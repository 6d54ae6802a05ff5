#include "widgets/support/shaders/PixelMaths.h"

#include <QPainter>
#include <QPainterPath>

namespace plinket::WindowShaders {

MoonFace moonFace(double sunAltitude, double sunAzimuth, double moonAltitude, double moonAzimuth, double distanceKm)
{
    constexpr double rad = kPi / 180, sunKm = 1.49598e8;
    const double hs = sunAltitude * rad, hm = moonAltitude * rad, dA = (sunAzimuth - moonAzimuth) * rad;
    const double cosPsi = std::clamp(std::sin(hs) * std::sin(hm) + std::cos(hs) * std::cos(hm) * std::cos(dA), -1.0, 1.0);
    const double sinPsi = std::sqrt(1 - cosPsi * cosPsi);
    const double km = distanceKm > 1000 ? distanceKm : 384400;
    const double phase = std::atan2(sunKm * sinPsi, km - sunKm * cosPsi);
    MoonFace face;
    face.illumination = std::clamp((1 + std::cos(phase)) / 2, 0.0, 1.0);
    // The great circle from the moon toward the sun, in the moon's own up and right.
    const double right = std::cos(hs) * std::sin(dA);
    const double up = std::sin(hs) * std::cos(hm) - std::cos(hs) * std::sin(hm) * std::cos(dA);
    face.limbAngle = std::atan2(right, up);
    return face;
}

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
    return QTransform().rotate(face.limbAngle * 180 / kPi - 90).map(path);
}

QImage cityWindow(const ShaderCall &call)
{
    QImage image = blankImage(call);
    if (image.isNull())
        return image;
    const std::vector<float> &u = call.floats(4);
    const std::vector<QColor> &pal = call.colors(5);
    const QImage colour = premultiplied(call.image(1));
    const QImage depth = call.image(2).convertToFormat(QImage::Format_ARGB32);
    const QImage moon = premultiplied(call.image(3));
    const auto P = [&](size_t i) { return colorAt(pal, i, {0.5, 0.5, 0.5}); };

    const double W = call.size.width(), H = call.size.height();
    const double sunAlt = at(u, 0), sunAz = at(u, 1);
    const double moonAlt = at(u, 2), moonAz = at(u, 3), moonTurn = at(u, 4);
    const double pitch = at(u, 6), fov = std::max(1.0f, at(u, 7)), aspect = std::max(0.05f, at(u, 8));
    const double cloud = clamp01(std::max({at(u, 9), at(u, 10), at(u, 11)}));
    const double low = clamp01(at(u, 9));
    const double rain = clamp01(at(u, 12)), fog = clamp01(at(u, 13)), snow = clamp01(at(u, 14)), storm = clamp01(at(u, 15));
    const double windToward = at(u, 17), windKmh = at(u, 18);
    const double dayTime = at(u, 19), seed = at(u, 20);
    const double skyGain = at(u, 21), photoGain = at(u, 22), starSize = at(u, 23);
    const int lightCount = std::clamp(int(at(u, 24)), 0, 96);
    const double cropX = at(u, 25) > 0 ? at(u, 25) : 1, cropY = at(u, 26) > 0 ? at(u, 26) : 1;
    const double softness = at(u, 27);
    const auto salt = std::uint32_t(std::lround(std::abs(seed) * 1000));

    const double halfH = std::atan(std::tan(fov / 2 * kPi / 180) * aspect) * 180 / kPi;
    // Screen fraction → angles, and back.
    const auto azimuthAt = [&](double px) { return ((0.5 + (px - 0.5) * cropX) - 0.5) * 2 * halfH; };
    const auto altitudeAt = [&](double py) { return pitch + (0.5 - (0.5 + (py - 0.5) * cropY)) * fov; };
    const auto screenX = [&](double az) { return (0.5 + (az / (2 * halfH)) / cropX) * W; };
    const auto screenY = [&](double alt) { return (0.5 - ((alt - pitch) / fov) / cropY) * H; };

    const double day = smoothstep(-10, 6, sunAlt);
    const double dusk = std::exp(-std::pow(sunAlt / 7.0, 2));
    const double night = 1 - smoothstep(-14, -4, sunAlt);
    const Rgb zenith = mix(mix(P(0), P(2), dusk * (1 - day) + 0.2 * dusk), mix(P(5), P(9), 0.35), day) * skyGain;
    const Rgb horizon = mix(mix(P(1), P(6), dusk), P(8), day * (1 - dusk * 0.6)) * skyGain;
    const Rgb cloudLit = mix(mix(P(4), P(10), 0.5 + 0.5 * day), P(9), day * (1 - rain) * 0.7);
    const Rgb cloudDark = mix(P(4), P(10), day) * (1 - 0.4 * storm);
    const double drift = dayTime * windKmh / 3600.0 * 0.05;
    const double windX = std::sin(windToward) * drift, windY = std::cos(windToward) * drift * 0.2;

    const double scale = call.scale;
    const int pw = image.width(), ph = image.height();

    // The cloud field is soft: its finest octave spans many pixels, so it is worked out on a grid
    // a fraction of that apart and interpolated in between, which the eye cannot tell apart.
    int step = 1, gridW = 0;
    std::vector<float> cloudGrid;
    if (cloud > 0.01) {
        const double degPerPxX = cropX * 2 * halfH / (W * scale), degPerPxY = cropY * fov / (H * scale);
        const double finest = 2.03 * 2.03;
        const double cellPx = std::min(28 / finest / std::max(1e-9, degPerPxX), 9 / finest / std::max(1e-9, degPerPxY));
        step = std::clamp(int(cellPx / 8), 1, 8);
        gridW = pw / step + 2;
        const int gridH = ph / step + 2;
        cloudGrid.resize(size_t(gridW) * size_t(gridH));
        forRows(gridH, [&](int first, int end) {
            NoiseCells cells;
            for (int gy = first; gy < end; ++gy) {
                const double alt = altitudeAt((gy * step + 0.5) / scale / H);
                float *row = cloudGrid.data() + size_t(gy) * size_t(gridW);
                for (int gx = 0; gx < gridW; ++gx) {
                    const double az = azimuthAt((gx * step + 0.5) / scale / W);
                    row[gx] = float(fbm(az / 28 + windX + seed, alt / 9 + windY, salt, 3, cells));
                }
            }
        });
    }

    const bool sunUp = sunAlt > -8;
    const double glowGain = (0.5 * day + 0.8 * dusk) * (1 - cloud * 0.6);
    const bool sunDisc = sunAlt > -1;
    const double discGain = 1 - cloud * 0.8;
    const double coverLo = 1 - cloud, coverHi = 1 - cloud + 0.25 + softness * 0.3;
    const double coverSpan = coverHi - coverLo;
    const double darkBase = clamp01(low * 0.6 + rain * 0.5);
    const double cloudAmount = 0.55 + 0.45 * cloud;
    const Rgb ground = P(3) * (0.6 + 0.4 * day);
    const Rgb haze = P(11) * (0.45 + 0.55 * day);
    const double hazeK = clamp01(fog * 0.75 + rain * 0.2 + snow * 0.25);
    const Rgb sunGlow = P(7), sunFace = P(9);
    std::vector<double> azimuths(static_cast<size_t>(pw));
    for (int px = 0; px < pw; ++px)
        azimuths[size_t(px)] = azimuthAt((px + 0.5) / scale / W);

    // Where the photo lies, for both passes: each pixel column's photo columns (sampleNearest's,
    // worked out once; -1 outside the photo) and each row's lines. Without a depth picture
    // everything reads as sky and the photo covers nothing.
    const bool photoShown = !(qAlpha(sampleNearest(colour, 0.5, 0.5)) == 0 && colour.width() <= 1) && !depth.isNull();
    struct PhotoColumn {
        int colour = -1;
        int depth = -1;
        std::int64_t cell = 0;
    };
    struct PhotoRow {
        const QRgb *colour = nullptr; // null outside the photo
        const QRgb *depth = nullptr;
        double v = 0;
    };
    const auto nearestIndex = [](double f, int size) { return std::clamp(int(f * size), 0, size - 1); };
    std::vector<PhotoColumn> columns(photoShown ? static_cast<size_t>(pw) : 0);
    for (int px = 0; px < int(columns.size()); ++px) {
        const double uu = 0.5 + ((px + 0.5) / scale / W - 0.5) * cropX;
        if (uu < 0 || uu >= 1)
            continue;
        columns[size_t(px)] = {nearestIndex(uu, colour.width()), nearestIndex(uu, depth.width()), std::int64_t(uu * 400)};
    }
    const auto photoRow = [&](int py) {
        const double v = 0.5 + ((py + 0.5) / scale / H - 0.5) * cropY;
        if (!photoShown || v < 0 || v >= 1)
            return PhotoRow{};
        return PhotoRow{reinterpret_cast<const QRgb *>(colour.constScanLine(nearestIndex(v, colour.height()))),
                        reinterpret_cast<const QRgb *>(depth.constScanLine(nearestIndex(v, depth.height()))), v};
    };

    forRows(ph, [&](int first, int end) {
        std::vector<float> noiseRow(cloudGrid.empty() ? 0 : size_t(pw));
        for (int py = first; py < end; ++py) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const PhotoRow photo = photoRow(py);
            const double fy = (py + 0.5) / scale / H;
            const double alt = altitudeAt(fy);
            const double up = clamp01(alt / 55.0);
            const Rgb base = mix(horizon, zenith, std::pow(up, 0.6));
            const double dAlt2 = (alt - sunAlt) * (alt - sunAlt);
            const double groundK = alt < 0 ? clamp01(-alt / 3) : 0;
            if (!noiseRow.empty()) {
                const int gy = py / step;
                const float ty = float(py - gy * step) / float(step);
                const float *g0 = cloudGrid.data() + size_t(gy) * size_t(gridW);
                const float *g1 = g0 + gridW;
                for (int px = 0; px < pw; ++px) {
                    const int gx = px / step;
                    const float tx = float(px - gx * step) / float(step);
                    const float top = g0[gx] + (g0[gx + 1] - g0[gx]) * tx;
                    const float bottom = g1[gx] + (g1[gx + 1] - g1[gx]) * tx;
                    noiseRow[size_t(px)] = top + (bottom - top) * ty;
                }
            }
            // Away from the sun and the clouds a row is one colour: worked out once.
            Rgb plainColour = base;
            if (groundK > 0)
                plainColour = mix(plainColour, ground, groundK);
            const QRgb plain = packOpaque(mix(plainColour, haze, hazeK));
            for (int px = 0; px < pw; ++px) {
                // An opaque photo pixel over something replaces the sky whatever it was: the photo
                // pass mixes it in at full weight. Its sky is not worked out.
                if (photo.colour) {
                    const PhotoColumn &column = columns[size_t(px)];
                    if (column.colour >= 0 && qAlpha(photo.colour[column.colour]) == 255
                        && decodeDepth(photo.depth[column.depth]) != skyDepth)
                        continue;
                }
                const double az = azimuths[size_t(px)];
                Rgb c = base;
                bool lit = false;
                // The sun's glow and disc.
                if (sunUp) {
                    const double d2 = (az - sunAz) * (az - sunAz) + dAlt2;
                    if (d2 < 90 * 90) {
                        const double dSun = std::sqrt(d2);
                        // exp(−t) by its first terms in the denominator: the same soft falloff near
                        // the sun, at a fraction of the cost per pixel.
                        const double t = dSun / 14;
                        const double glowK = 1.0 / (1 + t * (1 + t * (0.5 + t / 6))) * glowGain;
                        c = mix(c, sunGlow, clamp01(glowK));
                        if (dSun < 1.6 && sunDisc)
                            c = mix(c, sunFace, clamp01((1.6 - dSun) * 2) * discGain);
                        lit = true;
                    }
                }
                // Clouds: drifting noise, thicker as the cover grows, low cloud darker underneath.
                if (!noiseRow.empty()) {
                    const double n = noiseRow[size_t(px)];
                    const double ct = clamp01((n + 0.15 * cloud - coverLo) / coverSpan);
                    const double cover = ct * ct * (3 - 2 * ct);
                    if (cover > 0) {
                        const Rgb cc = mix(cloudLit, cloudDark, darkBase * (0.4 + 0.6 * n));
                        c = mix(c, cc, cover * cloudAmount);
                        lit = true;
                    }
                }
                if (!lit) {
                    line[px] = plain;
                    continue;
                }
                if (groundK > 0)
                    c = mix(c, ground, groundK);
                c = mix(c, haze, hazeK);
                line[px] = packOpaque(c);
            }
        }
    });

    // Moon and lights over the sky, before the photo covers the ground.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    const double clearSky = (1 - cloud * 0.85) * (1 - fog) * (1 - rain * 0.7);
    if (night > 0.05 && clearSky > 0.05) {
        painter.setPen(Qt::NoPen);
        for (int k = 0; k < lightCount && 28 + 4 * size_t(k) + 3 < u.size(); ++k) {
            const double az = at(u, 28 + 4 * k), alt = at(u, 29 + 4 * k), mag = at(u, 30 + 4 * k), bv = at(u, 31 + 4 * k);
            const double x = screenX(az), y = screenY(alt);
            if (x < -4 || x > W + 4 || y < -4 || y > H + 4)
                continue;
            const double bright = clamp01((4.5 - mag) / 5.5) * night * clearSky;
            if (bright <= 0.02)
                continue;
            const Rgb tone = bv < 0.2 ? Rgb{0.8, 0.87, 1} : (bv < 0.9 ? Rgb{1, 0.98, 0.92} : Rgb{1, 0.85, 0.68});
            const double r = std::max(0.35, (starSize / 4) * (0.5 + 0.35 * (2.5 - mag))) * (H / 900 + 0.3);
            QColor col = QColor::fromRgbF(float(tone.r), float(tone.g), float(tone.b), float(bright));
            painter.setBrush(col);
            painter.drawEllipse(QPointF(x, y), r, r);
        }
    }
    if (moonAlt > -2 && !moon.isNull()) {
        const double x = screenX(moonAz), y = screenY(moonAlt);
        const double r = H * 2.4 / fov;
        const double vis = clamp01(1 - cloud * 0.7) * clamp01(1 - fog * 0.8) * (0.55 + 0.45 * (1 - day));
        // Only the part the sun lights is drawn; the rest is sky.
        const MoonFace face = moonFace(sunAlt, sunAz, moonAlt, moonAz, at(u, 5));
        if (x > -2 * r && x < W + 2 * r && y > -2 * r && y < H + 2 * r && vis > 0.02 && face.illumination > 0.005) {
            QRadialGradient halo(QPointF(x, y), r * 3);
            halo.setColorAt(0, QColor(255, 250, 235, int(90 * vis * (1 - day) * face.illumination)));
            halo.setColorAt(1, QColor(255, 250, 235, 0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(halo);
            painter.drawEllipse(QPointF(x, y), r * 3, r * 3);
            painter.save();
            painter.translate(x, y);
            painter.setClipPath(moonLit(r, face));
            painter.rotate(moonTurn * 180 / kPi);
            painter.setOpacity(vis);
            painter.drawImage(QRectF(-r, -r, 2 * r, 2 * r), moon);
            painter.restore();
        }
    }
    painter.end();

    // The photo over the sky, wherever its depth says something is there.
    if (!photoShown)
        return image;
    const double lightLevel = 0.22 + 0.78 * day;
    const Rgb nightTint = mix(P(0), {1, 1, 1}, 0.35);
    const Rgb dayTint = mix(nightTint, {1, 1, 1}, day);
    const Rgb duskTone = P(6), windowLight = P(7);
    const Rgb far = P(11) * (0.45 + 0.55 * day);
    const bool litWindows = night > 0.2;
    const double windowShare = 0.02 * night;
    const std::array<double, 256> &inverse = inverseAlpha();
    forRows(ph, [&](int first, int end) {
        for (int py = first; py < end; ++py) {
            const PhotoRow row = photoRow(py);
            if (!row.colour)
                continue;
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
            const auto cellRow = std::int64_t(row.v * 500);
            for (int px = 0; px < pw; ++px) {
                const PhotoColumn &column = columns[size_t(px)];
                if (column.colour < 0)
                    continue;
                const QRgb p = row.colour[column.colour];
                if (qAlpha(p) == 0)
                    continue;
                const std::uint16_t d = decodeDepth(row.depth[column.depth]);
                if (d == skyDepth)
                    continue;
                Rgb c = unpack(p, inverse) * photoGain;
                c = c * dayTint * lightLevel;
                c = mix(c, c * duskTone * 1.3, dusk * 0.35);
                // Lit windows after dark, placed by the place's seed.
                if (litWindows) {
                    const double cell = hash(column.cell, cellRow, salt);
                    if (cell < windowShare && d < 4000)
                        c = mix(c, windowLight, 0.85);
                }
                const double distance = clamp01(d / 3000.0);
                c = mix(c, far, clamp01(fog * (0.3 + 0.7 * distance) + rain * 0.15 * distance + snow * 0.2 * distance));
                line[px] = packOpaque(mix(unpack(line[px], inverse), c, qAlpha(p) / 255.0));
            }
        }
    });
    return image;
}

} // namespace plinket::WindowShaders
