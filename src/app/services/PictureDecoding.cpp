#include "app/services/PictureDecoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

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

} // namespace plinket
