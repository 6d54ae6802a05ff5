/*
 * Applies batches of operations to a board that is passed by value, collecting what took effect
 * and what was refused. apply() walks the batch in order, so each operation sees the changes of
 * those before it. Upserts go through a chain of checks, while deletes and background changes have
 * none. Tombstones tie the two together: a delete leaves one, and a later upsert of the same item
 * has to be newer to get past it.
 */
#include "core/board/BoardLogic.h"

#include "core/board/BoardSpec.h"
#include "core/board/WireSize.h"

#include <algorithm>

namespace plinket {
namespace BoardLogic {

namespace {

// Keeps the later of the old and new deletion times, so deletes arriving out of order leave the
// same tombstone: 50 then 40 gives 50, as does 40 then 50.
void raiseTombstone(Board &board, const QUuid &id, Date at)
{
    auto it = board.tombstones.find(id);
    if (it == board.tombstones.end())
        board.tombstones.insert(id, at);
    else if (*it < at)
        *it = at;
}

// Runs the checks of one upsert in their fixed order and changes the board when it passes.
std::optional<RejectionReason> upsert(Board &board, const BoardItem &x)
{
    if (!BoardSpec::isValidRotation(x.rotationDegrees))
        return RejectionReason::invalidRotation;
    if (!BoardSpec::isValidScale(x.scale))
        return RejectionReason::invalidScale;
    const auto size = encodedSize(x);
    // An item that cannot be written has no size and is refused with the same reason as an
    // oversized one. Exactly maxItemJSONBytes still passes.
    if (!size || *size > BoardSpec::maxItemJSONBytes)
        return RejectionReason::itemTooLarge;

    auto existing = std::find_if(board.items.begin(), board.items.end(), [&](const BoardItem &e) { return e.id == x.id; });
    if (existing != board.items.end()) {
        if (!wins(x.updatedAt, x.author, existing->updatedAt, existing->author))
            return RejectionReason::stale;
        *existing = x;
        return std::nullopt;
    }

    const auto tombstone = board.tombstones.find(x.id);
    if (tombstone != board.tombstones.end()) {
        if (!(x.updatedAt > *tombstone))
            return RejectionReason::deleted;
        // Gone before the cap is tested: the item is newer than its deletion either way.
        board.tombstones.erase(tombstone);
    }
    // Replacements have already returned above, so a full board still accepts new versions of the
    // items it holds.
    if (std::int64_t(board.items.size()) >= BoardSpec::maxLiveItems)
        return RejectionReason::itemCapExceeded;
    board.items.push_back(x);
    return std::nullopt;
}

void remove(Board &board, const QUuid &id, Date deletedAt)
{
    std::erase_if(board.items, [&](const BoardItem &i) { return i.id == id; });
    // Runs even when no item matched, so a delete that arrives before its item still blocks older
    // versions of it.
    raiseTombstone(board, id, deletedAt);
    takeDownDoodles(id, deletedAt, board);
}

} // namespace

std::optional<std::int64_t> encodedSize(const BoardItem &item)
{
    try {
        return WireSize::of(item);
    } catch (...) {
        return std::nullopt;
    }
}

bool wins(Date incomingAt, PartnerID incomingAuthor, Date existingAt, PartnerID existingAuthor)
{
    if (incomingAt > existingAt)
        return true;
    if (incomingAt < existingAt)
        return false;
    // Equal times from the same author do not win, so a version sent twice is stale the second
    // time. Versions by a and b with equal times end as a's in either order of arrival.
    return incomingAuthor == PartnerID::a && existingAuthor == PartnerID::b;
}

void takeDownDoodles(const QUuid &on, Date at, Board &board)
{
    const auto drawnOnHost = [&](const BoardItem &i) {
        const auto *ink = i.payload.doodle();
        // An empty `on` never equals an identifier, which is what spares ink on the glass.
        return ink && ink->on == on;
    };
    // The tombstones are raised before the erase, while the items' identifiers and times can still
    // be read. For ink updated at 50 on a host deleted at 40 the tombstone is 50, so sending that
    // same ink again is refused as deleted.
    for (const BoardItem &i : board.items) {
        if (drawnOnHost(i))
            raiseTombstone(board, i.id, std::max(i.updatedAt, at));
    }
    std::erase_if(board.items, drawnOnHost);
}

ApplyResult apply(std::vector<Op> ops, Board board, Date at)
{
    ApplyResult result;
    if (std::int64_t(ops.size()) > BoardSpec::maxOpsPerBatch) {
        result.rejected.reserve(ops.size());
        for (std::size_t i = 0; i < ops.size(); ++i)
            result.rejected.push_back({std::int64_t(i), std::move(ops[i]), RejectionReason::batchCapExceeded});
        result.board = std::move(board);
        return result;
    }

    std::optional<Date> newest;
    const auto note = [&](Date t) {
        if (!newest || *newest < t)
            newest = t;
    };
    result.applied.reserve(ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        Op &op = ops[i];
        if (const auto *u = op.asUpsert()) {
            if (const auto reason = upsert(board, u->item)) {
                result.rejected.push_back({std::int64_t(i), std::move(op), *reason});
                continue;
            }
            // `u` points into `op`, so the time has to be noted before `op` is moved into the
            // applied list.
            note(u->item.updatedAt);
        } else if (const auto *d = op.asDelete()) {
            remove(board, d->itemId, d->deletedAt);
            note(d->deletedAt);
        } else if (const auto *b = op.asSetBackground()) {
            board.background = b->background;
            note(at);
        }
        result.applied.push_back(std::move(op));
    }
    // The board's time only moves forward: a board at 100 stays at 100 after changes at 40 and 90.
    // Refused operations are not noted, so a batch with nothing applied leaves it alone.
    if (newest && board.updatedAt < *newest)
        board.updatedAt = *newest;
    result.board = std::move(board);
    return result;
}

} // namespace BoardLogic

QDebug operator<<(QDebug d, const BoardLogic::RejectedOp &r)
{
    QDebugStateSaver saver(d);
    d.nospace() << "RejectedOp(" << r.index << ", " << r.reason << ", " << r.op << ')';
    return d;
}

} // namespace plinket
