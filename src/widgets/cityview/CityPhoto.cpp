#include "widgets/cityview/CityPhoto.h"

#include "widgets/support/shaders/WindowShaders.h"

namespace plinket {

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
    if (m_depth.isNull())
        return {};
    QImage encoded(m_depth.size(), QImage::Format_ARGB32);
    for (int y = 0; y < m_depth.height(); ++y) {
        const auto *from = reinterpret_cast<const std::uint16_t *>(m_depth.constScanLine(y));
        auto *to = reinterpret_cast<QRgb *>(encoded.scanLine(y));
        for (int x = 0; x < m_depth.width(); ++x)
            to[x] = WindowShaders::encodeDepth(from[x]);
    }
    return encoded;
}

} // namespace plinket
