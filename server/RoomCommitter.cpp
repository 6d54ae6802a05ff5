#include "RoomCommitter.h"

#include <QLoggingCategory>
#include <QMutexLocker>

namespace plinket {

Q_LOGGING_CATEGORY(lcCommitter, "com.vellumworks.plinket.room.commit")

RoomCommitter::RoomCommitter(std::unique_ptr<RoomStorage> storage)
    : m_storage(std::move(storage))
{
    m_thread.setObjectName(QStringLiteral("room committer"));
    moveToThread(&m_thread);
    m_thread.start();
}

RoomCommitter::~RoomCommitter()
{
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
    if (QThread::currentThread() == &m_thread)
        commitQueued();
    else
        QMetaObject::invokeMethod(this, &RoomCommitter::commitQueued, Qt::BlockingQueuedConnection);
}

RoomCommitter::Prepared RoomCommitter::prepare(const CoupleBoard &in, std::int64_t keepFrom)
{
    Prepared out;
    out.coupleId = in.coupleId;
    out.json = Wire::dump(in.board.toJson());
    out.forgottenBefore = in.forgottenBefore;
    // Deletions too old to keep, or whose time cannot be written, are not stored.
    const auto keeps = [&](Date at, std::int64_t &ms) {
        try {
            ms = Wire::milliseconds(at);
        } catch (const WireError &) {
            return false;
        }
        return ms >= keepFrom;
    };
    out.stored = in.board.tombstones;
    const auto previous = m_storedTombstones.constFind(in.coupleId);
    std::int64_t ms = 0;
    if (previous == m_storedTombstones.constEnd()) {
        out.tombstones.replaceAll = true;
        for (auto it = in.board.tombstones.cbegin(); it != in.board.tombstones.cend(); ++it)
            if (keeps(it.value(), ms))
                out.tombstones.put.emplace_back(it.key(), ms);
        return out;
    }
    for (auto it = in.board.tombstones.cbegin(); it != in.board.tombstones.cend(); ++it) {
        const auto before = previous->constFind(it.key());
        if (before != previous->constEnd() && *before == it.value())
            continue;
        if (keeps(it.value(), ms))
            out.tombstones.put.emplace_back(it.key(), ms);
        else if (before != previous->constEnd())
            out.tombstones.removed.push_back(it.key());
    }
    for (auto it = previous->cbegin(); it != previous->cend(); ++it)
        if (!in.board.tombstones.contains(it.key()))
            out.tombstones.removed.push_back(it.key());
    return out;
}

void RoomCommitter::store(const Prepared &couple)
{
    if (!couple.json.empty()) {
        m_storage->saveBoard(couple.coupleId, couple.json, couple.forgottenBefore);
        if (!couple.tombstones.isEmpty())
            m_storage->saveTombstones(couple.coupleId, couple.tombstones);
    }
    for (const auto &[batch, at] : couple.batches)
        m_storage->insertBatch(couple.coupleId, batch, at);
}

void RoomCommitter::commitQueued()
{
    std::vector<Job> jobs;
    {
        QMutexLocker lock(&m_mutex);
        jobs.swap(m_queue);
    }
    if (jobs.empty())
        return;
    QList<quint64> rounds;
    for (const Job &job : jobs) {
        rounds.append(job.round);
        for (const QString &id : job.forget)
            m_storedTombstones.remove(id);
    }

    // A later job holds a later board of the same couple: store only the last one.
    QHash<QString, std::pair<const CoupleBoard *, std::int64_t>> latest;
    for (const Job &job : jobs)
        for (const CoupleBoard &board : job.boards)
            latest.insert(board.coupleId, {&board, job.tombstonesFrom});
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
    QStringList failed;
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        try {
            Prepared prepared = prepare(*it.value().first, it.value().second);
            entry(it.key()) = std::move(prepared);
        } catch (const std::exception &e) {
            qCCritical(lcCommitter) << "a board could not be written:" << e.what();
            failed.append(it.key());
        }
    }
    for (const Job &job : jobs)
        for (const auto &[id, batch] : job.batches)
            if (!failed.contains(id))
                entry(id).batches.emplace_back(batch, job.now);

    const auto remember = [&](const Prepared &couple) {
        if (!couple.json.empty())
            m_storedTombstones.insert(couple.coupleId, couple.stored);
    };
    try {
        m_storage->transaction([&] {
            for (const Prepared &couple : couples)
                store(couple);
        });
        for (const Prepared &couple : couples)
            remember(couple);
    } catch (const std::exception &e) {
        // Find out who failed: each couple on its own. When the disk itself fails, all do.
        qCWarning(lcCommitter) << "a shared commit failed, storing each couple alone:" << e.what();
        for (const Prepared &couple : couples) {
            try {
                m_storage->transaction([&] { store(couple); });
                remember(couple);
            } catch (const std::exception &) {
                failed.append(couple.coupleId);
                m_storedTombstones.remove(couple.coupleId);
            }
        }
    }
    emit committed(rounds, failed);
}

} // namespace plinket
