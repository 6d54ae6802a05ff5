/*
 * Keeps couples, slots, invites, join codes, boards and logged batches in SQLite tables, reached
 * through cached prepared statements. A board is a packed checkpoint plus the log rows numbered
 * after it: appendLog adds to board_log, indexEarlierLog moves those rows into the indexed
 * earlier_log, and loggedBatches reads them back in order. Writes made through statement or exec
 * take a turn from the file's share; inside transaction the turn is already held, and
 * m_inTransaction tells them not to take another. The constructor has to open the file, get the
 * share, create the tables and upgrade them in that order.
 */
#include "SqliteRoomStorage.h"

#include "core/board/Wire.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace plinket {

namespace {

// Run at every opening, so each statement must do nothing when its object already exists. CREATE
// TABLE IF NOT EXISTS does not add columns to an existing table, so a new column also needs a step
// in upgrade. In boards, a NULL packed means that the text is in json. log_state holds exactly one
// row, with id 1.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS couples (
    id TEXT PRIMARY KEY,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS slots (
    couple_id TEXT NOT NULL REFERENCES couples(id),
    slot TEXT NOT NULL CHECK (slot IN ('a', 'b')),
    token_hash BLOB,
    device_id TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (couple_id, slot)
);
CREATE TABLE IF NOT EXISTS invites (
    id_hash BLOB PRIMARY KEY,
    couple_id TEXT NOT NULL REFERENCES couples(id),
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    revoked INTEGER NOT NULL DEFAULT 0,
    used_at INTEGER
);
CREATE INDEX IF NOT EXISTS invites_by_couple ON invites(couple_id);
CREATE TABLE IF NOT EXISTS codes (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL,
    couple_id TEXT NOT NULL REFERENCES couples(id),
    slot TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    used_at INTEGER
);
CREATE INDEX IF NOT EXISTS codes_by_code ON codes(code, id);
CREATE TABLE IF NOT EXISTS boards (
    couple_id TEXT PRIMARY KEY REFERENCES couples(id),
    json TEXT NOT NULL,
    tombstones TEXT NOT NULL DEFAULT '{}',
    forgotten_before INTEGER NOT NULL DEFAULT 0,
    log_after INTEGER NOT NULL DEFAULT 0,
    packed BLOB
);
CREATE TABLE IF NOT EXISTS tombstones (
    couple_id TEXT NOT NULL,
    item_id BLOB NOT NULL,
    deleted_at INTEGER NOT NULL,
    PRIMARY KEY (couple_id, item_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS tombstones_by_time ON tombstones(deleted_at);
CREATE TABLE IF NOT EXISTS batches (
    couple_id TEXT NOT NULL,
    batch_id TEXT NOT NULL,
    applied_at INTEGER NOT NULL,
    PRIMARY KEY (couple_id, batch_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS batches_by_time ON batches(applied_at);
CREATE TABLE IF NOT EXISTS board_log (
    seq INTEGER PRIMARY KEY,
    couple_id TEXT NOT NULL,
    batch_id BLOB NOT NULL,
    at INTEGER NOT NULL,
    ops TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS earlier_log (
    seq INTEGER PRIMARY KEY,
    couple_id TEXT NOT NULL,
    batch_id BLOB NOT NULL,
    at INTEGER NOT NULL,
    ops TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS earlier_log_by_couple ON earlier_log(couple_id, seq);
CREATE TABLE IF NOT EXISTS log_state (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    folded_seq INTEGER NOT NULL
);
INSERT OR IGNORE INTO log_state (id, folded_seq) VALUES (1, 0);
)sql";

// The recent log has no index by couple: each batch is appended at its end, so that a round of
// commits writes the pages of what it logged and no others.
constexpr const char *kLogTable = R"sql(
CREATE TABLE board_log (
    seq INTEGER PRIMARY KEY,
    couple_id TEXT NOT NULL,
    batch_id BLOB NOT NULL,
    at INTEGER NOT NULL,
    ops TEXT NOT NULL
);
)sql";

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

// Sixteen raw bytes. board and loggedBatches check for that size before they decode an id.
QByteArray idBytes(const QUuid &id)
{
    return id.toRfc4122();
}

// SQLite makes its files with the mode of the database file: create that one private.
void makePrivate(const QByteArray &file)
{
    // No O_TRUNC, so an existing database keeps its contents.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    // The mode given to open counts only when the file is created; this sets it on files that were
    // already there. A missing -wal or -shm makes chmod fail, which is ignored.
    for (const char *suffix : {"", "-wal", "-shm"})
        ::chmod((file + suffix).constData(), 0600);
}

} // namespace

// SQLite calls this after a commit, with the number of pages now in the write-ahead log. An error
// code returned here would make the committing statement report a failure although its data is
// committed.
int SqliteRoomStorage::onCommitted(void *share, sqlite3 *, const char *, int pages)
{
    static_cast<SqliteFileShare *>(share)->logGrew(pages);
    return SQLITE_OK;
}

// A cached prepared statement, reset and cleared of its bindings when this handle ends.
class SqliteRoomStorage::Statement {
public:
    // A null turns means that no turn is to be taken: the statement only reads, or a transaction
    // already holds the turn.
    Statement(const SqliteRoomStorage *owner, sqlite3_stmt *stmt, WriteTurns *turns)
        : m_owner(owner)
        , m_stmt(stmt)
        , m_turns(turns)
    {
    }
    ~Statement()
    {
        // The reset ends a statement that was not stepped to its end, and with it its read or its
        // own commit, so the turn is given back only afterwards. Clearing the bindings frees the
        // copied values and keeps them out of the next use of the cached statement.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        if (m_holding)
            m_turns->give();
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int i, const QByteArray &text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as the result of utf8
        // may end before the step. An empty string is bound as '' and not as NULL, as the NOT NULL
        // columns require.
        check(sqlite3_bind_text(m_stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement &bind(int i, const QString &text) { return bind(i, utf8(text)); }
    Statement &bind(int i, const std::string &text)
    {
        check(sqlite3_bind_text(m_stmt, i, text.data(), int(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement &bindBlob(int i, const QByteArray &bytes)
    {
        check(sqlite3_bind_blob(m_stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement &bind(int i, std::int64_t value)
    {
        check(sqlite3_bind_int64(m_stmt, i, value));
        return *this;
    }
    Statement &bindOptional(int i, const std::optional<std::int64_t> &value)
    {
        check(value ? sqlite3_bind_int64(m_stmt, i, *value) : sqlite3_bind_null(m_stmt, i));
        return *this;
    }
    Statement &bindOptionalBlob(int i, const std::optional<QByteArray> &bytes)
    {
        // check returns nothing, so the comma expression gives both branches the same type, a
        // reference to this statement.
        return bytes ? bindBlob(i, *bytes) : (check(sqlite3_bind_null(m_stmt, i)), *this);
    }

    // Steps once; true while a row is available.
    bool step()
    {
        // Taken at the first step rather than on creation, so binding does not hold up other
        // writers. It is then kept until the destructor; in a chained call ending in run, that is
        // the end of the full expression.
        if (m_turns && !m_holding) {
            m_turns->take();
            m_holding = true;
        }
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // fail does not return, so no value is needed after it. The destructor still resets the
        // statement and gives the turn back.
        m_owner->fail("step");
    }
    void run()
    {
        while (step()) { }
    }

    QString text(int col) const
    {
        // The text is asked for before its length, because sqlite3_column_text may convert the
        // value and sqlite3_column_bytes then counts the converted bytes. NULL gives a null
        // pointer and so an empty string.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col)) : QString();
    }
    std::string stdText(int col) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(m_stmt, col))) : std::string();
    }
    std::optional<QByteArray> blob(int col) const
    {
        // Keeps NULL apart from a blob of no bytes, for which sqlite3_column_blob also returns a
        // null pointer; a slot without a token hash depends on the difference.
        if (sqlite3_column_type(m_stmt, col) == SQLITE_NULL)
            return std::nullopt;
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, col));
        return QByteArray(p, sqlite3_column_bytes(m_stmt, col));
    }
    // Ask this before reading the column as text: after a conversion SQLite no longer defines the
    // column's type.
    bool isBlob(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_BLOB; }
    std::int64_t int64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    std::optional<std::int64_t> optionalInt64(int col) const
    {
        if (sqlite3_column_type(m_stmt, col) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_int64(m_stmt, col);
    }

private:
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            m_owner->fail("bind");
    }

    const SqliteRoomStorage *m_owner;
    sqlite3_stmt *m_stmt;
    WriteTurns *m_turns;
    bool m_holding = false;
};

SqliteRoomStorage::SqliteRoomStorage(const QString &path)
{
    const QByteArray file = path.toUtf8();
    makePrivate(file);
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own lock, so two threads must not use this
    // object at once.
    if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and has to be
        // closed. It is null only when SQLite could not allocate it, and closing null does
        // nothing.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw RoomStorageError("cannot open the room database: " + message);
    }
    // Waits up to five seconds for a lock held by another connection before a statement fails as
    // busy. Set first, so that it covers the change of journal mode too.
    sqlite3_busy_timeout(m_db, 5000);
    try {
        // In write-ahead log mode before the copying thread's connection opens the file.
        run("PRAGMA journal_mode=WAL");
        m_share = SqliteFileShare::of(file);
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
        exec(SqliteFileShare::logSizeLimit);
        // Instead of SQLite's own copy in the commit that filled the log.
        sqlite3_wal_hook(m_db, onCommitted, m_share.get());
        // Before upgrade, which reads boards and writes to tombstones and codes. The statements
        // commit one by one; an opening that was cut short is completed by the next one.
        exec(kSchema);
        upgrade();
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

// Runs at every opening and looks at the data itself rather than at a version number: a step whose
// column is present, or whose old rows are gone, changes nothing.
void SqliteRoomStorage::upgrade()
{
    // Databases of earlier versions: deletions as one text per board, join codes in clear, and
    // boards written whole at every change (each is its couple's first checkpoint, with no log).
    bool hasForgotten = false;
    bool hasLogAfter = false;
    bool hasPacked = false;
    {
        // The block ends this query before the table it describes is altered.
        Statement q = statement("SELECT name FROM pragma_table_info('boards')");
        while (q.step()) {
            hasForgotten = hasForgotten || q.text(0) == u"forgotten_before";
            hasLogAfter = hasLogAfter || q.text(0) == u"log_after";
            hasPacked = hasPacked || q.text(0) == u"packed";
        }
    }
    if (!hasForgotten)
        exec("ALTER TABLE boards ADD COLUMN forgotten_before INTEGER NOT NULL DEFAULT 0");
    if (!hasLogAfter)
        exec("ALTER TABLE boards ADD COLUMN log_after INTEGER NOT NULL DEFAULT 0");
    if (!hasPacked)
        exec("ALTER TABLE boards ADD COLUMN packed BLOB");
    // One transaction, so that a crash cannot leave a board with its old text cleared and its rows
    // unwritten.
    transaction([&] {
        // Collected first, so that the query over boards is finished before the loop updates the
        // same rows.
        std::vector<std::pair<QString, std::string>> legacy;
        {
            Statement q = statement("SELECT couple_id, tombstones FROM boards WHERE tombstones <> '{}'");
            while (q.step())
                legacy.emplace_back(q.text(0), q.stdText(1));
        }
        for (const auto &[coupleId, text] : legacy) {
            TombstoneChanges changes;
            try {
                for (const auto &[key, value] : Wire::parse(text).items())
                    if (const auto id = Wire::parseUuid(key); id && Wire::isWholeInt64(value))
                        changes.put.emplace_back(*id, Wire::asInt64(value, key));
            } catch (const WireError &) {
                // Unreadable deletions are dropped with the old text.
            }
            saveTombstones(coupleId, changes);
            // Cleared even when the text could not be read; otherwise the query above would find
            // this board again at every opening.
            statement("UPDATE boards SET tombstones = '{}' WHERE couple_id = ?1").bind(1, coupleId).run();
        }
        // The digits themselves: those codes live ten minutes at most, and a new one is a click away.
        exec("DELETE FROM codes WHERE length(code) = 6");
    });
}

SqliteRoomStorage::~SqliteRoomStorage()
{
    // sqlite3_close refuses to close a connection that still has unfinalized statements. The share
    // is released after this body, so it outlives the connection whose commit hook points at it.
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

// The message is that of the connection's latest SQLite call, so this must come directly after the
// call that failed.
void SqliteRoomStorage::fail(const char *what) const
{
    throw RoomStorageError(std::string("room database ") + what + " failed: " + sqlite3_errmsg(m_db));
}

void SqliteRoomStorage::exec(const char *sql)
{
    if (m_inTransaction) {
        run(sql);
        return;
    }
    const WriteTurns::Held turn(m_share->turns);
    run(sql);
}

// Takes no turn itself: for callers that hold one, such as transaction, and for the constructor
// before the share exists.
void SqliteRoomStorage::run(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is SQLite's memory; it is copied before it is freed, and freed before the
        // throw.
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw RoomStorageError("room database statement failed: " + message);
    }
}

SqliteRoomStorage::Statement SqliteRoomStorage::statement(const char *sql)
{
    // The key is the address of the text, not its contents, so sql must be a literal or otherwise
    // live as long as this object. Two live Statements from the same literal would share one
    // sqlite3_stmt, and the end of one would reset the other.
    sqlite3_stmt *stmt = m_statements.value(sql);
    if (!stmt) {
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            fail("prepare");
        m_statements.insert(sql, stmt);
    }
    // A write outside a transaction takes its turn like a transaction does.
    return Statement(this, stmt, m_inTransaction || sqlite3_stmt_readonly(stmt) ? nullptr : &m_share->turns);
}

void SqliteRoomStorage::transaction(const std::function<void()> &fn)
{
    // Transactions do not nest. A method that may be called both inside and outside one checks
    // m_inTransaction, as insertCouple does.
    Q_ASSERT(!m_inTransaction);
    const WriteTurns::Held turn(m_share->turns);
    // IMMEDIATE takes the write lock at once, so a body that reads first and writes later cannot
    // fail midway because another connection wrote in between. If BEGIN fails, the flag is still
    // false and there is nothing to roll back.
    run("BEGIN IMMEDIATE");
    m_inTransaction = true;
    try {
        fn();
        // Inside the try, so that a failed commit is rolled back like a failed body.
        run("COMMIT");
        m_inTransaction = false;
    } catch (...) {
        m_inTransaction = false;
        // The result is ignored: SQLite may have rolled back already, and the caller should get
        // the first error.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteRoomStorage::insertCouple(const RoomCouple &couple, const StoredBoard &board)
{
    // The couple's row comes first because slots and boards refer to it and foreign keys are
    // checked.
    const auto body = [&] {
        statement("INSERT INTO couples (id, created_at) VALUES (?1, ?2)").bind(1, couple.id).bind(2, couple.createdAt).run();
        // Writes a row for both partners even when a slot is still empty, since updateSlot only
        // updates and never inserts.
        for (const PartnerID p : allCases<PartnerID>()) {
            const RoomSlot &s = couple.slot(p);
            statement("INSERT INTO slots (couple_id, slot, token_hash, device_id, name) VALUES (?1, ?2, ?3, ?4, ?5)")
                .bind(1, couple.id)
                .bind(2, toString(p))
                .bindOptionalBlob(3, s.tokenHash)
                .bind(4, s.deviceId)
                .bind(5, s.name)
                .run();
        }
        saveBoard(couple.id, board.json, board.forgottenBefore, board.logAfter);
        TombstoneChanges changes;
        changes.put.assign(board.tombstones.keyValueBegin(), board.tombstones.keyValueEnd());
        saveTombstones(couple.id, changes);
    };
    // Joins the caller's transaction when there is one, and otherwise opens its own, so that the
    // rows appear together or not at all.
    if (m_inTransaction)
        body();
    else
        transaction(body);
}

std::optional<RoomCouple> SqliteRoomStorage::couple(const QString &id)
{
    RoomCouple out;
    {
        Statement q = statement("SELECT created_at FROM couples WHERE id = ?1");
        q.bind(1, id);
        if (!q.step())
            return std::nullopt;
        out.id = id;
        out.createdAt = q.int64(0);
    }
    Statement q = statement("SELECT slot, token_hash, device_id, name FROM slots WHERE couple_id = ?1");
    q.bind(1, id);
    while (q.step()) {
        const auto p = enumFromString<PartnerID>(q.text(0));
        // A row whose slot text is not recognised is skipped; a slot without a row keeps the
        // default RoomSlot.
        if (!p)
            continue;
        RoomSlot &s = out.slot(*p);
        s.tokenHash = q.blob(1);
        s.deviceId = q.text(2);
        s.name = q.text(3);
    }
    return out;
}

// Replaces all three values at once, so the caller passes the complete slot; an absent token hash
// is stored as NULL. For an unknown couple no row matches and nothing is reported.
void SqliteRoomStorage::updateSlot(const QString &coupleId, PartnerID slot, const RoomSlot &value)
{
    statement("UPDATE slots SET token_hash = ?3, device_id = ?4, name = ?5 WHERE couple_id = ?1 AND slot = ?2")
        .bind(1, coupleId)
        .bind(2, toString(slot))
        .bindOptionalBlob(3, value.tokenHash)
        .bind(4, value.deviceId)
        .bind(5, value.name)
        .run();
}

void SqliteRoomStorage::insertInvite(const RoomInvite &invite)
{
    statement("INSERT INTO invites (id_hash, couple_id, created_at, expires_at, revoked, used_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bindBlob(1, invite.idHash)
        .bind(2, invite.coupleId)
        .bind(3, invite.createdAt)
        .bind(4, invite.expiresAt)
        .bind(5, std::int64_t(invite.revoked ? 1 : 0))
        .bindOptional(6, invite.usedAt)
        .run();
}

// Returns the row as stored. Expired, revoked and used invites are found too, and judging them is
// left to the caller.
std::optional<RoomInvite> SqliteRoomStorage::invite(const QByteArray &idHash)
{
    Statement q = statement("SELECT couple_id, created_at, expires_at, revoked, used_at FROM invites WHERE id_hash = ?1");
    q.bindBlob(1, idHash);
    if (!q.step())
        return std::nullopt;
    RoomInvite out;
    out.idHash = idHash;
    out.coupleId = q.text(0);
    out.createdAt = q.int64(1);
    out.expiresAt = q.int64(2);
    out.revoked = q.int64(3) != 0;
    out.usedAt = q.optionalInt64(4);
    return out;
}

void SqliteRoomStorage::markInviteUsed(const QByteArray &idHash, std::int64_t at)
{
    // The condition on used_at keeps the time of the first use; a second call changes nothing.
    statement("UPDATE invites SET used_at = ?2 WHERE id_hash = ?1 AND used_at IS NULL").bindBlob(1, idHash).bind(2, at).run();
}

void SqliteRoomStorage::revokeInvites(const QString &coupleId)
{
    statement("UPDATE invites SET revoked = 1 WHERE couple_id = ?1").bind(1, coupleId).run();
}

bool SqliteRoomStorage::hasLiveCode(const QString &code, std::int64_t now)
{
    // The expiry time itself no longer counts as live: a code with expires_at 1000 is live at 999
    // and not at 1000.
    Statement q = statement("SELECT 1 FROM codes WHERE code = ?1 AND used_at IS NULL AND expires_at > ?2 LIMIT 1");
    q.bind(1, code).bind(2, now);
    return q.step();
}

RoomCode SqliteRoomStorage::insertCode(const RoomCode &code)
{
    statement("INSERT INTO codes (code, couple_id, slot, created_at, expires_at, used_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, code.code)
        .bind(2, code.coupleId)
        .bind(3, toString(code.slot))
        .bind(4, code.createdAt)
        .bind(5, code.expiresAt)
        .bindOptional(6, code.usedAt)
        .run();
    RoomCode out = code;
    // The id of the latest insert on this connection, so no other insert may come between the two.
    // The rowId passed in is not used.
    out.rowId = sqlite3_last_insert_rowid(m_db);
    return out;
}

std::optional<RoomCode> SqliteRoomStorage::latestCode(const QString &code)
{
    // The same code may stand in several rows, and the highest id is the newest. The index on
    // (code, id) leads straight to it. Used and expired codes are returned as well.
    Statement q = statement("SELECT id, couple_id, slot, created_at, expires_at, used_at FROM codes "
                            "WHERE code = ?1 ORDER BY id DESC LIMIT 1");
    q.bind(1, code);
    if (!q.step())
        return std::nullopt;
    RoomCode out;
    out.rowId = q.int64(0);
    out.code = code;
    out.coupleId = q.text(1);
    out.slot = enumFromString<PartnerID>(q.text(2)).value_or(PartnerID::b);
    out.createdAt = q.int64(3);
    out.expiresAt = q.int64(4);
    out.usedAt = q.optionalInt64(5);
    return out;
}

void SqliteRoomStorage::markCodeUsed(std::int64_t rowId, std::int64_t at)
{
    statement("UPDATE codes SET used_at = ?2 WHERE id = ?1").bind(1, rowId).bind(2, at).run();
}

std::optional<StoredBoard> SqliteRoomStorage::board(const QString &coupleId)
{
    StoredBoard out;
    {
        Statement q = statement("SELECT json, forgotten_before, log_after, packed FROM boards WHERE couple_id = ?1");
        q.bind(1, coupleId);
        if (!q.step())
            return std::nullopt;
        if (const auto packed = q.blob(3)) {
            // qUncompress answers damaged data with an empty array, so an empty result is treated
            // as an error. A text passed to saveBoard must therefore not be empty.
            const QByteArray json = qUncompress(*packed);
            if (json.isEmpty())
                throw RoomStorageError("a stored board cannot be unpacked");
            out.json = json.toStdString();
        } else {
            out.json = q.stdText(0);
        }
        out.forgottenBefore = q.int64(1);
        out.logAfter = q.int64(2);
    }
    Statement q = statement("SELECT item_id, deleted_at FROM tombstones WHERE couple_id = ?1");
    q.bind(1, coupleId);
    while (q.step()) {
        const auto bytes = q.blob(0);
        // An id that is not sixteen bytes long cannot be a UUID; the row is left out and the rest
        // of the board is still returned.
        if (bytes && bytes->size() == 16)
            out.tombstones.insert(QUuid::fromRfc4122(*bytes), q.int64(1));
    }
    return out;
}

// logAfter is the last log number already contained in json: with 40, a reader goes on with
// loggedBatches after 40. The checkpoint and folded_seq are two statements, which commit together
// only inside a transaction.
void SqliteRoomStorage::saveBoard(const QString &coupleId, const std::string &json, std::int64_t forgottenBefore,
                                  std::int64_t logAfter)
{
    // Packed: a board's text is mostly the same few words and numbers, and it is what a
    // checkpoint costs the disk.
    const QByteArray packed = qCompress(reinterpret_cast<const uchar *>(json.data()), qsizetype(json.size()), 1);
    // json is NOT NULL, so it is emptied rather than set to NULL. A row that still held its text
    // in clear becomes a packed one here.
    statement("INSERT INTO boards (couple_id, json, forgotten_before, log_after, packed) VALUES (?1, '', ?2, ?3, ?4) "
              "ON CONFLICT (couple_id) DO UPDATE SET json = '', forgotten_before = excluded.forgotten_before, "
              "log_after = excluded.log_after, packed = excluded.packed")
        .bind(1, coupleId)
        .bind(2, forgottenBefore)
        .bind(3, logAfter)
        .bindBlob(4, packed)
        .run();
    // The largest sequence number any board holds, kept apart so that finding it reads no board
    // (and survives the log's rows being forgotten).
    statement("UPDATE log_state SET folded_seq = max(folded_seq, ?1)").bind(1, logAfter).run();
}

// The caller chooses batch.seq. It is the table's primary key, so a number already in board_log
// makes the insert throw. The ops text must not be empty, because loggedBatches takes an empty
// unpacked text for damage.
void SqliteRoomStorage::appendLog(const QString &coupleId, const LoggedBatch &batch)
{
    // Packed, as the checkpoints are: the operations' text is mostly the same keys again, and the
    // log is most of what the room writes. Earlier versions logged the text itself (read below).
    const QByteArray packed = qCompress(reinterpret_cast<const uchar *>(batch.ops.data()), qsizetype(batch.ops.size()), 1);
    statement("INSERT INTO board_log (seq, couple_id, batch_id, at, ops) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, batch.seq)
        .bind(2, coupleId)
        .bindBlob(3, idBytes(batch.batchId))
        .bind(4, batch.at)
        .bindBlob(5, packed)
        .run();
}

std::vector<LoggedBatch> SqliteRoomStorage::loggedBatches(const QString &coupleId, std::int64_t after, bool recentToo)
{
    std::vector<LoggedBatch> out;
    // Takes the Statement by value: it cannot be copied, so the call builds it directly in the
    // parameter, and it is reset when the call ends.
    const auto read = [&](Statement q) {
        q.bind(1, coupleId).bind(2, after);
        while (q.step()) {
            const auto id = q.blob(1);
            std::string ops;
            // A blob is packed and a text is not; the stored type is the only mark that tells the
            // two forms apart.
            if (q.isBlob(3)) {
                const QByteArray text = qUncompress(q.blob(3).value_or(QByteArray()));
                if (text.isEmpty())
                    throw RoomStorageError("a logged batch cannot be unpacked");
                ops = text.toStdString();
            } else {
                ops = q.stdText(3);
            }
            // A batch whose id is not sixteen bytes long is kept, with a null id, so that its
            // operations are not lost.
            out.push_back(LoggedBatch{q.int64(0), id && id->size() == 16 ? QUuid::fromRfc4122(*id) : QUuid(), q.int64(2),
                                      std::move(ops)});
        }
    };
    // Every batch of an earlier run comes before every recent one.
    read(statement("SELECT seq, batch_id, at, ops FROM earlier_log WHERE couple_id = ?1 AND seq > ?2 ORDER BY seq"));
    // board_log can be searched only by seq, so this goes through the batches of all couples after
    // the given number. A caller that does not need the recent ones saves that scan.
    if (recentToo)
        read(statement("SELECT seq, batch_id, at, ops FROM board_log WHERE couple_id = ?1 AND seq > ?2 ORDER BY seq"));
    return out;
}

std::int64_t SqliteRoomStorage::lastLogSeq()
{
    // ifnull is needed because max over an empty table is NULL, and one NULL argument would make
    // the outer max NULL. With board_log empty, earlier_log ending at 30 and folded_seq 42, the
    // answer is 42, so numbers of deleted rows still count. A new database gives 0.
    Statement q = statement("SELECT max((SELECT ifnull(max(seq), 0) FROM board_log), "
                            "(SELECT ifnull(max(seq), 0) FROM earlier_log), (SELECT folded_seq FROM log_state))");
    return q.step() ? q.int64(0) : 0;
}

void SqliteRoomStorage::indexEarlierLog()
{
    transaction([&] {
        // The temporary Statement ends with the condition, so no cached statement is still running
        // when they are finalized below. The return leaves only the lambda, and the transaction
        // still commits.
        if (!statement("SELECT 1 FROM board_log LIMIT 1").step())
            return;
        if (statement("SELECT 1 FROM earlier_log LIMIT 1").step()) {
            // SELECT * matches columns by position, so both tables and kLogTable must keep the
            // same columns in the same order.
            exec("INSERT INTO earlier_log SELECT * FROM board_log");
            exec("DELETE FROM board_log");
            return;
        }
        // The usual case: taking the table over and indexing it costs one sort, not a copy.
        for (sqlite3_stmt *stmt : std::as_const(m_statements))
            sqlite3_finalize(stmt);
        // Without this, statement would hand out pointers that were just finalized. No Statement
        // may be alive at this point, for the same reason.
        m_statements.clear();
        // Dropping the table drops its index as well, which frees the name for the CREATE INDEX
        // below.
        exec("DROP TABLE earlier_log");
        exec("ALTER TABLE board_log RENAME TO earlier_log");
        exec(kLogTable);
        exec("CREATE INDEX earlier_log_by_couple ON earlier_log(couple_id, seq)");
    });
}

void SqliteRoomStorage::dropEarlierLog(const QString &coupleId, std::int64_t upTo)
{
    // Includes upTo, to match the exclusive start of loggedBatches: dropping up to 12 leaves 13 as
    // the first. Rows of this couple in board_log stay.
    statement("DELETE FROM earlier_log WHERE couple_id = ?1 AND seq <= ?2").bind(1, coupleId).bind(2, upTo).run();
}

// Deletes for all couples at once and keeps the batch numbered before: trimLog(12) removes 11 and
// leaves 12. The boards concerned must already be saved past the removed batches, since these can
// no longer be read back.
void SqliteRoomStorage::trimLog(std::int64_t before)
{
    statement("DELETE FROM board_log WHERE seq < ?1").bind(1, before).run();
}

void SqliteRoomStorage::saveTombstones(const QString &coupleId, const TombstoneChanges &changes)
{
    // The order matters: clear, then remove, then put. An id that is in both removed and put ends
    // up stored, and one put twice keeps its last time.
    if (changes.replaceAll)
        statement("DELETE FROM tombstones WHERE couple_id = ?1").bind(1, coupleId).run();
    for (const QUuid &id : changes.removed)
        statement("DELETE FROM tombstones WHERE couple_id = ?1 AND item_id = ?2").bind(1, coupleId).bindBlob(2, idBytes(id)).run();
    for (const auto &[id, at] : changes.put)
        statement("INSERT INTO tombstones (couple_id, item_id, deleted_at) VALUES (?1, ?2, ?3) "
                  "ON CONFLICT (couple_id, item_id) DO UPDATE SET deleted_at = excluded.deleted_at")
            .bind(1, coupleId)
            .bindBlob(2, idBytes(id))
            .bind(3, at)
            .run();
}

// Batch ids are stored here as text, though the logs hold them as bytes. insertBatch must use the
// same Wire::uuidText form, or a repeated batch would not be recognised.
bool SqliteRoomStorage::hasBatch(const QString &coupleId, const QUuid &batchId)
{
    Statement q = statement("SELECT 1 FROM batches WHERE couple_id = ?1 AND batch_id = ?2");
    q.bind(1, coupleId).bind(2, QString::fromStdString(Wire::uuidText(batchId)));
    return q.step();
}

void SqliteRoomStorage::insertBatch(const QString &coupleId, const QUuid &batchId, std::int64_t at)
{
    // A batch recorded twice keeps its first applied_at, so a repeat does not delay its pruning.
    statement("INSERT OR IGNORE INTO batches (couple_id, batch_id, applied_at) VALUES (?1, ?2, ?3)")
        .bind(1, coupleId)
        .bind(2, QString::fromStdString(Wire::uuidText(batchId)))
        .bind(3, at)
        .run();
}

// Rows exactly at a limit stay. Deletions share the batches' limit and so are kept just as long.
// Outside a transaction the three deletes commit separately.
void SqliteRoomStorage::prune(std::int64_t codesBefore, std::int64_t batchesBefore)
{
    statement("DELETE FROM codes WHERE expires_at < ?1").bind(1, codesBefore).run();
    statement("DELETE FROM batches WHERE applied_at < ?1").bind(1, batchesBefore).run();
    statement("DELETE FROM tombstones WHERE deleted_at < ?1").bind(1, batchesBefore).run();
}

} // namespace plinket
