#pragma once

// The arrival of an item the partner just placed: the item starts small and tilted (0.6, −6°) and
// springs to full size, upright; a photo also develops from washed-out to its true colours over
// 1.2 s; one spray of hearts leaves the top of the item, and the haptic hook plays "alignment".
// It plays when first shown with the arrival mark set, or when the mark is set later, and never
// twice in the effect's life; once the mark is gone the item shows plain.
//
// The item layer puts the item's view (and its halo and bead) under content(): the scale and turn
// apply to them and to the hearts, the colours only to them. It draws nothing itself.

#include "widgets/support/PaperEffectItems.h"
#include "widgets/support/AnimatedValue.h"

#include <QGraphicsObject>

namespace plinket {

class HeartSpray;

class ArrivalEffect : public QGraphicsObject {
    Q_OBJECT
public:
    explicit ArrivalEffect(QGraphicsItem *parent = nullptr);

    // The item's frame in this item's coordinates: the centre of the landing and the origin of the
    // spray (top centre, 8 % down).
    void setFrame(const QRectF &frame);
    QRectF frame() const { return m_frame; }

    // active: the item carries the arrival mark (and is no ink); developing: it is a photo.
    void setInputs(bool active, bool developing);
    bool isActive() const { return m_active; }
    bool isDeveloping() const { return m_developing; }

    bool hasLanded() const { return m_landed; }
    bool hasDeveloped() const { return m_developed; }
    int sprayCount() const { return m_sprays; }

    // The landing (0 → 1 on the arrival spring) and the developing (0 → 1, ease-out 1.2 s).
    AnimatedValue &landing() { return m_landing; }
    AnimatedValue &developing() { return m_develop; }
    HeartSpray &hearts() { return *m_hearts; }
    // The parent for the item's view, halo and bead; it carries the developing colours.
    QGraphicsObject *content() const { return m_content; }

    // What the item shows now: scale and turn about the frame's centre, and the colour grade.
    qreal currentScale() const;
    qreal currentRotation() const;
    DevelopEffect::Grade currentGrade() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void play();
    void apply();
    bool isShown() const;

    QRectF m_frame;
    bool m_active = false;
    bool m_developing = false;
    bool m_appeared = false;
    bool m_landed = false;
    bool m_developed = false;
    int m_sprays = 0;
    AnimatedValue m_landing{0};
    AnimatedValue m_develop{0};
    QGraphicsObject *m_content;
    DevelopEffect *m_grade;
    HeartSpray *m_hearts;
};

} // namespace plinket
