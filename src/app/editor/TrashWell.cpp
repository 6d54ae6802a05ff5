#include "app/editor/TrashWell.h"

#include "app/editor/PaintOutside.h"
#include "design/DesignColor.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace plinket {

namespace {

// Nearness swings the lid, turns the colour and grows the well on a spring of its own.
constexpr DS::Animation nearMotion = DS::Animation::of(DS::Spring{0.26, 0.7});

constexpr qreal binInkOpacity = 0.6;
constexpr qreal nearTintOpacity = 0.8;

} // namespace

QPainterPath TrashWell::lidPath(const QRectF &frame, double openness)
{
    const qreal x0 = frame.left(), y0 = frame.top(), w = frame.width(), h = frame.height();
    const qreal x1 = frame.right(), y1 = frame.bottom(), xm = x0 + w / 2;

    QPainterPath can;
    can.moveTo(x0 + 0.16 * w, y0 + 0.34 * h);
    can.lineTo(x0 + 0.26 * w, y1);
    can.lineTo(x1 - 0.26 * w, y1);
    can.lineTo(x1 - 0.16 * w, y0 + 0.34 * h);

    const QPointF hinge(x0 + 0.08 * w, y0 + 0.18 * h);
    QPainterPath lid;
    lid.moveTo(hinge);
    lid.lineTo(x1 - 0.08 * w, y0 + 0.18 * h);
    lid.moveTo(xm - 0.12 * w, y0 + 0.18 * h);
    lid.lineTo(xm - 0.12 * w, y0 + 0.04 * h);
    lid.lineTo(xm + 0.12 * w, y0 + 0.04 * h);
    lid.lineTo(xm + 0.12 * w, y0 + 0.18 * h);

    // With y pointing down, a negative angle turns counter-clockwise on screen: the right end lifts.
    QTransform turn;
    turn.translate(hinge.x(), hinge.y());
    turn.rotate(openness * -DS::Well::lidOpenDegrees);
    turn.translate(-hinge.x(), -hinge.y());
    can.addPath(turn.map(lid));
    return can;
}

QColor TrashWell::nearTint()
{
    return DS::withOpacity(DS::thread, nearTintOpacity);
}

void TrashWell::paint(QPainter &painter, const QRectF &well, const Look &look)
{
    if (well.isEmpty() || look.opacity <= 0 || look.scale <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * look.opacity);
    const QPointF centre = well.center();
    painter.translate(centre);
    painter.scale(look.scale, look.scale);
    painter.translate(-centre);

    QPainterPath circle;
    circle.addEllipse(well);
    DS::paintGlassShadow(painter, circle);
    // The two glasses cross-fade while the nearness moves; at rest only one is drawn.
    const qreal near = std::clamp(look.nearness, 0.0, 1.0);
    const qreal base = painter.opacity();
    if (near < 1) {
        painter.setOpacity(base * (1 - near));
        DS::paintGlassSurface(painter, circle, GlassRole::regular());
    }
    if (near > 0) {
        painter.setOpacity(base * near);
        DS::paintGlassSurface(painter, circle, GlassRole::prominent(nearTint()));
    }
    painter.setOpacity(base);

    QRectF frame(QPointF(), drawingSize);
    frame.moveCenter(centre);
    QPen pen(DS::mixPerceptual(DS::withOpacity(DS::Glass::ink, binInkOpacity), Qt::white, near), lineWidth, Qt::SolidLine,
             Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(lidPath(frame, look.openness));
    painter.restore();
}

TrashWell::Look TrashWell::restingLook(bool present, bool near)
{
    const qreal n = near ? 1 : 0;
    if (!present)
        return {0, absentScale, n, n};
    return {1, near ? DS::Well::nearScale : 1.0, n, n};
}

TrashWell::TrashWell(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(int(sideLength), int(sideLength));
    // Hidden while absent, yet keeping its place in a layout.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setAccessibleName(tr("trash"));
    // The shadow reaches past the widget's square; the margin is what is left of it there.
    const qreal margin = DS::Glass::shadowReach - (sideLength - DS::Well::diameter) / 2;
    setGraphicsEffect(new PaintOutsideEffect(this, margin, [this](QPainter &p) { paint(p, wellRect(), look()); }));
    connect(&m_presence, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&m_presence.animation(), &QAbstractAnimation::finished, this, &TrashWell::presenceSettled);
    connect(&m_nearness, &AnimatedValue::valueChanged, this, [this] { update(); });
    hide();
}

void TrashWell::setPresent(bool present)
{
    if (present == m_present)
        return;
    m_present = present;
    if (present)
        show();
    m_presence.animateTo(present ? 1 : 0, DS::Motion::chromePop);
}

void TrashWell::setNear(bool near)
{
    if (near == m_near)
        return;
    m_near = near;
    m_nearness.animateTo(near ? 1 : 0, nearMotion);
}

void TrashWell::presenceSettled()
{
    // Faded out: hidden, which also takes it out of the accessibility tree.
    if (!m_present)
        hide();
}

QRectF TrashWell::wellRect() const
{
    QRectF well(QPointF(), QSizeF(DS::Well::diameter, DS::Well::diameter));
    well.moveCenter(QRectF(rect()).center());
    return well;
}

TrashWell::Look TrashWell::look() const
{
    const qreal p = m_presence.value();
    const qreal n = m_nearness.value();
    // Absent: 0.6 whatever the nearness; present: 1, growing to 1.1 as the drag comes near.
    const qreal restingScale = 1 + (DS::Well::nearScale - 1) * n;
    return {std::clamp(p, 0.0, 1.0), absentScale + (restingScale - absentScale) * p, n, n};
}

QSize TrashWell::sizeHint() const
{
    return QSize(int(sideLength), int(sideLength));
}

void TrashWell::paintEvent(QPaintEvent *)
{
    // Reached only without the outside effect; the shadow is then cut at the widget's edges.
    QPainter painter(this);
    paint(painter, wellRect(), look());
}

} // namespace plinket
