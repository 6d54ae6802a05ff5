#include "widgets/cityview/CityPhoto.h"

#include "widgets/cityview/WindowLog.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace plinket {

namespace {

// zlib's fastest level: a photo packs in about two thirds of the time level 3 takes, a few per cent
// larger.
// QImageWriter takes PNG compression as 0 … 100 and maps it onto zlib's 0 … 9 by ×9/91.
constexpr int zlibLevel = 1;
constexpr int pngCompression = (zlibLevel * 91 + 8) / 9;

bool opaque(const QImage &picture, int alphaByte)
{
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *pixel = picture.constScanLine(y) + alphaByte;
        for (int x = 0; x < picture.width(); ++x, pixel += 4) {
            if (*pixel != 0xFF)
                return false;
        }
    }
    return true;
}

// The format whose bytes PNG writes and reads back unchanged and that holds the bytes of `picture`
// as they are (a premultiplied picture is written as if it were not, so no division rounds it);
// an opaque picture goes without its alpha. Invalid for formats PNG can't give back.
QImage::Format carrier(const QImage &picture)
{
    const int argbAlpha = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
    switch (picture.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return opaque(picture, argbAlpha) ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return opaque(picture, 3) ? QImage::Format_RGBX8888 : QImage::Format_RGBA8888;
    case QImage::Format_RGB32:
    case QImage::Format_RGBX8888:
    case QImage::Format_Grayscale16:
        return picture.format();
    default:
        return QImage::Format_Invalid;
    }
}

} // namespace

CityPhoto::Packed::Packed(const QImage &picture) : m_format(picture.format()), m_colorSpace(picture.colorSpace())
{
    if (picture.isNull())
        return;
    m_carrier = carrier(picture);
    if (m_carrier != QImage::Format_Invalid) {
        // The same bytes seen in the carrier's format, without copying them.
        const QImage bytes(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(), m_carrier);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(pngCompression);
        if (writer.write(bytes)) {
            m_png.squeeze();
            return;
        }
        qCWarning(lcWindow).noquote() << QStringLiteral("window: a city picture could not be packed: %1")
                                             .arg(writer.errorString());
        m_png.clear();
    }
    // Nothing is lost where PNG fails or can't hold the format: the picture is kept as it is.
    m_raw = picture;
}

QImage CityPhoto::Packed::unpack() const
{
    if (m_png.isEmpty())
        return m_raw;
    QBuffer buffer;
    buffer.setData(m_png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage picture = reader.read();
    if (picture.isNull()) {
        qCCritical(lcWindow).noquote() << QStringLiteral("window: a city picture could not be unpacked: %1")
                                              .arg(reader.errorString());
        return {};
    }
    // PNG reads the carrier back in a format of its own choosing; the carrier's bytes are the picture's.
    if (picture.format() != m_carrier)
        picture = picture.convertToFormat(m_carrier);
    picture.reinterpretAsFormat(m_format);
    if (m_colorSpace.isValid())
        picture.setColorSpace(m_colorSpace);
    return picture;
}

size_t CityPhoto::Packed::bytes() const
{
    return size_t(m_png.size()) + size_t(m_raw.sizeInBytes());
}

CityPhoto::Pictures CityPhoto::pack(const QImage &color, const QImage &depth)
{
    return {Packed(color), Packed(compact(depth))};
}

QImage CityPhoto::compact(const QImage &depth)
{
    if (depth.isNull())
        return {};
    const QImage encoded = depth.convertToFormat(QImage::Format_ARGB32);
    QImage metres(encoded.size(), QImage::Format_Grayscale16);
    for (int y = 0; y < encoded.height(); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(encoded.constScanLine(y));
        auto *to = reinterpret_cast<std::uint16_t *>(metres.scanLine(y));
        for (int x = 0; x < encoded.width(); ++x)
            to[x] = WindowShaders::decodeDepth(from[x]);
    }
    return metres;
}

QImage CityPhoto::depth() const
{
    const QImage metres = m_pictures.depth.unpack();
    if (metres.isNull())
        return {};
    QImage encoded(metres.size(), QImage::Format_ARGB32);
    for (int y = 0; y < metres.height(); ++y) {
        const auto *from = reinterpret_cast<const std::uint16_t *>(metres.constScanLine(y));
        auto *to = reinterpret_cast<QRgb *>(encoded.scanLine(y));
        for (int x = 0; x < metres.width(); ++x)
            to[x] = WindowShaders::encodeDepth(from[x]);
    }
    return encoded;
}

size_t CityPhoto::bytes() const
{
    size_t credits = 0;
    for (const QString &line : m_credits)
        credits += size_t(line.size()) * sizeof(QChar);
    return m_pictures.color.bytes() + m_pictures.depth.bytes() + credits;
}

} // namespace plinket
