#pragma once

// The batches of operations this computer has sent but the room has not yet acknowledged, one
// JSON file each in a folder of their own, so that they survive a lost connection, a crash and a
// restart.
//
// Threads: an outbox belongs to the thread that made it (the main thread), where every call is
// made and where its list of batches lives. Its file calls (writing a batch, deleting one, reading
// the folder again) run on its worker thread, one at a time in the order they were asked for; the
// calls that touch files are tasks that the caller awaits, and they resume on the outbox's thread
// once the worker has finished. Only the constructor reads the folder on the calling thread.
//
// Failures are std::system_error (file system, with the errno) or WireError (a batch that cannot
// be encoded). The destructor waits for every file call still queued (nothing is lost) and
// resumes the tasks awaiting them before it returns, so none resumes into a destroyed outbox; a
// task resumed there must not call the outbox again.

#include "core/board/Board.h"
#include "core/sync/OutboxFiles.h"
#include "core/sync/SerialWorker.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plinket {

struct ClientMessage;

// One unacknowledged batch.
struct OutboxBatch {
    QUuid batchId;         // chosen by the sender; the room's acknowledgement names it
    std::vector<Op> ops;   // in order
    Date createdAt;
    std::int64_t sequence = 0; // position in the sending order, given by the outbox

    const QUuid &id() const { return batchId; }
    // The room message that carries the batch.
    ClientMessage message() const;

    bool operator==(const OutboxBatch &) const = default;

    // {"batchId" (upper-case UUID text), "ops", "createdAt" (ms), "sequence"}.
    Json toJson() const;
    // Reads the identifier in either case. Throws WireError.
    static OutboxBatch fromJson(const Json &json);
};

QDebug operator<<(QDebug d, const OutboxBatch &batch);

class DurableOutbox {
public:
    // Undecodable batch files are moved into this subfolder, which loading does not read.
    static inline const QString rejectedFolderName = QStringLiteral("rejected");

    // Creates the folder with its parents and loads the batches stored there, on the calling
    // thread. Throws when the folder cannot be created, opened or listed. Without a worker the
    // outbox makes its own; without file calls it makes the system's.
    explicit DurableOutbox(const QString &directory, std::shared_ptr<SerialWorker> worker = {},
                           std::shared_ptr<OutboxFiles> files = {});
    ~DurableOutbox();
    DurableOutbox(const DurableOutbox &) = delete;
    DurableOutbox &operator=(const DurableOutbox &) = delete;

    const QString &directory() const { return m_directory; }

    // Gives the batch the next sequence number at once (used up even when the rest fails), then
    // writes its file durably on the worker; once that is done, adds it at the end of the stored
    // batches and returns it. While it is written it is pending but not stored. On failure the
    // batch is neither, and no file of it is left in the folder (a crash in the middle may still
    // leave a hidden temporary file, which loading never reads). A batch whose write was queued
    // behind one that failed is not written and fails with the same error, so that no batch
    // reaches the disk ahead of an earlier one that could not be stored; once every queued write
    // has finished, the next append is tried afresh.
    QCoro::Task<OutboxBatch> append(OutboxBatch batch);
    QCoro::Task<OutboxBatch> append(std::vector<Op> ops, QUuid batchId, Date createdAt);

    // The pending batches, stored or being written, by ascending sequence (stable).
    std::vector<OutboxBatch> pending() const;
    // The batches whose files are in place, by ascending sequence (stable).
    std::vector<OutboxBatch> stored() const;
    qsizetype count() const { return qsizetype(m_batches.size() + m_writing.size()); }
    bool isEmpty() const { return count() == 0; }
    // Among the pending batches.
    bool contains(const QUuid &batchId) const;

    // Forgets the stored batch at once, then deletes its file on the worker (a missing file is
    // fine). An unknown identifier changes nothing. When deleting fails the error is thrown; the
    // batch stays forgotten and its file is loaded again by the next outbox or reload().
    QCoro::Task<void> markAcked(QUuid batchId);
    // Deletes every stored batch's file in order, then forgets them all. The first failure is
    // thrown at once and the list is left as it was. The next sequence number is kept.
    QCoro::Task<void> removeAll();
    // Replaces the stored batches with what the folder holds; the next sequence number follows the
    // largest pending one (0 when none), so it may go down.
    QCoro::Task<void> reload();

    // "%012lld-<lower-case id>.json".
    static QString fileName(std::int64_t sequence, const QUuid &batchId);

private:
    // A file call handed to the worker; awaiting it resumes on the outbox's thread once it is done,
    // and rethrows what it threw.
    class WorkerCall {
    public:
        struct State {
            bool done = false;
            std::exception_ptr failure;
            std::coroutine_handle<> waiter;
        };
        explicit WorkerCall(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready() const noexcept { return m_state->done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
        void await_resume() const
        {
            if (m_state->failure)
                std::rethrow_exception(m_state->failure);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    WorkerCall onWorker(std::function<void()> job);
    std::vector<OutboxBatch> load() const;
    // On the worker: writes the file unless an earlier write of the same run of queued appends failed.
    void writeAfterEarlierWrites(const OutboxBatch &batch);
    void write(const OutboxBatch &batch) const;
    void reject(const QByteArray &name) const;
    void setNextSequenceFromList();

    QString m_directory;
    int m_folder = -1; // descriptor of the folder; every file call is relative to it
    std::shared_ptr<SerialWorker> m_worker;
    std::shared_ptr<OutboxFiles> m_files;
    // Lives on the outbox's thread: finished file calls are handed back through it.
    std::unique_ptr<QObject> m_handBack;

    // The outbox's thread only.
    std::vector<OutboxBatch> m_batches; // stored
    std::vector<OutboxBatch> m_writing; // being written, in the order of their appends
    std::int64_t m_nextSequence = 0;

    // The failure that the appends queued behind a failed one end with; cleared on the outbox's
    // thread once no append is queued.
    std::mutex m_failedWriteLock;
    std::exception_ptr m_failedWrite;
};

} // namespace plinket
