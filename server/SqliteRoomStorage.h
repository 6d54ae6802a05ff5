#pragma once

// RoomStorage in one SQLite database file (write-ahead log, full synchronous commits, so that a
// commit that returned survives a crash of the process or the machine). Every value reaches SQL
// as a bound parameter. Single-threaded: use it from the thread that made it; connections to one
// file on several threads share its SqliteFileShare (writers take turns, the log is copied into
// the database beside them). The database file is readable by its owner only.

#include "RoomStorage.h"
#include "SqliteFileShare.h"

#include <QHash>
#include <QString>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace plinket {

class SqliteRoomStorage final : public RoomStorage {
public:
    // Opens or creates the database file; throws RoomStorageError when it cannot.
    explicit SqliteRoomStorage(const QString &path);
    ~SqliteRoomStorage() override;

    SqliteRoomStorage(const SqliteRoomStorage &) = delete;
    SqliteRoomStorage &operator=(const SqliteRoomStorage &) = delete;

    void transaction(const std::function<void()> &fn) override;

    void insertCouple(const RoomCouple &couple, const StoredBoard &board) override;
    std::optional<RoomCouple> couple(const QString &id) override;
    void updateSlot(const QString &coupleId, PartnerID slot, const RoomSlot &value) override;

    void insertInvite(const RoomInvite &invite) override;
    std::optional<RoomInvite> invite(const QByteArray &idHash) override;
    void markInviteUsed(const QByteArray &idHash, std::int64_t at) override;
    void revokeInvites(const QString &coupleId) override;

    bool hasLiveCode(const QString &code, std::int64_t now) override;
    RoomCode insertCode(const RoomCode &code) override;
    std::optional<RoomCode> latestCode(const QString &code) override;
    void markCodeUsed(std::int64_t rowId, std::int64_t at) override;

    std::optional<StoredBoard> board(const QString &coupleId) override;
    void saveBoard(const QString &coupleId, const std::string &json, std::int64_t forgottenBefore,
                   std::int64_t logAfter) override;
    void saveTombstones(const QString &coupleId, const TombstoneChanges &changes) override;

    void appendLog(const QString &coupleId, const LoggedBatch &batch) override;
    std::vector<LoggedBatch> loggedBatches(const QString &coupleId, std::int64_t after, bool recentToo) override;
    std::int64_t lastLogSeq() override;
    void indexEarlierLog() override;
    void dropEarlierLog(const QString &coupleId, std::int64_t upTo) override;
    void trimLog(std::int64_t before) override;

    bool hasBatch(const QString &coupleId, const QUuid &batchId) override;
    void insertBatch(const QString &coupleId, const QUuid &batchId, std::int64_t at) override;

    void prune(std::int64_t codesBefore, std::int64_t batchesBefore) override;

private:
    class Statement;

    Statement statement(const char *sql);
    // Runs SQL, taking a write turn outside a transaction.
    void exec(const char *sql);
    void run(const char *sql);
    void upgrade();
    [[noreturn]] void fail(const char *what) const;

    sqlite3 *m_db = nullptr;
    QHash<const char *, sqlite3_stmt *> m_statements;
    bool m_inTransaction = false;
    static int onCommitted(void *share, sqlite3 *, const char *, int pages);
    std::shared_ptr<SqliteFileShare> m_share;
};

} // namespace plinket
