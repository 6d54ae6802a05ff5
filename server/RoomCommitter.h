#pragma once

// Stores the rooms' boards and batch records on a thread of its own, so that waiting for the
// disk never holds up the rooms. Jobs queued while a commit runs are stored together in the next
// one: one transaction, one wait for the disk, however many couples wrote meanwhile.

#include "RoomStorage.h"
#include "board/Board.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QUuid>

#include <memory>
#include <utility>
#include <vector>

namespace plinket {

class RoomCommitter : public QObject {
    Q_OBJECT
public:
    struct Job {
        quint64 round = 0;
        std::int64_t now = 0;            // the time recorded with each batch
        std::int64_t tombstonesFrom = 0; // deletions older than this are not kept
        std::vector<std::pair<QString, Board>> boards;
        std::vector<std::pair<QString, QUuid>> batches;
    };

    // Takes the storage that only this committer's thread uses from now on, and starts it.
    explicit RoomCommitter(std::unique_ptr<RoomStorage> storage);
    // Stores what is still queued, then stops the thread.
    ~RoomCommitter() override;

    // Any thread. The job's round is reported by committed() once stored, or failed.
    void submit(Job job);
    // Waits until everything submitted so far is stored (or failed).
    void finishQueued();

    // The text under which a board's deletions are stored.
    static std::string tombstonesText(const QHash<QUuid, Date> &tombstones, std::int64_t keepFrom);

signals:
    // From the committer's thread: these rounds are stored (an empty error) or none of them is.
    void committed(const QList<quint64> &rounds, const QString &error);

private:
    void commitQueued();

    std::unique_ptr<RoomStorage> m_storage;
    QThread m_thread;
    QMutex m_mutex;
    std::vector<Job> m_queue;
};

} // namespace plinket
