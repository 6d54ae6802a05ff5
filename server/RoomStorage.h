#pragma once

// What the room keeps between runs, behind a small interface so that another database can serve
// later. Times are whole milliseconds since 1970. Tokens and invite identifiers are kept only as
// digests (RoomSecrets::digest), join codes only as keyed digests (RoomSecrets::codeDigest). Every
// operation throws RoomStorageError when the database fails.

#include "core/board/Vocabulary.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace plinket {

class RoomStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One of the two places of a couple.
struct RoomSlot {
    // The digest of the slot's current token; none while nobody holds the slot.
    std::optional<QByteArray> tokenHash;
    // The last device that held the slot (kept after leaving, so that it can come back).
    QString deviceId;
    // The display name, already normalised; empty when none.
    QString name;

    bool isPaired() const { return tokenHash.has_value(); }
    bool operator==(const RoomSlot &) const = default;
};

struct RoomCouple {
    QString id;
    std::int64_t createdAt = 0;
    RoomSlot a;
    RoomSlot b;

    RoomSlot &slot(PartnerID p) { return p == PartnerID::a ? a : b; }
    const RoomSlot &slot(PartnerID p) const { return p == PartnerID::a ? a : b; }
    bool operator==(const RoomCouple &) const = default;
};

struct RoomInvite {
    QByteArray idHash;
    QString coupleId;
    std::int64_t createdAt = 0;
    std::int64_t expiresAt = 0;
    // Set when the couple's links were replaced.
    bool revoked = false;
    // Set when a new device first joined through it.
    std::optional<std::int64_t> usedAt;
    bool operator==(const RoomInvite &) const = default;
};

struct RoomCode {
    std::int64_t rowId = 0; // assigned by the storage
    QString code;           // the keyed digest of the six digits, never the digits
    QString coupleId;
    PartnerID slot = PartnerID::b; // the place the code offers
    std::int64_t createdAt = 0;
    std::int64_t expiresAt = 0;
    std::optional<std::int64_t> usedAt;
    bool operator==(const RoomCode &) const = default;
};

// A couple's board as its JSON text, and the deletions that the JSON does not carry: its last
// checkpoint. The batches logged after it bring it up to date.
struct StoredBoard {
    std::string json;
    // Deletion time (milliseconds) of each deleted item.
    QHash<QUuid, std::int64_t> tombstones;
    // Deletions at or before this time were forgotten to bound their number (0: none was): an
    // upsert of an item the board does not know, made at or before it, counts as deleted.
    std::int64_t forgottenBefore = 0;
    // The batches logged up to this sequence number are in the board.
    std::int64_t logAfter = 0;
    bool operator==(const StoredBoard &) const = default;
};

// One acknowledged batch as the room applied it to a couple's board.
struct LoggedBatch {
    std::int64_t seq = 0; // increases with every batch logged, over all couples
    QUuid batchId;
    std::int64_t at = 0;  // the time the room applied it at (milliseconds)
    std::string ops;      // the operations the room applied, as a JSON array
    bool operator==(const LoggedBatch &) const = default;
};

// What changed in a couple's stored deletions since the last commit.
struct TombstoneChanges {
    // The stored deletions are replaced by `put` as a whole (`removed` is then empty).
    bool replaceAll = false;
    std::vector<std::pair<QUuid, std::int64_t>> put;
    std::vector<QUuid> removed;
    bool isEmpty() const { return !replaceAll && put.empty() && removed.empty(); }
};

class RoomStorage {
public:
    virtual ~RoomStorage() = default;

    // Runs fn in one transaction: what it stores is committed together when fn returns, or not at
    // all when it throws (the exception is passed on). Calls do not nest.
    virtual void transaction(const std::function<void()> &fn) = 0;

    virtual void insertCouple(const RoomCouple &couple, const StoredBoard &board) = 0;
    virtual std::optional<RoomCouple> couple(const QString &id) = 0;
    virtual void updateSlot(const QString &coupleId, PartnerID slot, const RoomSlot &value) = 0;

    virtual void insertInvite(const RoomInvite &invite) = 0;
    virtual std::optional<RoomInvite> invite(const QByteArray &idHash) = 0;
    virtual void markInviteUsed(const QByteArray &idHash, std::int64_t at) = 0;
    virtual void revokeInvites(const QString &coupleId) = 0;

    // Whether an unused code with this text is still live at `now` (for any couple).
    virtual bool hasLiveCode(const QString &code, std::int64_t now) = 0;
    // Stores the code and returns it with its row identifier.
    virtual RoomCode insertCode(const RoomCode &code) = 0;
    // The most recently made code with this text, live or not.
    virtual std::optional<RoomCode> latestCode(const QString &code) = 0;
    virtual void markCodeUsed(std::int64_t rowId, std::int64_t at) = 0;

    virtual std::optional<StoredBoard> board(const QString &coupleId) = 0;
    // Stores a checkpoint: the board's JSON, when deletions were last forgotten and the last logged
    // batch it holds; its deletions are stored by saveTombstones.
    virtual void saveBoard(const QString &coupleId, const std::string &json, std::int64_t forgottenBefore,
                           std::int64_t logAfter) = 0;
    virtual void saveTombstones(const QString &coupleId, const TombstoneChanges &changes) = 0;

    // The log of applied batches. Appending costs what the batch is, whatever the board's size.
    virtual void appendLog(const QString &coupleId, const LoggedBatch &batch) = 0;
    // A couple's batches logged after `after`, in order. Those logged since the database was last
    // opened by indexEarlierLog are found by a scan of the whole recent log, only when `recentToo`.
    virtual std::vector<LoggedBatch> loggedBatches(const QString &coupleId, std::int64_t after, bool recentToo) = 0;
    // The largest sequence number logged or folded into a board so far.
    virtual std::int64_t lastLogSeq() = 0;
    // Once when the room starts, before it logs anything: makes what earlier runs logged
    // readable by couple.
    virtual void indexEarlierLog() = 0;
    // Forgets a couple's earlier runs' batches up to `upTo` (they are in its checkpoint).
    virtual void dropEarlierLog(const QString &coupleId, std::int64_t upTo) = 0;
    // Forgets the recent log before `before` (every couple's checkpoint holds it).
    virtual void trimLog(std::int64_t before) = 0;

    // The identifiers of the batches applied to a couple's board, recorded when a checkpoint
    // folds them in (until then the log holds them).
    virtual bool hasBatch(const QString &coupleId, const QUuid &batchId) = 0;
    virtual void insertBatch(const QString &coupleId, const QUuid &batchId, std::int64_t at) = 0;

    // Forgets codes that expired before `codesBefore`, and batch records and deletions older than
    // `batchesBefore`.
    virtual void prune(std::int64_t codesBefore, std::int64_t batchesBefore) = 0;
};

} // namespace plinket
