/*
 * Derives an item's tapes, tape style and paper tooth from its kind and id, keeping no state of
 * its own. Each variation asks BoardSeed with a separate salt, so the angle of a tape is drawn
 * apart from its position. Changing a salt or a spread here therefore moves the tapes of items
 * that already exist.
 */
#include "widgets/items/ItemMount.h"

#include "widgets/items/BoardSeed.h"

#include <QHashFunctions>

namespace plinket {

// Hashes the same four fields that operator== compares, as equal placements must have equal
// hashes.
size_t qHash(const TapePlacement &placement, size_t seed)
{
    return qHashMulti(seed, placement.at.x(), placement.at.y(), placement.angle, placement.length);
}

QDebug operator<<(QDebug d, const TapePlacement &placement)
{
    QDebugStateSaver saver(d);
    d.nospace() << "TapePlacement(at " << placement.at.x() << "," << placement.at.y() << " angle "
                << placement.angle << " length " << placement.length << ")";
    return d;
}

namespace ItemMount {

std::vector<TapePlacement> placements(const BoardItem &item)
{
    using namespace BoardSeed;
    const QUuid &id = item.id;
    switch (item.kind()) {
    case ItemKind::photo:
        return {{{0.5 + jitter(id, Salt::photoTapeX, 0.12), 0}, jitter(id, Salt::photoTapeAngle, 7), 74}};
    case ItemKind::countdown:
        // The 90 stands the strip upright, and the jitter tilts it around that.
        return {{{0, 0.5}, 90 + jitter(id, Salt::countdownLeftTapeAngle, 8), 52},
                {{1, 0.5}, 90 + jitter(id, Salt::countdownRightTapeAngle, 8), 52}};
    case ItemKind::timezones:
        return {{{0.01, 0.02}, -42 + jitter(id, Salt::timezonesLeftTapeAngle, 4), 58},
                {{0.99, 0.02}, 42 + jitter(id, Salt::timezonesRightTapeAngle, 4), 58}};
    case ItemKind::calendar:
        return {{{0.5 + jitter(id, Salt::calendarTapeX, 0.08), 0}, jitter(id, Salt::calendarTapeAngle, 5), 66}};
    case ItemKind::pomodoro:
        return {{{0.5 + jitter(id, Salt::pomodoroTapeX, 0.1), 0}, jitter(id, Salt::pomodoroTapeAngle, 6), 64}};
    case ItemKind::note:
    case ItemKind::nowPlayingSlot:
    case ItemKind::location:
    case ItemKind::sticker:
    case ItemKind::doodle:
        break;
    }
    return {};
}

QString style(const QUuid &id)
{
    static const char *const styles[] = {"pin1", "pin2", "pin3"};
    // A unit of 0.5 gives int(1.5) = 1, so "pin2". The modulo keeps the index inside the array
    // even for a unit of exactly 1, which would give 3 and wraps to 0.
    return QString::fromLatin1(styles[int(BoardSeed::unit(id, BoardSeed::Salt::tapeStyle) * 3) % 3]);
}

std::uint64_t tapeSeed(const QUuid &id, int index)
{
    const auto base = std::uint64_t(BoardSeed::unit(id, BoardSeed::Salt::tapeSeeds) * 100000);
    // Spaces the seeds of one item's tapes 40503 apart: a base of 500 gives 41003 for index 0 and
    // 81506 for index 1.
    return base + std::uint64_t(index + 1) * 40503u;
}

double toothAmount(ItemKind kind)
{
    switch (kind) {
    case ItemKind::note:
        return 1.0;
    case ItemKind::photo:
        return 0.4;
    case ItemKind::countdown:
    case ItemKind::timezones:
    case ItemKind::calendar:
    case ItemKind::pomodoro:
        return 0.85;
    case ItemKind::nowPlayingSlot:
    case ItemKind::location:
    case ItemKind::sticker:
    case ItemKind::doodle:
        break;
    }
    return 0;
}

double toothSeed(const QUuid &id)
{
    return BoardSeed::unit(id, BoardSeed::Salt::paperTooth) * 997;
}

} // namespace ItemMount
} // namespace plinket
