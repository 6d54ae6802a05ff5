#include "design/GlassBlur.h"

#include "design/GaussianBoxes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plinket::DS {

namespace {

// The reduced copy keeps about this many of its pixels per σ: enough for three box passes to stay
// smooth, few enough that a wide blur costs little.
constexpr double pixelsPerSigma = 3;
// Block sums of up to 16 × 16 pixels fit the 16-bit lanes of the packed sums below.
constexpr int maxReduction = 16;

// Premultiplied pixels as two pairs of 8-bit channels (red and blue, alpha and green) in 16-bit lanes.
constexpr quint32 lanes = 0x00ff00ffu;

// From a to b by t / 256, channel by channel.
inline quint32 mix(quint32 a, quint32 b, quint32 t)
{
    const quint32 s = 256 - t;
    const quint32 rb = (((a & lanes) * s + (b & lanes) * t) >> 8) & lanes;
    const quint32 ag = (((a >> 8) & lanes) * s + ((b >> 8) & lanes) * t) & ~lanes;
    return rb | ag;
}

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

// Three box passes each way, approximating a Gaussian of σ pixels; `image` is premultiplied.
void gaussian(QImage &image, double sigma)
{
    const int w = image.width(), h = image.height();
    const std::ptrdiff_t stride = image.bytesPerLine() / 4;
    thread_local QImage kept;
    QImage &scratch = reusable(kept, image.size());
    auto *a = reinterpret_cast<quint32 *>(image.bits());
    auto *b = reinterpret_cast<quint32 *>(scratch.bits());
    for (int width : gaussianBoxWidths(sigma)) {
        const int radius = (width - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxLine(a + y * stride, b + y * stride, w, 1, radius);
        boxColumns(b, a, w, h, stride, radius);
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
    std::vector<quint32> rb(static_cast<std::size_t>(rw)), ag(static_cast<std::size_t>(rw));
    for (int by = 0; by < rh; ++by) {
        std::fill(rb.begin(), rb.end(), 0);
        std::fill(ag.begin(), ag.end(), 0);
        quint32 *sumRB = rb.data(), *sumAG = ag.data();
        const int y0 = by * factor, y1 = std::min(h, y0 + factor);
        for (int y = y0; y < y1; ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(source.constScanLine(y));
            for (int bx = 0, x = 0; bx < rw; ++bx) {
                const int end = std::min(w, x + factor);
                quint32 r = 0, g = 0;
                for (; x < end; ++x) {
                    r += line[x] & lanes;
                    g += (line[x] >> 8) & lanes;
                }
                sumRB[bx] += r;
                sumAG[bx] += g;
            }
        }
        auto *outLine = reinterpret_cast<quint32 *>(out.scanLine(by + pad)) + pad;
        for (int bx = 0; bx < rw; ++bx) {
            // A block past the picture's edge is partly outside, which counts as transparent.
            const quint32 n = quint32(factor * factor);
            const quint32 r = sumRB[bx], g = sumAG[bx];
            const quint32 c0 = ((r & 0xffff) + n / 2) / n, c2 = ((r >> 16) + n / 2) / n;
            const quint32 c1 = ((g & 0xffff) + n / 2) / n, c3 = ((g >> 16) + n / 2) / n;
            outLine[bx] = c0 | c1 << 8 | c2 << 16 | c3 << 24;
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
void mixBytes(const uchar *a, const uchar *b, uchar *out, std::size_t count, quint16 t)
{
    const quint16 s = quint16(256 - t);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = uchar((quint16(a[i] * s) + quint16(b[i] * t)) >> 8);
}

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
    const int *acrossIndex = across.index.data();
    const quint32 *acrossWeight = across.weight.data();
    for (int r = firstRow; r <= lastRow; ++r) {
        const auto *row = reinterpret_cast<const quint32 *>(reduced.constScanLine(r));
        quint32 *line = wide.data() + width * std::size_t(r - firstRow);
        for (std::size_t x = 0; x < width; ++x) {
            const int i = acrossIndex[x];
            line[x] = mix(row[i], row[i + 1], acrossWeight[x]);
        }
    }
    for (int y = 0; y < size.height(); ++y) {
        const int r = down.index[std::size_t(y)] - firstRow;
        const auto *top = reinterpret_cast<const uchar *>(wide.data() + width * std::size_t(r));
        mixBytes(top, top + 4 * width, out.scanLine(y), 4 * width, quint16(down.weight[std::size_t(y)]));
    }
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
