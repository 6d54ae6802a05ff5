/*
 * Keeps a trackpad rotate or zoom with the layer it began on, even if the pointer leaves that
 * layer meanwhile. The filter finds the layer with layerAt(), hands it the increments as they come
 * and forgets it at the end. Other events pass through untouched.
 */
#include "widgets/board/ItemGestureRouter.h"

#include "widgets/board/ItemLayer.h"

#include <QEvent>
#include <QGraphicsView>
#include <QNativeGestureEvent>

namespace plinket {

ItemGestureRouter::ItemGestureRouter(QGraphicsView *view) : QObject(view), m_view(view) {}

ItemGestureRouter *ItemGestureRouter::install(QGraphicsView *view)
{
    auto *router = new ItemGestureRouter(view);
    view->viewport()->installEventFilter(router);
    return router;
}

ItemLayer *ItemGestureRouter::layerAt(QGraphicsView *view, QPoint point)
{
    for (QGraphicsItem *item : view->items(point)) {
        // The item hit may lie deep in a layer's tree, such as a tape or a mark, so its parents
        // are climbed until a layer is met.
        for (QGraphicsItem *up = item; up; up = up->parentItem())
            if (auto *layer = dynamic_cast<ItemLayer *>(up))
                return layer;
    }
    return nullptr;
}

bool ItemGestureRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::NativeGesture || watched != m_view->viewport())
        return false;
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    const Qt::NativeGestureType type = gesture->gestureType();
    if (type != Qt::BeginNativeGesture && type != Qt::EndNativeGesture && type != Qt::RotateNativeGesture
        && type != Qt::ZoomNativeGesture)
        return false;
    // A gesture belongs to the layer under the pointer where it began; one without a beginning
    // goes to the layer under the pointer now.
    if (type == Qt::BeginNativeGesture || !m_target)
        m_target = layerAt(m_view, gesture->position().toPoint());
    // A layer deleted in mid-gesture reads as null here through the QPointer; the next event then
    // looks for a layer anew.
    if (m_target)
        m_target->nativeGesture(type, gesture->value());
    if (type == Qt::EndNativeGesture)
        m_target = nullptr;
    event->accept();
    return true;
}

} // namespace plinket
