#pragma once

// Builders shared by the placement and ink tests.

#include "support/BoardSamples.h"

#include <vector>

namespace plinket::test {

inline const QString redInk = QStringLiteral("red");

// An item standing upright at scale 1 unless told otherwise.
inline BoardItem placedItem(Payload payload, QUuid id, QPointF center, std::int64_t z = 1, double rotation = 0,
                            double scale = 1, PartnerID author = PartnerID::a)
{
    BoardItem item = sampleItem(std::move(payload), id, z, Date(1700000000), author);
    item.center = center;
    item.rotationDegrees = rotation;
    item.scale = scale;
    return item;
}

inline Board boardOf(std::vector<BoardItem> items)
{
    Board board;
    board.items = std::move(items);
    return board;
}

inline InkStroke redStroke(std::vector<QPointF> points, double width = 4)
{
    return InkStroke{redInk, width, std::move(points)};
}

} // namespace plinket::test
