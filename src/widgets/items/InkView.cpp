/*
 * Draws doodles as pictures, still or appearing stroke by stroke, with a soft shade under the ink
 * on glass. PreparedInk holds the strokes scaled to the drawn size and renders the pieces that
 * InkReveal::plan picks, into a fresh picture or over a changed part of one. InkLines does this
 * anew at each paint, while DrawnInk keeps a finished picture for ink at rest and a growing one
 * for a replay. Its setters drop these caches or mark an area stale, and the next paint() rebuilds
 * what is needed. The caches are filled in const methods, so a setter must clear them in step with
 * the doodle.
 */
#include "widgets/items/InkView.h"

#include "design/DesignElevation.h"
#include "design/DesignInk.h"
#include "design/DesignMotion.h"
#include "widgets/support/PictureImage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plinket {

namespace {

// In the item's own units. The bounds, the blurred shade and the quick shade all use it, so a new
// value moves them alike.
constexpr qreal kShadeDrop = 0.4;

// The shade of an ink picture: its alpha blurred by a Gaussian of σ (device pixels) and moved
// `drop` device pixels down, in `color`, as a premultiplied image of the same size. The drop is
// folded into the vertical kernel, so a fraction of a pixel moves the shade truly.
// How many pixels a shade of σ and `drop` reaches from the ink.
int shadeReach(double sigma, double drop) { return int(std::ceil(3 * std::max(sigma, 0.2) + std::abs(drop))); }

QImage shadeOf(const QImage &ink, double sigma, double drop, const QColor &color)
{
    const int w = ink.width();
    const int h = ink.height();
    sigma = std::max(sigma, 0.2);
    const int radius = shadeReach(sigma, drop);
    // The weights are normalised so that, once rounded, they add up to about 4096. A positive
    // shift moves the peak past the middle, to index radius + shift.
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
    // The zeros on each side, `radius` of them, let the window run past the row's ends without a
    // bounds test; the outside counts as transparent.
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
            // About 255 × 4096 / 16 = 65280 at most, which fits 16 bits and keeps 8 bits of
            // fraction for the vertical pass.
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
            // A drop of 1 puts the largest weight at k = radius + 1, which reads the row above, so
            // the shade lands one row lower. Rows outside the picture count as transparent.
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
            // The sum carries 12 bits of weight and 8 of fraction, hence the shift by 20, with 1
            // << 19 as the half that rounds. Rounded weights may add up to slightly more than
            // 4096, so the result is capped.
            const int a = std::min(255, (acc[std::size_t(x)] + (1 << 19)) >> 20); // / 4096 / 256
            const int alpha = (a * ca + 127) / 255;
            out[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), alpha));
        }
    }
    return shade;
}

// Copies the pixels of `part` of `from` into `into` at `at` (pixels), as they are.
void copyPixels(const QImage &from, QRect part, QImage &into, QPoint at)
{
    // Rows are copied as raw 32-bit pixels without blending or clipping: both images must use four
    // bytes a pixel, and both areas must lie inside them.
    const std::size_t bytes = std::size_t(part.width()) * sizeof(QRgb);
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(into.scanLine(at.y() + y) + std::size_t(at.x()) * sizeof(QRgb),
                    from.constScanLine(part.y() + y) + std::size_t(part.x()) * sizeof(QRgb), bytes);
}

} // namespace

// --- prepared geometry -----------------------------------------------------------------------

QPointF PreparedInk::scale(QSizeF canvas, QSizeF size)
{
    // The floor of 1 avoids dividing by an empty canvas. A canvas of 200 × 100 drawn at 100 × 100
    // gives (0.5, 1).
    return {size.width() / std::max<qreal>(canvas.width(), 1), size.height() / std::max<qreal>(canvas.height(), 1)};
}

PreparedInk::Stroke PreparedInk::prepare(const InkStroke &stroke, QPointF s)
{
    Stroke prepared;
    prepared.path = QTransform::fromScale(s.x(), s.y()).map(InkPath::path(stroke.points));
    // Only the path is scaled, not the painter, so the pen stays round when the two factors
    // differ; its width takes their mean. At (0.5, 1) a stroke 4 wide is drawn 3 wide.
    prepared.pen = InkPath::style((s.x() + s.y()) / 2 * stroke.width, DS::Ink::color(stroke.ink));
    if (prepared.path.elementCount() > 0) {
        const qreal half = prepared.pen.widthF() / 2 + 1;
        // The curve lies within its control points' hull.
        prepared.bounds = prepared.path.controlPointRect().adjusted(-half, -half, half, half);
    }
    return prepared;
}

PreparedInk::PreparedInk(const std::vector<InkStroke> &strokes, QSizeF canvas, QSizeF size)
{
    const QPointF s = scale(canvas, size);
    m_strokes.reserve(strokes.size());
    m_lengths.reserve(strokes.size());
    for (const InkStroke &stroke : strokes) {
        m_strokes.push_back(prepare(stroke, s));
        // Measured on the unscaled points, so the strokes' shares of a replay do not depend on the
        // drawn size.
        m_lengths.push_back(InkPath::length(stroke.points));
    }
    finish(size);
}

// Takes over the paths of unchanged strokes and prepares the rest. The canvas and size must be
// those `earlier` was made with, since its paths and pens are already scaled; setDoodle() checks
// the canvas, and setSize() throws the prepared ink away.
PreparedInk::PreparedInk(const std::vector<InkStroke> &strokes, QSizeF canvas, QSizeF size, PreparedInk &&earlier,
                         const std::vector<InkStroke> &earlierStrokes)
{
    const QPointF s = scale(canvas, size);
    m_strokes.reserve(strokes.size());
    m_lengths.reserve(strokes.size());
    for (std::size_t k = 0; k < strokes.size(); ++k) {
        // Strokes are matched by index alone, so taking one out of the middle usually means
        // preparing those after it anew.
        if (k < earlierStrokes.size() && k < earlier.m_strokes.size() && strokes[k] == earlierStrokes[k]) {
            m_strokes.push_back(std::move(earlier.m_strokes[k]));
            m_lengths.push_back(earlier.m_lengths[k]);
        } else {
            m_strokes.push_back(prepare(strokes[k], s));
            m_lengths.push_back(InkPath::length(strokes[k].points));
        }
    }
    finish(size);
}

void PreparedInk::finish(QSizeF size)
{
    // Strokes without points have null bounds, which add nothing to the union.
    m_inkBounds = {};
    for (const Stroke &stroke : m_strokes)
        m_inkBounds |= stroke.bounds;
    // Ink far outside its own frame (the partner's strokes are not checked for that) is cut off
    // rather than growing the pictures without bound.
    m_inkBounds &= QRectF(QPointF(0, 0), size).adjusted(-reach, -reach, reach, reach);
}

QRectF PreparedInk::strokeBounds(int k) const
{
    // An index past the end gives an empty rectangle: setDoodle() asks for strokes that exist only
    // in the old or only in the new doodle.
    return k >= 0 && k < count() ? m_strokes[std::size_t(k)].bounds : QRectF();
}

QRectF PreparedInk::bounds(bool onGlass) const
{
    // Without ink there is no shade either; widening the empty rectangle would ask for a picture
    // of nothing.
    if (!onGlass || m_inkBounds.isEmpty())
        return m_inkBounds;
    const qreal blur = 3 * DS::Ink::glassShadeRadius + 1;
    return m_inkBounds | m_inkBounds.translated(0, kShadeDrop).adjusted(-blur, -blur, blur, blur);
}

QRectF PreparedInk::pieceBounds(const InkReveal::Piece &piece, bool onGlass) const
{
    if (piece.stroke < 0 || piece.stroke >= count())
        return {};
    // Covers the shade of paintQuickShade(): a pen widened by the shade radius reaches half of
    // that further on each side, and the drop comes on top. The bounds are the whole stroke's,
    // whatever the fraction.
    const qreal more = onGlass ? DS::Ink::glassShadeRadius / 2 + kShadeDrop : 0;
    return m_strokes[std::size_t(piece.stroke)].bounds.adjusted(-more, -more, more, more);
}

void PreparedInk::paintPieces(QPainter &painter, const std::vector<InkReveal::Piece> &pieces, const QPen *override,
                              qreal widen) const
{
    for (const InkReveal::Piece &piece : pieces) {
        if (piece.stroke < 0 || piece.stroke >= count())
            continue;
        const Stroke &s = m_strokes[std::size_t(piece.stroke)];
        QPen pen = override ? *override : s.pen;
        // The width comes from the stroke even with an override, which so gives only the colour
        // and style.
        pen.setWidthF(s.pen.widthF() + widen);
        if (piece.fraction >= 1) {
            InkPath::stroke(painter, s.path, pen);
            continue;
        }
        // Flattened for the first partial frame and kept with the stroke, so later frames of a
        // replay only cut it.
        if (!s.flat)
            s.flat = InkPolyline(s.path, 0.35);
        InkPath::stroke(painter, s.flat->cut(piece.fraction), pen);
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
    // Rounded outward, so the picture's origin lies on whole units and no edge of the bounds is
    // cut.
    const QRectF area = bounds(onGlass).toAlignedRect();
    if (origin)
        *origin = area.topLeft();
    if (area.isEmpty())
        return {};
    QImage ink = blankPicture(area.size(), pixelScale);
    if (ink.isNull())
        return {};
    return compose(std::move(ink), QPoint(0, 0), area.topLeft(), pieces, onGlass);
}

QImage PreparedInk::compose(QImage ink, QPoint offset, QPointF origin, const std::vector<InkReveal::Piece> &pieces,
                            bool onGlass) const
{
    const qreal scale = ink.devicePixelRatio(); // pixelScale, unless the picture had to be smaller
    {
        // The scope ends this painter before the image is returned or read for its shade.
        QPainter p(&ink);
        // Pixel (0, 0) of this image is pixel `offset` of the whole picture. At scale 2, with
        // origin (-3, -3) and offset (10, 4), the point (2, -1) lands there.
        p.translate(-(origin + QPointF(offset) / scale));
        paintInk(p, pieces);
    }
    if (!onGlass)
        return ink;
    // The blur of a radius r is a Gaussian of σ = r, as every shadow of the design system.
    QImage out = shadeOf(ink, DS::Ink::glassShadeRadius * scale, kShadeDrop * scale, DS::Ink::glassShade);
    // The ink goes over its own shade; both images have the same pixel ratio, so they line up at
    // (0, 0).
    QPainter p(&out);
    p.drawImage(0, 0, ink);
    return out;
}

void PreparedInk::repaint(QImage &picture, QPointF origin, QRectF changed,
                          const std::vector<InkReveal::Piece> &pieces, bool onGlass) const
{
    const qreal scale = picture.devicePixelRatio();
    const double sigma = DS::Ink::glassShadeRadius * scale;
    // How far a change in the ink can alter pixels: the shade's reach and one pixel more, or just
    // that pixel without a shade.
    const int spread = onGlass ? shadeReach(sigma, kShadeDrop * scale) + 1 : 1;
    changed.translate(-origin);
    // The pixels that change, and around them the ink that their shade gathers.
    const QRect pixels = QRectF(changed.topLeft() * scale, changed.size() * scale)
                             .toAlignedRect()
                             .adjusted(-spread, -spread, spread, spread)
                         & picture.rect();
    // Pixels at the rim of the changed area gather shade from ink up to `spread` away, so a wider
    // area is composed than is copied back. With a spread of 5 and a change in columns 100 to 120,
    // columns 95 to 125 are replaced from a piece composed over 90 to 130.
    const QRect source = onGlass ? pixels.adjusted(-spread, -spread, spread, spread) & picture.rect() : pixels;
    if (pixels.isEmpty())
        return;
    // Back in the strokes' coordinates, to leave out strokes that cannot touch the piece. The
    // others keep their order, which decides what lies on top.
    const QRectF reached = QRectF(QPointF(source.topLeft()) / scale, QSizeF(source.size()) / scale).translated(origin);
    std::vector<InkReveal::Piece> within;
    for (const InkReveal::Piece &piece : pieces)
        if (strokeBounds(piece.stroke).intersects(reached))
            within.push_back(piece);
    QImage ink(source.size(), QImage::Format_ARGB32_Premultiplied);
    ink.setDevicePixelRatio(scale);
    ink.fill(Qt::transparent);
    const QImage part = compose(std::move(ink), source.topLeft(), origin, within, onGlass);
    // Replacing pixels instead of painting over them is what makes a removed stroke vanish. The
    // rim of the piece stays behind, as its shade lacks the ink beyond it.
    copyPixels(part, pixels.translated(-source.topLeft()), picture, pixels.topLeft());
}

// Stands in for the blur while a replay runs: a wider stroke in the shade's colour, moved down,
// needs no pass over the picture's pixels.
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
    // Nothing is kept between paints: geometry, plan and picture are all made here.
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
    // Presses go to whatever lies beneath.
    setAcceptedMouseButtons(Qt::NoButton);
    m_replay.setStartValue(0.0);
    m_replay.setEndValue(1.0);
    // A tick of the replay only moves m_progress; paint() derives the pieces to draw from it.
    connect(&m_replay, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
}

DrawnInk::~DrawnInk() = default;

// Drops the pictures, and with `geometry` also the paths and bounds they were drawn from.
void DrawnInk::invalidate(bool geometry)
{
    m_settled = {};
    m_stale = {};
    if (geometry) {
        // Qt must hear of the change before boundingRect() can answer differently.
        prepareGeometryChange();
        m_bounds.reset();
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
    if (geometry && m_prepared && doodle.size() == m_doodle.size()) {
        // Most changes touch a few strokes (one arrives, one is taken back): the finished picture
        // is drawn anew only where they lie.
        std::vector<int> differ;
        // Runs to the longer of the two lists, so added and removed strokes count as different.
        for (std::size_t k = 0; k < std::max(doodle.strokes.size(), m_doodle.strokes.size()); ++k)
            if (k >= doodle.strokes.size() || k >= m_doodle.strokes.size() || !(doodle.strokes[k] == m_doodle.strokes[k]))
                differ.push_back(int(k));
        // Gathers where the strokes lay before and, further down, where they lie now: the first
        // must be cleared and the second drawn.
        QRectF changed;
        for (int k : differ)
            changed |= m_prepared->strokeBounds(k);
        // Read before the prepared ink is moved from. The finished picture can be mended only if
        // this area stays the same; otherwise its size and origin no longer fit.
        const QRectF area = m_prepared->bounds(m_onGlass).toAlignedRect();
        prepareGeometryChange();
        m_bounds.reset();
        // Must run before m_doodle takes the new value, as the old strokes decide which paths
        // carry over.
        m_prepared = std::make_unique<PreparedInk>(doodle.strokes, doodle.size(), m_size, std::move(*m_prepared),
                                                   m_doodle.strokes);
        for (int k : differ)
            changed |= m_prepared->strokeBounds(k);
        m_doodle = doodle;
        m_settled = {};
        if (m_prepared->bounds(m_onGlass).toAlignedRect() == area)
            m_stale |= changed;
        else
            m_finished = {};
        update();
    } else {
        m_doodle = doodle;
        if (geometry)
            invalidate(true);
    }
    const int after = int(m_doodle.strokes.size());
    // With 3 strokes before and 5 now, the replay starts at index 3 and the first three show
    // whole. Until the item has been in a scene nothing starts here, as itemChange() will replay
    // the doodle from its first stroke.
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
    // The paths stay, since glass changes only the shade and with it the bounds.
    prepareGeometryChange();
    m_bounds.reset();
    m_onGlass = onGlass;
    invalidate(false);
}

// Does not start or stop a replay; the flag is read when the item first enters a scene and when
// strokes are added.
void DrawnInk::setArriving(bool arriving) { m_arriving = arriving; }

void DrawnInk::setHidden(const QSet<int> &hidden)
{
    if (hidden == m_hidden)
        return;
    // Without prepared strokes there are no bounds at hand to mark as stale, so the finished
    // picture goes as a whole instead.
    if (m_prepared) {
        QRectF changed;
        // Both differences count: strokes newly hidden and strokes shown again.
        for (int k : (hidden - m_hidden) + (m_hidden - hidden))
            changed |= m_prepared->strokeBounds(k);
        m_hidden = hidden;
        m_settled = {};
        m_stale |= changed;
        update();
        return;
    }
    m_hidden = hidden;
    invalidate(false);
}

void DrawnInk::setEnvironment(const BoardEnvironment &environment) { m_environment = environment; }

void DrawnInk::draw(int start)
{
    // With reduced motion the ink stands whole at once: a progress of 1 gives each visible stroke
    // in full, whatever m_revealFrom holds.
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
    // Only the first scene counts: m_appeared stays set, so an item taken out and put back does
    // not replay.
    if (change == ItemSceneHasChanged && scene() && !m_appeared) {
        m_appeared = true;
        if (m_arriving)
            draw(0);
    }
    return QGraphicsObject::itemChange(change, value);
}

// Built on first use and kept until the geometry changes or releasePictures() lets it go.
const PreparedInk &DrawnInk::prepared() const
{
    if (!m_prepared)
        m_prepared = std::make_unique<PreparedInk>(m_doodle.strokes, m_doodle.size(), m_size);
    return *m_prepared;
}

void DrawnInk::paintReplayFrame(QPainter &painter, const std::vector<InkReveal::Piece> &pieces) const
{
    // A replay's frame only cuts the cached polyline of the stroke being drawn; the strokes that
    // are already whole come from a picture that grows as the replay goes on, so that a frame
    // costs one picture and the stroke being drawn.
    const PreparedInk &ink = prepared();
    // Fractions of 1, 1 and 0.4 give whole = 2: two strokes belong in the picture for good and the
    // third is drawn for this frame alone.
    std::size_t whole = pieces.size();
    if (whole > 0 && pieces.back().fraction < 1)
        --whole;
    const QRectF area = ink.bounds(m_onGlass).toAlignedRect();
    const qreal pixelScale = DS::pixelScale(painter);
    if (area.isEmpty())
        return;
    Settled &settled = m_settled;
    // The picture starts over if its scale or first revealed stroke changed, or if it holds more
    // strokes than are whole now, since ink cannot be taken out of it.
    if (settled.picture.isNull() || settled.pixelScale != pixelScale || settled.revealFrom != m_revealFrom
        || settled.count > whole) {
        settled = {blankPicture(area.size(), pixelScale), area.topLeft(), pixelScale, m_revealFrom, 0, {}, {}};
        if (settled.picture.isNull())
            return;
    }
    QImage &picture = settled.picture;
    // The previous frame's partial stroke is taken back first; otherwise it would stay in the
    // picture beneath the strokes added below.
    if (!settled.under.isNull()) {
        copyPixels(settled.under, settled.under.rect(), picture, settled.underAt);
        settled.under = {};
    }
    // Shades go in under everything already drawn; as they all have one colour, the order among
    // them changes nothing.
    auto add = [&](std::vector<InkReveal::Piece>::const_iterator from,
                   std::vector<InkReveal::Piece>::const_iterator to) {
        const std::vector<InkReveal::Piece> fresh(from, to);
        QPainter p(&picture);
        p.translate(-settled.origin);
        if (m_onGlass) {
            // DestinationOver paints beneath what is there, so a new stroke's shade is not laid
            // over earlier ink.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            ink.paintQuickShade(p, fresh);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        ink.paintInk(p, fresh);
    };
    // Whole strokes are added once; settled.count remembers how many pieces the picture holds.
    if (settled.count < whole) {
        add(pieces.begin() + std::ptrdiff_t(settled.count), pieces.begin() + std::ptrdiff_t(whole));
        settled.count = whole;
    }
    if (whole < pieces.size()) {
        const QRectF live = ink.pieceBounds(pieces.back(), m_onGlass).translated(-settled.origin);
        const qreal scale = picture.devicePixelRatio();
        const QRect pixels = QRectF(live.topLeft() * scale, live.size() * scale).toAlignedRect()
                             & picture.rect();
        if (!pixels.isEmpty()) {
            // Saved before the partial stroke is painted over them, so that the next frame can put
            // these pixels back and paint a longer cut.
            settled.under = picture.copy(pixels);
            settled.underAt = pixels.topLeft();
            add(pieces.begin() + std::ptrdiff_t(whole), pieces.end());
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing, false); // the picture's margins are clear
    painter.drawImage(settled.origin, picture);
    painter.restore();
}

QRectF DrawnInk::boundingRect() const
{
    // The item's frame is included even where it has no ink, and ink or shade beyond the frame
    // widens it.
    if (!m_bounds)
        m_bounds = QRectF(QPointF(0, 0), m_size) | prepared().bounds(m_onGlass);
    return *m_bounds;
}

void DrawnInk::releasePictures()
{
    // A replay's pictures carry its progress: they stay until it ends.
    if (m_progress < 1)
        return;
    m_finished = {};
    m_stale = {};
    // The strokes' paths too: a board's ink at rest holds them, and Qt's flattened copies of
    // them, for nothing; they are made again from the doodle when it is drawn next. The bounds
    // are kept first, from paths that exist (none are made only to be let go).
    if (m_prepared) {
        // Called for its effect on m_bounds: asked only after the reset, it would build the paths
        // again.
        boundingRect();
        m_prepared.reset();
    }
}

void DrawnInk::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const PreparedInk &ink = prepared();
    const auto pieces = InkReveal::plan(ink.lengths(), m_hidden, m_revealFrom, m_progress);
    if (m_progress < 1) {
        paintReplayFrame(*painter, pieces);
        return;
    }
    // The replay's picture is of no use once the ink is whole.
    m_settled = {};
    const qreal pixelScale = DS::pixelScale(*painter);
    // Compares the scale asked for, not the image's own, which may be smaller; an image that came
    // out reduced or null is thus not remade at every paint.
    if (m_finished.pixelScale != pixelScale) {
        QPointF origin;
        QImage image = ink.picture(pieces, m_onGlass, pixelScale, &origin);
        m_finished = {std::move(image), origin, pixelScale};
    } else if (!m_stale.isEmpty() && !m_finished.image.isNull()) {
        ink.repaint(m_finished.image, m_finished.origin, m_stale, pieces, m_onGlass);
    }
    // A replay returns above without clearing this, so areas that change while it runs stay marked
    // for the finished picture.
    m_stale = {};
    if (m_finished.image.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing, false); // the picture's margins are clear
    painter->drawImage(m_finished.origin, m_finished.image);
    painter->restore();
}

} // namespace plinket
