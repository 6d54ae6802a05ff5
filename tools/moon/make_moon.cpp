// Draws the window's moon picture, "Sky/moon.png" of the widgets resources: a 256 × 256 grey disc,
// darker towards its rim, with the dark seas of the near side and a few bright craters, all from
// fixed shapes so that every build writes the same picture.
//
// Usage: make_moon <output.png>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

struct Sea {
    double x, y, rx, ry, angle, shade;
};

// Positions on a disc of radius 1 centred at 0, y downwards, as the seas lie seen from the north.
constexpr Sea seas[] = {
    {-0.28, -0.38, 0.30, 0.24, -20, 0.34}, // the sea of rains
    {0.08, -0.30, 0.16, 0.15, 0, 0.36},    // serenity
    {0.24, -0.02, 0.22, 0.17, 20, 0.33},   // tranquillity
    {0.62, -0.18, 0.12, 0.10, 0, 0.38},    // crises
    {0.50, 0.22, 0.14, 0.17, 10, 0.30},    // fertility
    {0.30, 0.28, 0.13, 0.11, 0, 0.30},     // nectar
    {-0.62, -0.04, 0.26, 0.48, 10, 0.30},  // the ocean of storms
    {-0.20, 0.36, 0.19, 0.14, -10, 0.30},  // clouds
    {-0.42, 0.42, 0.12, 0.10, 0, 0.26},    // moisture
    {-0.02, -0.10, 0.10, 0.08, 0, 0.24},   // vapours
};

struct Crater {
    double x, y, r, bright;
};

constexpr Crater craters[] = {
    {-0.10, 0.66, 0.045, 0.9}, // the bright young crater of the south, with rays
    {-0.36, -0.04, 0.035, 0.7},
    {-0.62, -0.28, 0.030, 0.75},
    {0.06, 0.52, 0.040, 0.45},
    {0.70, 0.50, 0.05, 0.35},
    {-0.05, 0.86, 0.06, 0.3},
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_moon <output.png>\n");
        return 2;
    }
    constexpr int size = 256;
    constexpr double radius = 124;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(size / 2.0, size / 2.0);

    QPainterPath disc;
    disc.addEllipse(QPointF(0, 0), radius, radius);
    QRadialGradient body(QPointF(-radius * 0.15, -radius * 0.15), radius * 1.15);
    body.setColorAt(0, QColor(222, 220, 214));
    body.setColorAt(0.75, QColor(196, 194, 188));
    body.setColorAt(1, QColor(150, 148, 144));
    p.fillPath(disc, body);
    p.setClipPath(disc);

    p.setPen(Qt::NoPen);
    for (const Sea &sea : seas) {
        p.save();
        p.translate(sea.x * radius, sea.y * radius);
        p.rotate(sea.angle);
        QRadialGradient g(QPointF(0, 0), 1.0);
        g.setCoordinateMode(QGradient::ObjectMode);
        const int dark = int(110 + (1 - sea.shade) * 60);
        g.setCenter(0.5, 0.5);
        g.setFocalPoint(0.5, 0.5);
        g.setRadius(0.5);
        g.setColorAt(0, QColor(dark - 10, dark - 12, dark - 14, 235));
        g.setColorAt(0.8, QColor(dark, dark - 2, dark - 4, 200));
        g.setColorAt(1, QColor(dark, dark - 2, dark - 4, 0));
        p.setBrush(g);
        p.drawEllipse(QPointF(0, 0), sea.rx * radius, sea.ry * radius);
        p.restore();
    }
    // Rays of the bright southern crater.
    const Crater &young = craters[0];
    p.setPen(QPen(QColor(240, 238, 232, 60), 2.2));
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(young.x * radius, young.y * radius);
        p.rotate(i * 30 + 7);
        p.drawLine(QPointF(young.r * radius, 0), QPointF((0.35 + 0.08 * (i % 3)) * radius, 0));
        p.restore();
    }
    p.setPen(Qt::NoPen);
    for (const Crater &c : craters) {
        const QPointF at(c.x * radius, c.y * radius);
        const double r = c.r * radius;
        p.setBrush(QColor(120, 118, 114, 120));
        p.drawEllipse(at + QPointF(r * 0.15, r * 0.15), r, r);
        p.setBrush(QColor(245, 243, 238, int(255 * c.bright)));
        p.drawEllipse(at, r * 0.8, r * 0.8);
    }
    // The rim darkens: the limb of a sphere.
    QRadialGradient limb(QPointF(0, 0), radius);
    limb.setColorAt(0.7, QColor(0, 0, 0, 0));
    limb.setColorAt(1, QColor(0, 0, 0, 70));
    p.fillPath(disc, limb);
    p.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "make_moon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
