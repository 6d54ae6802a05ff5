/*
 * Draws a pane's picture with mist, frost, a heart, rain and snow on the glass. The still part
 * goes through stillGlass to glassBase, which keeps its last result, and paintGlass draws the
 * moving drops and flakes over it. windowGlass hands back the still part directly when there is
 * neither rain nor snow, and clearGlassMark yields only the heart's stroke for glass without mist
 * or frost. Drops keep no state between frames: their places follow from time, seed and index
 * through the hash, so any moment can be drawn on its own.
 */
#include "widgets/support/shaders/PixelMaths.h"

#include <QMutex>

#include <cstring>
#include <QPainter>
#include <QPainterPath>

namespace plinket::WindowShaders {

namespace {

// What a texture depends on. `layer` is a QImage cache key, which changes when the picture's
// contents do, and `scale` is the unit times the call's scale.
struct TextureKey {
    qint64 layer = 0;
    QSize pixels;
    double seed = 0;
    double scale = 0;
    bool operator==(const TextureKey &) const = default;
};

// The last mist and frost textures made, reused while their key holds (a paused or animated pane
// asks for the same ones every frame).
struct GlassTextures {
    // Guards all four fields and is held while a texture is made, so a second caller waits and
    // then reuses the result.
    QMutex mutex;
    TextureKey mistKey;
    QImage mist;
    TextureKey frostKey;
    QImage frost;
};

GlassTextures &glassTextures()
{
    static GlassTextures textures;
    return textures;
}

QImage mistTexture(const QImage &layer, const TextureKey &key)
{
    GlassTextures &t = glassTextures();
    QMutexLocker lock(&t.mutex);
    if (t.mistKey == key && !t.mist.isNull())
        return t.mist;
    // The blur grows with scale and height: scale 1 and a layer 900 high give 24 × 1.5 = 36. The
    // floor of 2 keeps the divisor valid and some blur in place.
    QImage mist = softened(layer, std::max(2, int(24 * key.scale * (layer.height() / 900.0 + 0.5))));
    // The seed counts in thousandths with its sign dropped: 0.5 and −0.5 both give 500.
    const auto salt = std::uint32_t(std::lround(std::abs(key.seed) * 1000));
    NoiseCells cells;
    for (int y = 0; y < mist.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(mist.scanLine(y));
        for (int x = 0; x < mist.width(); ++x) {
            const double n = fbm(x / 180.0, y / 140.0, salt, 3, cells);
            // The noise lies between 0 and 1, so the pale share runs from 0.45 to 0.7 and the
            // alpha below from 0.85 to 1.
            const Rgb c = mix(unpack(line[x]), {0.93, 0.94, 0.95}, 0.45 + 0.25 * n);
            line[x] = pack(c, 0.85 + 0.15 * n);
        }
    }
    t.mistKey = key;
    t.mist = mist;
    return mist;
}

QImage frostTexture(const TextureKey &key)
{
    GlassTextures &t = glassTextures();
    QMutexLocker lock(&t.mutex);
    if (t.frostKey == key && !t.frost.isNull())
        return t.frost;
    QImage frost(key.pixels, QImage::Format_ARGB32_Premultiplied);
    // The offset gives the frost another noise pattern than the mist made from the same seed.
    const auto salt = std::uint32_t(std::lround(std::abs(key.seed) * 1000)) + 99;
    const double cell = 40.0 * std::max(0.3, key.scale);
    const int w = frost.width(), h = frost.height();
    forRows(h, [&](int first, int end) {
        NoiseCells cells;
        for (int y = first; y < end; ++y) {
            auto *line = reinterpret_cast<QRgb *>(frost.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // 0 at the border, 1 at 32% of the shorter side inwards: 256 pixels in for a 1000
                // × 800 pane.
                const double edge = std::min({x, y, w - 1 - x, h - 1 - y}) / std::max(1.0, std::min(w, h) * 0.32);
                const double n = fbm(x / cell, y / cell, salt, 5, cells);
                // Slanted stripes, bent by the noise so that they do not run straight.
                const double fern = std::abs(std::sin((x + y * 0.6) / (cell * 0.12) + 9 * n));
                // Solid near the border, and thinning inwards: at edge 1 only noise above 0.5
                // leaves any frost, and beyond about 1.42 none can. The stripes then take away up
                // to 45%.
                const double a = clamp01((1 - edge) * 1.2 + (n - 0.5)) * (0.55 + 0.45 * fern);
                line[x] = pack({0.94, 0.97, 1.0}, a * 0.9);
            }
        }
    });
    t.frostKey = key;
    t.frost = frost;
    return frost;
}

constexpr double glassHeartSize = 70;
constexpr double heartHeight = 0.66;
const QColor breathInk(255, 255, 255, 46);
constexpr double breathWidth = 3;

// Starts at the bottom tip, goes up the left lobe to the notch and back down the right one, ending
// where it began. At size 70 the tip lies 31.5 below the centre and the notch 12.25 above it.
QPainterPath glassHeartPath(QPointF centre, double size)
{
    QPainterPath p;
    const double s = size / 2;
    p.moveTo(centre.x(), centre.y() + s * 0.9);
    p.cubicTo(centre.x() - s * 1.2, centre.y() + s * 0.1, centre.x() - s * 1.0, centre.y() - s * 0.9,
              centre.x(), centre.y() - s * 0.35);
    p.cubicTo(centre.x() + s * 1.0, centre.y() - s * 0.9, centre.x() + s * 1.2, centre.y() + s * 0.1,
              centre.x(), centre.y() + s * 0.9);
    return p;
}

} // namespace

namespace {

QImage makeDrop(bool running)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre sits up and left of the drop's. The rim there is about 17.5 away, 0.46
    // of the radius, while the lower right rim is about 44.5 away, past the last stop, and so gets
    // the darkest colour.
    QRadialGradient g(QPointF(32 - 9, 32 - 10), 38);
    g.setColorAt(0, QColor(255, 255, 255, running ? 190 : 150));
    g.setColorAt(0.35, QColor(255, 255, 255, running ? 40 : 30));
    g.setColorAt(0.8, QColor(20, 24, 32, 40));
    g.setColorAt(1, QColor(20, 24, 32, running ? 110 : 90));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(1, 1, 62, 62));
    return image;
}

// A drop on the glass, lit from the top left: made once, drawn scaled for every drop.
const QImage &dropSprite(bool running)
{
    // Both sprites are made on the first call, whichever is asked for, and live on, so the
    // returned reference stays valid.
    static const QImage bead = makeDrop(false);
    static const QImage run = makeDrop(true);
    return running ? run : bead;
}

struct BaseKey {
    TextureKey texture;
    double mist = 0, frost = 0, heartX = 0;
    bool heart = false;
    bool operator==(const BaseKey &) const = default;
};

// The still part of the glass (the layer under mist, frost and the wiped heart), which changes
// only with its inputs; each frame draws it in one copy and the moving drops over it.
QImage glassBase(const QImage &layer, const ShaderCall &call, const TextureKey &textures, double mist, double frost,
                 bool heart, double heartX, double unit)
{
    // Nothing would be drawn over the layer, so it is returned itself, uncopied and uncached.
    if (mist <= 0.001 && frost <= 0.001 && !heart)
        return layer;
    static QMutex mutex;
    static BaseKey cachedKey;
    static QImage cached;
    const BaseKey key{textures, mist, frost, heartX, heart};
    {
        // Held only for the lookup, and again for the store at the end. The drawing between runs
        // unlocked, so two callers may both make a base and the later store stays; the texture
        // functions take their own lock.
        QMutexLocker lock(&mutex);
        if (cachedKey == key && !cached.isNull())
            return cached;
    }
    const double W = layer.width() / call.scale, H = layer.height() / call.scale;
    const QRectF all(0, 0, W, H);
    // Each new light gets a new base, written whole.
    QImage base = freshPicture(layer.size());
    if (base.isNull())
        return layer;
    // Copied row by row, since two images may pad their lines differently. This needs a layer of
    // 32-bit pixels.
    for (int y = 0; y < layer.height(); ++y)
        std::memcpy(base.scanLine(y), layer.constScanLine(y), size_t(layer.width()) * sizeof(QRgb));
    base.setDevicePixelRatio(layer.devicePixelRatio());
    QPainter p(&base);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(call.scale, call.scale);
    if (mist > 0.001) {
        p.setOpacity(mist);
        p.drawImage(all, mistTexture(layer, textures));
    }
    if (frost > 0.001) {
        p.setOpacity(frost);
        p.drawImage(all, frostTexture(textures));
    }
    p.setOpacity(1);
    if (heart) {
        // heartX is a fraction of the width, while the heart's size follows the unit.
        const QPainterPath shape = glassHeartPath(QPointF(heartX * W, H * heartHeight), glassHeartSize * unit);
        if (mist > 0.02 || frost > 0.02) {
            // Wiped clear with a finger: the picture itself shows through the heart.
            p.save();
            // The clip ends before the outline is drawn; otherwise the outer half of its stroke
            // would be cut off.
            p.setClipPath(shape);
            p.drawImage(all, layer);
            p.restore();
            p.setPen(QPen(QColor(255, 255, 255, 60), 1.5 * unit));
        } else {
            // A breath's trace on clear glass.
            p.setPen(QPen(breathInk, breathWidth * unit, Qt::SolidLine, Qt::RoundCap));
        }
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    // Painting ends before the base is shared with the cache and the caller.
    p.end();
    QMutexLocker lock(&mutex);
    cachedKey = key;
    cached = base;
    return base;
}

// The glass's still part for a premultiplied layer: the layer under mist, frost and the heart.
QImage stillGlass(const QImage &layer, const ShaderCall &call)
{
    const double frost = clamp01(call.number(4)), mist = clamp01(call.number(5));
    const double seed = call.number(7), unit = std::max(0.05f, call.number(8));
    // A layer that is already premultiplied keeps its cache key from call to call, which lets the
    // caches hit. A converted one is a new picture with a new key.
    const TextureKey key{layer.cacheKey(), layer.size(), seed, unit * call.scale};
    return glassBase(layer, call, key, mist, frost, call.number(9) > 0.5f, call.number(10), unit);
}

} // namespace

// Gives no value when mist or frost covers the glass or the layer or scale is unusable, an empty
// mark when there is nothing to draw, and otherwise the stroke with its top left corner in layer
// pixels.
std::optional<GlassMark> clearGlassMark(const ShaderCall &call)
{
    const double frost = clamp01(call.number(4)), mist = clamp01(call.number(5));
    if (mist > 0.001 || frost > 0.001 || call.layer.isNull() || !(call.scale > 0))
        return std::nullopt;
    if (!(call.number(9) > 0.5f))
        return GlassMark{};
    // The stroke as the still glass draws it, on a picture whose pixels are the layer's shifted
    // by whole pixels: the same coverage, so the same stroke once drawn over the layer.
    const double unit = std::max(0.05f, call.number(8));
    const double W = call.layer.width() / call.scale, H = call.layer.height() / call.scale;
    const QPainterPath shape = glassHeartPath(QPointF(call.number(10) * W, H * heartHeight), glassHeartSize * unit);
    // Half the stroke lies outside the path; padding by its full width leaves room for the
    // antialiased rim too.
    const double pad = breathWidth * unit;
    const QRectF reach = shape.boundingRect().adjusted(-pad, -pad, pad, pad);
    // Rounded outwards to whole pixels, so 10.4 to 20.2 becomes 10 to 21, then cut to the layer.
    const QRect pixels =
        QRectF(reach.topLeft() * call.scale, reach.size() * call.scale).toAlignedRect() & call.layer.rect();
    if (pixels.isEmpty())
        return GlassMark{};
    GlassMark mark{QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied), pixels.topLeft()};
    if (mark.image.isNull())
        return std::nullopt;
    mark.image.fill(Qt::transparent);
    QPainter p(&mark.image);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the scale, so the shift counts in pixels: points are scaled first and then moved.
    p.translate(-QPointF(pixels.topLeft()));
    p.scale(call.scale, call.scale);
    p.setPen(QPen(breathInk, breathWidth * unit, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    return mark;
}

namespace {

bool hasDrops(const ShaderCall &call)
{
    // The same thresholds as in paintGlass; if they differed, windowGlass could skip drops that
    // paintGlass would draw.
    return clamp01(call.number(2)) > 0.001 || clamp01(call.number(3)) > 0.001;
}

} // namespace

void paintGlass(QPainter &p, const QRectF &target, const ShaderCall &call)
{
    const QImage layer = premultiplied(call.layer);
    if (layer.isNull() || target.isEmpty())
        return;
    const double time = call.number(1), rain = clamp01(call.number(2)), snow = clamp01(call.number(3));
    const double wind = std::clamp(call.number(6), -1.0f, 1.0f);
    const double seed = call.number(7), unit = std::max(0.05f, call.number(8));
    const double W = call.size.width(), H = call.size.height();
    // Written so that NaN is refused as well; both sizes are divisors below.
    if (!(W > 0 && H > 0))
        return;
    const auto salt = std::uint32_t(std::lround(std::abs(seed) * 1000));

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(target.topLeft());
    p.scale(target.width() / W, target.height() / H);
    const QRectF all(0, 0, W, H);
    // Whole-pane pictures drawn pixel for pixel take the plain copy, far cheaper than a filtered
    // one; only a picture that really is stretched is filtered.
    const QTransform device = p.deviceTransform();
    // True when the transform only moves or scales and the pane lands within half a pixel of the
    // layer's own size.
    const bool oneToOne = device.type() <= QTransform::TxScale && std::abs(device.m11() * W - layer.width()) < 0.5
                          && std::abs(device.m22() * H - layer.height()) < 0.5;
    p.setRenderHint(QPainter::SmoothPixmapTransform, !oneToOne);
    p.drawImage(all, stillGlass(layer, call));
    // The drop sprites are scaled from 64 pixels, so they need the filter whatever the pane took.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (rain > 0.001) {
        // Beads that sit on the glass, appearing and drying on their own slow cycle.
        const QImage &bead = dropSprite(false);
        // 140 beads on a 900 × 900 pane in full rain, in proportion to area: half the rain gives
        // 70.
        const int beads = int(rain * 140 * (W * H) / (900.0 * 900.0) + 0.5);
        for (int i = 0; i < beads; ++i) {
            const double life = 40 + 40 * hash(i, 1, salt);
            // The hashed offset spreads the beads over their cycles, so they do not all appear
            // together.
            const double cycle = time / life + hash(i, 2, salt);
            const double phase = cycle - std::floor(cycle);
            // Steps by one as the phase wraps and picks a new place for the bead. The sine in the
            // radius is zero at that moment, so the jump is not seen.
            const auto gen = std::int64_t(std::floor(cycle));
            const double x = hash(i, gen * 3 + 3, salt) * W, y = hash(i, gen * 3 + 4, salt) * H;
            const double r = (2.5 + 5.5 * hash(i, 5, salt)) * unit * std::sin(phase * kPi);
            if (r < 0.3)
                continue;
            p.drawImage(QRectF(x - r, y - r * 1.08, 2 * r, 2 * r * 1.08), bead);
        }
        // Runs: a drop that slides down, slanted by the wind, leaving a thin trail.
        const QImage &head = dropSprite(true);
        const int runs = int(rain * 26 * W / 900.0 + 0.5);
        for (int i = 0; i < runs; ++i) {
            const double speed = (60 + 90 * hash(i, 11, salt)) * unit;
            // The path runs from 60 units above the pane to 60 below, so a head is out of sight
            // when it starts over.
            const double span = H + 120 * unit;
            const double y = std::fmod(hash(i, 12, salt) * span + time * speed, span) - 60 * unit;
            // Full wind moves a drop 30 sideways for every 100 down. The trail uses the same slope
            // and so lies along the drop's path.
            const double x = hash(i, 13, salt) * W + wind * 0.3 * (y + 60 * unit);
            const double r = (3.5 + 3.5 * hash(i, 14, salt)) * unit;
            const double trail = (40 + 80 * hash(i, 15, salt)) * unit;
            QLinearGradient tg(QPointF(x, y - trail), QPointF(x, y));
            tg.setColorAt(0, QColor(255, 255, 255, 0));
            tg.setColorAt(1, QColor(255, 255, 255, 70));
            p.setPen(QPen(QBrush(tg), r * 0.7, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(x - wind * 0.3 * trail, y - trail), QPointF(x, y));
            p.drawImage(QRectF(x - r, y - r * 1.25, 2 * r, 2 * r * 1.25), head);
        }
    }
    if (snow > 0.001) {
        const int flakes = int(snow * 160 * W / 900.0 + 0.5);
        // Without this the flakes would be outlined with the pen last set for a trail.
        p.setPen(Qt::NoPen);
        for (int i = 0; i < flakes; ++i) {
            const double fall = (18 + 30 * hash(i, 21, salt)) * unit;
            const double y = std::fmod(hash(i, 22, salt) * H + time * fall, H);
            double x = hash(i, 23, salt) * W + wind * time * 12 * unit + std::sin(time * 0.7 + i) * 6 * unit;
            // fmod keeps the sign, so the second turn brings a flake blown off the left back in on
            // the right: with W 900, −30 becomes 870.
            x = std::fmod(std::fmod(x, W) + W, W);
            const double r = (1 + 2.5 * hash(i, 24, salt)) * unit;
            p.setBrush(QColor(255, 255, 255, int(150 + 90 * hash(i, 25, salt))));
            p.drawEllipse(QPointF(x, y), r, r);
        }
    }
    p.restore();
}

QImage windowGlass(const ShaderCall &call)
{
    const QImage layer = premultiplied(call.layer);
    if (layer.isNull())
        return blankImage(call);
    ShaderCall sized = call;
    // A call without a usable size takes it from the layer, in points.
    if (!(sized.size.width() > 0 && sized.size.height() > 0))
        sized.size = QSizeF(layer.width() / call.scale, layer.height() / call.scale);
    // Without drops, the still part drawn pixel for pixel onto nothing is that picture itself: a
    // still pane costs no copy.
    if (!hasDrops(sized) && sized.size.width() > 0 && sized.size.height() > 0)
        return stillGlass(layer, sized);
    // As large as the layer, and painted over its full extent below, so paintGlass takes the
    // unfiltered copy.
    QImage image(layer.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintGlass(p, QRectF(QPointF(0, 0), QSizeF(layer.size())), sized);
    p.end();
    return image;
}

} // namespace plinket::WindowShaders
