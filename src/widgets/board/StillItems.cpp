#include "widgets/board/StillItems.h"

#include "widgets/board/HeldUnderlay.h"

#include <QPainter>

namespace plinket {

void StillItems::invalidate()
{
    m_valid = QRegion();
}

void StillItems::invalidate(const QRect &viewArea)
{
    m_valid -= viewArea;
}

void StillItems::drop()
{
    m_image = QImage();
    m_valid = QRegion();
}

void StillItems::prepare(const QRegion &exposed, const QRect &area, qreal dpr, const Layers &layers)
{
    const QSize pixels = (QSizeF(area.size()) * dpr).toSize();
    if (m_image.size() != pixels || m_image.devicePixelRatio() != dpr || m_origin != area.topLeft()) {
        m_valid = QRegion();
        m_image = QImage();
        m_origin = area.topLeft();
        if (pixels.isEmpty())
            return;
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(dpr);
    }
    const QRegion need = (exposed & area) - m_valid;
    if (need.isEmpty())
        return;
    QPainter painter(&m_image);
    painter.translate(-QPointF(m_origin));
    painter.setClipRegion(need);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(need.boundingRect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    layers(painter, need);
    painter.end();
    m_valid += need;
    ++m_fills;
}

void StillItems::draw(QPainter &painter, const QRegion &exposed, const QTransform &base) const
{
    if (!m_image.isNull())
        HeldUnderlay::copy(painter, m_image, (exposed & m_valid).translated(-m_origin),
                           QTransform::fromTranslate(m_origin.x(), m_origin.y()) * base);
}

} // namespace plinket
