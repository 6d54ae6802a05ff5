#pragma once

// A couple's board as the room keeps it on disk: its last checkpoint (the whole board) and the
// batches logged after it. Reading it applies those batches again, in order, with the times the
// room applied them at, exactly as the room applied them the first time; so what is read is the
// board the room held, byte for byte.

#include "RoomStorage.h"
#include "core/board/BoardLogic.h"

#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plinket::RoomBoardLog {

// A batch that the board holds but no checkpoint yet: its identifier and when it was applied.
struct Unfolded {
    QUuid batchId;
    std::int64_t at = 0;
    bool operator==(const Unfolded &) const = default;
};

struct Current {
    Board board;
    std::int64_t forgottenBefore = 0; // see StoredBoard
    std::vector<Unfolded> unfolded;   // in the order they were applied
};

// The operations as the log stores them (a JSON array); throws WireError when one cannot be
// written.
std::string encode(const std::vector<Op> &ops);
std::vector<Op> decode(const std::string &text);

// What the room does with the operations it kept of a batch: applies them at `at` and bounds the
// deletions it remembers to `tombstoneCap`, the newest. The result's board is the new board.
BoardLogic::ApplyResult apply(std::vector<Op> ops, Board board, std::int64_t at, std::int64_t &forgottenBefore, int tombstoneCap);

// The couple's board: its checkpoint with the batches logged after it applied again; none when
// no board is stored. `recentToo` as for RoomStorage::loggedBatches. Throws RoomStorageError or
// WireError when what is stored cannot be read.
std::optional<Current> read(RoomStorage &storage, const QString &coupleId, bool recentToo, int tombstoneCap);

} // namespace plinket::RoomBoardLog
