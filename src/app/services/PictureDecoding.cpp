#include "app/services/PictureDecoding.h"

#include "app/services/ShrunkPng.h"

#include <QBuffer>
#include <QImageReader>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace plinket {

namespace {

// A reader of bytes in memory that turns what it reads upright; it holds the bytes' device.
struct MemoryReader {
    QBuffer buffer;
    QImageReader reader;
    explicit MemoryReader(const QByteArray &bytes)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setAutoTransform(true);
    }
};

} // namespace

std::optional<QImage> decodedPicture(const QByteArray &bytes)
{
    MemoryReader memory(bytes);
    QImage image = memory.reader.read();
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
    MemoryReader memory(bytes);
    QImageReader &reader = memory.reader;
    // The size is the stored one, before the orientation turns it; a turn keeps the longer side.
    const QSize stored = reader.size();
    const int longer = std::max(stored.width(), stored.height());
    if (stored.isValid() && longer > maxSide) {
        const double scale = double(maxSide) / longer;
        const QSize scaled(std::max(1, qRound(stored.width() * scale)), std::max(1, qRound(stored.height() * scale)));
        // Qt reads an interlaced, 16-bit or palette PNG whole before it scales it, and shrinks
        // the others without weighing colours by their alpha.
        if (reader.format() == "png")
            return shrunkPng(bytes, scaled);
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A format without a size in its header was decoded whole; shrink it now.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool isTooLargeToDecode(const QByteArray &bytes)
{
    MemoryReader memory(bytes);
    QImageReader &reader = memory.reader;
    const QByteArray format = reader.format();
    const QSize stored = reader.size();
    if (format.isEmpty() || !stored.isValid())
        return false;
    // JPEG decodes straight at the size it is wanted.
    if (format == "jpeg")
        return false;
    if (format == "png")
        return !pngShrinks(stored);
    const int limit = QImageReader::allocationLimit();
    if (limit <= 0)
        return false;
    // The limit is held against four bytes a pixel, whatever the picture's depth.
    return qint64(stored.width()) * stored.height() * 4 > qint64(limit) * 1024 * 1024;
}

} // namespace plinket
