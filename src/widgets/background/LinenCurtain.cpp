#include "widgets/background/LinenCurtain.h"

#include "design/DesignWindowStyles.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QPainter>

#include <cmath>

namespace plinket {

namespace {

// The rows of an animated frame are stretched in bands this many points high; the swing changes
// by a fraction of a point across one.
constexpr qreal kBand = 4;

// The still is rendered at the display's pixels (at least one per point), so that a frame's bands
// are drawn nearly pixel for pixel and need no filtering: a band is stretched by well under one
// per cent, which unfiltered drawing shows as at most a pixel's shift.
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

} // namespace

LinenCurtain::LinenCurtain(const BoardEnvironment &environment, QGraphicsItem *parent)
    : QGraphicsObject(parent),
      m_motion(std::make_unique<AmbientTimeline>(environment, this, frameInterval, [this] { return isMoving(); }))
{
    setAcceptedMouseButtons(Qt::NoButton);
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
        m_still = ShaderLibrary::board().render(QStringLiteral("windowCurtain"), call).value_or(QImage());
        m_stillScale = scale;
        m_stillSize = m_reach.size();
        m_stillUniforms = key;
    }
    return m_still;
}

void LinenCurtain::paintCurtain(QPainter &painter, qreal pixelRatio)
{
    if (!ShaderLibrary::hasShaders() || m_reach.isEmpty())
        return;
    const QImage &linen = still(pixelRatio);
    if (linen.isNull())
        return;
    const QRectF bounds = boundingRect();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(bounds);
    const std::vector<float> frame = currentAir();
    if (!isMoving() || frame.size() < 18) {
        painter.drawImage(bounds, linen);
        painter.restore();
        return;
    }
    // Each band of rows stretches from the curtain's outer edge by the swing at its height, as the
    // shader moves the linen with the motion flag on.
    const WindowShaders::CurtainSpan span = WindowShaders::curtainSpan(frame);
    const double width = std::abs(span.leading - span.outer);
    const qreal outer = span.outer - m_reach.left();
    const qreal sy = linen.height() / bounds.height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (qreal y = 0; y < bounds.height(); y += kBand) {
        const qreal h = std::min(kBand, bounds.height() - y);
        const double swing = WindowShaders::curtainSwing(frame, m_reach.top() + y + h / 2);
        const double k = width > 0 ? (width + swing) / width : 1;
        const QRectF target(outer + (0 - outer) * k, y, bounds.width() * k, h);
        painter.drawImage(target, linen, QRectF(0, y * sy, linen.width(), h * sy));
    }
    painter.restore();
}

} // namespace plinket
