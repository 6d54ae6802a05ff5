#include "widgets/board/StillItems.h"

#include "widgets/board/HeldUnderlay.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace plinket {

namespace {

// A picture whose rows start on pages, in memory of its own.
QImage pageRowsPicture(QSize pixels)
{
#if defined(__linux__)
    const auto page = qsizetype(sysconf(_SC_PAGESIZE));
    const qsizetype stride = (qsizetype(pixels.width()) * 4 + page - 1) / page * page;
    const size_t length = size_t(stride) * size_t(pixels.height());
    void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    return QImage(
        static_cast<uchar *>(mapped), pixels.width(), pixels.height(), stride, QImage::Format_ARGB32_Premultiplied,
        [](void *info) {
            const auto *held = static_cast<std::pair<void *, size_t> *>(info);
            munmap(held->first, held->second);
            delete held;
        },
        new std::pair<void *, size_t>(mapped, length));
#else
    return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
#endif
}

} // namespace

void StillItems::invalidate()
{
    m_valid = QRegion();
    m_givenBack = QRegion();
    m_opaque = QRegion();
}

void StillItems::invalidate(const QRect &viewArea)
{
    m_valid -= viewArea;
    m_givenBack -= viewArea;
    m_opaque -= viewArea;
}

void StillItems::drop()
{
    m_image = QImage();
    m_filledSince = QRegion();
    m_givenBack = QRegion();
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
        m_givenBack = QRegion();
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
    if (m_image.size() != pixels) {
        m_image = QImage();
        m_image = m_givesBack ? pageRowsPicture(pixels) : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        if (m_image.isNull())
            return {};
    }
    m_image.setDevicePixelRatio(dpr);
    painter.begin(&m_image);
    painter.translate(-QPointF(m_origin));
    painter.setClipRegion(need);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : need)
        painter.fillRect(r, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_valid += need;
    m_givenBack -= need;
    if (m_givesBack)
        m_filledSince += need;
    ++m_fills;
    return need;
}

void StillItems::draw(QPainter &painter, const QRegion &exposed, const QTransform &base) const
{
    if (!m_image.isNull())
        HeldUnderlay::copy(painter, m_image, (exposed & m_valid).translated(-m_origin),
                           QTransform::fromTranslate(m_origin.x(), m_origin.y()) * base);
}

void StillItems::letGoHidden(const QRegion &keep)
{
    const QRegion filled = std::exchange(m_filledSince, QRegion());
#if defined(__linux__)
    const auto page = qsizetype(sysconf(_SC_PAGESIZE));
    if (m_image.isNull() || filled.isEmpty() || m_image.bytesPerLine() % page != 0)
        return;
    const qreal dpr = m_image.devicePixelRatio();
    const int perPage = int(page / 4);
    const QRect picture(m_origin, QSize(int(m_image.width() / dpr), int(m_image.height() / dpr)));
    const QRect around = filled.boundingRect() & picture;
    if (around.isEmpty())
        return;
    // What the items hide near the fill, so that each stretch is looked up among few rectangles.
    const QRegion hidden = (m_opaque - keep) & around.adjusted(-perPage, -1, perPage, 1);
    if (hidden.isEmpty())
        return;
    const int firstRow = std::max(0, int(std::floor((around.top() - m_origin.y()) * dpr)));
    const int lastRow = std::min(m_image.height() - 1, int(std::ceil((around.bottom() + 1 - m_origin.y()) * dpr)) - 1);
    // Only the stretches the fill wrote can hold pages again; the rest were given back before.
    const int firstStretch = std::max(0, int(std::floor((around.left() - m_origin.x()) * dpr)) / perPage);
    const int lastStretch = std::min((m_image.width() - 1) / perPage,
                                     (int(std::ceil((around.right() + 1 - m_origin.x()) * dpr)) - 1) / perPage);
    QRegion dropped;
    QRect lastDropped;
    // Each call flushes the address space's translations on every core: neighbouring pages go
    // together.
    uchar *runStart = nullptr;
    uchar *runEnd = nullptr;
    const auto flush = [&] {
        if (runStart != runEnd)
            madvise(runStart, size_t(runEnd - runStart), MADV_DONTNEED);
        runStart = runEnd = nullptr;
    };
    for (int y = firstRow; y <= lastRow; ++y) {
        // Read-only access: the picture is never shared, and must not be copied here.
        auto *row = const_cast<uchar *>(m_image.constScanLine(y));
        for (int stretch = firstStretch; stretch <= lastStretch; ++stretch) {
            const int x = stretch * perPage;
            const int end = std::min(x + perPage, m_image.width());
            // Every view pixel this stretch of device pixels touches.
            const QRect onView = QRectF(QPointF(x / dpr, y / dpr), QPointF(end / dpr, (y + 1) / dpr))
                                     .toAlignedRect()
                                     .translated(m_origin);
            if (!filled.intersects(onView) || !(QRegion(onView) - hidden).isEmpty())
                continue;
            uchar *at = row + qsizetype(x) * 4;
            if (at != runEnd) {
                flush();
                runStart = at;
            }
            runEnd = at + page;
            if (onView != lastDropped)
                dropped += onView;
            lastDropped = onView;
        }
    }
    flush();
    m_valid -= dropped;
    m_givenBack += dropped;
#else
    Q_UNUSED(filled);
#endif
}

qint64 StillItems::residentBytes() const
{
#if defined(__linux__)
    if (m_image.isNull())
        return 0;
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(m_image.constBits());
    if (start % page != 0)
        return m_image.sizeInBytes();
    const size_t length = size_t(m_image.sizeInBytes());
    std::vector<unsigned char> in((length + page - 1) / page);
    if (mincore(reinterpret_cast<void *>(start), length, in.data()) != 0)
        return m_image.sizeInBytes();
    return qint64(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; })) * qint64(page);
#else
    return m_image.sizeInBytes();
#endif
}

} // namespace plinket
