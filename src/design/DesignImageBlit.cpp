#include "design/DesignImageBlit.h"

#include <QCache>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace plinket::DS {

namespace {

struct TransformedKey {
    size_t content;
    qint64 m11, m12, m21, m22; // the linear part in 1/4096 steps
    bool operator==(const TransformedKey &) const = default;
};

size_t qHash(const TransformedKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.content, k.m11, k.m12, k.m21, k.m22);
}

qint64 quantised(qreal v)
{
    return qint64(std::llround(v * 4096));
}

struct Transformed {
    QImage image;
    QPointF offset; // where the source's top-left pixel corner lands inside `image`
};

// The image resampled by the linear part of `toDevice`, from the cache or made and cached.
Transformed transformedCopy(const QImage &image, const QTransform &toDevice, size_t contentKey)
{
    static QMutex mutex;
    static QCache<TransformedKey, Transformed> cache(64 * 1024); // kilobytes
    const TransformedKey key{contentKey, quantised(toDevice.m11()), quantised(toDevice.m12()),
                             quantised(toDevice.m21()), quantised(toDevice.m22())};
    {
        QMutexLocker lock(&mutex);
        if (const Transformed *hit = cache.object(key))
            return *hit;
    }
    const QTransform linear(key.m11 / 4096.0, key.m12 / 4096.0, key.m21 / 4096.0, key.m22 / 4096.0, 0, 0);
    QImage source = image;
    source.setDevicePixelRatio(1);
    Transformed made;
    // Kept premultiplied: any other format would be converted again at every draw.
    made.image = source.transformed(linear, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // transformed() moves the result to start at (0, 0): the true matrix says by how much.
    const QTransform placed = QImage::trueMatrix(linear, source.width(), source.height());
    made.offset = QPointF(placed.dx(), placed.dy());
    QMutexLocker lock(&mutex);
    cache.insert(key, new Transformed(made), int(made.image.sizeInBytes() / 1024) + 1);
    return made;
}

} // namespace

void drawTransformedCached(QPainter &painter, const QImage &image, size_t contentKey, const QPointF &topLeft)
{
    if (image.isNull())
        return;
    const qreal dpr = image.devicePixelRatio();
    // From the image's pixels to device pixels.
    const QTransform toDevice = QTransform::fromScale(1 / dpr, 1 / dpr)
        * QTransform::fromTranslate(topLeft.x(), topLeft.y()) * painter.deviceTransform();

    Transformed found;
    if (toDevice.type() <= QTransform::TxTranslate)
        found.image = image; // one to one already
    else
        found = transformedCopy(image, toDevice, contentKey);

    // The source's top-left corner in device pixels, snapped: a shadow or a tape does not show half a pixel.
    const QPointF corner = toDevice.map(QPointF(0, 0)) - found.offset;
    const QPoint whole(int(std::lround(corner.x())), int(std::lround(corner.y())));
    painter.save();
    painter.resetTransform();
    // What remains of the device transform after the reset (the device pixel ratio, and the offset
    // of a widget painted into its window's picture) is undone, so that the painter's coordinates
    // are device pixels and the engine copies the image without resampling.
    const QTransform rest = painter.deviceTransform();
    painter.setTransform(rest.isInvertible() ? rest.inverted() : QTransform());
    const QRectF pixels(QPointF(0, 0), found.image.size());
    painter.drawImage(pixels.translated(whole), found.image, pixels);
    painter.restore();
}

} // namespace plinket::DS
