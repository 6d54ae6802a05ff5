#include "background/WindowFrame.h"

#include "support/ShaderLibrary.h"

#include <QPainter>

#include <cmath>

namespace plinket {

namespace {

// The live canvas is drawn at this many pixels per point: enough to show the frame's shape while
// the real picture renders, cheap enough for the first paint.
constexpr qreal kLiveScale = 0.25;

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
    const std::array<QColor, 5> palette = DS::Window::palette(finish);
    ShaderCall call;
    call.size = size;
    call.scale = scale;
    call.arguments = {ShaderFloat2{float(size.width()), float(size.height())}, roundedUniforms,
                      std::vector<QColor>(palette.begin(), palette.end())};
    return ShaderLibrary::board().render(QStringLiteral("windowFrame"), call).value_or(QImage());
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
    if (resized || !m_frameImage || m_frameImage->image.isNull() || !ShaderLibrary::hasShaders())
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
    const QSizeF size = m_size;
    const std::vector<float> uniforms = m_uniforms;
    const DS::Window::Finish finish = m_finish;
    const qreal scale = renderScale(m_scale);
    m_executor.run([size, uniforms, finish, scale] { return render(size, uniforms, finish, scale); }, this,
                   [this, id](QImage image) {
                       // Renders finish in any order; only the latest asked for may be shown.
                       if (m_requested != id)
                           return;
                       m_frameImage = FrameImage{id, std::move(image)};
                       update();
                   });
}

QRectF WindowFrame::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size);
}

void WindowFrame::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintFrame(*painter, boundingRect());
}

void WindowFrame::paintFrame(QPainter &painter, const QRectF &rect)
{
    if (!ShaderLibrary::hasShaders() || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_frameImage && !m_frameImage->image.isNull()) {
        painter.drawImage(rect, m_frameImage->image);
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
