#include "widgets/thread/ThreadPicture.h"

#include "widgets/thread/RedThreadGeometry.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace plinket {

namespace {

constexpr int stripWidth = 32;

// The standard normal distribution Φ from a table: far cheaper than erfc per pixel, and finer
// than a level of 8-bit alpha.
class NormalTable {
public:
    NormalTable()
    {
        for (int i = 0; i < count; ++i) {
            const double z = -range + double(i) / perUnit;
            m_values[size_t(i)] = 0.5 * std::erfc(-z / std::sqrt(2.0));
        }
    }
    double operator()(double z) const
    {
        if (z <= -range)
            return 0;
        if (z >= range)
            return 1;
        const double at = (z + range) * perUnit;
        const int i = std::min(int(at), count - 2);
        const double f = at - i;
        return m_values[size_t(i)] * (1 - f) + m_values[size_t(i) + 1] * f;
    }

private:
    static constexpr double range = 4;
    static constexpr int perUnit = 128;
    static constexpr int count = int(2 * range * perUnit) + 1;
    std::array<double, count> m_values{};
};

const NormalTable &normal()
{
    static const NormalTable table;
    return table;
}

qint64 fixed(double v)
{
    return qint64(std::llround(v * 64));
}

// The line as a graph over device x: its x runs linearly with the Bézier parameter (the control
// point sits halfway across), so every column crosses it once. Beyond its ends it goes on along
// the end tangents.
struct Graph {
    QPointF start, control, end;

    double parameter(double x) const { return (x - start.x()) / (end.x() - start.x()); }
    double slopeAt(double u) const
    {
        u = std::clamp(u, 0.0, 1.0);
        const double dy = 2 * (1 - u) * (control.y() - start.y()) + 2 * u * (end.y() - control.y());
        return dy / (end.x() - start.x());
    }
    // The line's y over column x, and its slope there.
    std::pair<double, double> at(double x) const
    {
        const double u = parameter(x);
        if (u < 0)
            return {start.y() + slopeAt(0) * (x - start.x()), slopeAt(0)};
        if (u > 1)
            return {end.y() + slopeAt(1) * (x - end.x()), slopeAt(1)};
        const double v = 1 - u;
        return {v * v * start.y() + 2 * u * v * control.y() + u * u * end.y(), slopeAt(u)};
    }
};

// Signed distance along the tangent of slope `m` from the point (x, y) to an end at `e` that
// lies ahead of it in the direction `sign` (+1: the end is to the right).
double alongTo(QPointF e, double m, double x, double y, double sign)
{
    return sign * ((e.x() - x) + (e.y() - y) * m) / std::sqrt(1 + m * m);
}

// The exact piece of the quadratic `line` between the parameters u0 and u1.
QPainterPath piece(const RedThread::Outline &line, double u0, double u1)
{
    const QPointF control = (1 - u0) * (1 - u1) * line.start + ((1 - u0) * u1 + u0 * (1 - u1)) * line.control
                            + u0 * u1 * line.end;
    QPainterPath path(RedThread::pointAt(line, u0));
    path.quadTo(control, RedThread::pointAt(line, u1));
    return path;
}

} // namespace

void ThreadPicture::build(const Key &key)
{
    m_key = key;
    m_built = true;
    ++m_builds;
    m_glow.clear();
    m_line.clear();
    const Graph graph{m_start, m_control, m_end};
    const double sigma = m_sigma, half = m_width / 2, cap = M_PI / 8 * m_width;
    const double reach = half + 3 * sigma;
    const NormalTable &phi = normal();

    const int left = int(std::floor(m_start.x() - reach - cap - 1));
    const int right = int(std::ceil(m_end.x() + reach + cap + 1));
    struct Column {
        double y, slope;
        int top, bottom;
    };
    std::vector<Column> columns;
    columns.reserve(size_t(std::max(0, right - left)));
    int top = INT_MAX;
    for (int x = left; x < right; ++x) {
        const auto [y, slope] = graph.at(x + 0.5);
        const double band = reach * std::sqrt(1 + slope * slope) + 1;
        const Column c{y, slope, int(std::floor(y - band)), int(std::ceil(y + band))};
        top = std::min(top, c.top);
        columns.push_back(c);
    }
    if (columns.empty())
        return;
    m_origin = QPoint(left, top);

    // Across the line the glow depends on the distance alone: a table in steps of 1/16 pixel,
    // already in 8-bit alpha, and the premultiplied pixel of each alpha.
    const QColor color = RedThread::glowColor();
    const double opacity = color.alphaF();
    constexpr double perPixel = 16;
    std::vector<int> across(size_t(std::ceil(reach * perPixel)) + 2);
    for (size_t k = 0; k < across.size(); ++k) {
        const double d = double(k) / perPixel;
        across[k] = int(std::lround(255 * opacity * (phi((d + half) / sigma) - phi((d - half) / sigma))));
    }
    std::array<QRgb, 256> pixels{};
    for (int a = 1; a < 256; ++a)
        pixels[size_t(a)] = qRgba((color.red() * a + 127) / 255, (color.green() * a + 127) / 255,
                                  (color.blue() * a + 127) / 255, a);
    // Only columns this close to an end take its fall-off.
    const double endReach = 4 * sigma + cap + reach + 2;
    const double startSlope = graph.slopeAt(0), endSlope = graph.slopeAt(1);
    // The line's own reach beyond its centre, and how far past a strip its piece is stroked so
    // that the piece's caps fall outside the strip.
    const double lineReach = half + 2;
    const RedThread::Outline line{m_start, m_end, m_control};

    // Small images, one per strip: the picture is mostly clear, and fresh memory is slow to touch.
    for (int from = 0; from < int(columns.size()); from += stripWidth) {
        const int to = std::min(int(columns.size()), from + stripWidth);
        int stripTop = INT_MAX, stripBottom = INT_MIN, lineTop = INT_MAX, lineBottom = INT_MIN;
        for (int i = from; i < to; ++i) {
            const Column &c = columns[size_t(i)];
            stripTop = std::min(stripTop, c.top);
            stripBottom = std::max(stripBottom, c.bottom);
            const double band = lineReach * std::sqrt(1 + c.slope * c.slope);
            lineTop = std::min(lineTop, int(std::floor(c.y - band)));
            lineBottom = std::max(lineBottom, int(std::ceil(c.y + band)));
        }

        Strip glow{QRect(from, stripTop - top, to - from, stripBottom - stripTop), {}};
        glow.image = QImage(glow.rect.size(), QImage::Format_ARGB32_Premultiplied);
        glow.image.fill(Qt::transparent);
        const qsizetype stride = glow.image.bytesPerLine() / 4;
        auto *bits = reinterpret_cast<QRgb *>(glow.image.bits());
        for (int i = from; i < to; ++i) {
            const Column &c = columns[size_t(i)];
            const double x = left + i + 0.5;
            const double scale = perPixel / std::sqrt(1 + c.slope * c.slope);
            const bool nearStart = x - m_start.x() < endReach, nearEnd = m_end.x() - x < endReach;
            for (int row = c.top; row < c.bottom; ++row) {
                const double y = row + 0.5;
                const size_t k = size_t(std::abs(y - c.y) * scale + 0.5);
                if (k >= across.size())
                    continue;
                int alpha = across[k];
                if (nearStart || nearEnd) {
                    double a = alpha;
                    if (nearStart)
                        a *= phi((alongTo(m_start, startSlope, x, y, -1) + cap) / sigma);
                    if (nearEnd)
                        a *= phi((alongTo(m_end, endSlope, x, y, 1) + cap) / sigma);
                    alpha = int(a + 0.5);
                }
                if (alpha > 0)
                    bits[qsizetype(row - stripTop) * stride + (i - from)] = pixels[size_t(std::min(alpha, 255))];
            }
        }
        m_glow.push_back(std::move(glow));

        // The line over these columns: the piece of it that crosses them, stroked a little past
        // them on both sides.
        Strip stroke{QRect(from, lineTop - top, to - from, lineBottom - lineTop), {}};
        const double u0 = std::max(0.0, graph.parameter(left + from - lineReach));
        const double u1 = std::min(1.0, graph.parameter(left + to + lineReach));
        if (u1 > u0 && !stroke.rect.isEmpty()) {
            stroke.image = QImage(stroke.rect.size(), QImage::Format_ARGB32_Premultiplied);
            stroke.image.fill(Qt::transparent);
            QPainter painter(&stroke.image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(-(m_origin + stroke.rect.topLeft()));
            painter.setPen(m_pen);
            painter.drawPath(piece(line, u0, u1));
        } else {
            stroke.rect = QRect();
        }
        m_line.push_back(std::move(stroke));
    }
}


QRgb ThreadPicture::glowAt(int column, int row) const
{
    const size_t index = size_t(column / stripWidth);
    if (column < 0 || index >= m_glow.size())
        return 0;
    const Strip &strip = m_glow[index];
    if (!strip.rect.contains(column, row))
        return 0;
    return reinterpret_cast<const QRgb *>(strip.image.constScanLine(row - strip.rect.top()))[column - strip.rect.left()];
}

void ThreadPicture::paint(QPainter &painter, const CanvasTransform &transform, double fraction)
{
    if (fraction <= 0 || !(transform.scale > 0))
        return;
    const QTransform device = painter.deviceTransform();
    const double deviceScale = std::sqrt(std::abs(device.determinant()));
    const RedThread::Outline view = RedThread::outline(transform);
    m_start = device.map(view.start);
    m_control = device.map(view.control);
    m_end = device.map(view.end);
    m_sigma = RedThread::glowSigma(transform) * deviceScale;
    m_pen = RedThread::pen(transform);
    m_width = m_pen.widthF() * deviceScale;
    m_pen.setWidthF(m_width);
    if (!(m_end.x() > m_start.x()) || !(m_sigma > 0))
        return;
    const Key key{{fixed(m_start.x()), fixed(m_start.y()), fixed(m_control.x()), fixed(m_control.y()),
                   fixed(m_end.x()), fixed(m_end.y()), fixed(m_sigma), fixed(m_width)}};
    if (!m_built || !(key == m_key))
        build(key);
    if (m_glow.empty())
        return;
    const int width = m_glow.back().rect.right() + 1;

    // Where the painter can draw, in picture pixels: strips outside are not copied.
    QRect visible(QPoint(0, 0), QSize(width, INT_MAX / 2));
    visible.translate(m_origin);
    if (painter.hasClipping())
        visible &= device.mapRect(painter.clipBoundingRect()).toAlignedRect();
    if (painter.paintEngine() && !painter.paintEngine()->systemClip().isEmpty())
        visible &= painter.paintEngine()->systemClip().boundingRect();
    if (visible.isEmpty())
        return;
    visible.translate(-m_origin);

    // Columns from `stop` on are the glow's fall-off at the cut (up to `stopAll`) or lie beyond it.
    int stop = width, stopAll = width;
    QPointF cut;
    double cutSlope = 0;
    const Graph graph{m_start, m_control, m_end};
    const double cap = M_PI / 8 * m_width;
    if (fraction < 1) {
        const RedThread::Outline line{m_start, m_end, m_control};
        const double u = RedThread::parameterAt(line, fraction);
        cut = RedThread::pointAt(line, u);
        cutSlope = graph.slopeAt(u);
        const double band = (m_width / 2 + 3 * m_sigma) * std::sqrt(1 + cutSlope * cutSlope) + 1;
        const double lean = band * std::abs(cutSlope);
        stop = std::clamp(int(std::floor(cut.x() - 4 * m_sigma - cap - lean - 2)) - m_origin.x(), 0, width);
        stopAll = std::clamp(int(std::ceil(cut.x() + 3 * m_sigma + cap + lean + 2)) - m_origin.x(), stop, width);
    }

    painter.save();
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    const auto copy = [&](const std::vector<Strip> &strips, int before) {
        for (const Strip &strip : strips) {
            if (strip.rect.left() >= before)
                break;
            QRect part = strip.rect;
            part.setRight(std::min(part.right(), before - 1));
            part &= visible;
            if (!part.isEmpty() && !strip.image.isNull())
                painter.drawImage(m_origin + part.topLeft(), strip.image, part.translated(-strip.rect.topLeft()));
        }
    };
    copy(m_glow, stop);
    if (stopAll > stop) {
        // The end's fall-off: the whole line's glow times Φ of the distance to the cut.
        QRect window;
        for (const Strip &strip : m_glow)
            if (strip.rect.right() >= stop && strip.rect.left() < stopAll)
                window |= strip.rect;
        window.setLeft(stop);
        window.setRight(stopAll - 1);
        window &= visible;
        if (!window.isEmpty()) {
            QImage part(window.size(), QImage::Format_ARGB32_Premultiplied);
            const NormalTable &phi = normal();
            for (int row = 0; row < window.height(); ++row) {
                auto *out = reinterpret_cast<QRgb *>(part.scanLine(row));
                const double y = m_origin.y() + window.top() + row + 0.5;
                for (int i = 0; i < window.width(); ++i) {
                    const QRgb in = glowAt(window.left() + i, window.top() + row);
                    if (in == 0) {
                        out[i] = 0;
                        continue;
                    }
                    const double x = m_origin.x() + window.left() + i + 0.5;
                    const double f = phi((alongTo(cut, cutSlope, x, y, 1) + cap) / m_sigma);
                    const auto scaled = [f](int c) { return int(c * f + 0.5); };
                    out[i] = qRgba(scaled(qRed(in)), scaled(qGreen(in)), scaled(qBlue(in)), scaled(qAlpha(in)));
                }
            }
            painter.drawImage(m_origin + window.topLeft(), part);
        }
    }

    // The line: the kept stroke up to a little before the cut, where the two agree; beyond, the
    // exact piece stroked now, in those columns only.
    if (fraction >= 1) {
        copy(m_line, width);
    } else {
        const int lineStop = std::clamp(int(std::floor(cut.x() - m_width / 2 - 2)) - m_origin.x(), 0, width);
        copy(m_line, lineStop);
        painter.setClipRect(QRect(m_origin.x() + lineStop, m_origin.y() + visible.top(), width - lineStop,
                                  visible.height()),
                            Qt::IntersectClip);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(m_pen);
        // Only the piece from a little before those columns (its cap there falls outside them).
        const RedThread::Outline line{m_start, m_end, m_control};
        const double from = std::max(0.0, graph.parameter(m_origin.x() + lineStop - m_width / 2 - 2));
        painter.drawPath(piece(line, from, RedThread::parameterAt(line, fraction)));
    }
    painter.restore();
}

} // namespace plinket
