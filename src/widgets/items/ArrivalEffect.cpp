#include "widgets/items/ArrivalEffect.h"

#include "widgets/items/HeartSpray.h"
#include "widgets/support/Haptics.h"

#include "design/DesignMotion.h"
#include "widgets/support/ItemGeometry.h"

#include <QGraphicsScene>

namespace plinket {

namespace {
constexpr qreal arrivingScale = 0.6;
constexpr qreal arrivingTurn = -6;
constexpr DevelopEffect::Grade washedOut{0.12, 0.62, 0.22};
constexpr DS::Animation developMotion = DS::Animation::of(DS::TimingCurve::easeOut(1.2));

// An item that only holds others: it covers what it holds (see ArrivalEffect::boundingRect).
class Holder final : public QGraphicsObject {
public:
    using QGraphicsObject::QGraphicsObject;
    QRectF boundingRect() const override { return childrenBoundingRect(); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

} // namespace

ArrivalEffect::ArrivalEffect(QGraphicsItem *parent)
    : QGraphicsObject(parent), m_content(new Holder(this)), m_grade(new DevelopEffect(this)),
      m_hearts(new HeartSpray(this))
{
    setFlag(ItemHasNoContents);
    setAcceptedMouseButtons(Qt::NoButton);
    m_content->setFlag(ItemHasNoContents);
    m_content->setAcceptedMouseButtons(Qt::NoButton);
    m_content->setGraphicsEffect(m_grade);
    // The hearts fly above the item, outside its colours.
    m_hearts->setZValue(1);
    // Made under a parent already on screen, it has appeared: its scene change came before it was
    // an arrival effect.
    m_appeared = isShown();
    connect(&m_landing, &AnimatedValue::valueChanged, this, &ArrivalEffect::apply);
    connect(&m_develop, &AnimatedValue::valueChanged, this, &ArrivalEffect::apply);
    apply();
}

void ArrivalEffect::setFrame(const QRectF &frame)
{
    m_frame = frame;
    apply();
}

void ArrivalEffect::setInputs(bool active, bool developing)
{
    const bool turnedOn = active && !m_active;
    m_active = active;
    m_developing = developing;
    apply();
    if (turnedOn && m_appeared)
        play();
}

qreal ArrivalEffect::currentScale() const
{
    if (!m_active)
        return 1;
    return arrivingScale + (1 - arrivingScale) * m_landing.value();
}

qreal ArrivalEffect::currentRotation() const
{
    if (!m_active)
        return 0;
    return arrivingTurn * (1 - m_landing.value());
}

DevelopEffect::Grade ArrivalEffect::currentGrade() const
{
    if (!(m_active && m_developing))
        return {};
    const qreal d = m_develop.value();
    return {washedOut.saturation + (1 - washedOut.saturation) * d, washedOut.contrast + (1 - washedOut.contrast) * d,
            washedOut.brightness * (1 - d)};
}

void ArrivalEffect::apply()
{
    setOriginOf(*this, m_frame.center());
    setScaleOf(*this, currentScale());
    setRotationOf(*this, currentRotation());
    const DevelopEffect::Grade grade = currentGrade();
    m_grade->setGrade(grade);
    // No grade, no effect pass: a plain item costs nothing extra.
    m_grade->setEnabled(!grade.isIdentity());
}

void ArrivalEffect::play()
{
    if (!m_active || m_landed)
        return;
    m_landed = true;
    m_landing.animateTo(1, DS::Motion::arrival);
    if (m_developing) {
        m_developed = true;
        m_develop.animateTo(1, developMotion);
    }
    ++m_sprays;
    m_hearts->spray(QPointF(m_frame.left() + 0.5 * m_frame.width(), m_frame.top() + 0.08 * m_frame.height()));
    Haptics::perform(Haptics::Pattern::alignment);
}

bool ArrivalEffect::isShown() const
{
    return scene() && isVisible();
}

QVariant ArrivalEffect::itemChange(GraphicsItemChange change, const QVariant &value)
{
    const QVariant result = QGraphicsObject::itemChange(change, value);
    if ((change == ItemSceneHasChanged || change == ItemVisibleHasChanged) && !m_appeared && isShown()) {
        m_appeared = true;
        play();
    }
    return result;
}

QRectF ArrivalEffect::boundingRect() const
{
    // Not an empty rectangle: when a view listens to the scene's changes, Qt reads the new
    // geometry of an item without area as a change of the whole scene, at every frame of a landing.
    return childrenBoundingRect();
}

void ArrivalEffect::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}

} // namespace plinket
