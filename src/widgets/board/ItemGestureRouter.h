#pragma once

// Qt 6.4's QGraphicsView passes no QNativeGestureEvent to its scene: this filter, installed on the
// board view's viewport, catches the trackpad's rotate and zoom and hands them to the item layer
// under the pointer when the gesture began, until it ends. Main thread.

#include <QObject>
#include <QPointer>

class QGraphicsView;

namespace plinket {

class ItemLayer;

class ItemGestureRouter : public QObject {
    Q_OBJECT
public:
    // Filters `view`'s viewport; lives as a child of the view.
    static ItemGestureRouter *install(QGraphicsView *view);

    // The topmost layer at a viewport point, or null.
    static ItemLayer *layerAt(QGraphicsView *view, QPoint viewportPoint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ItemGestureRouter(QGraphicsView *view);

    QGraphicsView *m_view;
    QPointer<ItemLayer> m_target;
};

} // namespace plinket
