#pragma once

// The view each kind of item is drawn with, made once per layer and handed new inputs in place on
// every build, so the view's own state (a running countdown, a spinning record, an edited
// caption) lives on. Main thread.

#include "widgets/support/BoardCallbacks.h"
#include "widgets/support/BoardDecoration.h"
#include "core/board/BoardItem.h"
#include "core/sync/BoardPresence.h"
#include "widgets/support/BoardEnvironment.h"

class QGraphicsItem;

namespace plinket {

namespace ItemBody {

struct Context {
    BoardPresence presence;
    BoardDecoration decoration;
    BoardCallbacks callbacks;
    bool editable = false;
    BoardEnvironment environment;
};

// The view for `item`, its base size drawn from its origin; null for kinds drawn as nothing
// (location) and for ink hosted on an item (drawn by its host's layer).
QGraphicsItem *make(const BoardItem &item, const Context &context);
// Hands `body` (made by make() for an item of the same kind) the item's new inputs.
void update(QGraphicsItem *body, const BoardItem &item, const Context &context);

} // namespace ItemBody

} // namespace plinket
