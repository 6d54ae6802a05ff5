#include "SqliteFileShare.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sqlite3.h>

#include <map>

namespace plinket {

namespace {

// What the last pass may leave to be copied during a write turn.
constexpr int kLastPassPages = 64;

} // namespace

void WriteTurns::take()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = m_next++;
    m_changed.wait(lock, [&] { return m_serving == ticket; });
}

void WriteTurns::give()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_serving;
    }
    m_changed.notify_all();
}

std::shared_ptr<SqliteFileShare> SqliteFileShare::of(const QByteArray &file)
{
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<SqliteFileShare>> files;
    const QString key = QFileInfo(QFile::decodeName(file)).canonicalFilePath();
    const std::lock_guard lock(mutex);
    std::erase_if(files, [](const auto &entry) { return entry.second.expired(); });
    std::weak_ptr<SqliteFileShare> &known = files[key];
    std::shared_ptr<SqliteFileShare> share = known.lock();
    if (!share) {
        share = std::make_shared<SqliteFileShare>(file);
        known = share;
    }
    return share;
}

SqliteFileShare::SqliteFileShare(const QByteArray &file)
{
    if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // Without it the log is not copied while the room runs; SQLite copies it when the last
        // connection closes.
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    sqlite3_busy_timeout(m_db, 5000);
    sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, logSizeLimit, nullptr, nullptr, nullptr);
    m_thread = std::thread([this] { run(); });
}

SqliteFileShare::~SqliteFileShare()
{
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    sqlite3_close(m_db);
}

void SqliteFileShare::logGrew(int pages)
{
    if (pages < checkpointPages || !m_db)
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_due = true;
    }
    m_wake.notify_one();
}

void SqliteFileShare::run()
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_due || m_stop; });
            if (m_stop)
                return;
            m_due = false;
        }
        // Each pass copies what was written during the one before; a few passes leave little for
        // the last. That one runs during a write turn: no writer adds to the log meanwhile, and the
        // next one finds it all copied, which is when SQLite starts the log again from its
        // beginning (a writer that began during a copy only appends).
        int logged = 0;
        int copied = 0;
        bool failed = false;
        for (int pass = 0; pass < 4 && !failed && (pass == 0 || logged - copied > kLastPassPages); ++pass)
            failed = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) != SQLITE_OK;
        if (!failed) {
            const WriteTurns::Held turn(turns);
            sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
    }
}

} // namespace plinket
