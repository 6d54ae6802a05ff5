#pragma once

// The small rules for new and ageing items: a tilt seeded by the identifier, a free spot on the
// canvas, the stacking order of new and raised items, and the deletions that take down notes
// whose time is up.

#include "core/board/Board.h"
#include "core/board/BoardItem.h"

#include <QPointF>
#include <QSizeF>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace plinket::BoardLogic {

// The tilt in degrees, in [−4, 4), that a new item gets; the same identifier always gets the
// same tilt, on either computer.
double seededTilt(const QUuid &id);

// A centre for a new item of the given unscaled size: near the canvas centre, at least 24 points
// inside every edge, overlapping the board's items as little as possible. Always a point.
QPointF openSpot(QSizeF size, const Board &board);

// The z of an item that is to go on top: one above the largest z (1 on an empty board). Held
// at the largest integer rather than wrapping.
std::int64_t nextZ(const Board &board);

// A copy of the item with a z above every other item of the board; nothing else changes.
BoardItem bumpingZ(const BoardItem &item, const Board &board);

// Deletes of the notes whose time is up at `now` (rounded to the millisecond), in list order.
std::vector<Op> expiryOps(const Board &board, Date now);

// The operations without the upserts of notes that have expired at `now`.
std::vector<Op> droppingExpired(const std::vector<Op> &ops, Date now);

} // namespace plinket::BoardLogic
