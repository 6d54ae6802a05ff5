#include "design/GlassBlur.h"

#include "core/system/RowBands.h"
#include "core/system/WideLoops.h"
#include "design/GaussianBoxes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace plinket::DS {

namespace {

// The reduced copy keeps about this many of its pixels per σ: enough for three box passes to stay
// smooth, few enough that a wide blur costs little.
constexpr double pixelsPerSigma = 3;
// The lines of a block row of up to 16 add up in 16 bits a channel.
constexpr int maxReduction = 16;

// `keep` made ready for a picture of `size`, its memory reused when it is the right size and not
// shared: a blur made every frame then touches no fresh memory, which costs more than the blur.
QImage &reusable(QImage &keep, QSize size)
{
    if (keep.size() != size || keep.format() != QImage::Format_ARGB32_Premultiplied || !keep.isDetached())
        keep = QImage(size, QImage::Format_ARGB32_Premultiplied);
    keep.setDevicePixelRatio(1);
    return keep;
}

// One box pass along a line of `count` pixels `stride` apart; the window's parts beyond the line
// count as transparent. The four channels' sums are kept apart (a window's sum passes 16 bits).
void boxLine(const quint32 *in, quint32 *out, int count, std::ptrdiff_t stride, int radius)
{
    const int width = 2 * radius + 1;
    const int inverse = (1 << 16) / width;
    int s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int i = 0; i <= std::min(radius, count - 1); ++i) {
        const quint32 p = in[i * stride];
        s0 += int(p & 0xff), s1 += int((p >> 8) & 0xff), s2 += int((p >> 16) & 0xff), s3 += int(p >> 24);
    }
    for (int i = 0; i < count; ++i) {
        const quint32 c0 = quint32(std::min(255, (s0 * inverse + 0x8000) >> 16));
        const quint32 c1 = quint32(std::min(255, (s1 * inverse + 0x8000) >> 16));
        const quint32 c2 = quint32(std::min(255, (s2 * inverse + 0x8000) >> 16));
        const quint32 c3 = quint32(std::min(255, (s3 * inverse + 0x8000) >> 16));
        out[i * stride] = c0 | c1 << 8 | c2 << 16 | c3 << 24;
        if (i + radius + 1 < count) {
            const quint32 p = in[(i + radius + 1) * stride];
            s0 += int(p & 0xff), s1 += int((p >> 8) & 0xff), s2 += int((p >> 16) & 0xff), s3 += int(p >> 24);
        }
        if (i - radius >= 0) {
            const quint32 p = in[(i - radius) * stride];
            s0 -= int(p & 0xff), s1 -= int((p >> 8) & 0xff), s2 -= int((p >> 16) & 0xff), s3 -= int(p >> 24);
        }
    }
}

// One box pass down every column at once, row by row (the memory is read in order): the running
// sums of each column's four channels; the rows beyond the picture count as transparent.
void boxColumns(const quint32 *in, quint32 *out, int w, int h, std::ptrdiff_t stride, int radius)
{
    const int width = 2 * radius + 1;
    const int inverse = (1 << 16) / width;
    thread_local std::vector<int> sumBuffer;
    sumBuffer.assign(static_cast<std::size_t>(w) * 4, 0);
    int *sums = sumBuffer.data();
    const auto addRow = [&](int y, int sign) {
        const quint32 *row = in + y * stride;
        for (int x = 0; x < w; ++x) {
            const quint32 p = row[x];
            int *s = sums + 4 * x;
            s[0] += sign * int(p & 0xff), s[1] += sign * int((p >> 8) & 0xff);
            s[2] += sign * int((p >> 16) & 0xff), s[3] += sign * int(p >> 24);
        }
    };
    for (int y = 0; y <= std::min(radius, h - 1); ++y)
        addRow(y, 1);
    for (int y = 0; y < h; ++y) {
        quint32 *row = out + y * stride;
        for (int x = 0; x < w; ++x) {
            const int *s = sums + 4 * x;
            const quint32 c0 = quint32(std::min(255, (s[0] * inverse + 0x8000) >> 16));
            const quint32 c1 = quint32(std::min(255, (s[1] * inverse + 0x8000) >> 16));
            const quint32 c2 = quint32(std::min(255, (s[2] * inverse + 0x8000) >> 16));
            const quint32 c3 = quint32(std::min(255, (s[3] * inverse + 0x8000) >> 16));
            row[x] = c0 | c1 << 8 | c2 << 16 | c3 << 24;
        }
        if (y + radius + 1 < h)
            addRow(y + radius + 1, 1);
        if (y - radius >= 0)
            addRow(y - radius, -1);
    }
}

// The widest box whose sum of 8-bit values fits 16 bits.
constexpr int widestPackedBox = 257;

// Row by row, every byte of a row at once; what the vector loops below share.
[[gnu::always_inline]] inline void addBytes(quint16 *sums, const uchar *row, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        sums[i] = quint16(sums[i] + row[i]);
}
[[gnu::always_inline]] inline void subtractBytes(quint16 *sums, const uchar *row, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        sums[i] = quint16(sums[i] - row[i]);
}
// Each sum × inverse / 65536, rounded: the same value as the wide sums give, through the 16-bit
// high and low halves of the product (a product the vector units make in one step).
[[gnu::always_inline]] inline void scaleBytes(const quint16 *sums, uchar *out, std::size_t count, quint16 inverse)
{
    for (std::size_t i = 0; i < count; ++i) {
        const quint32 product = quint32(sums[i]) * inverse;
        out[i] = uchar((product >> 16) + ((product & 0xffff) >> 15));
    }
}

// boxColumns for a box of at most widestPackedBox rows, its sums in 16-bit lanes, byte by byte:
// the same result in a fraction of the time. A box of one row is the picture itself.
PLINKET_WIDE_LOOP
void boxColumnsPacked(const quint32 *in, quint32 *out, int w, int h, std::ptrdiff_t stride, int radius)
{
    const std::size_t bytes = std::size_t(w) * 4;
    if (radius == 0) {
        for (int y = 0; y < h; ++y)
            std::copy_n(in + y * stride, w, out + y * stride);
        return;
    }
    // Never more than 255 × width: the scaled sum stays under 256.
    const auto inverse = quint16((1 << 16) / (2 * radius + 1));
    thread_local std::vector<quint16> sumBuffer;
    sumBuffer.assign(bytes, 0);
    quint16 *sums = sumBuffer.data();
    const auto row = [&](int y) { return reinterpret_cast<const uchar *>(in + y * stride); };
    for (int y = 0; y <= std::min(radius, h - 1); ++y)
        addBytes(sums, row(y), bytes);
    for (int y = 0; y < h; ++y) {
        scaleBytes(sums, reinterpret_cast<uchar *>(out + y * stride), bytes, inverse);
        if (y + radius + 1 < h)
            addBytes(sums, row(y + radius + 1), bytes);
        if (y - radius >= 0)
            subtractBytes(sums, row(y - radius), bytes);
    }
}

// `in` (w × h) turned a quarter: `out` is h × w, its stride `outStride`. In tiles, so that both
// sides stay in the cache.
void transpose(const quint32 *in, std::ptrdiff_t inStride, quint32 *out, std::ptrdiff_t outStride, int w, int h)
{
    constexpr int tile = 16;
    for (int y0 = 0; y0 < h; y0 += tile)
        for (int x0 = 0; x0 < w; x0 += tile) {
            const int y1 = std::min(h, y0 + tile), x1 = std::min(w, x0 + tile);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    out[x * outStride + y] = in[y * inStride + x];
        }
}

// Three box passes each way, approximating a Gaussian of σ pixels; `image` is premultiplied. Each
// pass along the rows is a pass down the columns of the picture turned a quarter, which the
// vector units do many pixels at a time; the result is the same as line by line.
void gaussian(QImage &image, double sigma)
{
    const int w = image.width(), h = image.height();
    const std::ptrdiff_t stride = image.bytesPerLine() / 4;
    thread_local QImage kept;
    QImage &scratch = reusable(kept, image.size());
    auto *a = reinterpret_cast<quint32 *>(image.bits());
    auto *b = reinterpret_cast<quint32 *>(scratch.bits());
    const std::array<int, 3> widths = gaussianBoxWidths(sigma);
    if (*std::max_element(widths.begin(), widths.end()) > widestPackedBox) {
        for (int width : widths) {
            const int radius = (width - 1) / 2;
            for (int y = 0; y < h; ++y)
                boxLine(a + y * stride, b + y * stride, w, 1, radius);
            boxColumns(b, a, w, h, stride, radius);
        }
        return;
    }
    thread_local std::vector<quint32> turned, turnedBlurred;
    turned.resize(std::size_t(w) * std::size_t(h));
    turnedBlurred.resize(turned.size());
    for (int width : widths) {
        const int radius = (width - 1) / 2;
        transpose(a, stride, turned.data(), h, w, h);
        boxColumnsPacked(turned.data(), turnedBlurred.data(), h, w, h, radius);
        transpose(turnedBlurred.data(), h, b, stride, h, w);
        boxColumnsPacked(b, a, w, h, stride, radius);
    }
}

// The picture in blocks of `factor` × `factor` pixels, each the mean of its pixels, inside a
// transparent border `pad` blocks wide.
QImage &reduce(const QImage &source, int factor, int pad)
{
    thread_local QImage kept;
    const int w = source.width(), h = source.height();
    const int rw = (w + factor - 1) / factor, rh = (h + factor - 1) / factor;
    QImage &out = reusable(kept, QSize(rw + 2 * pad, rh + 2 * pad));
    out.fill(Qt::transparent);
    if (factor == 1) {
        for (int y = 0; y < h; ++y)
            std::copy_n(reinterpret_cast<const quint32 *>(source.constScanLine(y)), w,
                        reinterpret_cast<quint32 *>(out.scanLine(y + pad)) + pad);
        return out;
    }
    // A block's sum over its n pixels, rounded, by a multiplication: (x + n / 2) / n for every x
    // under 2^16 with n at most 256, as the reciprocal's error stays under 1 / n.
    const quint32 n = quint32(factor * factor);
    const quint64 reciprocal = ((quint64(1) << 32) + n - 1) / n;
    const auto divide = [n, reciprocal](quint32 x) { return quint32((quint64(x + n / 2) * reciprocal) >> 32); };
    // Each block row's lines added byte by byte first (at most 16 × 255 per byte), then each
    // block's columns.
    const std::size_t bytes = std::size_t(w) * 4;
    thread_local std::vector<quint16> columns;
    columns.resize(bytes);
    for (int by = 0; by < rh; ++by) {
        std::fill(columns.begin(), columns.end(), quint16(0));
        const int y0 = by * factor, y1 = std::min(h, y0 + factor);
        for (int y = y0; y < y1; ++y)
            addBytes(columns.data(), source.constScanLine(y), bytes);
        auto *outLine = reinterpret_cast<quint32 *>(out.scanLine(by + pad)) + pad;
        const quint16 *column = columns.data();
        for (int bx = 0; bx < rw; ++bx) {
            // A block past the picture's edge is partly outside, which counts as transparent.
            quint32 c0 = 0, c1 = 0, c2 = 0, c3 = 0;
            for (int x = bx * factor, end = std::min(w, x + factor); x < end; ++x) {
                const quint16 *p = column + 4 * x;
                c0 += p[0], c1 += p[1], c2 += p[2], c3 += p[3];
            }
            outLine[bx] = divide(c0) | divide(c1) << 8 | divide(c2) << 16 | divide(c3) << 24;
        }
    }
    return out;
}

// Where each of `count` pixels samples a line of reduced pixels, `step` of them per pixel, the
// first of them `pad` pixels into the line of `length`: the nearer of its two neighbours and the
// weight (of 256) of the further one.
struct Taps {
    std::vector<int> index;
    std::vector<quint32> weight;
};
Taps taps(int count, double step, int pad, int length)
{
    Taps out;
    out.index.resize(std::size_t(count));
    out.weight.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const double at = std::clamp(pad + (i + 0.5) * step - 0.5, 0.0, double(length - 1));
        const int first = std::min(int(std::floor(at)), length - 2);
        out.index[std::size_t(i)] = first;
        out.weight[std::size_t(i)] = quint32(std::lround((at - first) * 256));
    }
    return out;
}

// Two lines of bytes mixed by t / 256, byte by byte: a loop the compiler turns into vector
// instructions, which is what keeps the enlargement of a whole window's picture cheap.
[[gnu::always_inline]] inline void mixBytes(const uchar *a, const uchar *b, uchar *out, std::size_t count, quint16 t)
{
    const quint16 s = quint16(256 - t);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = uchar((quint16(a[i] * s) + quint16(b[i] * t)) >> 8);
}

// The same with a weight of its own for every byte.
[[gnu::always_inline]] inline void mixBytes(const uchar *a, const uchar *b, uchar *out, std::size_t count,
                                            const quint16 *t)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = uchar((quint16(a[i] * quint16(256 - t[i])) + quint16(b[i] * t[i])) >> 8);
}

PLINKET_WIDE_LOOP
void mixRows(const uchar *a, const uchar *b, uchar *out, std::size_t count, quint16 t)
{
    mixBytes(a, b, out, count, t);
}

// Each row of `rows` reduced rows widened to `width` pixels: every pixel's two neighbours are
// gathered, then mixed by their weights (one per byte) all at once.
PLINKET_WIDE_LOOP
void widen(const QImage &reduced, int firstRow, int lastRow, const Taps &across, quint32 *wide)
{
    const std::size_t width = across.index.size();
    thread_local std::vector<quint32> left, right;
    thread_local std::vector<quint16> weights;
    left.resize(width);
    right.resize(width);
    weights.resize(width * 4);
    for (std::size_t x = 0; x < width; ++x)
        std::fill_n(weights.begin() + std::ptrdiff_t(4 * x), 4, quint16(across.weight[x]));
    const int *index = across.index.data();
    for (int r = firstRow; r <= lastRow; ++r) {
        const auto *row = reinterpret_cast<const quint32 *>(reduced.constScanLine(r));
        for (std::size_t x = 0; x < width; ++x) {
            left[x] = row[index[x]];
            right[x] = row[index[x] + 1];
        }
        mixBytes(reinterpret_cast<const uchar *>(left.data()), reinterpret_cast<const uchar *>(right.data()),
                 reinterpret_cast<uchar *>(wide + width * std::size_t(r - firstRow)), 4 * width, weights.data());
    }
}

// An enlargement larger than this many pixels is shared out among the processor's cores.
constexpr qint64 sharedEnlargement = 1 << 19;

// The reduced picture, without its border, scaled bilinearly to `size`, `step` reduced pixels
// to each of its pixels: each reduced row it needs is widened once, then every row of the result
// is a mix of two widened rows.
void enlarge(const QImage &reduced, QSize size, double step, int pad, QImage &result)
{
    QImage &out = reusable(result, size);
    const int rw = reduced.width(), rh = reduced.height();
    const Taps across = taps(size.width(), step, pad, rw), down = taps(size.height(), step, pad, rh);
    const int firstRow = down.index.front(), lastRow = down.index.back() + 1;
    const std::size_t width = std::size_t(size.width());
    thread_local std::vector<quint32> wide;
    wide.resize(width * std::size_t(lastRow - firstRow + 1));
    widen(reduced, firstRow, lastRow, across, wide.data());
    const quint32 *widened = wide.data();
    const auto rows = [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const int r = down.index[std::size_t(y)] - firstRow;
            const auto *top = reinterpret_cast<const uchar *>(widened + width * std::size_t(r));
            mixRows(top, top + 4 * width, out.scanLine(y), 4 * width, quint16(down.weight[std::size_t(y)]));
        }
    };
    // scanLine() would copy a shared picture on every thread at once: `out` is not shared.
    out.bits();
    if (qint64(size.width()) * size.height() >= sharedEnlargement)
        forRows(size.height(), rows);
    else
        rows(0, size.height());
}

} // namespace

QImage blurred(const QImage &image, qreal radius)
{
    return blurred(image, radius, image.devicePixelRatio());
}

QImage blurred(const QImage &image, qreal radius, qreal ratio)
{
    QImage out;
    blurred(image, radius, ratio, out);
    return out;
}

void blurred(const QImage &image, qreal radius, qreal ratio, QImage &out)
{
    if (image.isNull() || !(ratio > 0)) {
        out = QImage();
        return;
    }
    const qreal sourceRatio = image.devicePixelRatio();
    const double sigma = radius * sourceRatio;
    const bool sameSize = ratio == sourceRatio;
    const QSize size = sameSize ? image.size() : (QSizeF(image.size()) * (ratio / sourceRatio)).toSize();
    const bool blurs = sigma >= 0.5;
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!blurs && sameSize) {
        out = source;
        return;
    }
    const int factor = blurs ? std::clamp(int(sigma / pixelsPerSigma), 1, maxReduction) : 1;
    // The blur spreads past the picture's edges and its later passes gather that back: a border of
    // three σ (and a pixel for the sampling) keeps it.
    const int pad = blurs ? int(std::ceil(3 * sigma / factor)) + 1 : 1;
    if (factor == 1 && sameSize) {
        QImage work(source.width() + 2 * pad, source.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
        work.fill(Qt::transparent);
        for (int y = 0; y < source.height(); ++y)
            std::copy_n(reinterpret_cast<const quint32 *>(source.constScanLine(y)), source.width(),
                        reinterpret_cast<quint32 *>(work.scanLine(y + pad)) + pad);
        gaussian(work, sigma);
        out = work.copy(pad, pad, source.width(), source.height());
    } else {
        // The reduced picture is this thread's scratch: blurred in place, then enlarged into `out`.
        QImage &reduced = reduce(source, factor, pad);
        if (blurs)
            gaussian(reduced, sigma / factor);
        enlarge(reduced, size, sourceRatio / (ratio * factor), pad, out);
    }
    out.setDevicePixelRatio(ratio);
}

} // namespace plinket::DS
