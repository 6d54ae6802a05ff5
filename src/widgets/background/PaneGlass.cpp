/*
 * Draws a pane's finished picture through the "windowGlass" shader, or plain where there are no
 * shaders. setInputs() supplies the picture and the weather, the weather and the ambient gate
 * decide whether the timeline runs, and paintGlass() takes the time from it. While the glass
 * moves, frames are painted directly and nothing is kept; while it is paused, one result is kept
 * and reused until its values, picture or size change.
 */
#include "widgets/background/PaneGlass.h"

#include "widgets/support/PaintedArea.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/shaders/WindowShaders.h"

#include <QPainter>

namespace plinket {

// The timeline's condition can read m_motion through isPaused(), so refresh() is called from the
// body, once the pointer is set.
PaneGlass::PaneGlass(const BoardEnvironment &environment, QGraphicsItem *parent)
    : QGraphicsObject(parent),
      m_motion(std::make_unique<AmbientTimeline>(environment, this, frameInterval, [this] { return !isPaused(); }))
{
    setAcceptedMouseButtons(Qt::NoButton);
    m_motion->refresh();
}

PaneGlass::~PaneGlass() = default;

void PaneGlass::setInputs(PaneGlassInputs inputs, QSizeF size)
{
    // Has to run before m_size changes: boundingRect() is derived from it, and the scene must
    // still find the item under its old bounds.
    if (size != m_size)
        prepareGeometryChange();
    m_inputs = std::move(inputs);
    m_size = size;
    // Comes after the new inputs are stored, because their weather decides whether the timeline
    // may run.
    m_motion->refresh();
    update();
}

void PaneGlass::setEnvironment(const BoardEnvironment &environment)
{
    m_motion->setEnvironment(environment);
}

bool PaneGlass::isPaused() const
{
    return !(PaneComposite::glassMoves(WindowWeather::from(m_inputs.here.weather)) && m_motion->isGateOpen()
             && ShaderLibrary::hasShaders());
}

PaneComposite::GlassArguments PaneGlass::arguments() const
{
    // A paused timeline keeps its last date, so a still keeps its drops where they were.
    return PaneComposite::glassArguments(m_inputs.here, m_inputs.heading, m_motion->date(), m_size, m_inputs.heart,
                                         m_inputs.heartX);
}

QRectF PaneGlass::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size);
}

void PaneGlass::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    paintGlass(*painter);
}

void PaneGlass::paintGlass(QPainter &painter)
{
    const QRectF bounds = boundingRect();
    // Empty bounds end here, which also keeps the divisions by the pane's width below from meeting
    // 0.
    if (bounds.isEmpty() || m_inputs.picture.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!ShaderLibrary::hasShaders()) {
        painter.drawImage(bounds, m_inputs.picture);
        painter.restore();
        return;
    }
    const PaneComposite::GlassArguments a = arguments();
    ShaderCall call;
    call.size = m_size;
    call.scale = m_inputs.picture.width() / m_size.width();
    call.layer = m_inputs.picture;
    call.arguments = {ShaderFloat2{float(m_size.width()), float(m_size.height())},
                      a.time, a.rain, a.snow, a.frost, a.mist, a.wind, a.seed, a.scale, a.heart, a.heartX};
    if (!isPaused()) {
        // A moving frame goes straight to the screen; keeping it would only cost a copy.
        m_made = QImage();
        // With both gone, the first paint after a pause finds m_made null and makes the still
        // anew.
        m_mark = QImage();
        if (!ShaderLibrary::board().paintLayer(QStringLiteral("windowGlass"), painter, bounds, call))
            painter.drawImage(bounds, m_inputs.picture);
        painter.restore();
        return;
    }
    // Exact comparison works because a paused time does not advance; the cache key tells a new
    // picture without comparing pixels.
    if (m_made.isNull() || !(m_madeFor == a) || m_madeFrom != m_inputs.picture.cacheKey() || m_madeSize != m_size) {
        m_made = QImage(); // not two pane-sized pictures at once
        m_mark = QImage();
        const ShaderLibrary &library = ShaderLibrary::board();
        std::optional<WindowShaders::GlassMark> clear;
        if (library.carriesBuiltIn(QStringLiteral("windowGlass")))
            clear = WindowShaders::clearGlassMark(call);
        if (clear) {
            // A copy of the pane with a stroke on it would double the pane's memory for a heart.
            m_made = m_inputs.picture;
            m_mark = std::move(clear->image);
            m_markAt = clear->at;
        } else {
            m_made = library.render(QStringLiteral("windowGlass"), call).value_or(QImage());
        }
        // Keeping the plain picture after a failed render also stops the shader from being tried
        // again at each paint.
        if (m_made.isNull())
            m_made = m_inputs.picture;
        m_madeFor = a;
        m_madeFrom = m_inputs.picture.cacheKey();
        m_madeSize = m_size;
    }
    drawPicture(painter, bounds, m_made);
    if (!m_mark.isNull()) {
        // Placed as the picture's own pixels are stretched over the pane, to the fraction.
        const qreal sx = bounds.width() / m_made.width(), sy = bounds.height() / m_made.height();
        // A picture 1600 pixels wide over 800 points gives sx = 0.5, so a mark 100 pixels wide at
        // x 400 is drawn 50 points wide at 200.
        painter.drawImage(QRectF(m_markAt.x() * sx, m_markAt.y() * sy, m_mark.width() * sx, m_mark.height() * sy), m_mark);
    }
    painter.restore();
}

// A still that merely shares the input picture's pixels counts as 0; only a rendered one, a
// picture since replaced, and the mark add bytes.
qint64 PaneGlass::keptBytes() const
{
    const qint64 made = m_made.cacheKey() == m_inputs.picture.cacheKey() ? 0 : m_made.sizeInBytes();
    return made + m_mark.sizeInBytes();
}

} // namespace plinket
