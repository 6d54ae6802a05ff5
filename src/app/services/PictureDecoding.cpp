#include "app/services/PictureDecoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace plinket {

std::optional<QImage> decodedPicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

QCoro::Task<std::optional<QImage>> decodedPictureOffThread(QByteArray bytes)
{
    QFuture<std::optional<QImage>> decoding = QtConcurrent::run([bytes = std::move(bytes)] { return decodedPicture(bytes); });
    co_return co_await decoding;
}

std::optional<QImage> decodedPictureWithin(const QByteArray &bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size is the stored one, before the orientation turns it; a turn keeps the longer side.
    const QSize stored = reader.size();
    const int longer = std::max(stored.width(), stored.height());
    if (stored.isValid() && longer > maxSide) {
        const double scale = double(maxSide) / longer;
        reader.setScaledSize(QSize(std::max(1, qRound(stored.width() * scale)), std::max(1, qRound(stored.height() * scale))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A format without a size in its header was decoded whole; shrink it now.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace plinket
