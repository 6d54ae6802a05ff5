#pragma once

// Where the board's items can draw, for a view that keeps pictures of them.

#include "core/board/Vocabulary.h"

#include <QRectF>

class QGraphicsItem;

namespace plinket {

class ItemLayer;

// The cards that change on their own as the minutes go by.
bool ticksOnItsOwn(ItemKind kind);
// Where a layer and its shadows can draw, in scene coordinates.
QRectF reachOf(const ItemLayer &layer);
// Where a layer's picture draws (its item, tapes and ink), without its shadows.
QRectF sourceOf(const ItemLayer &layer);
// Where a top-level item and all it holds can draw, in scene coordinates.
QRectF reachOf(const QGraphicsItem &item);

} // namespace plinket
