#include "items/InkView.h"

#include "DesignElevation.h"
#include "DesignInk.h"
#include "DesignMotion.h"
#include "support/PictureImage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

constexpr qreal kShadeDrop = 0.4;

// The shade of an ink picture: its alpha blurred by a Gaussian of σ (device pixels) and moved
// `drop` device pixels down, in `color`, as a premultiplied image of the same size. The drop is
// folded into the vertical kernel, so a fraction of a pixel moves the shade truly.
QImage shadeOf(const QImage &ink, double sigma, double drop, const QColor &color)
{
    const int w = ink.width();
    const int h = ink.height();
    sigma = std::max(sigma, 0.2);
    const int radius = int(std::ceil(3 * sigma + std::abs(drop)));
    auto kernel = [&](double shift) {
        std::vector<int> k(std::size_t(2 * radius + 1));
        std::vector<double> g(k.size());
        double sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += g[std::size_t(i + radius)] = std::exp(-(i - shift) * (i - shift) / (2 * sigma * sigma));
        for (std::size_t i = 0; i < k.size(); ++i)
            k[i] = int(std::lround(g[i] / sum * 4096)); // 12-bit fixed point
        return k;
    };
    const std::vector<int> across = kernel(0);
    const std::vector<int> down = kernel(drop);

    // Horizontal pass on the alpha channel into 16-bit rows.
    std::vector<quint16> rows(std::size_t(w) * std::size_t(h));
    std::vector<int> line(std::size_t(w + 2 * radius), 0);
    for (int y = 0; y < h; ++y) {
        const auto *px = reinterpret_cast<const QRgb *>(ink.constScanLine(y));
        for (int x = 0; x < w; ++x)
            line[std::size_t(x + radius)] = qAlpha(px[x]);
        quint16 *out = rows.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            int v = 0;
            for (int k = 0; k <= 2 * radius; ++k)
                v += across[std::size_t(k)] * line[std::size_t(x + k)];
            out[x] = quint16((v + 8) >> 4); // alpha × 256
        }
    }
    // Vertical pass: out(y) = Σ down[k] · rows(y − (k − radius)), so the drop moves it down.
    QImage shade(w, h, QImage::Format_ARGB32_Premultiplied);
    shade.setDevicePixelRatio(ink.devicePixelRatio());
    const QRgb c = color.rgba();
    const int ca = qAlpha(c);
    std::vector<int> acc(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int k = 0; k <= 2 * radius; ++k) {
            const int source = y - (k - radius);
            if (source < 0 || source >= h)
                continue;
            const int weight = down[std::size_t(k)];
            const quint16 *row = rows.data() + std::size_t(source) * std::size_t(w);
            for (int x = 0; x < w; ++x)
                acc[std::size_t(x)] += weight * row[x];
        }
        auto *out = reinterpret_cast<QRgb *>(shade.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = std::min(255, (acc[std::size_t(x)] + (1 << 19)) >> 20); // / 4096 / 256
            const int alpha = (a * ca + 127) / 255;
            out[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), alpha));
        }
    }
    return shade;
}

} // namespace

// --- prepared geometry -----------------------------------------------------------------------

QPointF PreparedInk::scale(QSizeF canvas, QSizeF size)
{
    return {size.width() / std::max<qreal>(canvas.width(), 1), size.height() / std::max<qreal>(canvas.height(), 1)};
}

PreparedInk::PreparedInk(const std::vector<InkStroke> &strokes, QSizeF canvas, QSizeF size)
{
    const QPointF s = scale(canvas, size);
    const QTransform toView = QTransform::fromScale(s.x(), s.y());
    m_strokes.reserve(strokes.size());
    m_lengths.reserve(strokes.size());
    for (const InkStroke &stroke : strokes) {
        Stroke prepared;
        prepared.path = toView.map(InkPath::path(stroke.points));
        prepared.flat = InkPolyline(prepared.path, 0.35);
        prepared.pen = InkPath::style((s.x() + s.y()) / 2 * stroke.width, DS::Ink::color(stroke.ink));
        if (prepared.path.elementCount() > 0) {
            const qreal half = prepared.pen.widthF() / 2 + 1;
            // The curve lies within its control points' hull.
            m_inkBounds |= prepared.path.controlPointRect().adjusted(-half, -half, half, half);
        }
        m_lengths.push_back(InkPath::length(stroke.points));
        m_strokes.push_back(std::move(prepared));
    }
    // Ink far outside its own frame (the partner's strokes are not checked for that) is cut off
    // rather than growing the pictures without bound.
    m_inkBounds &= QRectF(QPointF(0, 0), size).adjusted(-reach, -reach, reach, reach);
}

QRectF PreparedInk::bounds(bool onGlass) const
{
    if (!onGlass || m_inkBounds.isEmpty())
        return m_inkBounds;
    const qreal blur = 3 * DS::Ink::glassShadeRadius + 1;
    return m_inkBounds | m_inkBounds.translated(0, kShadeDrop).adjusted(-blur, -blur, blur, blur);
}

void PreparedInk::paintPieces(QPainter &painter, const std::vector<InkReveal::Piece> &pieces, const QPen *override,
                              qreal widen) const
{
    for (const InkReveal::Piece &piece : pieces) {
        if (piece.stroke < 0 || piece.stroke >= count())
            continue;
        const Stroke &s = m_strokes[std::size_t(piece.stroke)];
        QPen pen = override ? *override : s.pen;
        pen.setWidthF(s.pen.widthF() + widen);
        InkPath::stroke(painter, piece.fraction >= 1 ? s.path : s.flat.cut(piece.fraction), pen);
    }
}

void PreparedInk::paintInk(QPainter &painter, const std::vector<InkReveal::Piece> &pieces) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintPieces(painter, pieces, nullptr, 0);
    painter.restore();
}

QImage PreparedInk::picture(const std::vector<InkReveal::Piece> &pieces, bool onGlass, qreal pixelScale,
                           QPointF *origin) const
{
    const QRectF area = bounds(onGlass).toAlignedRect();
    if (origin)
        *origin = area.topLeft();
    if (area.isEmpty())
        return {};
    QImage ink = blankPicture(area.size(), pixelScale);
    if (ink.isNull())
        return {};
    {
        QPainter p(&ink);
        p.translate(-area.topLeft());
        paintInk(p, pieces);
    }
    if (!onGlass)
        return ink;
    // The blur of a radius r is a Gaussian of σ = r, as every shadow of the design system.
    const qreal scale = ink.devicePixelRatio(); // pixelScale, unless the picture had to be smaller
    QImage out = shadeOf(ink, DS::Ink::glassShadeRadius * scale, kShadeDrop * scale,
                         DS::Ink::glassShade);
    QPainter p(&out);
    p.drawImage(0, 0, ink);
    return out;
}

void PreparedInk::paintQuickShade(QPainter &painter, const std::vector<InkReveal::Piece> &pieces) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, kShadeDrop);
    const QPen shade = InkPath::style(1, DS::Ink::glassShade);
    paintPieces(painter, pieces, &shade, DS::Ink::glassShadeRadius);
    painter.restore();
}

// --- the plain drawing -----------------------------------------------------------------------

void InkLines::paint(QPainter &painter) const
{
    const PreparedInk prepared(strokes, canvas, size);
    const auto pieces = InkReveal::plan(prepared.lengths(), hidden, revealFrom, progress);
    QPointF origin;
    const QImage image = prepared.picture(pieces, onGlass, DS::pixelScale(painter), &origin);
    painter.drawImage(origin, image);
}

// --- the view --------------------------------------------------------------------------------

DrawnInk::DrawnInk(const DoodlePayload &doodle, QSizeF size, bool onGlass, bool isArriving, const QSet<int> &hidden,
                   QGraphicsItem *parent)
    : QGraphicsObject(parent),
      m_doodle(doodle),
      m_size(size),
      m_onGlass(onGlass),
      m_arriving(isArriving),
      m_hidden(hidden),
      m_progress(isArriving ? 0 : 1)
{
    setAcceptedMouseButtons(Qt::NoButton);
    m_replay.setStartValue(0.0);
    m_replay.setEndValue(1.0);
    connect(&m_replay, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
}

DrawnInk::~DrawnInk() = default;

void DrawnInk::invalidate(bool geometry)
{
    m_settled = {};
    if (geometry) {
        prepareGeometryChange();
        m_prepared.reset();
    }
    m_finished = {};
    update();
}

void DrawnInk::setDoodle(const DoodlePayload &doodle)
{
    if (doodle == m_doodle)
        return;
    const int before = int(m_doodle.strokes.size());
    const bool geometry = doodle.strokes != m_doodle.strokes || doodle.width != m_doodle.width
                          || doodle.height != m_doodle.height;
    m_doodle = doodle;
    if (geometry)
        invalidate(true);
    const int after = int(m_doodle.strokes.size());
    if (m_appeared && m_arriving && before < after)
        draw(before);
}

void DrawnInk::setSize(QSizeF size)
{
    if (size == m_size)
        return;
    m_size = size;
    invalidate(true);
}

void DrawnInk::setOnGlass(bool onGlass)
{
    if (onGlass == m_onGlass)
        return;
    prepareGeometryChange();
    m_onGlass = onGlass;
    invalidate(false);
}

void DrawnInk::setArriving(bool arriving) { m_arriving = arriving; }

void DrawnInk::setHidden(const QSet<int> &hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    invalidate(false);
}

void DrawnInk::setEnvironment(const BoardEnvironment &environment) { m_environment = environment; }

void DrawnInk::draw(int start)
{
    if (m_environment.reduceMotion) {
        m_replay.stop();
        m_progress = 1;
        update();
        return;
    }
    const int count = int(m_doodle.strokes.size());
    double length = 0;
    for (int k = std::clamp(start, 0, count); k < count; ++k)
        length += InkPath::length(m_doodle.strokes[std::size_t(k)].points);
    // Whatever replay was running stops here: the strokes before `start` show whole.
    m_replay.stop();
    m_revealFrom = start;
    m_progress = 0;
    const double seconds = DS::Ink::drawOnDuration(length);
    DS::Animation::of(DS::TimingCurve::easeInOut(seconds)).apply(m_replay);
    m_replay.start();
    update();
}

QVariant DrawnInk::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSceneHasChanged && scene() && !m_appeared) {
        m_appeared = true;
        if (m_arriving)
            draw(0);
    }
    return QGraphicsObject::itemChange(change, value);
}

const PreparedInk &DrawnInk::prepared() const
{
    if (!m_prepared)
        m_prepared = std::make_unique<PreparedInk>(m_doodle.strokes, m_doodle.size(), m_size);
    return *m_prepared;
}

void DrawnInk::paintReplayFrame(QPainter &painter, const std::vector<InkReveal::Piece> &pieces) const
{
    // A replay's frame only cuts the cached polylines of the stroke being drawn; the strokes that
    // are already whole come from pictures that grow as the replay goes on.
    const PreparedInk &ink = prepared();
    std::size_t whole = pieces.size();
    if (whole > 0 && pieces.back().fraction < 1)
        --whole;
    const QRectF area = ink.bounds(m_onGlass).toAlignedRect();
    const qreal pixelScale = DS::pixelScale(painter);
    if (area.isEmpty())
        return;
    Settled &settled = m_settled;
    if (settled.ink.isNull() || settled.pixelScale != pixelScale || settled.revealFrom != m_revealFrom
        || settled.count > whole) {
        settled = {blankPicture(area.size(), pixelScale),
                   m_onGlass ? blankPicture(area.size(), pixelScale) : QImage(), area.topLeft(), pixelScale,
                   m_revealFrom, 0};
    }
    if (settled.count < whole) {
        const std::vector<InkReveal::Piece> fresh(pieces.begin() + std::ptrdiff_t(settled.count),
                                                  pieces.begin() + std::ptrdiff_t(whole));
        if (m_onGlass) {
            QPainter p(&settled.shade);
            p.translate(-settled.origin);
            ink.paintQuickShade(p, fresh);
        }
        QPainter p(&settled.ink);
        p.translate(-settled.origin);
        ink.paintInk(p, fresh);
        settled.count = whole;
    }
    const std::vector<InkReveal::Piece> drawing(pieces.begin() + std::ptrdiff_t(whole), pieces.end());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    auto copy = [&](const QImage &image) {
        painter.setRenderHint(QPainter::Antialiasing, false); // the pictures' margins are clear
        painter.drawImage(settled.origin, image);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
    };
    // Only the live stroke is clipped to where the pictures end (a clip under a turned painter is
    // a path, too slow for the pictures themselves).
    auto live = [&](auto draw) {
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
        draw();
        painter.restore();
    };
    if (m_onGlass) {
        copy(settled.shade);
        if (!drawing.empty())
            live([&] { ink.paintQuickShade(painter, drawing); });
    }
    copy(settled.ink);
    if (!drawing.empty())
        live([&] { ink.paintInk(painter, drawing); });
    painter.restore();
}

QRectF DrawnInk::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size) | prepared().bounds(m_onGlass);
}

void DrawnInk::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const PreparedInk &ink = prepared();
    const auto pieces = InkReveal::plan(ink.lengths(), m_hidden, m_revealFrom, m_progress);
    if (m_progress < 1) {
        paintReplayFrame(*painter, pieces);
        return;
    }
    m_settled = {};
    const qreal pixelScale = DS::pixelScale(*painter);
    if (m_finished.pixelScale != pixelScale) {
        QPointF origin;
        QImage image = ink.picture(pieces, m_onGlass, pixelScale, &origin);
        m_finished = {std::move(image), origin, pixelScale};
    }
    if (m_finished.image.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing, false); // the picture's margins are clear
    painter->drawImage(m_finished.origin, m_finished.image);
    painter->restore();
}

} // namespace plinket
