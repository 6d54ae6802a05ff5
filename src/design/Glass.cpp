/*
 * Paints translucent glass panels in layers: a shadow, then either a blurred picture of what lies
 * beneath or a plain veil, then the role's tint and a gradient rim. The blur works on a
 * quarter-size copy, which goes through repeated horizontal and vertical box passes and is scaled
 * back up. Finished blurs sit in one process-wide cache keyed by the picture's cacheKey(), so
 * repainting over an unchanged picture skips the work. That cache has no lock, so painting with a
 * backdrop has to stay on one thread at a time.
 */
#include "design/Glass.h"

#include "design/DesignElevation.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace plinket {


QColor GlassRole::fill() const
{
    switch (m_kind) {
    case Kind::prominent:
        return DS::withOpacity(m_colour, DS::Glass::prominentFill);
    case Kind::panel:
        return DS::withOpacity(DS::Glass::cream, DS::Glass::panelFill);
    // Leaves the switch for the shared return below; with no default case, compilers can warn when
    // a new kind is not handled.
    case Kind::regular:
        break;
    }
    return DS::withOpacity(DS::Glass::cream, DS::Glass::regularFill);
}

QDebug operator<<(QDebug d, const GlassRole &role)
{
    // Restores the caller's spacing settings on return, so nospace() does not leak into the rest
    // of the stream.
    QDebugStateSaver saver(d);
    switch (role.kind()) {
    case GlassRole::Kind::prominent:
        d.nospace() << "prominent(" << role.colour().name(QColor::HexArgb) << ")";
        break;
    case GlassRole::Kind::regular:
        d.nospace() << "regular";
        break;
    case GlassRole::Kind::panel:
        d.nospace() << "panel";
        break;
    }
    return d;
}

} // namespace plinket

namespace plinket::DS {

namespace {

// Scale of the blur's working copy, and the radius of its box passes in that copy's pixels: about
// a 24-pixel blur in the picture's own pixels.
constexpr int blurDownscale = 4;
// Radius 3 is a window of 7; three passes reach 9 pixels of the copy, or 36 of the picture.
constexpr int blurBoxRadius = 3;

// `stride` counts pixels, so one routine serves rows (1) and columns. `in` and `out` must be
// separate, because pixels behind the write position are read again as they leave the window.
// `count` must be at least 1.
void glassBlurLine(const QRgb *in, QRgb *out, int count, int stride, int radius)
{
    // A running sum over premultiplied channels; the edges repeat their last pixel.
    const int window = 2 * radius + 1;
    int sum[4] = {0, 0, 0, 0};
    const auto at = [&](int i) { return in[std::clamp(i, 0, count - 1) * stride]; };
    // With radius 3 the first window reads pixels 0, 0, 0, 0, 1, 2, 3.
    for (int i = -radius; i <= radius; ++i) {
        const QRgb c = at(i);
        sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c), sum[3] += qAlpha(c);
    }
    for (int i = 0; i < count; ++i) {
        // Division truncates, but a flat area keeps its value: 7 × 255 / 7 is 255. No colour sum
        // exceeds the alpha sum, so the output stays validly premultiplied.
        out[i * stride] = qRgba(sum[0] / window, sum[1] / window, sum[2] / window, sum[3] / window);
        const QRgb leaving = at(i - radius), entering = at(i + radius + 1);
        sum[0] += qRed(entering) - qRed(leaving);
        sum[1] += qGreen(entering) - qGreen(leaving);
        sum[2] += qBlue(entering) - qBlue(leaving);
        sum[3] += qAlpha(entering) - qAlpha(leaving);
    }
}

// Rows go into the scratch picture and columns come back, so the result ends up in `image`. Pixels
// must be 32 bits wide.
void boxBlur(QImage &image, int radius)
{
    QImage scratch(image.size(), image.format());
    const int w = image.width(), h = image.height();
    const int stride = int(image.bytesPerLine() / 4);
    for (int y = 0; y < h; ++y)
        glassBlurLine(reinterpret_cast<const QRgb *>(image.constScanLine(y)), reinterpret_cast<QRgb *>(scratch.scanLine(y)), w,
                    1, radius);
    for (int x = 0; x < w; ++x)
        glassBlurLine(reinterpret_cast<const QRgb *>(scratch.constBits()) + x, reinterpret_cast<QRgb *>(image.bits()) + x, h,
                    stride, radius);
}

QCache<qint64, QImage> &blurCache()
{
    // Costs are bytes, so the limit of 32 MiB holds about 8.4 million pixels at 4 bytes each.
    static QCache<qint64, QImage> cache(32 * 1024 * 1024);
    return cache;
}

// A key for the shadow cache: the path's elements relative to its bounds' top-left corner.
quint64 shapeKey(const QPainterPath &path, const QPointF &origin)
{
    size_t h = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Rounding to 1/64 of a unit absorbs floating-point noise when the same shape is drawn
        // elsewhere: an offset of 10.5 becomes 672.
        h = qHashMulti(h, int(e.type), qint64(std::llround((e.x - origin.x()) * 64)),
                       qint64(std::llround((e.y - origin.y()) * 64)));
    }
    return quint64(h);
}

} // namespace

QImage frostedBlur(const QImage &image)
{
    if (image.isNull())
        return {};
    if (QImage *cached = blurCache().object(image.cacheKey()))
        return *cached;
    // Rounds up, so a width of 101 gives 26 and a width of 1 still gives 1, not an empty copy.
    const QSize small((image.width() + blurDownscale - 1) / blurDownscale,
                      (image.height() + blurDownscale - 1) / blurDownscale);
    QImage work = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                      .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int pass = 0; pass < 3; ++pass)
        boxBlur(work, blurBoxRadius);
    QImage blurred = work.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    blurred.setDevicePixelRatio(image.devicePixelRatio());
    // The cache owns the new copy and deletes it at once if it costs more than the whole limit, so
    // the local picture is what gets returned.
    blurCache().insert(image.cacheKey(), new QImage(blurred), int(blurred.sizeInBytes()));
    return blurred;
}

QPainterPath glassCapsule(const QRectF &rect)
{
    QPainterPath path;
    // A 120 × 40 rectangle gets radius 20; a square becomes a circle.
    const qreal r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

void paintGlassShadow(QPainter &painter, const QPainterPath &shape)
{
    const QRectF bounds = shape.boundingRect();
    // The shape is moved to the origin to match its key, which ignores position; the real position
    // is passed separately.
    paintShadow(painter, bounds.topLeft(), bounds.size(), shape.translated(-bounds.topLeft()),
                shapeKey(shape, bounds.topLeft()), Shadow{Glass::shadow, Glass::shadowRadius, {0, Glass::shadowDropY}});
}

void paintGlassSurface(QPainter &painter, const QPainterPath &shape, const GlassRole &role, const GlassBackdrop *backdrop)
{
    const QRectF bounds = shape.boundingRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    if (backdrop && !backdrop->image.isNull()) {
        // This inner save confines the clip to the backdrop; left in place, it would cut off the
        // outer half of the rim's stroke. Intersecting also respects a clip the caller has set.
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.drawImage(backdrop->rect, frostedBlur(backdrop->image));
        painter.restore();
        painter.fillPath(shape, Glass::blurVeil);
    } else {
        painter.fillPath(shape, Glass::veil);
    }
    painter.fillPath(shape, role.fill());
    QLinearGradient rim(bounds.topLeft(), bounds.bottomLeft());
    rim.setColorAt(0, Glass::rimTop);
    rim.setColorAt(1, Glass::rimBottom);
    // strokePath() uses the pen passed here, so the NoPen set above does not suppress the rim.
    painter.strokePath(shape, QPen(QBrush(rim), Glass::rimWidth));
    painter.restore();
}

void paintGlass(QPainter &painter, const QPainterPath &shape, const GlassRole &role, const GlassBackdrop *backdrop,
                GlassResponse)
{
    // The shadow goes first because the surface is painted over it.
    paintGlassShadow(painter, shape);
    paintGlassSurface(painter, shape, role, backdrop);
}

} // namespace plinket::DS
