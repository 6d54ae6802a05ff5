/*
 * Builds the whole board in memory from its arguments and fixed constants, without reading or
 * writing storage. A helper fills the fields that all items share, and the caller supplies what
 * differs.
 */
#include "app/services/LocalBoard.h"

#include "core/board/Placement.h"

namespace plinket::LocalBoard {

namespace {

// Both times get the one stamp, so creation and last update of a starter item are equal.
BoardItem starterItem(const QUuid &id, QPointF center, std::int64_t z, PartnerID author, Date stamp, Payload payload)
{
    BoardItem item;
    item.id = id;
    item.center = center;
    item.rotationDegrees = 0;
    item.scale = 1;
    item.z = z;
    item.author = author;
    item.createdAt = stamp;
    item.updatedAt = stamp;
    item.payload = std::move(payload);
    return item;
}

} // namespace

Board starter(Date now, std::optional<Date> target)
{
    const Date stamp = Wire::truncatedToMilliseconds(now);
    Board board;
    board.background = BackgroundID::oat;
    board.updatedAt = stamp;
    board.items.push_back(starterItem(slotA, {210, 250}, 0, PartnerID::a, stamp, NowPlayingSlotPayload{PartnerID::a}));
    board.items.push_back(starterItem(slotB, {1390, 250}, 0, PartnerID::b, stamp, NowPlayingSlotPayload{PartnerID::b}));
    BoardItem chip = starterItem(countdown, {800, 880}, 1, PartnerID::a, stamp,
                                 CountdownPayload{target.value_or(now + defaultCountdownSeconds), QStringLiteral("until we meet again")});
    // The helper leaves the rotation at 0, so the tilt is set afterwards, and before the item is
    // moved into the board.
    chip.rotationDegrees = BoardLogic::seededTilt(countdown);
    board.items.push_back(std::move(chip));
    return board;
}

} // namespace plinket::LocalBoard
