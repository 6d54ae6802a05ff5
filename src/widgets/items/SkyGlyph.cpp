/*
 * Draws small weather pictograms, one per Sky value, from paths laid out on a 64 by 64 grid. The
 * helpers build the shapes, and pictogram() gathers them once into shared lists of fills and
 * strokes. draw() scales the grid to the wanted size and paints fills first, then strokes;
 * inkRect() measures the same lists with the same offsets, so boundingRect() holds what paint()
 * puts down. A SkyGlyph itself keeps just its sky and size.
 */
#include "widgets/items/SkyGlyph.h"

#include "design/DesignPaper.h"
#include "design/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <array>
#include <numbers>

namespace plinket {

namespace {

struct Fill {
    QPainterPath path;
    QColor color;
};

struct Stroke {
    QPainterPath path;
    qreal width;
    QColor color;
};

struct Pictogram {
    std::vector<Fill> fills;
    std::vector<Stroke> strokes;
};

// Where a path overlaps itself, the winding rule can keep the overlap filled; the default odd-even
// rule would cut a hole.
QPainterPath winding(QPainterPath path)
{
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath segments(std::initializer_list<std::pair<QPointF, QPointF>> list)
{
    QPainterPath path;
    for (const auto &[from, to] : list) {
        path.moveTo(from);
        path.lineTo(to);
    }
    return path;
}

QPainterPath ellipseIn(qreal x, qreal y, qreal w, qreal h)
{
    QPainterPath path;
    path.addEllipse(QRectF(x, y, w, h));
    return winding(path);
}

// The cloud's outline, open along its base between x 20 and x 40, moved up by `up`.
QPainterPath cloud(qreal up, bool closed)
{
    auto p = [up](qreal x, qreal y) { return QPointF(x, y - up); };
    QPainterPath path;
    path.moveTo(p(20, 54));
    path.cubicTo(p(13, 54), p(7, 50), p(7, 45));
    path.cubicTo(p(7, 40), p(11, 37), p(16, 36));
    path.cubicTo(p(18, 30), p(23, 26), p(29, 26));
    path.cubicTo(p(36, 26), p(42, 32), p(43, 39));
    path.cubicTo(p(48, 40), p(51, 43), p(51, 47));
    path.cubicTo(p(51, 52), p(46, 54), p(40, 54));
    if (closed)
        path.closeSubpath();
    return winding(path);
}

QPainterPath crescentPath(bool closed)
{
    std::vector<QPointF> points = SkyGlyph::arc({40, 32}, 21, 270, 90);
    // The inner circle's centre lies sqrt(25*25 - 21*21), about 13.56, to the right of x 40, so
    // both circles pass through (40, 11) and (40, 53). The outer arc runs down the left side from
    // the first to the second, the inner one runs back up, and at y 32 the crescent spans 19 to
    // about 28.6.
    const std::vector<QPointF> inner = SkyGlyph::arc({53.56465996625054, 32}, 25, 122.85988037888912, 237.1401196211109);
    points.insert(points.end(), inner.begin(), inner.end());
    QPainterPath path;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    if (closed)
        path.closeSubpath();
    return winding(path);
}

QPainterPath flakes()
{
    QPainterPath path;
    const qreal h = std::sqrt(3.0) / 2;
    for (const auto &[c, r] : {std::pair{QPointF(20, 54), 4.5}, {QPointF(33, 60), 3.5}, {QPointF(45, 53), 4.0}}) {
        const qreal x = c.x(), y = c.y();
        path.moveTo(x - r, y);
        path.lineTo(x + r, y);
        path.moveTo(x - r / 2, y - r * h);
        path.lineTo(x + r / 2, y + r * h);
        path.moveTo(x + r / 2, y - r * h);
        path.lineTo(x - r / 2, y + r * h);
    }
    return path;
}

QPainterPath stars()
{
    QPainterPath path;
    for (const auto &[c, r] : {std::pair{QPointF(52, 17), 6.0}, {QPointF(15, 20), 5.0}, {QPointF(50, 46), 4.0}}) {
        path.moveTo(c.x(), c.y() - r);
        // With the centre as control point each side bends inward, which gives the star its four
        // sharp tips.
        path.quadTo(c, QPointF(c.x() + r, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() + r));
        path.quadTo(c, QPointF(c.x() - r, c.y()));
        path.quadTo(c, QPointF(c.x(), c.y() - r));
    }
    return path;
}

QPainterPath bolt()
{
    QPainterPath path;
    path.moveTo(36, 46);
    for (const QPointF &p : {QPointF(24, 57), QPointF(30, 57), QPointF(26, 64), QPointF(40, 52), QPointF(33, 52)})
        path.lineTo(p);
    path.closeSubpath();
    return winding(path);
}

QPainterPath fogBands()
{
    QPainterPath path;
    path.moveTo(9, 46);
    // The control points on either side of the joint lie on one line through it, (22.5, 43),
    // (30.5, 46) and (38.5, 49), so the wave passes without a kink.
    path.quadTo(QPointF(22.5, 43), QPointF(30.5, 46));
    path.quadTo(QPointF(38.5, 49), QPointF(52, 46));
    path.moveTo(14, 53);
    path.quadTo(QPointF(27, 50), QPointF(35, 53));
    path.quadTo(QPointF(43, 56), QPointF(56, 53));
    path.moveTo(11, 60);
    path.quadTo(QPointF(20.5, 57), QPointF(28.5, 60));
    path.quadTo(QPointF(36.5, 63), QPointF(46, 60));
    return path;
}

// Every pictogram, built on first use and shared.
const Pictogram &pictogram(Sky sky)
{
    // Built in a static local, so the colours are read once and kept. The array is indexed by the
    // Sky value: a new one needs more room here and in inkRect().
    static const auto all = [] {
        const QColor ink = DS::ink;
        const QColor yellow = Paper::sunYellow;
        const QColor white = Paper::paperWhite;
        const QColor blue = Paper::rainBlue;

        QPainterPath sunDisc = ellipseIn(17, 17, 30, 30);
        QPainterPath sunRays = segments({{{32, 6}, {32, 10}}, {{32, 54}, {32, 58}}, {{6, 32}, {10, 32}}, {{54, 32}, {58, 32}},
                                         {{14, 13}, {17, 16}}, {{47, 47}, {50, 50}}, {{50, 13}, {47, 16}}, {{17, 47}, {14, 50}}});
        QPainterPath peekingSun;
        peekingSun.moveTo(25, 11);
        peekingSun.cubicTo(QPointF(32, 11), QPointF(37, 16), QPointF(37, 23));
        QPainterPath peekingRays = segments({{{25, 6}, {25, 3}}, {{9, 23}, {6, 23}}, {{12, 12}, {10, 10}}});
        QPainterPath raindrops = segments({{{20, 51}, {17, 58}}, {{32, 51}, {29, 58}}, {{44, 51}, {41, 58}}});
        // The body is raised 1 more than its outline. draw() then lowers fills by 1.6, so the
        // white ends up 0.6 below the line.
        const QPainterPath rainBody = cloud(10, true);
        const QPainterPath rainOutline = cloud(9, false);

        std::array<Pictogram, 7> p;
        p[size_t(Sky::clear)] = {{{ellipseIn(18, 18, 28, 28), yellow}}, {{sunDisc, 3.4, ink}, {sunRays, 2.2, ink}}};
        p[size_t(Sky::cloud)] = {{{ellipseIn(14, 12, 22, 22), yellow}, {cloud(1, true), white}},
                                 {{peekingSun, 3.4, ink}, {peekingRays, 2.2, ink}, {cloud(0, false), 3.4, ink}}};
        p[size_t(Sky::rain)] = {{{rainBody, white}}, {{rainOutline, 3.4, ink}, {raindrops, 2.2, blue}}};
        p[size_t(Sky::night)] = {{{crescentPath(true), yellow}}, {{crescentPath(false), 3.4, ink}, {stars(), 2.2, ink}}};
        p[size_t(Sky::fog)] = {{{cloud(17, true), white}}, {{cloud(16, false), 3.4, ink}, {fogBands(), 2.2, ink}}};
        p[size_t(Sky::snow)] = {{{rainBody, white}}, {{rainOutline, 3.4, ink}, {flakes(), 2.2, blue}}};
        p[size_t(Sky::storm)] = {{{rainBody, white}, {bolt(), yellow}}, {{rainOutline, 3.4, ink}, {bolt(), 2.2, ink}}};
        return p;
    }();
    return all[size_t(sky)];
}

} // namespace

SkyGlyph::SkyGlyph(Sky sky, qreal size, QGraphicsItem *parent) : QGraphicsObject(parent), m_sky(sky), m_size(size) {}

void SkyGlyph::setSky(Sky sky)
{
    if (sky == m_sky)
        return;
    // The ink's reach differs between skies, so a new sky can change the bounds even at the same
    // size.
    prepareGeometryChange();
    m_sky = sky;
    update();
}

void SkyGlyph::setSize(qreal size)
{
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
}

QString SkyGlyph::label(Sky sky)
{
    switch (sky) {
    case Sky::clear: return tr("clear");
    case Sky::cloud: return tr("cloudy");
    case Sky::rain: return tr("raining");
    case Sky::night: return tr("clear night");
    case Sky::fog: return tr("foggy");
    case Sky::snow: return tr("snowing");
    case Sky::storm: return tr("thunderstorm");
    }
    return {};
}

std::vector<QPointF> SkyGlyph::arc(QPointF center, qreal radius, qreal from, qreal to)
{
    // Steps of at most 3 degrees, and at least 2 of them: the half turn from 270 to 90 gives 60
    // steps and 61 points. If to is below from, the angle runs backwards; with y pointing down,
    // growing angles turn clockwise on the screen.
    const int n = std::max(2, int(std::ceil(std::fabs(to - from) / 3)));
    std::vector<QPointF> points;
    points.reserve(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const qreal angle = (from + (to - from) * i / n) * std::numbers::pi / 180;
        points.emplace_back(center.x() + radius * std::cos(angle), center.y() + radius * std::sin(angle));
    }
    return points;
}

void SkyGlyph::draw(QPainter &painter, Sky sky, qreal size)
{
    // Written this way round so that a NaN size is turned away too.
    if (!(size > 0))
        return;
    const Pictogram &p = pictogram(sky);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64, size / 64);
    painter.setPen(Qt::NoPen);
    for (const Fill &fill : p.fills) {
        // Each fill sits off its outline by the same amount; the moves do not add up.
        painter.save();
        painter.translate(1.2, 1.6);
        painter.fillPath(fill.path, fill.color);
        painter.restore();
    }
    auto strokeAll = [&] {
        for (const Stroke &stroke : p.strokes) {
            QPen pen(stroke.color, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            painter.strokePath(stroke.path, pen);
        }
    };
    strokeAll();
    // The strokes go down twice, the second time shifted slightly and at half strength, like a
    // line drawn over. The shift is in grid units because the scale is already set.
    painter.translate(0.35, 0.3);
    painter.setOpacity(painter.opacity() * 0.5);
    strokeAll();
    painter.restore();
}

QRectF SkyGlyph::inkRect(Sky sky, qreal size)
{
    if (!(size > 0))
        return QRectF();
    static const auto reach = [] {
        std::array<QRectF, 7> out;
        for (size_t i = 0; i < out.size(); ++i) {
            const Pictogram &p = pictogram(Sky(i));
            // Starting from the full grid keeps the result from being smaller than the 64 by 64
            // square, even where the ink stays inside it.
            QRectF r(0, 0, 64, 64);
            // These offsets must match the ones in draw(), or the ink could pass the bounds and
            // leave marks behind when the item moves.
            for (const Fill &fill : p.fills)
                r |= fill.path.boundingRect().translated(1.2, 1.6);
            for (const Stroke &stroke : p.strokes) {
                QPainterPathStroker stroker(QPen(Qt::black, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                const QRectF outline = stroker.createStroke(stroke.path).boundingRect();
                r |= outline | outline.translated(0.35, 0.3);
            }
            out[i] = r;
        }
        return out;
    }();
    const QRectF grid = reach[size_t(sky)];
    const qreal k = size / 64;
    return QRectF(grid.topLeft() * k, grid.size() * k);
}

QRectF SkyGlyph::boundingRect() const
{
    return inkRect(m_sky, m_size);
}

void SkyGlyph::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    draw(*painter, m_sky, m_size);
}

} // namespace plinket
