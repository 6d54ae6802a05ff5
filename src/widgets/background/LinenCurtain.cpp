#include "widgets/background/LinenCurtain.h"

#include "design/DesignWindowStyles.h"
#include "widgets/support/PaintedArea.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/ViewClock.h"
#include "widgets/support/shaders/CurtainCloth.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QMetaMethod>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <utility>
#include <map>
#include <cmath>

namespace plinket {

namespace {

// The still is rendered at the display's pixels (at least one per point), so that a frame's
// columns are copied pixel for pixel.
qreal stillScale(qreal pixelRatio)
{
    return std::max<qreal>(1, pixelRatio);
}

std::vector<float> withoutTime(std::vector<float> uniforms)
{
    if (uniforms.size() > 6)
        uniforms[5] = uniforms[6] = 0;
    return uniforms;
}

// Whether the painter's device pixels are the still's, with its origin on a whole pixel; `origin`
// is then that pixel.
bool pixelExact(const QPainter &painter, qreal pixelRatio, QPoint *origin)
{
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || std::abs(t.m11() - pixelRatio) > 1e-9 || std::abs(t.m22() - pixelRatio) > 1e-9)
        return false;
    const QPointF at(t.dx(), t.dy());
    if (std::abs(at.x() - std::round(at.x())) > 1e-3 || std::abs(at.y() - std::round(at.y())) > 1e-3)
        return false;
    *origin = QPoint(int(std::lround(at.x())), int(std::lround(at.y())));
    return true;
}

} // namespace

int LinenCurtain::Drape::bandTop(int band) const
{
    return std::min(pixels.height(), int(std::floor(band * bandHeight * pixelRatio + 0.5)));
}

int LinenCurtain::Drape::columnLeft(int column) const
{
    return std::min(pixels.width(), int(std::floor(column * columnWidth * pixelRatio + 0.5)));
}

namespace {

// Each band's swing at its middle, for a frame with the motion flag on.
std::vector<double> swingsOf(const std::vector<float> &frame, const QRectF &reach, const LinenCurtain::Drape &d)
{
    std::vector<double> swings(size_t(d.bands));
    for (int b = 0; b < d.bands; ++b) {
        const double top = d.bandTop(b) / d.pixelRatio, bottom = d.bandTop(b + 1) / d.pixelRatio;
        swings[size_t(b)] = WindowShaders::curtainSwing(frame, reach.top() + (top + bottom) / 2);
    }
    return swings;
}

} // namespace

LinenCurtain::Drape LinenCurtain::drape(const std::vector<float> &frame, const QRectF &reach, QSize pixels,
                                        qreal pixelRatio)
{
    Drape d;
    d.pixels = pixels;
    d.pixelRatio = pixelRatio;
    if (pixels.isEmpty() || !(pixelRatio > 0))
        return d;
    d.bands = int(std::ceil(pixels.height() / (bandHeight * pixelRatio)));
    d.columns = int(std::ceil(pixels.width() / (columnWidth * pixelRatio)));
    d.moves.assign(size_t(d.bands) * size_t(d.columns), 0);
    if (frame.size() < 18 || frame[6] == 0.0f)
        return d;
    // Each row stretches from the curtain's outer edge by the swing at its height, as the shader
    // moves the linen with the motion flag on: a point moves by its distance from that edge times
    // swing ÷ width. A column moves as its middle does.
    const WindowShaders::CurtainSpan span = WindowShaders::curtainSpan(frame);
    const double width = std::abs(span.leading - span.outer);
    if (!(width > 0))
        return d;
    const double outer = span.outer - reach.left();
    std::vector<double> fromOuter(size_t(d.columns));
    for (int c = 0; c < d.columns; ++c)
        fromOuter[size_t(c)] = (d.columnLeft(c) + d.columnLeft(c + 1)) / (2 * pixelRatio) - outer;
    int *move = d.moves.data();
    d.swings = swingsOf(frame, reach, d);
    for (int b = 0; b < d.bands; ++b) {
        const double k = d.swings[size_t(b)] / width * pixelRatio;
        for (int c = 0; c < d.columns; ++c)
            *move++ = int(std::floor(fromOuter[size_t(c)] * k + 0.5));
    }
    return d;
}

namespace {

// The pixel columns a column of the drape covers in band `b`: from its left edge moved by its own
// move to the next one's left edge moved by that one's (the last: to the still's right edge moved
// by its own), so the pieces meet without a gap or an overlap.
std::pair<int, int> span(const LinenCurtain::Drape &d, int b, int c)
{
    const int move = d.move(b, c);
    const int next = c + 1 < d.columns ? d.move(b, c + 1) : move;
    return {d.columnLeft(c) + move, d.columnLeft(c + 1) + next};
}

} // namespace

std::vector<QRect> LinenCurtain::changed(const Drape &before, const Drape &after, const std::optional<QRect> &content)
{
    if (before.pixels != after.pixels || before.pixelRatio != after.pixelRatio || before.bands != after.bands
        || before.columns != after.columns)
        return {QRect(QPoint(0, 0), before.pixels) | QRect(QPoint(0, 0), after.pixels)};
    const QRect linen = content ? *content : QRect(QPoint(0, 0), after.pixels);
    if (linen.isEmpty())
        return {};
    // A small move changes a few runs of columns here and there: each run is a rectangle of its
    // own, continued down through the bands below it that changed over the same columns.
    std::vector<QRect> out;
    std::map<std::pair<int, int>, size_t> open; // columns → the rectangle reaching the band above
    for (int b = 0; b < after.bands; ++b) {
        std::map<std::pair<int, int>, size_t> next;
        // Rows below the hem and columns past the leading edge are clear in the still: moved, they
        // still show what lies under the curtain. A band's linen lies within the still's content
        // moved by the least and the most of that band's moves, in either drape.
        const int top = std::max(after.bandTop(b), linen.top());
        const int bottom = std::min(after.bandTop(b + 1), linen.bottom() + 1);
        if (bottom <= top) {
            open.clear();
            continue;
        }
        int least = INT_MAX, most = INT_MIN;
        for (int c = 0; c < after.columns; ++c)
            for (const Drape *d : {&before, &after}) {
                least = std::min(least, d->move(b, c));
                most = std::max(most, d->move(b, c));
            }
        const int from = linen.left() + least, to = linen.right() + 1 + most;
        for (int c = 0; c < after.columns;) {
            const auto differs = [&](int column) { return span(before, b, column) != span(after, b, column); };
            if (!differs(c)) {
                ++c;
                continue;
            }
            int left = INT_MAX, right = INT_MIN;
            for (; c < after.columns && differs(c); ++c) {
                const auto [l0, r0] = span(before, b, c);
                const auto [l1, r1] = span(after, b, c);
                left = std::min({left, l0, l1});
                right = std::max({right, r0, r1});
            }
            left = std::max(left, from);
            right = std::min(right, to);
            if (left >= right)
                continue;
            const std::pair<int, int> columns(left, right);
            if (const auto above = open.find(columns); above != open.end()) {
                out[above->second].setBottom(bottom - 1);
                next[columns] = above->second;
            } else {
                next[columns] = out.size();
                out.emplace_back(QPoint(left, top), QPoint(right - 1, bottom - 1));
            }
        }
        open = std::move(next);
    }
    // Each rectangle costs the host a repaint of its own: many small ones become a few slabs.
    if (out.size() > maxChanges) {
        std::vector<QRect> slabs(maxChanges);
        const int slab = std::max(1, (after.pixels.height() + int(maxChanges) - 1) / int(maxChanges));
        for (const QRect &r : out)
            slabs[size_t(std::clamp(r.top() / slab, 0, int(maxChanges) - 1))] |= r;
        out.clear();
        for (const QRect &r : slabs)
            if (!r.isEmpty())
                out.push_back(r);
    }
    return out;
}

QRect LinenCurtain::contentOf(const QImage &image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return image.rect();
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // From each side inwards: the clear margins are narrow, so this reads little of the picture.
    const int w = argb.width(), h = argb.height();
    const auto row = [&](int y) { return reinterpret_cast<const QRgb *>(argb.constScanLine(y)); };
    const auto rowHolds = [&](int y) {
        const QRgb *line = row(y);
        return std::any_of(line, line + w, [](QRgb p) { return qAlpha(p) != 0; });
    };
    int top = 0, bottom = h - 1;
    while (top <= bottom && !rowHolds(top))
        ++top;
    while (bottom >= top && !rowHolds(bottom))
        --bottom;
    if (top > bottom)
        return {};
    int left = w, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const QRgb *line = row(y);
        for (int x = 0; x < left; ++x)
            if (qAlpha(line[x]) != 0) {
                left = x;
                break;
            }
        for (int x = w - 1; x > right; --x)
            if (qAlpha(line[x]) != 0) {
                right = x;
                break;
            }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

namespace {

// The largest difference between two lists of one length, entry by entry.
template <typename T>
T largestDifference(const std::vector<T> &a, const std::vector<T> &b)
{
    T largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, T(std::abs(b[i] - a[i])));
    return largest;
}

} // namespace

bool LinenCurtain::worthAFrame(const Drape &shown, const Drape &next)
{
    if (shown.swings.size() != next.swings.size())
        return true;
    // By the swing itself, not the rounded moves: one column or another crosses a rounding edge
    // at almost every tick, however little the linen moved.
    return largestDifference(shown.swings, next.swings) >= frameStep && largestStep(shown, next) > 0;
}

int LinenCurtain::largestStep(const Drape &before, const Drape &after)
{
    return before.moves.size() != after.moves.size() ? INT_MAX : largestDifference(before.moves, after.moves);
}

void LinenCurtain::paintDraped(QPainter &painter, const QImage &still, const Drape &d)
{
    if (still.isNull() || d.bands == 0)
        return;
    QPoint origin;
    const bool exact = pixelExact(painter, d.pixelRatio, &origin);
    painter.save();
    // The bands a paint needs: those that meet the part of the device being painted.
    const QRect needed = paintedArea(painter);
    const QTransform toDevice = painter.deviceTransform();
    // Device pixels as the painter's own coordinates. The device transform holds more than the
    // world's transform and the device's ratio: a widget's painter is redirected into its window's
    // backing store at the widget's place there (below the menu bar, in the board window), and a
    // widget rendered into a picture takes the picture's ratio. What stays of it after a reset is
    // undone.
    if (exact) {
        painter.resetTransform();
        const QTransform rest = painter.deviceTransform();
        painter.setWorldTransform(rest.isInvertible() ? rest.inverted() : QTransform());
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const auto draw = [&](const QRect &target, const QRect &source) {
        if (exact)
            painter.drawImage(target.topLeft() + origin, still, source);
        else
            painter.drawImage(QRectF(QPointF(target.topLeft()) / d.pixelRatio, QSizeF(target.size()) / d.pixelRatio),
                              still, QRectF(source));
    };
    for (int b = 0; b < d.bands; ++b) {
        const int top = d.bandTop(b), bottom = d.bandTop(b + 1);
        if (bottom <= top)
            continue;
        if (!needed.isNull()) {
            const QRect band = toDevice.mapRect(QRectF(0, top / d.pixelRatio, still.width() / d.pixelRatio,
                                                       (bottom - top) / d.pixelRatio))
                                   .toAlignedRect();
            if (!band.intersects(needed))
                continue;
        }
        // Columns moved alike are one piece.
        for (int c = 0; c < d.columns;) {
            int last = c;
            while (last + 1 < d.columns && d.move(b, last + 1) == d.move(b, c))
                ++last;
            const int from = span(d, b, c).first;
            const int to = span(d, b, last).second;
            const int source = d.columnLeft(c);
            const int width = std::min(to - from, still.width() - source);
            if (width > 0)
                draw(QRect(from, top, width, bottom - top), QRect(source, top, width, bottom - top));
            c = last + 1;
        }
    }
    painter.restore();
}

LinenCurtain::LinenCurtain(const BoardEnvironment &environment, QGraphicsItem *parent)
    : QGraphicsObject(parent),
      m_motion(std::make_unique<AmbientTimeline>(environment, this, frameInterval, [this] { return isMoving(); }))
{
    setAcceptedMouseButtons(Qt::NoButton);
    m_motion->setRepaintsItem(false);
    connect(&m_motion->timeline(), &Timeline::ticked, this, &LinenCurtain::onTick);
    connect(m_motion.get(), &AmbientTimeline::gateChanged, this, [this] { update(); });
    m_motion->refresh();
}

LinenCurtain::~LinenCurtain() = default;

std::vector<float> LinenCurtain::air(const std::vector<float> &uniforms, Date date, bool moving)
{
    std::vector<float> out = uniforms;
    if (out.size() < 7)
        out.resize(7, 0.0f);
    out[5] = float(std::fmod(date.seconds / DS::Window::linenBreath, 1000.0));
    out[6] = moving ? 1.0f : 0.0f;
    return out;
}

void LinenCurtain::setInputs(QSizeF screen, const std::vector<float> &uniforms, const QRectF &reach)
{
    if (reach.size() != m_reach.size())
        prepareGeometryChange();
    m_screen = screen;
    m_uniforms = uniforms;
    m_reach = reach;
    update();
    // The ticks slept through were reckoned for the old values.
    Timeline &timeline = m_motion->timeline();
    timeline.skipUntil(timeline.clock().now());
}

void LinenCurtain::setEnvironment(const BoardEnvironment &environment)
{
    m_motion->setEnvironment(environment);
}

bool LinenCurtain::isMoving() const
{
    return m_motion->isGateOpen() && ShaderLibrary::hasShaders();
}

std::vector<float> LinenCurtain::currentAir() const
{
    return air(m_uniforms, m_motion->date(), isMoving());
}

QRectF LinenCurtain::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_reach.size());
}

QRectF LinenCurtain::coveredRect() const
{
    if (!ShaderLibrary::hasShaders() || m_reach.isEmpty() || m_uniforms.size() < 18)
        return {};
    const WindowShaders::CurtainSpan span = WindowShaders::curtainSpan(m_uniforms);
    const double unit = std::max(0.3f, m_uniforms[0]);
    // A swing moves the leading edge by 6 units at most; its seam and a rounded pixel or two lie
    // inside that.
    const double swing = 6 * unit + 2;
    const double left = span.leading >= span.outer ? span.outer + 2 : span.leading + swing;
    const double right = span.leading >= span.outer ? span.leading - swing : span.outer - 2;
    const QRectF linen(QPointF(left, 0), QPointF(right, span.hem - 2));
    return (linen & m_reach).translated(-m_reach.topLeft());
}

void LinenCurtain::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QTransform t = painter->deviceTransform();
    paintCurtain(*painter, std::max<qreal>(0.01, std::hypot(t.m11(), t.m12())));
}

const QImage &LinenCurtain::still(qreal pixelRatio)
{
    const qreal scale = stillScale(pixelRatio);
    const std::vector<float> key = withoutTime(m_uniforms);
    if (m_still.isNull() || m_stillScale != scale || m_stillSize != m_reach.size() || m_stillUniforms != key) {
        ShaderCall call;
        call.size = m_reach.size();
        call.scale = scale;
        call.arguments = {ShaderFloat2{float(m_screen.width()), float(m_screen.height())},
                          air(m_uniforms, m_motion->date(), false),
                          std::vector<QColor>(DS::Window::linen.begin(), DS::Window::linen.end())};
        const ShaderLibrary &library = ShaderLibrary::board();
        if (library.carriesBuiltIn(QStringLiteral("windowCurtain"))) {
            // The light moves every minute or so at dusk; the cloth under it only with the layout.
            if (m_cloth.pixels != call.pixelSize() || m_cloth.scale != scale
                || m_cloth.shape != WindowShaders::curtainShape(call.floats(1)))
                m_cloth = WindowShaders::curtainCloth(call);
            m_still = WindowShaders::curtainLit(m_cloth, call, std::exchange(m_still, QImage()));
        } else {
            m_cloth = {};
            m_still = library.render(QStringLiteral("windowCurtain"), call).value_or(QImage());
        }
        m_content = contentOf(m_still);
        m_stillScale = scale;
        m_stillSize = m_reach.size();
        m_stillUniforms = key;
    }
    return m_still;
}

LinenCurtain::Drape LinenCurtain::drapeNow() const
{
    return drape(currentAir(), m_reach, m_still.size(), m_stillScale);
}

const LinenCurtain::Drape &LinenCurtain::drapeFor(Date date)
{
    // A paint between two ticks draws the drape the last tick worked out.
    if (!m_drape || m_drapeDate != date || m_drape->pixels != m_still.size() || m_drape->pixelRatio != m_stillScale
        || m_drapeKey != currentAir())
        m_drape = drapeNow();
    m_drapeDate = date;
    m_drapeKey = currentAir();
    return *m_drape;
}

void LinenCurtain::onTick()
{
    // Before the first paint there is nothing on screen to move.
    if (!m_shown || m_still.isNull()) {
        update();
        return;
    }
    const Drape &next = drapeFor(m_motion->date());
    if (!worthAFrame(*m_shown, next)) {
        sleepUntilDue();
        return;
    }
    const std::vector<QRect> moved = changed(*m_shown, next, m_content);
    m_shown = next;
    const bool listened = isSignalConnected(QMetaMethod::fromSignal(&LinenCurtain::frameChanged));
    for (const QRect &r : moved) {
        // A pixel more all round: a neighbouring screen's rounding of the item's position.
        const QRectF area = QRectF(QPointF(r.topLeft()) / m_stillScale, QSizeF(r.size()) / m_stillScale)
                                .adjusted(-1, -1, 1, 1) & boundingRect();
        if (listened)
            emit frameChanged(area);
        else
            update(area);
    }
    sleepUntilDue();
}

void LinenCurtain::sleepUntilDue()
{
    // A tick shows a frame only once the linen's edge has swung a point from the one shown (see
    // worthAFrame): the ticks before that change nothing, and the timeline sleeps through them,
    // looking a second ahead at most.
    if (!m_shown || m_shown->swings.empty())
        return;
    Timeline &timeline = m_motion->timeline();
    if (!timeline.isRunning())
        return;
    const Date now = timeline.date();
    const bool moving = isMoving();
    constexpr int horizon = int(1 / frameInterval);
    for (int k = 1; k <= horizon; ++k) {
        const Date at = now + k * frameInterval;
        if (largestDifference(m_shown->swings, swingsOf(air(m_uniforms, at, moving), m_reach, *m_shown)) >= frameStep) {
            // Half a tick early: the entry at `at`, whatever its rounding.
            timeline.skipUntil(at - frameInterval / 2);
            return;
        }
    }
    timeline.skipUntil(now + (horizon + 0.5) * frameInterval);
}

void LinenCurtain::paintCurtain(QPainter &painter, qreal pixelRatio)
{
    if (!ShaderLibrary::hasShaders() || m_reach.isEmpty())
        return;
    const QImage &linen = still(pixelRatio);
    if (linen.isNull())
        return;
    const QRectF bounds = boundingRect();
    m_shown = drapeFor(m_motion->date());
    painter.save();
    painter.setClipRect(bounds, Qt::IntersectClip);
    if (!isMoving()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bounds, linen);
    } else {
        paintDraped(painter, linen, *m_shown);
    }
    painter.restore();
}

} // namespace plinket
