/*
 * Hands board saves from the calling threads to one writer thread through a queue of jobs. A
 * single mutex guards the queue, the running job, the counter and the stop flag. A job passes from
 * m_queue to m_running without the lock being released, so latest() finds its board in one of the
 * two until the save has ended.
 */
#include "app/model/SnapshotWriter.h"

#include <algorithm>

namespace plinket {

// The thread may enter run() at once, so m_thread has to stay the last member declared: the mutex,
// the conditions and the queue are then built before it starts.
SnapshotWriter::SnapshotWriter() : m_thread([this] { run(); }) {}

SnapshotWriter::~SnapshotWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SnapshotWriter::save(const QString &key, Board board, SaveFunction save)
{
    {
        std::lock_guard lock(m_mutex);
        const auto waiting = std::find_if(m_queue.begin(), m_queue.end(), [&](const Job &job) { return job.key == key; });
        if (waiting != m_queue.end()) {
            // Saves of one key keep their order: the newer board takes the waiting save's place.
            waiting->board = std::move(board);
            waiting->save = std::move(save);
        } else {
            m_queue.push_back(Job{key, std::move(board), std::move(save)});
        }
    }
    m_wake.notify_one();
}

std::optional<Board> SnapshotWriter::latest(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it) {
        if (it->key == key)
            return it->board;
    }
    // Looked at after the queue, because a waiting save of the same key was asked for later than
    // the running one.
    if (m_running && m_running->key == key)
        return m_running->board;
    return std::nullopt;
}

void SnapshotWriter::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_running; });
}

quint64 SnapshotWriter::finishedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void SnapshotWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, and everything asked for is written
        m_running = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            // Runs without the lock, so callers can queue and read meanwhile. Only this thread
            // sets or resets m_running, and the save gets the board as const, so latest() can copy
            // it at the same time.
            m_running->save(m_running->board);
        } catch (...) {
            // A store that throws loses only this snapshot; the writer keeps serving the others.
        }
        lock.lock();
        m_running.reset();
        ++m_finished;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

} // namespace plinket
