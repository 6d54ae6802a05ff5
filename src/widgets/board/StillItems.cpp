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
    QPainter painter;
    const QRegion need = begin(painter, exposed, area, dpr);
    if (need.isEmpty())
        return;
    layers(painter, need);
    painter.end();
}

QRegion StillItems::begin(QPainter &painter, const QRegion &exposed, const QRect &area, qreal dpr)
{
    const QSize pixels = (QSizeF(area.size()) * dpr).toSize();
    if (m_image.size() != pixels || m_image.devicePixelRatio() != dpr || m_origin != area.topLeft()) {
        m_valid = QRegion();
        m_origin = area.topLeft();
        if (pixels.isEmpty()) {
            m_image = QImage();
            return {};
        }
    }
    const QRegion need = (exposed & area) - m_valid;
    if (need.isEmpty())
        return {};
    // Made only when something is drawn on it. The same number of pixels (a move of the area) keeps
    // its memory: only what is stale is drawn again, and that is cleared first anyway.
    if (m_image.size() != pixels)
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(dpr);
    painter.begin(&m_image);
    painter.translate(-QPointF(m_origin));
    painter.setClipRegion(need);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : need)
        painter.fillRect(r, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_valid += need;
    ++m_fills;
    return need;
}

void StillItems::draw(QPainter &painter, const QRegion &exposed, const QTransform &base) const
{
    if (!m_image.isNull())
        HeldUnderlay::copy(painter, m_image, (exposed & m_valid).translated(-m_origin),
                           QTransform::fromTranslate(m_origin.x(), m_origin.y()) * base);
}

} // namespace plinket
