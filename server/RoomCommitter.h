#pragma once

// Stores what the rooms change on a thread of its own, so that waiting for the disk never holds
// up the rooms. Jobs queued while a commit runs are stored together in the next one: one
// transaction, one wait for the disk, however many couples wrote meanwhile (up to a bound on the
// round's size, so that one burst does not stretch everyone's wait; the rest goes in the next).
// A couple whose part of the shared transaction fails on its own fails alone: the others are
// stored all the same.
//
// What a round writes is small: each batch is appended to the log as its operations. A couple's
// whole board is written only at its checkpoints (see RoomHub), which also record the
// identifiers of the batches they fold in and leave the log before them to be forgotten.
// Deletions are stored as they change between checkpoints: the committer remembers what it
// stored of each couple and writes the difference.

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
#include <set>
#include <utility>
#include <vector>

namespace plinket {

class RoomCommitter : public QObject {
    Q_OBJECT
public:
    // A batch applied to a couple's board.
    struct Logged {
        QString coupleId;
        QUuid batchId;
        std::int64_t at = 0; // when it was applied
        std::string ops;     // what was applied, encoded (RoomBoardLog::encode)
    };
    // A couple's whole board, holding every batch logged for it in this job and before.
    struct Checkpoint {
        QString coupleId;
        Board board;
        std::int64_t forgottenBefore = 0;
        // The batches it holds that no earlier checkpoint did: their records are kept from now.
        std::vector<std::pair<QUuid, std::int64_t>> folded;
    };
    struct Job {
        quint64 round = 0;
        std::int64_t tombstonesFrom = 0; // deletions older than this are not kept
        std::vector<Logged> batches;
        std::vector<Checkpoint> checkpoints;
        // Couples whose rooms closed: what was stored of them is no longer remembered here.
        QStringList forget;
    };
    // The most a round takes before leaving the other jobs to the next one. A whole board costs
    // the round a few milliseconds (written out, packed, its batches recorded): every hub may hand
    // over a couple of them at once and still leave the round short.
    static constexpr std::size_t maxRoundLogBytes = 2 * 1024 * 1024;
    static constexpr std::size_t maxRoundCheckpoints = 16;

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
    // Any thread: whether batches of this couple logged since the room started are not yet in
    // its stored board (only the log, read by a scan, has them).
    bool hasRecentLog(const QString &coupleId) const;

signals:
    // From the committer's thread: these rounds are stored, except for the couples in `failed`,
    // of which nothing of these rounds is. Every hub hears every report and takes its own rounds.
    void committed(const QList<quint64> &rounds, const QStringList &failed);

private:
    struct Prepared {
        QString coupleId;
        std::vector<LoggedBatch> log;
        bool checkpoint = false;
        std::string json;
        std::int64_t forgottenBefore = 0;
        std::int64_t logAfter = 0;
        TombstoneChanges tombstones;
        QHash<QUuid, Date> stored; // the deletions stored once this is
        std::vector<std::pair<QUuid, std::int64_t>> folded;
    };

    void commitQueued();
    void prepare(const Checkpoint &in, std::int64_t keepFrom, Prepared &out);
    void store(const Prepared &couple);
    void stored(const Prepared &couple);
    std::int64_t trimPoint() const;

    std::unique_ptr<RoomStorage> m_storage;
    QThread m_thread;
    QMutex m_mutex;
    std::vector<Job> m_queue;
    std::atomic<quint64> m_nextRound = 1;
    QHash<QString, QHash<QUuid, Date>> m_storedTombstones; // per couple, as last stored
    std::int64_t m_lastSeq = 0;
    std::int64_t m_openSeq = 0; // the last one stored when the room started
    std::int64_t m_trimmedBefore = 0;
    QHash<QString, std::int64_t> m_lastSeqOf; // per couple, the last sequence number it was given
    mutable QMutex m_recentMutex;
    // Per couple, the recent log's sequence numbers its stored board does not hold yet.
    QHash<QString, std::vector<std::int64_t>> m_recent;
    std::multiset<std::int64_t> m_recentFronts; // the first of each list in m_recent
};

} // namespace plinket
