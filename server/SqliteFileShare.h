#pragma once

// What the SQLite connections to one database file in this process share: the writers' turns,
// and a thread of its own that copies the write-ahead log into the database.

#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace plinket {

// The writers of one database file in this process wait for their turn here, in the order they
// came, rather than at SQLite's lock: SQLite's busy handler sleeps between tries (up to 100 ms
// each), so a writer that keeps coming back, such as a stream of pairing requests, could hold off
// the committer, and every couple's acknowledgement with it, for seconds.
class WriteTurns {
public:
    // Blocks until every writer that came before has given its turn back.
    void take();
    void give();

    class Held {
    public:
        explicit Held(WriteTurns &turns) : m_turns(turns) { m_turns.take(); }
        ~Held() { m_turns.give(); }
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;

    private:
        WriteTurns &m_turns;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_next = 0;
    std::uint64_t m_serving = 0;
};

// Copies the write-ahead log into the database on its own connection and thread. SQLite would do
// it in the commit that filled the log, which then waits for a copy of megabytes and two more
// fsyncs, and every acknowledgement of that round with it. Here the copy runs beside the writers;
// only the last few pages, written meanwhile, are copied during a write turn, so that the log
// starts again from its beginning instead of growing.
class SqliteFileShare {
public:
    // The log is copied once it holds this many pages (of 4 KiB).
    static constexpr int checkpointPages = 1000;
    // A log grown larger than this in a burst is cut back to it once copied (for every connection).
    static constexpr const char *logSizeLimit = "PRAGMA journal_size_limit=67108864";

    // The share of the database file at `file` (which exists, in write-ahead log mode), made with
    // the first connection to it and ended with the last.
    static std::shared_ptr<SqliteFileShare> of(const QByteArray &file);

    explicit SqliteFileShare(const QByteArray &file);
    // Stops the copying thread (a copy under way is finished first).
    ~SqliteFileShare();
    SqliteFileShare(const SqliteFileShare &) = delete;
    SqliteFileShare &operator=(const SqliteFileShare &) = delete;

    WriteTurns turns;

    // Any thread, from a connection's commit: the log now holds `pages`.
    void logGrew(int pages);

private:
    void run();

    sqlite3 *m_db = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
};

} // namespace plinket
