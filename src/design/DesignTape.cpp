/*
 * Builds a strip of tape from its style, seed and length, and draws it through two caches. paint()
 * asks stripImage() for the upright strip with its shadow, which paintStrip() renders on a miss,
 * then rotates the painter about the tape's centre and hands the image to drawTransformedCached().
 * Angle takes no part in the strip's image or key, so tapes that differ only in angle share one
 * image. The strip cache is shared by all callers and guarded by a mutex, while rendering itself
 * runs outside the lock.
 */
#include "design/DesignTape.h"

#include "design/DesignColor.h"
#include "design/DesignElevation.h"
#include "design/DesignImageBlit.h"

#include <QCache>
#include <QMutex>
#include <QPainter>

#include <cmath>

namespace plinket::TapeDrawing {

namespace {

constexpr qreal tornDepth = 3.2;
constexpr qreal hatchStep = 6;
const DS::Shadow tapeShadow{DS::black(0.1), 0.8, QPointF(0, 0.5)};

// A new style must be added here as well as in tint(), or canonicalStyle() turns it into pin1
// before it is painted through the cache.
bool known(const QString &style)
{
    return style == QLatin1String("masking") || style == QLatin1String("pin1") || style == QLatin1String("pin2")
        || style == QLatin1String("pin3");
}

} // namespace

QString canonicalStyle(const QString &style)
{
    return known(style) ? style : QStringLiteral("pin1");
}

QColor tint(const QString &style)
{
    if (style == QLatin1String("pin2"))
        return DS::hex(0xB9D6C9);
    if (style == QLatin1String("pin3"))
        return DS::hex(0xF2D9AE);
    if (style == QLatin1String("masking"))
        return DS::hex(0xEDE3CF);
    // Covers pin1 and unknown styles alike, in agreement with canonicalStyle().
    return DS::hex(0xE9DCC3);
}

qreal opacity(const QString &style)
{
    return style == QLatin1String("masking") ? 0.9 : 0.72;
}

double tornUnit(quint64 seed, quint64 key)
{
    // The torn ends depend on these exact constants and on unsigned wrap-around; changing either
    // reshapes the ends of existing tapes.
    quint64 h = (seed * 0x9E3779B97F4A7C15ull) ^ 0xCBF29CE484222325ull ^ key;
    h *= 0x100000001B3ull;
    h ^= h >> 29;
    // The remainder is 0 to 999, so the result moves in steps of 0.001 and stays below 1.
    return double(h % 1000) / 1000.0;
}

QPainterPath tornPath(quint64 seed, const QRectF &r)
{
    auto y = [&](int i) { return r.top() + r.height() * i / 7; };
    auto left = [&](quint64 k) { return r.left() + tornDepth * tornUnit(seed, k); };
    auto right = [&](quint64 k) { return r.right() - tornDepth * tornUnit(seed, k); };
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // The outline runs clockwise on screen: along the top, down the right end, back along the
    // bottom and up the left end. Each vertex has its own key, so the two ends tear differently.
    path.moveTo(left(31), r.top());
    path.lineTo(right(62), r.top());
    for (int i = 1; i <= 7; ++i)
        path.lineTo(right(62 + i), y(i));
    path.lineTo(left(38), r.bottom());
    for (int i = 6; i >= 1; --i)
        path.lineTo(left(31 + i), y(i));
    path.closeSubpath();
    return path;
}

QList<QLineF> hatchLines(qreal length)
{
    QList<QLineF> lines;
    // Starting one height to the left lets the slanted lines cover the top-left corner. A length
    // of 74 gives 16 lines, with x from −22 to 68.
    for (qreal x = -Tape::height; x < length; x += hatchStep)
        lines << QLineF(x, Tape::height, x + Tape::height, 0);
    return lines;
}

void paintStrip(QPainter &painter, const Tape &tape)
{
    const QRectF rect(0, 0, tape.length, Tape::height);
    const QPainterPath torn = tornPath(tape.seed, rect);
    const qreal fillOpacity = opacity(tape.style);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow follows the strip's own coverage.
    DS::Shadow shadow = tapeShadow;
    shadow.color = DS::withOpacity(shadow.color, fillOpacity);
    // The key has to cover whatever shapes the torn path, here the seed and the length in 1/64 px,
    // because the shadow is drawn from that path.
    DS::paintShadow(painter, QPointF(0, 0), rect.size(), torn,
                    (tape.seed * 0x9E3779B97F4A7C15ull) ^ quint64(std::llround(tape.length * 64)), shadow);

    painter.fillPath(torn, DS::withOpacity(tint(tape.style), fillOpacity));
    // Set after the shadow, which must spill past the outline; the hatch and sheen below must not.
    painter.setClipPath(torn);
    painter.setPen(QPen(DS::white(0.2), 1.2));
    painter.setBrush(Qt::NoBrush);
    for (const QLineF &line : hatchLines(tape.length))
        painter.drawLine(line);
    QLinearGradient sheen(0, 0, 0, Tape::height);
    sheen.setColorAt(0, DS::white(0.32));
    sheen.setColorAt(0.35, DS::white(0.06));
    // Clear, approached from white and left toward black, as a premultiplied blend would.
    sheen.setColorAt(0.7, DS::white(0));
    // A second colour at exactly 0.7 would replace the first, so this stop sits a hair further on.
    sheen.setColorAt(0.7 + 1e-6, DS::black(0));
    sheen.setColorAt(1, DS::black(0.05));
    painter.fillRect(rect, sheen);
    painter.restore();
}

namespace {

struct StripKey {
    QString style;
    quint64 seed;
    qint64 length; // 1/64 px
    int scale;     // quarter steps
    bool operator==(const StripKey &) const = default;
};

size_t qHash(const StripKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.style, k.seed, k.length, k.scale);
}

StripKey stripKey(const Tape &tape, qreal pixelScale)
{
    // Whole numbers keep float noise from splitting entries: a length of 74 is stored as 4736.
    return {canonicalStyle(tape.style), tape.seed, std::llround(tape.length * 64), int(std::lround(pixelScale * 4))};
}

// Salts the transformed-image cache's content keys of tapes apart from those of shadows.
constexpr size_t tapeSalt = 0x7A9E;

// The shadow reaches this far around the strip.
constexpr qreal margin = 3;

} // namespace

QImage stripImage(const Tape &tape, qreal pixelScale, QPointF *origin)
{
    static QMutex mutex;
    static QCache<StripKey, QImage> cache(16 * 1024); // kilobytes
    // Filled in before the lookup, so a cache hit reports the offset too.
    if (origin)
        *origin = QPointF(-margin, -margin);
    const Tape canonical{canonicalStyle(tape.style), 0, tape.seed, tape.length};
    const StripKey key = stripKey(canonical, pixelScale);
    {
        QMutexLocker lock(&mutex);
        // The copy is made while the lock is held, because another thread's insert may evict and
        // delete the cached object. It shares the pixels, so it is cheap.
        if (const QImage *hit = cache.object(key))
            return *hit;
    }
    // Rounded up so that a fractional scale does not cut off the last row or column. A length of
    // 74 at scale 2 needs 160 by 56 pixels.
    const QSize pixels(int(std::ceil((tape.length + 2 * margin) * pixelScale)),
                       int(std::ceil((Tape::height + 2 * margin) * pixelScale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelScale);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is copied into the cache.
        QPainter p(&image);
        p.translate(margin, margin);
        paintStrip(p, canonical);
    }
    QMutexLocker lock(&mutex);
    // The added 1 keeps small images from costing nothing. The cache owns the new object and may
    // delete it at once if it costs too much, so the local image is what gets returned.
    cache.insert(key, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
    return image;
}

void paint(QPainter &painter, const Tape &tape, const QPointF &center)
{
    // An empty or negative length has no strip to render.
    if (tape.length <= 0)
        return;
    QPointF origin;
    const qreal scale = DS::pixelScale(painter);
    const QImage image = stripImage(tape, scale, &origin);
    const StripKey key = stripKey(tape, scale);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(center);
    painter.rotate(tape.angle);
    // The point is the image's corner relative to the tape's centre, which is now the painter's
    // origin: for a length of 74 it is (−37 − 3, −11 − 3), or (−40, −14).
    DS::drawTransformedCached(painter, image, qHash(key, tapeSalt), QPointF(-tape.length / 2, -Tape::height / 2) + origin);
    painter.restore();
}

} // namespace plinket::TapeDrawing
