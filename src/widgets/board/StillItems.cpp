/*
 * Keeps a picture of drawn items in view coordinates, so that a repaint copies pixels instead of
 * drawing the items again. prepare() asks stale() what is missing, opens a painter on each strip
 * concerned, lets the caller's layers draw and then looks for opaque cells; draw() copies out what
 * is valid. letGoHidden() hands memory pages behind opaque parts back to the system. The regions
 * for valid, opaque and given-back parts share the view's coordinates and must change together
 * with the pixels.
 */
#include "widgets/board/StillItems.h"

#include "widgets/board/HeldUnderlay.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace plinket {

namespace {

// Rows are laid out and given back in units of this size; outside Linux nothing is given back and
// the figure only takes part in choosing the strips' layout.
qsizetype pageBytes()
{
#if defined(__linux__)
    return qsizetype(sysconf(_SC_PAGESIZE));
#else
    return 4096;
#endif
}

// A picture in memory of its own whose rows fall on pages: a row of `stride` bytes, either whole
// pages or a whole fraction of one.
QImage pagedPicture(QSize pixels, qsizetype stride)
{
#if defined(__linux__)
    const qsizetype page = pageBytes();
    // Rounded up to whole pages: 10 rows of 1024 bytes are 10240 bytes, which take 12288 with
    // pages of 4096.
    const size_t length = size_t((stride * pixels.height() + page - 1) / page * page);
    // An anonymous mapping starts on a page, reads as zeros and takes up memory only for pages
    // that have been touched. Giving pages back relies on all three.
    void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    // The image does not own foreign memory, so the cleanup function unmaps it when the last copy
    // of the image goes. munmap() needs address and length, hence the pair.
    return QImage(
        static_cast<uchar *>(mapped), pixels.width(), pixels.height(), stride, QImage::Format_ARGB32_Premultiplied,
        [](void *info) {
            const auto *held = static_cast<std::pair<void *, size_t> *>(info);
            munmap(held->first, held->second);
            delete held;
        },
        new std::pair<void *, size_t>(mapped, length));
#else
    Q_UNUSED(stride);
    return QImage(pixels, QImage::Format_ARGB32_Premultiplied);
#endif
}

} // namespace

// Makes everything stale but keeps the strips, so the next fill draws into memory already at hand;
// drop() is the one that frees it.
void StillItems::invalidate()
{
    m_valid = QRegion();
    m_givenBack = QRegion();
    m_opaque = QRegion();
}

void StillItems::invalidate(const QRect &viewArea)
{
    invalidateKeepingOpaque(viewArea);
    m_opaque -= viewArea;
}

// For changes that leave opaque parts opaque: the pixels are drawn again, but until then the area
// still counts as hiding what lies behind it.
void StillItems::invalidateKeepingOpaque(const QRect &viewArea)
{
    m_valid -= viewArea;
    m_givenBack -= viewArea;
}

void StillItems::drop()
{
    m_strips.clear();
    m_pixels = QSize();
    m_filledSince = QRegion();
    m_givenBack = QRegion();
    m_valid = QRegion();
    m_opaque = QRegion();
}

QRect StillItems::stripView(const Strip &strip) const
{
    // Rounded outwards, so view pixels the strip only partly covers are included. At ratio 2, a
    // strip at x 256 that is 256 wide spans 128 to 256 from the origin.
    const int left = int(std::floor(strip.x / m_dpr)), right = int(std::ceil((strip.x + strip.image.width()) / m_dpr));
    return QRect(m_origin.x() + left, m_origin.y(), right - left, int(std::ceil(m_pixels.height() / m_dpr)));
}

// Returns the part of `exposed` that has to be drawn and books it as valid at once, so the caller
// must really fill it. Memory is made here when the size or ratio has changed; an empty result
// means there is nothing to draw.
QRegion StillItems::stale(const QRegion &exposed, const QRect &area, qreal dpr)
{
    const QSize pixels = (QSizeF(area.size()) * dpr).toSize();
    // The regions are tied to the origin and the scale, so a change of either voids them even
    // where the strips are kept.
    if (m_pixels != pixels || m_dpr != dpr || m_origin != area.topLeft()) {
        m_valid = QRegion();
        m_givenBack = QRegion();
        m_opaque = QRegion();
        m_origin = area.topLeft();
        if (pixels.isEmpty()) {
            m_strips.clear();
            m_pixels = QSize();
            return {};
        }
    }
    const QRegion need = (exposed & area) - m_valid;
    if (need.isEmpty())
        return {};
    // What is about to be drawn again may come out translucent; findOpaque() has to prove it
    // opaque anew.
    m_opaque -= need;
    // Made only when something is drawn on it. The same number of pixels (a move of the area) keeps
    // its memory: only what is stale is drawn again, and that is cleared first anyway.
    if (m_pixels != pixels || m_dpr != dpr) {
        m_strips.clear();
        m_pixels = pixels;
        m_dpr = dpr;
        // Columns of a page's fraction a row: a page then holds a few rows of one column, so that
        // what a narrow card hides can go too. Only where a column's edge falls on a view pixel.
        const qsizetype page = pageBytes();
        // Columns need a whole ratio, strip edges on whole view pixels and a row that divides a
        // page evenly. A strip of 256 pixels, for example, has rows of 1024 bytes, so a page of
        // 4096 holds four of them.
        const bool columns = m_givesBack && dpr == std::floor(dpr) && stripPixels % int(dpr) == 0
            && page % (qsizetype(stripPixels) * 4) == 0;
        const int width = columns ? stripPixels : pixels.width();
        for (int x = 0; x < pixels.width(); x += width) {
            const QSize size(std::min(width, pixels.width() - x), pixels.height());
            // Without columns the single strip has rows of whole pages: 1500 pixels are 6000
            // bytes, padded to 8192 with pages of 4096.
            QImage image = !m_givesBack ? QImage(size, QImage::Format_ARGB32_Premultiplied)
                : columns ? pagedPicture(size, qsizetype(stripPixels) * 4)
                          : pagedPicture(size, (qsizetype(size.width()) * 4 + page - 1) / page * page);
            // If memory runs out, no strip is kept and nothing is valid, so draw() copies nothing.
            // The emptied size makes the next call try again.
            if (image.isNull()) {
                m_strips.clear();
                m_pixels = QSize();
                m_valid = QRegion();
                return {};
            }
            image.setDevicePixelRatio(dpr);
            m_strips.push_back({std::move(image), x});
        }
    }
    m_valid += need;
    m_givenBack -= need;
    // Gathered over several fills until letGoHidden() takes it, which then looks only at pages
    // near these parts.
    if (m_givesBack)
        m_filledSince += need;
    ++m_fills;
    return need;
}

void StillItems::open(QPainter &painter, Strip &strip, const QRegion &part) const
{
    painter.begin(&strip.image);
    // Lets the painter work in view coordinates. With the origin at (100, 50), a strip at x 256
    // and ratio 2, the view point (228, 50) lands on the strip's corner.
    painter.translate(-QPointF(m_origin) - QPointF(strip.x / m_dpr, 0));
    painter.setClipRegion(part);
    // Source mode replaces the old pixels; painting transparency over them in the normal mode
    // would leave them standing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : part)
        painter.fillRect(r, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void StillItems::prepare(const QRegion &exposed, const QRect &area, qreal dpr, const Layers &layers)
{
    const QRegion need = stale(exposed, area, dpr);
    if (need.isEmpty())
        return;
    // Held by pointer, so the addresses handed out in `parts` stay good while the vector grows.
    std::vector<std::unique_ptr<QPainter>> painters;
    std::vector<Opened> parts;
    for (Strip &strip : m_strips) {
        const QRegion part = need & stripView(strip);
        if (part.isEmpty())
            continue;
        painters.push_back(std::make_unique<QPainter>());
        open(*painters.back(), strip, part);
        parts.push_back({painters.back().get(), part});
    }
    // Called once with all the strips, each painter clipped to its own part. The painters are
    // ended afterwards, before findOpaque() reads the pixels.
    layers(parts);
    for (const auto &painter : painters)
        painter->end();
    findOpaque(need);
}

// Fills through the caller's painter, which is left open: the caller draws the returned region and
// ends it. With an empty result the painter is not begun. findOpaque() does not run on this path,
// so the filled part no longer counts as opaque.
QRegion StillItems::begin(QPainter &painter, const QRegion &exposed, const QRect &area, qreal dpr)
{
    // One painter: the picture is one column (it never gives back).
    const QRegion need = stale(exposed, area, dpr);
    if (need.isEmpty() || m_strips.size() != 1)
        return need;
    open(painter, m_strips.front(), need);
    return need;
}

void StillItems::draw(QPainter &painter, const QRegion &exposed, const QTransform &base) const
{
    for (const Strip &strip : m_strips) {
        const QRect view = stripView(strip);
        // Only valid parts are copied; pages given back read as zeros and left m_valid when they
        // went.
        const QRegion part = exposed & m_valid & view;
        if (part.isEmpty())
            continue;
        const QPointF at = QPointF(m_origin) + QPointF(strip.x / m_dpr, 0);
        // The region is moved into the strip's own coordinates, and the transform takes it back to
        // its place in the view before `base` applies.
        HeldUnderlay::copy(painter, strip.image, part.translated(-at.toPoint()), QTransform::fromTranslate(at.x(), at.y()) * base);
    }
}

// The full size of the strips, including pages given back; residentBytes() counts what is really
// held.
qint64 StillItems::bytes() const
{
    qint64 bytes = 0;
    for (const Strip &strip : m_strips)
        bytes += strip.image.sizeInBytes();
    return bytes;
}

// Tests the filled area cell by cell and adds the cells whose pixels are all opaque to m_opaque.
// It relies on stale() having already counted the fill as valid, and on the painters being ended.
void StillItems::findOpaque(const QRegion &filled)
{
    if (m_strips.empty())
        return;
    const qreal dpr = m_dpr;
    const QRect pixels(QPoint(0, 0), m_pixels);
    // The cells lie on a grid of view pixels, so that neighbouring cells meet at any pixel ratio.
    const QRect picture(m_origin, QSize(int(pixels.width() / dpr), int(pixels.height() / dpr)));
    // All strips but the last share this width, so dividing a column by it finds its strip.
    const int stripWidth = m_strips.front().image.width();
    // Whether every device pixel of `device` is opaque, column by column.
    const auto solidPixels = [&](const QRect &device) {
        for (int cy = device.top(); cy <= device.bottom(); ++cy)
            for (int cx = device.left(); cx <= device.right();) {
                const Strip &strip = m_strips[size_t(cx / stripWidth)];
                const auto *row = reinterpret_cast<const QRgb *>(strip.image.constScanLine(cy));
                const int end = std::min(device.right() + 1, strip.x + strip.image.width());
                for (; cx < end; ++cx)
                    if (qAlpha(row[cx - strip.x]) != 255)
                        return false;
            }
        return true;
    };
    QRegion opaque;
    for (const QRect &filledArea : filled) {
        const QRect area = (filledArea & picture).translated(-m_origin);
        if (area.isEmpty())
            continue;
        // Rounded down to the grid: with cells of 16, an area starting at 37 is examined from 32.
        const int x0 = area.left() / opaqueCell * opaqueCell, y0 = area.top() / opaqueCell * opaqueCell;
        for (int y = y0; y <= area.bottom(); y += opaqueCell) {
            // Solid neighbours in a row of cells are joined into one rectangle, which keeps the
            // region from filling up with small ones.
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
                solid = solid && solidPixels(device);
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

// Gives back the pages whose pixels all lie behind opaque parts outside `keep`. Only pages touched
// by fills since the last call are looked at, and that record is emptied even when nothing can go.
void StillItems::letGoHidden(const QRegion &keep)
{
    const QRegion filled = std::exchange(m_filledSince, QRegion());
#if defined(__linux__)
    const qsizetype page = pageBytes();
    if (m_strips.empty() || filled.isEmpty())
        return;
    const qreal dpr = m_dpr;
    const QRect picture(m_origin, QSize(int(m_pixels.width() / dpr), int(m_pixels.height() / dpr)));
    const QRect around = filled.boundingRect() & picture;
    if (around.isEmpty())
        return;
    const int firstRow = std::max(0, int(std::floor((around.top() - m_origin.y()) * dpr)));
    const int lastRow = std::min(m_pixels.height() - 1, int(std::ceil((around.bottom() + 1 - m_origin.y()) * dpr)) - 1);
    const int firstColumn = std::max(0, int(std::floor((around.left() - m_origin.x()) * dpr)));
    const int lastColumn = std::min(m_pixels.width() - 1, int(std::ceil((around.right() + 1 - m_origin.x()) * dpr)) - 1);
    QRegion dropped;
    QRect lastDropped;
    // Each call flushes the address space's translations on every core: neighbouring pages go
    // together.
    uchar *runStart = nullptr;
    uchar *runEnd = nullptr;
    // After MADV_DONTNEED a page of a private anonymous mapping reads as zeros, so what it showed
    // must leave m_valid below.
    const auto flush = [&] {
        if (runStart != runEnd)
            madvise(runStart, size_t(runEnd - runStart), MADV_DONTNEED);
        runStart = runEnd = nullptr;
    };
    // What may go anywhere: once for all the columns.
    const QRegion hiddenAll = m_opaque - keep;
    for (Strip &strip : m_strips) {
        const qsizetype stride = strip.image.bytesPerLine();
        if (strip.x > lastColumn || strip.x + strip.image.width() <= firstColumn)
            continue;
        // What one page holds: a few rows of the whole column, or a stretch of one row.
        const int rows = stride < page && page % stride == 0 ? int(page / stride) : 1;
        const int stretch = stride < page ? strip.image.width() : int(page / 4);
        // Pages can only be matched to pixels when rows and the strip's start line up with them;
        // otherwise the strip keeps its memory.
        if ((stride >= page && stride % page != 0)
            || reinterpret_cast<std::uintptr_t>(strip.image.constBits()) % std::uintptr_t(page) != 0)
            continue;
        // What the items hide near the fill, so that each page is looked up among few rectangles.
        const QRegion hidden = hiddenAll & around.adjusted(-int(stretch / dpr) - 1, -rows, int(stretch / dpr) + 1, rows);
        if (hidden.isEmpty())
            continue;
        // Starts on a page boundary, at or before the first column of interest.
        const int fromX = std::max(0, firstColumn - strip.x) / stretch * stretch;
        const int toX = std::min(strip.image.width() - 1, lastColumn - strip.x);
        for (int y = firstRow / rows * rows; y <= lastRow; y += rows) {
            const int below = std::min(y + rows, strip.image.height());
            // Read-only access: the picture is never shared, and must not be copied here.
            auto *row = const_cast<uchar *>(strip.image.constScanLine(y));
            for (int x = fromX; x <= toX; x += stretch) {
                const int end = std::min(x + stretch, strip.image.width());
                // Every view pixel the page's device pixels touch.
                const QRect onView = QRectF(QPointF((strip.x + x) / dpr, y / dpr), QPointF((strip.x + end) / dpr, below / dpr))
                                         .toAlignedRect()
                                         .translated(m_origin);
                // A page goes only if it touches a recent fill and every view pixel on it is
                // hidden; one visible pixel keeps the whole page.
                if (!filled.intersects(onView) || !(QRegion(onView) - hidden).isEmpty())
                    continue;
                uchar *at = row + qsizetype(x) * 4;
                // A page that follows straight on the run lengthens it; any other sends the run
                // off and starts a new one.
                if (at != runEnd) {
                    flush();
                    runStart = at;
                }
                runEnd = at + page;
                // At ratio 2, two device rows can share one view row and give the same rectangle
                // twice running; it is added once.
                if (onView != lastDropped)
                    dropped += onView;
                lastDropped = onView;
            }
        }
        flush();
    }
    // These parts count as stale from now on, so stale() has them drawn again if they are exposed.
    m_valid -= dropped;
    m_givenBack += dropped;
#else
    Q_UNUSED(filled);
    Q_UNUSED(keep);
#endif
}

namespace {

// Each channel times to / from, in 16.16 fixed point; none when a channel of `from` is 0.
std::optional<std::array<std::uint32_t, 3>> tintScale(const QColor &from, const QColor &to)
{
    // Halving a channel from 200 to 100 gives the factor 32768. A zero channel cannot be scaled to
    // another value, so the callers report failure.
    const std::array<int, 3> was{from.red(), from.green(), from.blue()};
    const std::array<int, 3> now{to.red(), to.green(), to.blue()};
    if (std::find(was.begin(), was.end(), 0) != was.end())
        return std::nullopt;
    std::array<std::uint32_t, 3> scale{};
    for (size_t c = 0; c < 3; ++c)
        scale[c] = std::uint32_t(std::lround(65536.0 * now[c] / was[c]));
    return scale;
}

// Scales a row's premultiplied pixels, never past their alpha. A pixel that keeps its value is not
// written, so a page given back (all zeros) is not taken again.
void tintRow(QRgb *row, int count, const std::array<std::uint32_t, 3> &scale)
{
    const auto channel = [](std::uint32_t value, std::uint32_t by, std::uint32_t alpha) {
        // Adding half before the shift rounds to the nearest. The largest case, 255 * (65536 *
        // 255) + 32768, still fits in 32 unsigned bits.
        return std::min(alpha, (value * by + 32768) >> 16);
    };
    for (int x = 0; x < count; ++x) {
        const QRgb p = row[x];
        if (p == 0)
            continue;
        const std::uint32_t a = qAlpha(p);
        const QRgb q = qRgba(int(channel(std::uint32_t(qRed(p)), scale[0], a)), int(channel(std::uint32_t(qGreen(p)), scale[1], a)),
                             int(channel(std::uint32_t(qBlue(p)), scale[2], a)), int(a));
        if (q != p)
            row[x] = q;
    }
}

} // namespace

// Recolours the valid pixels in place instead of drawing the items again. False means nothing was
// changed and the caller has to draw afresh; true with no strips or equal colours means there was
// nothing to do.
bool StillItems::retint(const QColor &from, const QColor &to)
{
    const auto scale = tintScale(from, to);
    if (!scale)
        return false;
    if (from.rgb() == to.rgb() || m_strips.empty())
        return true;
    const QRect pixels(QPoint(0, 0), m_pixels);
    for (const QRect &area : m_valid) {
        const QRect device =
            QRectF(QPointF(area.topLeft() - m_origin) * m_dpr, QSizeF(area.size()) * m_dpr).toAlignedRect() & pixels;
        for (Strip &strip : m_strips) {
            // In pixels of the whole picture, so the strip's own start is taken off again when the
            // row is addressed.
            const QRect part = device & QRect(strip.x, 0, strip.image.width(), strip.image.height());
            if (part.isEmpty())
                continue;
            // Written in place: the picture is never shared, and must not be copied here.
            for (int y = part.top(); y <= part.bottom(); ++y)
                tintRow(reinterpret_cast<QRgb *>(const_cast<uchar *>(strip.image.constScanLine(y))) + part.left() - strip.x,
                        part.width(), *scale);
        }
    }
    return true;
}

bool StillItems::retint(QImage &image, const QRect &pixels, const QColor &from, const QColor &to)
{
    const auto scale = tintScale(from, to);
    // Both formats store a pixel as one QRgb, which tintRow() reads directly; others are refused
    // untouched.
    if (!scale || (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32))
        return false;
    const QRect part = pixels & image.rect();
    // Unlike the strips, this image may be shared: scanLine() detaches it first, so other copies
    // keep their colours.
    for (int y = part.top(); y <= part.bottom(); ++y)
        tintRow(reinterpret_cast<QRgb *>(image.scanLine(y)) + part.left(), part.width(), *scale);
    return true;
}

qint64 StillItems::residentBytes() const
{
    qint64 held = 0;
#if defined(__linux__)
    const auto page = size_t(pageBytes());
    for (const Strip &strip : m_strips) {
        const auto start = reinterpret_cast<std::uintptr_t>(strip.image.constBits());
        // mincore() wants an address on a page boundary, so a strip elsewhere is counted in full,
        // as is one for which the call fails.
        if (start % page != 0) {
            held += strip.image.sizeInBytes();
            continue;
        }
        const size_t length = size_t(strip.image.sizeInBytes());
        std::vector<unsigned char> in((length + page - 1) / page);
        if (mincore(reinterpret_cast<void *>(start), length, in.data()) != 0) {
            held += strip.image.sizeInBytes();
            continue;
        }
        // One byte a page comes back, its lowest bit set when the page is in memory. Whole pages
        // are counted, so the sum can pass the strip's own size.
        held += qint64(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; })) * qint64(page);
    }
#else
    for (const Strip &strip : m_strips)
        held += strip.image.sizeInBytes();
#endif
    return held;
}

} // namespace plinket
