#pragma once

// Stand-in for the red thread: the board keeps one per tie time above every item and removes it
// once the tie is 10 s old, but this one draws nothing and runs no animation. The thread's own view
// takes its place when it is built; it must finish at most 6.7 s after it first shows, a tie in
// the future counting as just tied.

#include "core/board/Wire.h"

#include <QGraphicsObject>

namespace plinket {

class ThreadLayer final : public QGraphicsObject {
    Q_OBJECT
public:
    explicit ThreadLayer(Date tiedAt, QGraphicsItem *parent = nullptr) : QGraphicsObject(parent), m_tiedAt(tiedAt)
    {
        setAcceptedMouseButtons(Qt::NoButton);
    }
    Date tiedAt() const { return m_tiedAt; }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override { }

private:
    Date m_tiedAt;
};

} // namespace plinket
