#pragma once

// The board snapshot of one couple on disk, written so that the file always holds either the
// previous or the new whole board, also across a power cut.

#include "core/board/Board.h"
#include "app/services/AppPaths.h"

#include <optional>

namespace plinket {

class BoardStore {
public:
    BoardStore(AppPaths paths, QString coupleId);

    const AppPaths &paths() const { return m_paths; }
    const QString &coupleId() const { return m_coupleId; }
    QString path() const { return m_paths.boardSnapshot(m_coupleId); }

    // Makes the folders, encodes the board and writes it to "." + a fresh upper-case UUID +
    // ".tmp" beside the snapshot, flushes it to the disk and renames it over the snapshot. On
    // any failure the temporary file is removed and the old snapshot (or none) stays. Never
    // throws, never logs. Blocks on the disk: call it off the GUI thread. Two saves of the same
    // store must not overlap (each uses its own temporary file, but the last rename wins).
    void save(const Board &board) const;

    // The stored board; none when the file is missing, unreadable or not a board. Blocks on the
    // disk like save().
    std::optional<Board> load() const;

    bool operator==(const BoardStore &) const = default;

private:
    AppPaths m_paths;
    QString m_coupleId;
};

} // namespace plinket
