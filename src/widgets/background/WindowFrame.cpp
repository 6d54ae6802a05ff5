#include "widgets/background/WindowFrame.h"

#include "widgets/support/PaintedArea.h"
#include "widgets/support/ShaderLibrary.h"

#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <cmath>
#include <utility>

namespace plinket {

namespace {

// The live canvas is drawn at this many pixels per point: enough to show the frame's shape while
// the real picture renders, cheap enough for the first paint.
constexpr qreal kLiveScale = 0.25;

// A picture drawn smoothly stretched reads its neighbours: inside this margin (points) of its clear
// glass it is clear too.
constexpr double kClearMargin = 2;

// A relight writes this many rows at a time, and stops for the event loop after this long: a light
// step is a background's business and must not hold up a paint.
constexpr int kStepRows = 16;
constexpr qint64 kStepNanoseconds = 3'000'000;

bool present(float line) { return line > -999999.0f; }

ShaderCall frameCall(QSizeF size, const std::vector<float> &roundedUniforms, DS::Window::Finish finish, qreal scale)
{
    const std::array<QColor, 5> palette = DS::Window::palette(finish);
    ShaderCall call;
    call.size = size;
    call.scale = scale;
    call.arguments = {ShaderFloat2{float(size.width()), float(size.height())}, roundedUniforms,
                      std::vector<QColor>(palette.begin(), palette.end())};
    return call;
}

// What a full render hands back: the picture, and the terms to relight it with when the library's
// function is this program's own.
struct FullRender {
    WindowShaders::FramePicture picture;
    std::shared_ptr<const WindowShaders::FrameTerms> terms;
    bool skipped = false; // overtaken before it started
};

// Where a frame picture made from these (rounded) values is clear glass, shrunk by the margin: inside
// either glass rectangle on its own side of the centre, away from every glazing bar.
QRegion clearGlass(const std::vector<float> &u)
{
    QRegion clear;
    if (u.size() < 25)
        return clear;
    const auto inner = [](double x0, double y0, double x1, double y1) {
        const int l = int(std::ceil(x0 + kClearMargin)), t = int(std::ceil(y0 + kClearMargin));
        const int r = int(std::floor(x1 - kClearMargin)), b = int(std::floor(y1 - kClearMargin));
        return r > l && b > t ? QRegion(l, t, r - l, b - t) : QRegion();
    };
    const auto outer = [](double x0, double y0, double x1, double y1) {
        const int l = int(std::floor(x0 - kClearMargin)), t = int(std::floor(y0 - kClearMargin));
        const int r = int(std::ceil(x1 + kClearMargin)), b = int(std::ceil(y1 + kClearMargin));
        return QRegion(l, t, r - l, b - t);
    };
    const double centre = (double(u[11]) + double(u[13])) / 2;
    const double bar = u[17];
    for (size_t side = 0; side < 2; ++side) {
        const size_t g = side == 0 ? 1 : 5;
        double x0 = u[g], y0 = u[g + 1], x1 = u[g + 2], y1 = u[g + 3];
        if (side == 0)
            x1 = std::min(x1, centre);
        else
            x0 = std::max(x0, centre);
        QRegion glass = inner(x0, y0, x1, y1);
        if (glass.isEmpty())
            continue;
        if (bar > 0) {
            for (size_t i = 18; i <= 20; ++i)
                if (present(u[i]))
                    glass -= outer(x0, u[i] - bar / 2, x1, u[i] + bar / 2);
            for (size_t i = side == 0 ? 21 : 23, last = i + 2; i < last; ++i)
                if (present(u[i]))
                    glass -= outer(u[i] - bar / 2, y0, u[i] + bar / 2, y1);
        }
        clear += glass;
    }
    return clear;
}

} // namespace

size_t qHash(const FrameID &id, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, id.width, id.height, id.scale + 0.0, int(id.finish));
    for (float v : id.uniforms)
        h = qHashMulti(h, v + 0.0f);
    return h;
}

QDebug operator<<(QDebug d, const FrameID &id)
{
    QDebugStateSaver saver(d);
    d.nospace() << "FrameID(" << id.width << " × " << id.height << " @" << id.scale << ", "
                << toString(id.finish) << ", " << id.uniforms.size() << " values)";
    return d;
}

WindowFrame::WindowFrame(RenderExecutor *executor, QGraphicsItem *parent)
    : QGraphicsObject(parent), m_executor(executor ? *executor : RenderExecutor::threadPool())
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

std::vector<float> WindowFrame::rounded(const std::vector<float> &uniforms)
{
    std::vector<float> out;
    out.reserve(uniforms.size());
    for (float v : uniforms)
        out.push_back(std::round(v * 256.0f) * (1.0f / 256.0f));
    return out;
}

FrameID WindowFrame::key(QSizeF size, qreal displayScale, const std::vector<float> &roundedUniforms,
                         DS::Window::Finish finish)
{
    return {int(size.width()), int(size.height()), displayScale, roundedUniforms, finish};
}

qreal WindowFrame::renderScale(qreal displayScale)
{
    return displayScale > 1 ? displayScale : 1;
}

QImage WindowFrame::render(QSizeF size, const std::vector<float> &roundedUniforms, DS::Window::Finish finish,
                           qreal scale)
{
    return render(ShaderLibrary::board(), size, roundedUniforms, finish, scale);
}

QImage WindowFrame::render(const ShaderLibrary &library, QSizeF size, const std::vector<float> &roundedUniforms,
                           DS::Window::Finish finish, qreal scale)
{
    return library.render(QStringLiteral("windowFrame"), frameCall(size, roundedUniforms, finish, scale))
        .value_or(QImage());
}

void WindowFrame::setInputs(const std::vector<float> &frameUniforms, DS::Window::Finish finish, QSizeF size)
{
    const bool resized = size != m_size;
    if (resized)
        prepareGeometryChange();
    m_uniforms = rounded(frameUniforms);
    m_finish = finish;
    m_size = size;
    request();
    // Until the new picture arrives the last one shows as it did: only a new size, or the live
    // canvas (no picture yet), draws differently now. The arrival repaints.
    if (resized || !m_frameImage || m_frameImage->picture.isNull() || !ShaderLibrary::hasShaders())
        update();
}

void WindowFrame::setDisplayScale(qreal scale)
{
    m_scale = scale;
    request();
}

FrameID WindowFrame::currentKey() const
{
    return key(m_size, m_scale, m_uniforms, m_finish);
}

void WindowFrame::request()
{
    if (!ShaderLibrary::hasShaders())
        return;
    const FrameID id = currentKey();
    if (m_requested == id)
        return;
    m_requested = id;
    if (!(m_size.width() > 1 && m_size.height() > 1))
        return;
    if (!requestLight(id))
        renderInFull(id);
}

bool WindowFrame::requestLight(const FrameID &id)
{
    // Only the light moved since the kept terms were made, and the picture shown is theirs.
    if (!m_terms || !m_termsFor || m_termsFor->width != id.width || m_termsFor->height != id.height
        || m_termsFor->scale != id.scale || m_termsFor->finish != id.finish || !m_terms->fits(id.uniforms)
        || !m_frameImage || !m_terms->shapes(m_frameImage->picture))
        return false;
    ++m_renders.relit;
    startRelight(id, piecesRegion() - hiddenPixels(), true);
    return true;
}

void WindowFrame::startRelight(const FrameID &id, const QRegion &work, bool newLight)
{
    m_relight = Relight{id, m_terms->lightOf(id.uniforms), work, 0, newLight};
    queueStep();
}

void WindowFrame::queueStep()
{
    if (!m_stepQueued) {
        m_stepQueued = true;
        // A timer rather than a posted event: the paints waiting go first.
        QTimer::singleShot(0, this, [this] {
            m_stepQueued = false;
            relightStep();
        });
    }
}

void WindowFrame::relightStep()
{
    if (!m_relight || !m_frameImage || !m_terms)
        return;
    Relight &job = *m_relight;
    WindowShaders::FramePicture &picture = m_frameImage->picture;
    const int rows = picture.pixels.height();
    std::vector<QRect> changed;
    QElapsedTimer spent;
    spent.start();
    while (job.row < rows && spent.nsecsElapsed() < kStepNanoseconds) {
        const int end = std::min(rows, job.row + kStepRows);
        const std::vector<QRect> moved = m_terms->relightInPlace(job.light, picture, job.work, job.row, end);
        changed.insert(changed.end(), moved.begin(), moved.end());
        job.row = end;
    }
    updatePixels(changed);
    if (job.row < rows) {
        queueStep();
        return;
    }
    const Relight done = std::move(job);
    m_relight.reset();
    if (done.newLight) {
        m_frameImage->id = done.id;
        m_stale = piecesRegion() - done.work;
    } else {
        m_stale -= done.work;
    }
    catchUp();
}

void WindowFrame::catchUp()
{
    if (m_relight || m_stale.isEmpty() || !m_frameImage || !m_terms || !m_terms->shapes(m_frameImage->picture))
        return;
    const QRegion shows = m_stale - hiddenPixels();
    if (!shows.isEmpty())
        startRelight(m_frameImage->id, shows, false);
}

void WindowFrame::setCovered(const QRegion &covered)
{
    if (covered == m_covered)
        return;
    m_covered = covered;
    catchUp();
}

QRegion WindowFrame::piecesRegion() const
{
    QRegion all;
    if (m_frameImage)
        for (const WindowShaders::FramePicture::Piece &p : m_frameImage->picture.pieces)
            all += p.rect;
    return all;
}

QRegion WindowFrame::hiddenPixels() const
{
    if (!m_frameImage || m_frameImage->picture.isNull() || m_covered.isEmpty() || m_size.isEmpty())
        return {};
    const QSize pixels = m_frameImage->picture.pixels;
    const qreal sx = pixels.width() / m_size.width(), sy = pixels.height() / m_size.height();
    QRegion under;
    for (const QRect &r : m_covered) {
        const int l = int(std::ceil(r.left() * sx)), t = int(std::ceil(r.top() * sy));
        const int e = int(std::floor((r.right() + 1) * sx)), b = int(std::floor((r.bottom() + 1) * sy));
        if (e > l && b > t)
            under += QRect(l, t, e - l, b - t);
    }
    // Drawn smoothly stretched, a pixel reads its neighbours: only those wholly inside stay hidden.
    return under & under.translated(1, 0) & under.translated(-1, 0) & under.translated(0, 1) & under.translated(0, -1);
}

void WindowFrame::updatePixels(const std::vector<QRect> &pixels)
{
    if (pixels.empty() || !m_frameImage)
        return;
    QGraphicsScene *host = scene();
    const QSize size = m_frameImage->picture.pixels;
    const qreal sx = m_size.width() / size.width(), sy = m_size.height() / size.height();
    for (const QRect &r : pixels) {
        const QRectF area = QRectF(r.left() * sx, r.top() * sy, r.width() * sx, r.height() * sy).adjusted(-1, -1, 1, 1);
        if (host)
            host->update(mapRectToScene(area));
        else
            update(area);
    }
}

void WindowFrame::renderInFull(const FrameID &id)
{
    ++m_renders.full;
    // The kept terms cannot give the new picture: they go before the new ones are made. The
    // picture shown stays until the new one comes, in the light it has.
    m_terms.reset();
    m_termsFor.reset();
    m_relight.reset();
    const QSizeF size = m_size;
    const std::vector<float> uniforms = m_uniforms;
    const DS::Window::Finish finish = m_finish;
    const qreal scale = renderScale(m_scale);
    auto made = std::make_shared<FullRender>();
    const RenderSeries::Ticket ticket = m_fullRenders.next();
    // A copy of the library: the worker must not read one the main thread may replace meanwhile.
    m_executor.run(
        [library = ShaderLibrary::board(), size, uniforms, finish, scale, made, ticket] {
            // A later picture is on its way: this one would hardly show.
            if (ticket.overtaken()) {
                made->skipped = true;
                return QImage();
            }
            // Only this program's own function is known to split by the light; another library's
            // picture is made whole each time.
            if (library.carriesBuiltIn(QStringLiteral("windowFrame"))) {
                made->terms = WindowShaders::FrameTerms::make(frameCall(size, uniforms, finish, scale));
                if (made->terms)
                    made->picture = made->terms->relight(uniforms);
            } else {
                made->picture = WindowShaders::FramePicture::of(render(library, size, uniforms, finish, scale));
            }
            return QImage();
        },
        this, [this, id, made](QImage) {
            // Renders finish in any order; only the latest asked for may be shown.
            if (m_requested != id || made->skipped)
                return;
            m_terms = std::move(made->terms);
            m_termsFor = id;
            show(id, std::move(made->picture));
        });
}

void WindowFrame::show(const FrameID &id, WindowShaders::FramePicture picture)
{
    // A whole picture has every pixel in its light.
    m_relight.reset();
    m_stale = QRegion();
    if (m_frameImage && !picture.isNull() && m_frameImage->picture == picture) {
        // Not a byte moved: the picture shown stays, and nothing repaints.
        m_frameImage->id = id;
        return;
    }
    const std::optional<FrameImage> before = std::exchange(m_frameImage, FrameImage{id, std::move(picture)});
    updateChanged(before);
}

size_t WindowFrame::keptBytes() const
{
    return (m_frameImage ? m_frameImage->picture.bytes() : 0) + (m_terms ? m_terms->bytes() : 0)
           + size_t(m_live.sizeInBytes());
}

QRectF WindowFrame::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size);
}

void WindowFrame::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintFrame(*painter, boundingRect());
}

void WindowFrame::updateChanged(const std::optional<FrameImage> &before)
{
    const FrameID &now = m_frameImage->id;
    if (!before || before->picture.isNull() || m_frameImage->picture.isNull() || before->id.width != now.width
        || before->id.height != now.height || before->id.scale != now.scale) {
        update();
        return;
    }
    // Glass clear in both pictures shows the same (nothing) before and after.
    const QRegion changed = QRegion(boundingRect().toAlignedRect())
                            - (clearGlass(before->id.uniforms) & clearGlass(now.uniforms));
    // Through the scene: the item's own updates of one turn would be united into one rectangle.
    QGraphicsScene *host = scene();
    if (!host) {
        update();
        return;
    }
    for (const QRect &r : changed)
        host->update(mapRectToScene(QRectF(r)));
}

bool WindowFrame::paintExact(QPainter &painter, const QRectF &rect) const
{
    const WindowShaders::FramePicture &picture = m_frameImage->picture;
    // The picture's pixels fall on the device's: copied as they are, where Qt would otherwise
    // filter every one of them (and hand tall pieces to its thread pool).
    const std::optional<QPoint> at = pixelOrigin(painter, rect, picture.pixels);
    if (!at)
        return false;
    const QPoint origin = *at;
    const QTransform t = painter.deviceTransform();
    const QRect area = paintedArea(painter);
    painter.save();
    // Asked for smooth transforms, the raster engine takes its generic path even one to one.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setWorldTransform(painter.worldTransform() * t.inverted());
    for (const WindowShaders::FramePicture::Piece &piece : picture.pieces) {
        const QRect placed = piece.rect.translated(origin);
        const QRect part = area.isNull() ? placed : placed & area;
        if (!part.isEmpty())
            painter.drawImage(part.topLeft(), piece.image, part.translated(-placed.topLeft()));
    }
    painter.restore();
    return true;
}

void WindowFrame::paintFrame(QPainter &painter, const QRectF &rect)
{
    if (!ShaderLibrary::hasShaders() || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_frameImage && !m_frameImage->picture.isNull() && paintExact(painter, rect)) {
        // Drawn one to one.
    } else if (m_frameImage && !m_frameImage->picture.isNull()) {
        // Only the part being repainted: the linen moving over the frame repaints small parts.
        const WindowShaders::FramePicture &picture = m_frameImage->picture;
        QRectF target = rect;
        bool invertible = false;
        const QTransform toItem = painter.deviceTransform().inverted(&invertible);
        if (const QRect area = paintedArea(painter); !area.isNull() && invertible)
            target &= toItem.mapRect(QRectF(area));
        // The picture stretched over `rect`, as the pieces it has.
        const qreal sx = picture.pixels.width() / rect.width(), sy = picture.pixels.height() / rect.height();
        for (const WindowShaders::FramePicture::Piece &piece : picture.pieces) {
            const QRectF placed(rect.left() + piece.rect.left() / sx, rect.top() + piece.rect.top() / sy,
                                piece.rect.width() / sx, piece.rect.height() / sy);
            const QRectF part = placed & target;
            if (part.isEmpty())
                continue;
            painter.drawImage(part, piece.image,
                              QRectF((part.left() - placed.left()) * sx, (part.top() - placed.top()) * sy,
                                     part.width() * sx, part.height() * sy));
        }
    } else {
        const FrameID id = currentKey();
        if (m_live.isNull() || !(m_liveKey == id)) {
            m_live = render(m_size, m_uniforms, m_finish, kLiveScale);
            m_liveKey = id;
        }
        if (!m_live.isNull())
            painter.drawImage(rect, m_live);
    }
    painter.restore();
}

} // namespace plinket
