/*
 * Tells which card kinds tick, and maps the areas of items and layers to scene coordinates.
 */
#include "widgets/board/ItemReach.h"

#include "widgets/board/ItemLayer.h"
#include "widgets/support/LayerPicture.h"

namespace plinket {

bool ticksOnItsOwn(ItemKind kind)
{
    return kind == ItemKind::timezones || kind == ItemKind::countdown || kind == ItemKind::pomodoro;
}

QRectF reachOf(const ItemLayer &layer)
{
    return layer.mapRectToScene(layer.picture()->boundingRectFor(layer.boundingRect() | layer.childrenBoundingRect()));
}

QRectF sourceOf(const ItemLayer &layer)
{
    return layer.mapRectToScene(layer.pictured());
}

QRectF reachOf(const QGraphicsItem &item)
{
    // A layer goes to the overload that counts its shadows, which the plain rectangles below leave
    // out.
    if (const auto *layer = dynamic_cast<const ItemLayer *>(&item))
        return reachOf(*layer);
    return item.sceneBoundingRect() | item.mapRectToScene(item.childrenBoundingRect());
}

} // namespace plinket
