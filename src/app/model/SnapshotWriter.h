#pragma once

// Saves board snapshots on a thread of its own, so that encoding, writing and syncing a large
// board never holds up the GUI thread.
//
// Saves run one at a time in the order they were asked for. A save that is still waiting is
// replaced by a newer save of the same key (the couple), so a burst of changes writes the newest
// board once. Readers of a snapshot file ask latest() first: it gives the board of a save that
// is waiting or under way, which is what the file will hold once the writer is done.
//
// Threads: save(), latest() and waitIdle() may be called from any thread; the save functions run
// on the writer's thread and must not touch GUI objects. The destructor finishes every save that
// was asked for before it returns.

#include "core/board/Board.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace plinket {

class SnapshotWriter {
public:
    using SaveFunction = std::function<void(const Board &)>;

    SnapshotWriter();
    ~SnapshotWriter();
    SnapshotWriter(const SnapshotWriter &) = delete;
    SnapshotWriter &operator=(const SnapshotWriter &) = delete;

    // Queues a save of `board` under `key`; a save of the same key that has not started yet is
    // dropped in its favour. `save` must not throw (failures are the store's to swallow).
    void save(const QString &key, Board board, SaveFunction save);
    // The board of the newest save of `key` that is waiting or running; none when all are done.
    std::optional<Board> latest(const QString &key) const;
    // Blocks until every save asked for so far has finished. For tests and benchmarks only.
    void waitIdle();
    // Saves finished since the writer was made.
    quint64 finishedCount() const;

private:
    struct Job {
        QString key;
        Board board;
        SaveFunction save;
    };

    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    std::optional<Job> m_running;
    quint64 m_finished = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace plinket
