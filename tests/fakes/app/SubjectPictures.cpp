/*
 * Paints pictures whose subject is known exactly, along with a mask to compare a segmentation
 * against. The background is computed pixel by pixel from waves and a seeded noise sequence, so
 * equal sizes give equal pictures. One path serves both the coloured shape and its mask, which
 * keeps them aligned.
 */
#include "fakes/app/SubjectPictures.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace plinket::test {

namespace {

// Muted blue-greens in long, gentle waves with grain, the same for every run: no part of it
// stands apart from the rest.
QImage texture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The xorshift state must not be zero, or it would stay zero for ever.
    quint32 noise = 2463534242u;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // Grain runs from -14 to 14 and is shared by the three channels, so it changes
            // brightness more than hue.
            const int grain = int(noise % 29) - 14;
            const double u = double(x) / size.width();
            const double v = double(y) / size.height();
            const double wave = std::sin(u * 9.0 + std::sin(v * 5.0) * 1.5) * 0.5 + 0.5;
            const double swell = std::cos(v * 7.0 - u * 3.0) * 0.5 + 0.5;
            // Red stays between 66 and 118, well below the shape's 205 to 250.
            const int r = std::clamp(int(80 + 24 * wave + grain), 0, 255);
            const int g = std::clamp(int(125 + 20 * swell + 10 * wave + grain), 0, 255);
            const int b = std::clamp(int(135 + 18 * wave + 12 * swell + grain), 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

QPainterPath notchedEllipse(QSize size)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath ellipse;
    // At 100 by 100 the ellipse spans 22 to 74 across, and the notch runs from its tip at 58 to
    // 80, so it opens through the right edge.
    ellipse.addEllipse(QPointF(0.48 * w, 0.52 * h), 0.26 * w, 0.3 * h);
    QPainterPath notch;
    notch.moveTo(0.58 * w, 0.52 * h);
    notch.lineTo(0.80 * w, 0.40 * h);
    notch.lineTo(0.80 * w, 0.64 * h);
    notch.closeSubpath();
    return ellipse.subtracted(notch);
}

} // namespace

SubjectPicture shapeOnTexture(QSize size)
{
    const QPainterPath shape = notchedEllipse(size);
    SubjectPicture out{texture(size), QImage(size, QImage::Format_Grayscale8)};
    {
        QPainter painter(&out.picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QRadialGradient shading(shape.boundingRect().center() - QPointF(0.08 * size.width(), 0.1 * size.height()),
                                0.4 * size.width());
        shading.setColorAt(0, QColor(250, 170, 60));
        shading.setColorAt(1, QColor(205, 70, 40));
        painter.fillPath(shape, shading);
    }
    out.shape.fill(0);
    // No antialiasing here, unlike the picture above: each mask pixel is either 255 or 0.
    QPainter painter(&out.shape);
    painter.fillPath(shape, Qt::white);
    return out;
}

QImage textureOnly(QSize size) { return texture(size); }

QImage plainPicture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage discOnGround(QSize size, qreal radius, QColor disc, QColor ground)
{
    QImage image = plainPicture(size, ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // An outline would widen the disc beyond its radius.
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QPointF(size.width() / 2.0, size.height() / 2.0), radius, radius);
    return image;
}

} // namespace plinket::test
