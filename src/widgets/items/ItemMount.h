#pragma once

// Where the tapes sit on each kind of card and which tape style an item gets: every number comes
// from BoardSeed, so an item keeps its tapes on both computers and across restarts.

#include "core/board/BoardItem.h"

#include <QDebug>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace plinket {

struct TapePlacement {
    // The tape's centre as a fraction of the item's frame: (0, 0) top-left, (1, 1) bottom-right.
    QPointF at;
    // Degrees, clockwise positive.
    double angle = 0;
    // Points along the strip (the strip is always 22 high).
    double length = 0;

    // Exact, field by field (QPointF's own == is fuzzy).
    bool operator==(const TapePlacement &o) const
    {
        return at.x() == o.at.x() && at.y() == o.at.y() && angle == o.angle && length == o.length;
    }
};

size_t qHash(const TapePlacement &placement, size_t seed = 0);
QDebug operator<<(QDebug d, const TapePlacement &placement);

namespace ItemMount {

// The tapes of an item in drawing order: one across the top of a photo, calendar page or
// pomodoro card, two upright across the sides of a countdown, two across the top corners of the
// clocks card; none for notes (they tape themselves), disks, location items, stickers and ink.
std::vector<TapePlacement> placements(const BoardItem &item);

// "pin1", "pin2" or "pin3": the one style of all the item's mounting tapes.
QString style(const QUuid &id);

// The seed of the item's tape at `index` in placements(): wraps in 64 bits.
std::uint64_t tapeSeed(const QUuid &id, int index);

// The strength of the paper tooth by kind: notes 1, photos 0.4, the cards 0.85, the rest 0.
double toothAmount(ItemKind kind);

// The seed of the item's paper tooth: unit × 997.
double toothSeed(const QUuid &id);

} // namespace ItemMount
} // namespace plinket
