#pragma once

// The batches of operations this computer has sent but the room has not yet acknowledged, one
// JSON file each in a folder of their own, so that they survive a lost connection, a crash and a
// restart.
//
// Not thread-safe: one caller at a time (the sync client runs every call on one worker thread,
// in the order it made them). Failures are std::system_error (file system, with the errno) or
// WireError (a batch that cannot be encoded).

#include "core/board/Board.h"

#include <QString>
#include <QUuid>

#include <cstdint>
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

    // Creates the folder with its parents and loads the batches stored there. Throws when the
    // folder cannot be created, opened or listed.
    explicit DurableOutbox(const QString &directory);
    ~DurableOutbox();
    DurableOutbox(const DurableOutbox &) = delete;
    DurableOutbox &operator=(const DurableOutbox &) = delete;

    const QString &directory() const { return m_directory; }

    // Gives the batch the next sequence number (used up even when the rest fails), writes its
    // file durably and adds it at the end. Returns the stored batch. On failure the batch is
    // not pending.
    OutboxBatch append(OutboxBatch batch);
    OutboxBatch append(std::vector<Op> ops, const QUuid &batchId, Date createdAt);

    // The pending batches by ascending sequence (stable).
    std::vector<OutboxBatch> pending() const;
    qsizetype count() const { return qsizetype(m_batches.size()); }
    bool isEmpty() const { return m_batches.empty(); }
    bool contains(const QUuid &batchId) const;

    // Forgets the batch first, then deletes its file (a missing file is fine). An unknown
    // identifier changes nothing. When deleting fails the error is thrown; the batch stays
    // forgotten and its file is loaded again by the next outbox or reload().
    void markAcked(const QUuid &batchId);
    // Deletes every pending batch's file in order, then forgets them all. The first failure is
    // thrown at once and the list is left as it was. The next sequence number is kept.
    void removeAll();
    // Replaces the list with what the folder holds; the next sequence number follows the largest
    // loaded one (0 when none), so it may go down.
    void reload();

    // "%012lld-<lower-case id>.json".
    static QString fileName(std::int64_t sequence, const QUuid &batchId);

private:
    std::vector<OutboxBatch> load() const;
    void write(const OutboxBatch &batch);
    void reject(const QByteArray &name) const;
    void setNextSequenceFromList();

    QString m_directory;
    int m_folder = -1; // descriptor of the folder; every file call is relative to it
    std::vector<OutboxBatch> m_batches;
    std::int64_t m_nextSequence = 0;
};

} // namespace plinket
