#pragma once

// Applying batches of operations to a board: the one way either computer (and the room server)
// changes a board, with the same limits and the same last-writer-wins outcome everywhere.

#include "core/board/Board.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace plinket {

namespace BoardLogic {

// Why an operation was refused. The raw texts equal the case names.
enum class RejectionReason { stale, deleted, itemCapExceeded, batchCapExceeded, itemTooLarge, invalidRotation, invalidScale };

// One refused operation: its zero-based position in the batch, the operation unchanged, and why.
struct RejectedOp {
    std::int64_t index = 0;
    Op op;
    RejectionReason reason = RejectionReason::stale;

    bool operator==(const RejectedOp &) const = default;
};
using Rejection = RejectedOp;

struct ApplyResult {
    Board board;                     // the board after the batch
    std::vector<RejectedOp> rejected; // refused operations, in batch order
    std::vector<Op> applied;         // operations that took effect, in batch order, unchanged

    bool operator==(const ApplyResult &) const = default;
};

// Applies a batch to a board and returns the new board with what was applied and refused.
// `at` is the time noted for setBackground operations (callers pass the clock's time). Pure and
// deterministic; never throws (every refusal is a value). The operations end up in the result's
// lists and the board becomes the result's board: pass them with std::move to spare copies. A
// batch of more than BoardSpec::maxOpsPerBatch operations is refused whole.
ApplyResult apply(std::vector<Op> ops, Board board, Date at);

// True when the incoming version replaces the existing one: the later time wins; on equal
// times only an incoming "a" over an existing "b" wins.
bool wins(Date incomingAt, PartnerID incomingAuthor, Date existingAt, PartnerID existingAuthor);

// Removes the ink items drawn on `on` from `board`, each tombstoned at the latest of its old
// tombstone, its own updatedAt and `at`. Ink on the glass is never taken down.
void takeDownDoodles(const QUuid &on, Date at, Board &board);

// The byte length of the item's JSON text, or none when the item cannot be written (a
// non-finite number and the like). This is what the item size limit measures. Never throws.
std::optional<std::int64_t> encodedSize(const BoardItem &item);

} // namespace BoardLogic

template <> struct EnumText<BoardLogic::RejectionReason> {
    using R = BoardLogic::RejectionReason;
    static constexpr std::array<std::pair<R, const char *>, 7> cases{{
        {R::stale, "stale"}, {R::deleted, "deleted"}, {R::itemCapExceeded, "itemCapExceeded"},
        {R::batchCapExceeded, "batchCapExceeded"}, {R::itemTooLarge, "itemTooLarge"},
        {R::invalidRotation, "invalidRotation"}, {R::invalidScale, "invalidScale"}}};
};

QDebug operator<<(QDebug d, const BoardLogic::RejectedOp &r);

} // namespace plinket
