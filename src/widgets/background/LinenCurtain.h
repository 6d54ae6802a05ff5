#pragma once

// The linen curtain over a partner's half of the window while that partner shares no place: the
// shader picture "windowCurtain", breathing slowly while ambient motion is allowed. The linen is
// rendered once per size, values and pixel scale (with the motion flag off, so the time does not
// matter) and each animated frame only stretches its rows sideways by the curtain's swing. Without
// the board's shaders nothing is drawn and nothing ticks.

#include "widgets/support/AmbientTimeline.h"
#include "widgets/support/BoardEnvironment.h"
#include "core/board/Wire.h"

#include <QGraphicsObject>
#include <QImage>

#include <memory>
#include <vector>

namespace plinket {

// Main thread.
class LinenCurtain : public QGraphicsObject {
    Q_OBJECT
public:
    // Frames per second of the breath, at most.
    static constexpr double frameInterval = 1.0 / 12.0;

    explicit LinenCurtain(const BoardEnvironment &environment = {}, QGraphicsItem *parent = nullptr);
    ~LinenCurtain() override;

    // The values for one frame: entry 5 the breath phase (seconds since 1970 ÷ 7.5, wrapped at 1000),
    // entry 6 the motion flag.
    static std::vector<float> air(const std::vector<float> &uniforms, Date date, bool moving);

    // The backdrop's size, the layout's 18 curtain values and the curtain's reach (its rectangle in
    // the backdrop; the item is placed at the reach's origin by its owner).
    void setInputs(QSizeF screen, const std::vector<float> &uniforms, const QRectF &reach);
    void setEnvironment(const BoardEnvironment &environment);

    // Moving: the ambient gate is open (and the shaders exist, or nothing moves at all).
    bool isMoving() const;
    Timeline &timeline() { return m_motion->timeline(); }
    // The values the present frame is drawn with.
    std::vector<float> currentAir() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // What paint() draws, at `pixelRatio` device pixels per point, with its top-left corner at the
    // painter's origin.
    void paintCurtain(QPainter &painter, qreal pixelRatio);

private:
    const QImage &still(qreal pixelRatio);

    std::unique_ptr<AmbientTimeline> m_motion;
    QSizeF m_screen;
    std::vector<float> m_uniforms;
    QRectF m_reach;
    // The linen at rest, and what it was rendered for.
    QImage m_still;
    std::vector<float> m_stillUniforms;
    QSizeF m_stillSize;
    qreal m_stillScale = 0;
};

} // namespace plinket
