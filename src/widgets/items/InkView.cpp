#include "items/InkView.h"

#include "DesignElevation.h"
#include "DesignInk.h"
#include "DesignMotion.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

constexpr qreal kShadeDrop = 0.4;

// A separable Gaussian over an 8-bit alpha image, in place.
void blurAlpha(QImage &alpha, double sigma)
{
    if (!(sigma > 0.05))
        return;
    const int radius = int(std::ceil(3 * sigma));
    std::vector<float> kernel(std::size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[std::size_t(i + radius)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float &k : kernel)
        k /= sum;
    const int w = alpha.width();
    const int h = alpha.height();
    std::vector<uchar> line(std::size_t(std::max(w, h)));
    auto pass = [&](int count, int length, auto at) {
        for (int c = 0; c < count; ++c) {
            for (int i = 0; i < length; ++i)
                line[std::size_t(i)] = *at(c, i);
            for (int i = 0; i < length; ++i) {
                float v = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int j = std::clamp(i + k, 0, length - 1);
                    v += kernel[std::size_t(k + radius)] * line[std::size_t(j)];
                }
                *at(c, i) = uchar(std::min(255.f, v + 0.5f));
            }
        }
    };
    pass(h, w, [&](int y, int x) { return alpha.scanLine(y) + x; });
    pass(w, h, [&](int x, int y) { return alpha.scanLine(y) + x; });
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
}

QRectF PreparedInk::bounds(bool onGlass) const
{
    if (!onGlass || m_inkBounds.isEmpty())
        return m_inkBounds;
    const qreal blur = 3 * DS::Ink::glassShadeRadius / 2 + 1;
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

void PreparedInk::paintShade(QPainter &painter, const std::vector<InkReveal::Piece> &pieces) const
{
    if (pieces.empty() || m_inkBounds.isEmpty())
        return;
    const qreal pixelScale = DS::pixelScale(painter);
    const qreal margin = 3 * DS::Ink::glassShadeRadius / 2 + 1;
    const QRectF area = m_inkBounds.adjusted(-margin, -margin, margin, margin);
    QImage mask((area.size() * pixelScale).toSize(), QImage::Format_Alpha8);
    if (mask.isNull())
        return;
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(pixelScale, pixelScale);
        p.translate(-area.topLeft());
        paintPieces(p, pieces, nullptr, 0);
    }
    // The blur of a radius r is a Gaussian of σ = r / 2, as every shadow of the design system.
    blurAlpha(mask, DS::Ink::glassShadeRadius / 2 * pixelScale);
    QImage shade = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QColor color = DS::Ink::glassShade;
    {
        QPainter p(&shade);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shade.rect(), color);
    }
    shade.setDevicePixelRatio(pixelScale);
    painter.drawImage(area.topLeft() + QPointF(0, kShadeDrop), shade);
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
    if (onGlass)
        prepared.paintShade(painter, pieces);
    prepared.paintInk(painter, pieces);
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

InkLines DrawnInk::lines() const
{
    return {m_doodle.strokes, m_doodle.size(), m_size, m_onGlass, m_hidden, m_revealFrom, m_progress};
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
        // A replay's frame: only the cached polylines are cut.
        if (m_onGlass)
            ink.paintQuickShade(*painter, pieces);
        ink.paintInk(*painter, pieces);
        return;
    }
    const QRectF area = ink.bounds(m_onGlass).toAlignedRect();
    if (area.isEmpty())
        return;
    const qreal pixelScale = DS::pixelScale(*painter);
    if (m_finished.image.isNull() || m_finished.pixelScale != pixelScale) {
        QImage image((area.size() * pixelScale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(pixelScale);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.translate(-area.topLeft());
            if (m_onGlass)
                ink.paintShade(p, pieces);
            ink.paintInk(p, pieces);
        }
        m_finished = {std::move(image), area.topLeft(), pixelScale};
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(m_finished.origin, m_finished.image);
    painter->restore();
}

} // namespace plinket
