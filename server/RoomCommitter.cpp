/*
 * Writes the rooms' jobs to storage on one thread, several jobs to a transaction. submit() queues
 * a job and wakes commitQueued(), which takes a bounded run of jobs, numbers their batches, merges
 * them into one Prepared per couple, stores these together and reports the rounds through
 * committed(). The queue and the recent-log lists each have a mutex because other threads touch
 * them. The remembered tombstones and the sequence counters have none: once the thread runs, only
 * its own calls may use them.
 */
#include "RoomCommitter.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSet>

#include <optional>

namespace plinket {

Q_LOGGING_CATEGORY(lcCommitter, "com.vellumworks.plinket.room.commit")

namespace {

// The recent log is cut back once this many batches before the oldest one a board still needs
// have gathered, so that trimming is a rare and cheap range deletion.
constexpr std::int64_t kTrimStep = 1024;

} // namespace

RoomCommitter::RoomCommitter(std::unique_ptr<RoomStorage> storage)
    : m_storage(std::move(storage))
{
    // Before any room reads a board: what earlier runs logged becomes readable by couple, and the
    // sequence goes on after everything stored.
    m_storage->indexEarlierLog();
    m_lastSeq = m_storage->lastLogSeq();
    // m_openSeq stays fixed for the whole run, while m_lastSeq grows. If the last stored number is
    // 100, m_trimmedBefore starts at 101 and the first trim waits until the trim point reaches
    // 1125.
    m_openSeq = m_lastSeq;
    m_trimmedBefore = m_lastSeq + 1;
    m_thread.setObjectName(QStringLiteral("room committer"));
    moveToThread(&m_thread);
    m_thread.start();
}

RoomCommitter::~RoomCommitter()
{
    // The queue has to be drained while the thread's event loop still runs, since the drain is
    // itself a call into that thread.
    finishQueued();
    m_thread.quit();
    m_thread.wait();
}

void RoomCommitter::submit(Job job)
{
    {
        QMutexLocker lock(&m_mutex);
        m_queue.push_back(std::move(job));
    }
    QMetaObject::invokeMethod(this, &RoomCommitter::commitQueued, Qt::QueuedConnection);
}

void RoomCommitter::finishQueued()
{
    const auto all = [this] {
        for (;;) {
            {
                QMutexLocker lock(&m_mutex);
                if (m_queue.empty())
                    return;
            }
            commitQueued();
        }
    };
    // A blocking queued call from the committer's own thread would wait for itself forever, so
    // there the drain runs directly. commitQueued() takes only a bounded round, hence the loop
    // until the queue is empty.
    if (QThread::currentThread() == &m_thread)
        all();
    else
        QMetaObject::invokeMethod(this, all, Qt::BlockingQueuedConnection);
}

bool RoomCommitter::hasRecentLog(const QString &coupleId) const
{
    QMutexLocker lock(&m_recentMutex);
    return m_recent.contains(coupleId);
}

void RoomCommitter::prepare(const Checkpoint &in, std::int64_t keepFrom, Prepared &out)
{
    out.checkpoint = true;
    out.json = Wire::dump(in.board.toJson());
    out.forgottenBefore = in.forgottenBefore;
    // A couple given no number in this run has no newer batches, so its board covers the log up to
    // m_openSeq.
    out.logAfter = m_lastSeqOf.value(in.coupleId, m_openSeq);
    out.folded.insert(out.folded.end(), in.folded.begin(), in.folded.end());
    // A couple may have several checkpoints in one round. The last one's board and tombstone
    // changes win, as each is compared with what was stored before the round, but the folded
    // batches of all of them add up.
    out.tombstones = {};
    // Deletions too old to keep, or whose time cannot be written, are not stored.
    const auto keeps = [&](Date at, std::int64_t &ms) {
        try {
            ms = Wire::milliseconds(at);
        } catch (const WireError &) {
            return false;
        }
        return ms >= keepFrom;
    };
    // The full set is remembered, including deletions not written below, so an unchanged one is
    // skipped at the next checkpoint.
    out.stored = in.board.tombstones;
    const auto previous = m_storedTombstones.constFind(in.coupleId);
    std::int64_t ms = 0;
    if (previous == m_storedTombstones.constEnd()) {
        // Nothing is known of what storage holds for this couple, so no difference can be formed
        // and the whole set is replaced.
        out.tombstones.replaceAll = true;
        for (auto it = in.board.tombstones.cbegin(); it != in.board.tombstones.cend(); ++it)
            if (keeps(it.value(), ms))
                out.tombstones.put.emplace_back(it.key(), ms);
        return;
    }
    for (auto it = in.board.tombstones.cbegin(); it != in.board.tombstones.cend(); ++it) {
        const auto before = previous->constFind(it.key());
        if (before != previous->constEnd() && *before == it.value())
            continue;
        // A deletion that changed but may no longer be kept has to leave storage if an earlier
        // checkpoint had it.
        if (keeps(it.value(), ms))
            out.tombstones.put.emplace_back(it.key(), ms);
        else if (before != previous->constEnd())
            out.tombstones.removed.push_back(it.key());
    }
    for (auto it = previous->cbegin(); it != previous->cend(); ++it)
        if (!in.board.tombstones.contains(it.key()))
            out.tombstones.removed.push_back(it.key());
}

void RoomCommitter::store(const Prepared &couple)
{
    // The log goes first and the board after it, all within the caller's transaction, so that
    // board, logAfter and batch records change together or not at all.
    for (const LoggedBatch &batch : couple.log)
        m_storage->appendLog(couple.coupleId, batch);
    if (!couple.checkpoint)
        return;
    m_storage->saveBoard(couple.coupleId, couple.json, couple.forgottenBefore, couple.logAfter);
    if (!couple.tombstones.isEmpty())
        m_storage->saveTombstones(couple.coupleId, couple.tombstones);
    for (const auto &[batch, at] : couple.folded)
        m_storage->insertBatch(couple.coupleId, batch, at);
    m_storage->dropEarlierLog(couple.coupleId, couple.logAfter);
}

void RoomCommitter::stored(const Prepared &couple)
{
    if (couple.checkpoint)
        m_storedTombstones.insert(couple.coupleId, couple.stored);
    QMutexLocker lock(&m_recentMutex);
    auto it = m_recent.find(couple.coupleId);
    const std::optional<std::int64_t> oldFront = it == m_recent.end() ? std::nullopt : std::optional(it->front());
    for (const LoggedBatch &batch : couple.log) {
        if (it == m_recent.end())
            it = m_recent.insert(couple.coupleId, {});
        it->push_back(batch.seq);
    }
    if (couple.checkpoint && it != m_recent.end()) {
        // With numbers 5, 9 and 12 and a checkpoint whose logAfter is 9, only 12 stays, and the
        // couple's front moves from 5 to 12.
        std::erase_if(*it, [&](std::int64_t seq) { return seq <= couple.logAfter; });
        if (it->empty())
            m_recent.erase(it);
    }
    // Kept beside the lists so that the trim point is not a walk over every couple each round.
    const auto now = m_recent.constFind(couple.coupleId);
    const std::optional<std::int64_t> newFront = now == m_recent.cend() ? std::nullopt : std::optional(now->front());
    if (oldFront == newFront)
        return;
    // Erasing by iterator removes one entry; erasing by value would remove all equal ones.
    if (oldFront)
        m_recentFronts.erase(m_recentFronts.find(*oldFront));
    if (newFront)
        m_recentFronts.insert(*newFront);
}

std::int64_t RoomCommitter::trimPoint() const
{
    // With no batch outstanding, everything numbered so far may go. Otherwise the oldest batch
    // that some stored board lacks sets the limit.
    const std::int64_t point = m_lastSeq + 1;
    QMutexLocker lock(&m_recentMutex);
    return m_recentFronts.empty() ? point : std::min(point, *m_recentFronts.begin());
}

void RoomCommitter::commitQueued()
{
    std::vector<Job> jobs;
    {
        QMutexLocker lock(&m_mutex);
        std::size_t logBytes = 0;
        std::size_t checkpoints = 0;
        std::size_t taken = 0;
        for (; taken < m_queue.size(); ++taken) {
            const Job &job = m_queue[taken];
            std::size_t bytes = 0;
            for (const Logged &batch : job.batches)
                bytes += batch.ops.size();
            // The first job is taken whatever its size, or an oversized one would block the queue.
            // After that, a job with 7 checkpoints following 10 already taken would make 17, over
            // the limit of 16, and waits with all jobs behind it, which keeps the order.
            if (taken > 0
                && (logBytes + bytes > maxRoundLogBytes || checkpoints + job.checkpoints.size() > maxRoundCheckpoints))
                break;
            logBytes += bytes;
            checkpoints += job.checkpoints.size();
        }
        jobs.assign(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.begin() + qsizetype(taken)));
        m_queue.erase(m_queue.begin(), m_queue.begin() + qsizetype(taken));
        if (!m_queue.empty())
            QMetaObject::invokeMethod(this, &RoomCommitter::commitQueued, Qt::QueuedConnection);
    }
    // Each submit() posts a call of its own, so a call may find that an earlier round took its
    // job.
    if (jobs.empty())
        return;
    QList<quint64> rounds;
    for (const Job &job : jobs) {
        rounds.append(job.round);
        // This runs before any prepare(), so a checkpoint of such a couple in this round writes
        // its whole set of deletions.
        for (const QString &id : job.forget)
            m_storedTombstones.remove(id);
    }
    // Only what earlier rounds folded into boards may be trimmed: this round's checkpoints are
    // not stored yet.
    const std::int64_t trimTo = trimPoint();

    // In submission order: a checkpoint holds the batches logged before it, in its job or earlier.
    QHash<QString, qsizetype> index;
    std::vector<Prepared> couples;
    const auto entry = [&](const QString &id) -> Prepared & {
        auto it = index.find(id);
        if (it == index.end()) {
            it = index.insert(id, qsizetype(couples.size()));
            couples.emplace_back();
            couples.back().coupleId = id;
        }
        return couples[std::size_t(*it)];
    };
    QSet<QString> failed;
    for (const Job &job : jobs) {
        for (const Logged &batch : job.batches) {
            // The number is used up even if storing the couple fails, so the log may have gaps but
            // no number is given twice in a run.
            entry(batch.coupleId).log.push_back(LoggedBatch{++m_lastSeq, batch.batchId, batch.at, batch.ops});
            m_lastSeqOf.insert(batch.coupleId, m_lastSeq);
        }
        for (const Checkpoint &checkpoint : job.checkpoints) {
            try {
                prepare(checkpoint, job.tombstonesFrom, entry(checkpoint.coupleId));
            } catch (const std::exception &e) {
                qCCritical(lcCommitter) << "a board could not be written:" << e.what();
                failed.insert(checkpoint.coupleId);
            }
        }
    }

    bool trimmed = false;
    try {
        m_storage->transaction([&] {
            for (const Prepared &couple : couples)
                if (!failed.contains(couple.coupleId))
                    store(couple);
            if (trimTo >= m_trimmedBefore + kTrimStep) {
                m_storage->trimLog(trimTo);
                trimmed = true;
            }
        });
        // Moved on only after the transaction succeeded; after a failure the trim is tried again
        // in a later round.
        if (trimmed)
            m_trimmedBefore = trimTo;
        for (const Prepared &couple : couples)
            if (!failed.contains(couple.coupleId))
                stored(couple);
    } catch (const std::exception &e) {
        // Find out who failed: each couple on its own. When the disk itself fails, all do.
        qCWarning(lcCommitter) << "a shared commit failed, storing each couple alone:" << e.what();
        for (const Prepared &couple : couples) {
            if (failed.contains(couple.coupleId))
                continue;
            try {
                m_storage->transaction([&] { store(couple); });
                stored(couple);
            } catch (const std::exception &) {
                failed.insert(couple.coupleId);
                // With the memory dropped, the couple's next checkpoint replaces its stored
                // deletions as a whole instead of building on an uncertain state.
                m_storedTombstones.remove(couple.coupleId);
            }
        }
    }
    emit committed(rounds, QStringList(failed.begin(), failed.end()));
}

} // namespace plinket
