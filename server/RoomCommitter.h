#pragma once

// Stores the rooms' boards and batch records on a thread of its own, so that waiting for the
// disk never holds up the rooms. Jobs queued while a commit runs are stored together in the next
// one: one transaction, one wait for the disk, however many couples wrote meanwhile. A couple
// whose board cannot be written, or whose part of the shared transaction fails on its own, fails
// alone: the others are stored all the same.
//
// Deletions are stored as they change: the committer remembers what it stored of each couple and
// writes the difference, so that a commit costs what changed, not what the board has ever deleted.

#include "RoomStorage.h"
#include "core/board/Board.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace plinket {

class RoomCommitter : public QObject {
    Q_OBJECT
public:
    struct CoupleBoard {
        QString coupleId;
        Board board;
        std::int64_t forgottenBefore = 0;
    };
    struct Job {
        quint64 round = 0;
        std::int64_t now = 0;            // the time recorded with each batch
        std::int64_t tombstonesFrom = 0; // deletions older than this are not kept
        std::vector<CoupleBoard> boards;
        std::vector<std::pair<QString, QUuid>> batches;
        // Couples whose rooms closed: what was stored of them is no longer remembered here.
        QStringList forget;
    };

    // Takes the storage that only this committer's thread uses from now on, and starts it.
    explicit RoomCommitter(std::unique_ptr<RoomStorage> storage);
    // Stores what is still queued, then stops the thread.
    ~RoomCommitter() override;

    // Any thread: a round number no other job has.
    quint64 newRound() { return m_nextRound.fetch_add(1); }
    // Any thread. The job's round is reported by committed() once stored, or failed.
    void submit(Job job);
    // Waits until everything submitted so far is stored (or failed).
    void finishQueued();

signals:
    // From the committer's thread: these rounds are stored, except for the couples in `failed`,
    // of which nothing of these rounds is. Every hub hears every report and takes its own rounds.
    void committed(const QList<quint64> &rounds, const QStringList &failed);

private:
    struct Prepared {
        QString coupleId;
        std::string json;
        std::int64_t forgottenBefore = 0;
        TombstoneChanges tombstones;
        QHash<QUuid, Date> stored; // the deletions stored once this is
        std::vector<std::pair<QUuid, std::int64_t>> batches;
    };

    void commitQueued();
    Prepared prepare(const CoupleBoard &board, std::int64_t keepFrom);
    void store(const Prepared &couple);

    std::unique_ptr<RoomStorage> m_storage;
    QThread m_thread;
    QMutex m_mutex;
    std::vector<Job> m_queue;
    std::atomic<quint64> m_nextRound = 1;
    QHash<QString, QHash<QUuid, Date>> m_storedTombstones; // per couple, as last stored
};

} // namespace plinket
