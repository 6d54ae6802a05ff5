#pragma once

// Small pixel probes for drawing tests.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <functional>

namespace plinket::test {

// A transparent premultiplied image of `logical` size at `dpr`.
inline QImage blankImage(QSize logical, qreal dpr = 1, QColor fill = Qt::transparent)
{
    QImage image(logical * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(fill);
    return image;
}

// Paints with antialiasing into a fresh image.
inline QImage paintedImage(QSize logical, const std::function<void(QPainter &)> &paint, qreal dpr = 1,
                           QColor fill = Qt::transparent)
{
    QImage image = blankImage(logical, dpr, fill);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return image;
}

// The device-pixel bounds of every pixel that differs from `background` by more than `tolerance` in
// any channel (alpha included).
inline QRect inkBounds(const QImage &image, QColor background = Qt::transparent, int tolerance = 8)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb bg = background.rgba();
    QRect bounds;
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            if (qAbs(qRed(p) - qRed(bg)) > tolerance || qAbs(qGreen(p) - qGreen(bg)) > tolerance
                || qAbs(qBlue(p) - qBlue(bg)) > tolerance || qAbs(qAlpha(p) - qAlpha(bg)) > tolerance)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Calls `each` with the largest channel difference of every pixel of two images of one size; false
// when the sizes differ.
template <typename Each>
bool forEachDifference(const QImage &a, const QImage &b, Each &&each)
{
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            each(std::max({qAbs(qRed(p[col]) - qRed(q[col])), qAbs(qGreen(p[col]) - qGreen(q[col])),
                           qAbs(qBlue(p[col]) - qBlue(q[col])), qAbs(qAlpha(p[col]) - qAlpha(q[col]))}));
    }
    return true;
}

// The largest difference of any channel between two images of one size (-1 when the sizes differ).
inline int maxDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    return forEachDifference(a, b, [&most](int d) { most = std::max(most, d); }) ? most : -1;
}

// How many pixels differ by more than `tolerance` in some channel between two images of one size
// (-1 when the sizes differ).
inline qint64 differingPixels(const QImage &a, const QImage &b, int tolerance)
{
    qint64 count = 0;
    return forEachDifference(a, b, [&](int d) { count += d > tolerance ? 1 : 0; }) ? count : -1;
}

// The rectangle round the pixels that differ by more than `tolerance` in a channel, empty when
// none does.
inline QRect differing(const QImage &a, const QImage &b, int tolerance = 0)
{
    if (a.size() != b.size())
        return a.rect() | b.rect();
    QRect around;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (pa[x] != pb[x]
                && (std::abs(qRed(pa[x]) - qRed(pb[x])) > tolerance || std::abs(qGreen(pa[x]) - qGreen(pb[x])) > tolerance
                    || std::abs(qBlue(pa[x]) - qBlue(pb[x])) > tolerance))
                around |= QRect(x, y, 1, 1);
    }
    return around;
}

// The un-premultiplied colour at a device pixel.
inline QColor pixelAt(const QImage &image, int x, int y)
{
    const QRgb raw = image.pixel(x, y);
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied
        || image.format() == QImage::Format_RGBA8888_Premultiplied;
    return QColor::fromRgba(premultiplied ? qUnpremultiply(raw) : raw);
}

// The colour at a logical point of an image with a device pixel ratio.
inline QColor colorAt(const QImage &image, QPointF logical)
{
    const qreal dpr = image.devicePixelRatio();
    return pixelAt(image, int(logical.x() * dpr), int(logical.y() * dpr));
}

// The relative luminance of a colour, as contrast ratios take it (its alpha left out).
inline double relativeLuminance(const QColor &c)
{
    const auto channel = [](double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast ratio of two opaque colours: 1 for one colour, 21 for black on white.
inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast against `background` of any pixel of an opaque picture within `pixels`
// (device pixels).
inline double strongestContrast(const QImage &image, const QRect &pixels, const QColor &background)
{
    double most = 1;
    const QRect within = pixels & image.rect();
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            most = std::max(most, contrastRatio(pixelAt(image, x, y), background));
    return most;
}

// The largest change of any channel from one device pixel to the next along the column under the
// logical x, from the logical y `from` down to `to`: a soft shadow changes by a little at every
// pixel, one cut off at a widget's edge by much at one.
inline int largestStepDown(const QImage &image, qreal x, qreal from, qreal to)
{
    const qreal dpr = image.devicePixelRatio();
    const int column = int(x * dpr);
    int most = 0;
    QColor above = pixelAt(image, column, int(from * dpr));
    for (int y = int(from * dpr) + 1; y <= int(to * dpr) && y < image.height(); ++y) {
        const QColor here = pixelAt(image, column, y);
        most = std::max({most, qAbs(here.red() - above.red()), qAbs(here.green() - above.green()),
                         qAbs(here.blue() - above.blue())});
        above = here;
    }
    return most;
}

} // namespace plinket::test
