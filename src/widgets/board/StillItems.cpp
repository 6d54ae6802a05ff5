#include "widgets/board/StillItems.h"

#include "widgets/board/HeldUnderlay.h"

#include <QPainter>

namespace plinket {

void StillItems::invalidate()
{
    m_valid = QRegion();
    m_opaque = QRegion();
}

void StillItems::invalidate(const QRect &viewArea)
{
    m_valid -= viewArea;
    m_opaque -= viewArea;
}

void StillItems::drop()
{
    m_image = QImage();
    m_valid = QRegion();
    m_opaque = QRegion();
}

void StillItems::prepare(const QRegion &exposed, const QRect &area, qreal dpr, const Layers &layers)
{
    QPainter painter;
    const QRegion need = begin(painter, exposed, area, dpr);
    if (need.isEmpty())
        return;
    layers(painter, need);
    painter.end();
    findOpaque(need);
}

void StillItems::findOpaque(const QRegion &filled)
{
    const qreal dpr = m_image.devicePixelRatio();
    const QRect pixels = m_image.rect();
    // The cells lie on a grid of view pixels, so that neighbouring cells meet at any pixel ratio.
    const QRect picture(m_origin, QSize(int(pixels.width() / dpr), int(pixels.height() / dpr)));
    QRegion opaque;
    for (const QRect &filledArea : filled) {
        const QRect area = (filledArea & picture).translated(-m_origin);
        if (area.isEmpty())
            continue;
        const int x0 = area.left() / opaqueCell * opaqueCell, y0 = area.top() / opaqueCell * opaqueCell;
        for (int y = y0; y <= area.bottom(); y += opaqueCell) {
            int runFrom = -1, runTo = -1, runHeight = 0;
            const auto flush = [&] {
                if (runFrom >= 0)
                    opaque += QRect(runFrom, y, runTo - runFrom, runHeight).translated(m_origin);
                runFrom = -1;
            };
            for (int x = x0; x <= area.right(); x += opaqueCell) {
                const QRect cell = QRect(x, y, opaqueCell, opaqueCell) & picture.translated(-m_origin);
                // A cell reaching out of the fill must lie where the picture is filled anyway.
                bool solid = area.contains(cell) || (QRegion(cell.translated(m_origin)) - m_valid).isEmpty();
                // Every device pixel that touches the cell.
                const QRect device = QRectF(QPointF(cell.topLeft()) * dpr, QSizeF(cell.size()) * dpr).toAlignedRect() & pixels;
                for (int cy = device.top(); solid && cy <= device.bottom(); ++cy) {
                    const auto *row = reinterpret_cast<const QRgb *>(m_image.constScanLine(cy));
                    for (int cx = device.left(); cx <= device.right(); ++cx)
                        if (qAlpha(row[cx]) != 255) {
                            solid = false;
                            break;
                        }
                }
                if (solid && runFrom >= 0 && cell.height() != runHeight)
                    flush();
                if (solid) {
                    if (runFrom < 0)
                        runFrom = cell.left();
                    runTo = cell.right() + 1;
                    runHeight = cell.height();
                } else {
                    flush();
                }
            }
            flush();
        }
    }
    m_opaque += opaque;
}

QRegion StillItems::begin(QPainter &painter, const QRegion &exposed, const QRect &area, qreal dpr)
{
    const QSize pixels = (QSizeF(area.size()) * dpr).toSize();
    if (m_image.size() != pixels || m_image.devicePixelRatio() != dpr || m_origin != area.topLeft()) {
        m_valid = QRegion();
        m_opaque = QRegion();
        m_origin = area.topLeft();
        if (pixels.isEmpty()) {
            m_image = QImage();
            return {};
        }
    }
    const QRegion need = (exposed & area) - m_valid;
    if (need.isEmpty())
        return {};
    m_opaque -= need;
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
