#include "design/DesignElevation.h"
#include "design/GaussianBoxes.h"

#include "design/DesignImageBlit.h"
#include "design/DesignTokens.h"

#include <QCache>
#include <QHash>
#include <QBrush>
#include <QImage>
#include <QLinearGradient>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <vector>

namespace plinket::DS {

ElevationStyle boardElevation(bool hovering, bool staged, bool held)
{
    ElevationStyle style;
    style.contact = {Elevation::contactColor, Elevation::contactRadius, {0, Elevation::contactY}};
    if (held) {
        style.state = {Elevation::heldAmbientColor, Elevation::heldAmbientRadius, {0, Elevation::heldAmbientY}};
        style.lift = Elevation::heldLift;
    } else if (staged) {
        style.state = {Elevation::draftAmbientColor, Elevation::draftAmbientRadius, {0, Elevation::draftAmbientY}};
        style.lift = Elevation::draftLift + (hovering ? 1 : 0);
    } else if (hovering) {
        style.state = {Elevation::hoverAmbientColor, Elevation::hoverAmbientRadius, {0, Elevation::ambientY}};
        style.lift = Elevation::hoverLift;
    } else {
        style.state = {Elevation::ambientColor, Elevation::ambientRadius, {0, Elevation::ambientY}};
        style.lift = 0;
    }
    return style;
}

qreal pixelScale(const QPainter &painter)
{
    // The device transform already holds the device's pixel ratio.
    const QTransform t = painter.deviceTransform();
    const qreal scale = std::sqrt(std::abs(t.determinant()));
    return std::max(0.25, std::round(scale * 4) / 4);
}

namespace {

struct MaskKey {
    quint64 shape;
    qint64 width, height, corner, radius, scale; // in 1/64 logical pixels (scale in 1/4)
    QRgb rgba;
    qint64 hole = 0; // the hollow's offset from the shape's edge, 1/64 pixels; 0: none
    bool operator==(const MaskKey &) const = default;
};

size_t qHash(const MaskKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.shape, k.width, k.height, k.corner, k.radius, k.scale, k.rgba, k.hole);
}

qint64 fixed(qreal v)
{
    return qint64(std::llround(v * 64));
}

void boxBlurLine(const uchar *in, uchar *out, int count, int stride, int r)
{
    if (r <= 0) {
        for (int i = 0; i < count; ++i)
            out[i * stride] = in[i * stride];
        return;
    }
    const int width = 2 * r + 1;
    int sum = 0;
    auto at = [&](int i) -> int { return (i < 0 || i >= count) ? 0 : in[i * stride]; };
    for (int i = -r; i <= r; ++i)
        sum += at(i);
    for (int i = 0; i < count; ++i) {
        out[i * stride] = uchar((sum + width / 2) / width);
        sum += at(i + r + 1) - at(i - r);
    }
}

void gaussianBlur(QImage &alpha, double sigma)
{
    if (sigma <= 0.1)
        return;
    const int w = alpha.width(), h = alpha.height();
    QImage scratch(w, h, QImage::Format_Alpha8);
    for (int size : gaussianBoxWidths(sigma)) {
        const int r = (size - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxBlurLine(alpha.constScanLine(y), scratch.scanLine(y), w, 1, r);
        const qsizetype stride = alpha.bytesPerLine();
        for (int x = 0; x < w; ++x)
            boxBlurLine(scratch.constBits() + x, alpha.bits() + x, h, int(stride), r);
    }
}

constexpr qreal maxSigmaPixels = 6;
// The largest shadow, in device pixels, drawn whole from a cached copy rather than in pieces.
constexpr qreal maxWholeShadowPixels = 65000;

class MaskCache {
public:
    // A premultiplied image of the shadow in its colour and opacity (baked in, so that drawing it blends
    // at full opacity, which skips the clear pixels quickly).
    // `drawHole`, when given, paints (with mask scale) the part that is cleared after blurring.
    QImage get(const MaskKey &key, const QSizeF &size, qreal radius, qreal scale, const QColor &color,
               const std::function<void(QPainter &)> &drawShape, QPointF &origin,
               const std::function<void(QPainter &, qreal maskScale)> &drawHole = {})
    {
        // The blur's σ is the radius (a shadow radius is the Gaussian's standard deviation); three σ
        // reach every visible bit of it.
        const qreal sigma = radius;
        const qreal pad = std::ceil(sigma * 3 + 1);
        origin = QPointF(-pad, -pad);
        {
            QMutexLocker lock(&m_mutex);
            if (const QImage *hit = m_cache.object(key))
                return *hit;
        }
        // A wide blur hides detail: make the mask at a resolution where σ is at most six pixels and let
        // the smooth scaling of the drawing bring it back up.
        const qreal maskScale = sigma * scale > maxSigmaPixels ? maxSigmaPixels / sigma : scale;
        const QSize pixels(int(std::ceil((size.width() + 2 * pad) * maskScale)),
                           int(std::ceil((size.height() + 2 * pad) * maskScale)));
        QImage alpha(pixels, QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter p(&alpha);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(maskScale, maskScale);
            p.translate(pad, pad);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            drawShape(p);
        }
        gaussianBlur(alpha, sigma * maskScale);
        QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
        const int r = color.red(), g = color.green(), b = color.blue(), opacity = color.alpha();
        for (int y = 0; y < pixels.height(); ++y) {
            const uchar *in = alpha.constScanLine(y);
            auto *out = reinterpret_cast<QRgb *>(tinted.scanLine(y));
            for (int x = 0; x < pixels.width(); ++x) {
                const int a = (in[x] * opacity + 127) / 255;
                out[x] = qRgba((r * a + 127) / 255, (g * a + 127) / 255, (b * a + 127) / 255, a);
            }
        }
        if (drawHole) {
            QPainter p(&tinted);
            p.setRenderHint(QPainter::Antialiasing);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.scale(maskScale, maskScale);
            p.translate(pad, pad);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            drawHole(p, maskScale);
        }
        tinted.setDevicePixelRatio(maskScale);
        QMutexLocker lock(&m_mutex);
        m_cache.insert(key, new QImage(tinted), int(tinted.sizeInBytes() / 1024) + 1);
        return tinted;
    }

private:
    QMutex m_mutex;
    QCache<MaskKey, QImage> m_cache{32 * 1024}; // kilobytes
};

MaskCache &masks()
{
    static MaskCache cache;
    return cache;
}

void drawMask(QPainter &painter, const QPointF &topLeft, const QImage &image, const QPointF &origin,
              const Shadow &shadow, const MaskKey &key)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawTransformedCached(painter, image, qHash(key), topLeft + shadow.offset + origin);
    painter.restore();
}

} // namespace

namespace {

// The shadow of a rounded rectangle drawn whole from its cached mask (small shapes).
void paintMaskedRoundedShadow(QPainter &painter, const QRectF &rect, qreal cornerRadius, const Shadow &shadow,
                              ShapeFill fill, qreal scale)
{
    // Under an opaque shape, the shadow's middle is hidden: leave it out of the image, so the drawing
    // blends only the ring that shows. The hollow keeps clear of the shape's edge by the offset and a
    // little more, so its soft rim stays under the shape too.
    const qreal inset = std::abs(shadow.offset.x()) + std::abs(shadow.offset.y()) + 1;
    const QSizeF size = rect.size();
    const bool hollow = fill == ShapeFill::opaque && size.width() > 2 * inset + 2 && size.height() > 2 * inset + 2;
    const MaskKey key{0,
                      fixed(rect.width()),
                      fixed(rect.height()),
                      fixed(cornerRadius),
                      fixed(shadow.radius),
                      qint64(scale * 4),
                      shadow.color.rgba(),
                      hollow ? fixed(inset) : 0};
    QPointF origin;
    std::function<void(QPainter &, qreal)> hole;
    if (hollow) {
        hole = [&](QPainter &p, qreal maskScale) {
            const qreal d = inset + 1 / maskScale;
            const QRectF inner = QRectF(QPointF(0, 0), size).adjusted(d, d, -d, -d);
            if (!inner.isEmpty())
                p.drawRoundedRect(inner, cornerRadius, cornerRadius);
        };
    }
    const QImage image = masks().get(key, size, shadow.radius, scale, shadow.color, [&](QPainter &p) {
        p.drawRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius, cornerRadius);
    }, origin, hole);
    drawMask(painter, rect.topLeft(), image, origin, shadow, key);
}

// The standard normal distribution function.
double normalCdf(double z)
{
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

// A straight edge's shadow across [from, to] (3 σ each side of the edge), fading outward.
QLinearGradient edgeGradient(QPointF outside, QPointF inside, const QColor &color)
{
    QLinearGradient gradient(outside, inside);
    const int stops = 24;
    for (int i = 0; i <= stops; ++i) {
        const double t = double(i) / stops;
        gradient.setColorAt(t, withOpacity(color, normalCdf(-3 + 6 * t)));
    }
    return gradient;
}

// A large rounded rectangle's shadow in pieces, so that the cost follows its rim rather than its
// area and nothing depends on the painter's rotation: the four corners from the cached mask of a small
// rounded rectangle with the same corners, the four edges as gradients of the normal distribution,
// and the middle as a plain fill (left out under an opaque shape). Where pieces meet, their
// antialiased edges lose at most a quarter of the colour's opacity squared: invisible at shadow
// opacities.
void paintPiecewiseRoundedShadow(QPainter &painter, const QRectF &shape, qreal r, const Shadow &shadow,
                                 ShapeFill fill, qreal scale, qreal reach, qreal corner)
{
    const qreal e = reach, c = corner;
    const qreal small = 2 * (c + e);
    const MaskKey key{0, fixed(small), fixed(small), fixed(r), fixed(shadow.radius), qint64(scale * 4),
                      shadow.color.rgba()};
    QPointF origin;
    const QImage mask = masks().get(key, QSizeF(small, small), shadow.radius, scale, shadow.color, [&](QPainter &p) {
        p.drawRoundedRect(QRectF(0, 0, small, small), r, r);
    }, origin);
    const qreal ms = mask.devicePixelRatio();
    const qreal pad = -origin.x();
    // A texture is read in its own pixels here (the brush transform places it); the small mask is
    // cheap to copy with a ratio of 1.
    QImage pixels = mask;
    pixels.setDevicePixelRatio(1);
    const QColor solid = shadow.color;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    const qreal l = shape.left(), t = shape.top(), rt = shape.right(), b = shape.bottom();
    const qreal side = c + e;
    // Corners: the small mask's own corners, filled as a texture so that their edges are antialiased
    // like the other pieces' (an image drawn at a fractional place would be snapped to whole pixels).
    // `anchor` is where the small rectangle's top-left corner lies for that corner of the shape.
    auto cornerAt = [&](qreal targetX, qreal targetY, QPointF anchor) {
        QBrush texture(pixels);
        texture.setTransform(QTransform::fromScale(1 / ms, 1 / ms)
                             * QTransform::fromTranslate(anchor.x() - pad, anchor.y() - pad));
        painter.fillRect(QRectF(targetX, targetY, side, side), texture);
    };
    cornerAt(l - e, t - e, {l, t});
    cornerAt(rt - c, t - e, {rt - small, t});
    cornerAt(l - e, b - c, {l, b - small});
    cornerAt(rt - c, b - c, {rt - small, b - small});
    // Edges.
    painter.fillRect(QRectF(l + c, t - e, rt - l - 2 * c, 2 * e), edgeGradient({0, t - e}, {0, t + e}, solid));
    painter.fillRect(QRectF(l + c, b - e, rt - l - 2 * c, 2 * e), edgeGradient({0, b + e}, {0, b - e}, solid));
    painter.fillRect(QRectF(l - e, t + c, 2 * e, b - t - 2 * c), edgeGradient({l - e, 0}, {l + e, 0}, solid));
    painter.fillRect(QRectF(rt - e, t + c, 2 * e, b - t - 2 * c), edgeGradient({rt + e, 0}, {rt - e, 0}, solid));
    // The middle: a column and, beside the corners, two bars.
    const bool hidden = fill == ShapeFill::opaque && e >= std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y())) + 1;
    if (!hidden) {
        painter.fillRect(QRectF(l + c, t + e, rt - l - 2 * c, b - t - 2 * e), solid);
        if (c > e) {
            painter.fillRect(QRectF(l + e, t + c, c - e, b - t - 2 * c), solid);
            painter.fillRect(QRectF(rt - c, t + c, c - e, b - t - 2 * c), solid);
        }
    }
    painter.restore();
}

} // namespace

void paintShadow(QPainter &painter, const QRectF &rect, qreal cornerRadius, const Shadow &shadow, ShapeFill fill)
{
    if (shadow.color.alpha() == 0 || rect.isEmpty())
        return;
    const qreal scale = pixelScale(painter);
    // The blur's reach (three σ) and the square at each corner where the shape is not a straight edge.
    const qreal reach = 3 * shadow.radius;
    const qreal corner = std::max<qreal>(0, cornerRadius) + reach;
    const QRectF shape = rect.translated(shadow.offset);
    // Small shadows are copied whole from cached device-pixel images: the fastest drawing, and their
    // copies are small enough for a board's worth to stay cached. Larger ones go in pieces, whose
    // cost follows the rim and which keep nothing per rotation.
    const qreal deviceArea = (rect.width() + 2 * reach) * (rect.height() + 2 * reach) * scale * scale;
    const bool fits = rect.width() >= 2 * corner + 4 && rect.height() >= 2 * corner + 4;
    if (shadow.radius > 0 && fits && deviceArea > maxWholeShadowPixels)
        paintPiecewiseRoundedShadow(painter, shape, cornerRadius, shadow, fill, scale, reach, corner);
    else
        paintMaskedRoundedShadow(painter, rect, cornerRadius, shadow, fill, scale);
}

void paintShadow(QPainter &painter, const QPointF &topLeft, const QSizeF &size, const QPainterPath &path,
                 quint64 shapeKey, const Shadow &shadow)
{
    if (shadow.color.alpha() == 0 || size.isEmpty())
        return;
    const qreal scale = pixelScale(painter);
    // Keys of free shapes never meet the rounded rectangles' key 0.
    const MaskKey key{shapeKey | (quint64(1) << 63),
                      fixed(size.width()),
                      fixed(size.height()),
                      -1,
                      fixed(shadow.radius),
                      qint64(scale * 4),
                      shadow.color.rgba()};
    QPointF origin;
    const QImage image =
        masks().get(key, size, shadow.radius, scale, shadow.color, [&](QPainter &p) { p.drawPath(path); }, origin);
    drawMask(painter, topLeft, image, origin, shadow, key);
}

void paintElevation(QPainter &painter, const QRectF &rect, qreal cornerRadius, const ElevationStyle &elevation,
                    ShapeFill fill)
{
    paintShadow(painter, rect, cornerRadius, elevation.contact, fill);
    paintShadow(painter, rect, cornerRadius, elevation.state, fill);
}

std::array<int, 3> gaussianBoxWidths(double sigma)
{
    const int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i)
        widths[std::size_t(i)] = i < m ? wl : wu;
    return widths;
}

} // namespace plinket::DS
