/*
 * Supplies a payload's canvas size, hash and debug text, and condenses a board into the few facts
 * the tray needs.
 */
#include "app/compose/tray/TrayPayload.h"

#include "core/board/BoardSpec.h"

#include <algorithm>

namespace plinket {

QSizeF TrayPayload::size() const
{
    switch (kind) {
    case Kind::record: return BoardSpec::size(ItemKind::nowPlayingSlot);
    case Kind::note: return BoardSpec::size(ItemKind::note);
    case Kind::photo: return BoardSpec::printSize(std::nullopt);
    case Kind::countdown: return BoardSpec::size(ItemKind::countdown);
    case Kind::timezones: return BoardSpec::size(ItemKind::timezones);
    case Kind::calendar: return BoardSpec::size(ItemKind::calendar);
    case Kind::pomodoro: return BoardSpec::size(ItemKind::pomodoro);
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // of a kind left out.
    return {};
}

// The added 1 keeps a record whose slot is numbered 0 apart from the 0 that other kinds get.
size_t qHash(const TrayPayload &payload, size_t seed)
{
    // Equal payloads hash alike: the slot counts only for a record.
    const int slot = payload.kind == TrayPayload::Kind::record ? int(payload.slot) + 1 : 0;
    return qHashMulti(seed, int(payload.kind), slot);
}

QDebug operator<<(QDebug d, const TrayPayload &payload)
{
    // Indexed by the kind's number, so the order has to follow the Kind enum.
    static const char *const names[] = {"note", "photo", "countdown", "timezones", "calendar", "pomodoro", "record"};
    QDebugStateSaver saver(d);
    d.nospace() << "TrayPayload(" << names[int(payload.kind)];
    if (payload.kind == TrayPayload::Kind::record)
        d << ' ' << (payload.slot == PartnerID::a ? "a" : "b");
    d << ')';
    return d;
}

TrayInputs TrayInputs::of(const Board &board, PartnerID me, PartnerID partner)
{
    auto has = [&board](ItemKind kind) {
        return std::any_of(board.items.cbegin(), board.items.cend(), [kind](const BoardItem &i) { return i.kind() == kind; });
    };
    TrayInputs in;
    in.countdownPlaced = has(ItemKind::countdown);
    in.timezonesPlaced = has(ItemKind::timezones);
    in.calendarPlaced = has(ItemKind::calendar);
    in.pomodoroPlaced = has(ItemKind::pomodoro);
    // My slot is tried first: with both records missing mine is offered, and the partner's once
    // mine is up.
    for (PartnerID slot : {me, partner})
        if (!board.nowPlayingSlot(slot)) {
            in.missingRecord = slot;
            break;
        }
    in.background = board.background;
    return in;
}

} // namespace plinket
