#pragma once

// A small spray of hearts in the thread colour: they burst upward from a point, fall back a little
// and fade within a second. The arrival of an item fires one; the countdown fires one at its moment.
// Nothing here is random: every burst is the same, so pictures and tests repeat. It takes no
// clicks or hovers.

#include <QGraphicsObject>
#include <QVariantAnimation>

#include <memory>
#include <vector>

namespace plinket {

class HeartSpray : public QGraphicsObject {
    Q_OBJECT
public:
    // One heart of a burst at a moment.
    struct Particle {
        QPointF centre;
        qreal size = 0;    // the heart's width
        qreal opacity = 0;
        qreal rotation = 0; // degrees
    };

    static constexpr int heartsPerBurst = 9;
    static constexpr double lifetime = 1.1; // seconds

    // The hearts of a burst from `origin`, `seconds` after it fired; none from `lifetime` on.
    static std::vector<Particle> particles(QPointF origin, double seconds);
    static void paintHeart(QPainter &painter, const Particle &particle);
    // How far from its origin a burst ever reaches.
    static QRectF reach(QPointF origin);

    explicit HeartSpray(QGraphicsItem *parent = nullptr);
    ~HeartSpray() override;

    // Fires a burst from `origin` (in this item's coordinates).
    void spray(QPointF origin);
    // Bursts still in the air.
    int burstCount() const { return int(m_bursts.size()); }
    // The clock of a burst, for tests to set its current time.
    QVariantAnimation &burstAnimation(int index) { return *m_bursts.at(index)->clock; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    struct Burst {
        QPointF origin;
        std::unique_ptr<QVariantAnimation> clock;
    };
    void finish(QVariantAnimation *clock);

    std::vector<std::unique_ptr<Burst>> m_bursts;
    QRectF m_bounds;
};

} // namespace plinket
