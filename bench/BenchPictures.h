#pragma once

// Pictures the picture benches encode for themselves.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

namespace plinket::bench {

inline QByteArray jpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

} // namespace plinket::bench
