#include "RoomCommitter.h"

#include <QMutexLocker>

namespace plinket {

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

std::string RoomCommitter::tombstonesText(const QHash<QUuid, Date> &tombstones, std::int64_t keepFrom)
{
    Json out = Json::object();
    for (auto it = tombstones.cbegin(); it != tombstones.cend(); ++it) {
        const std::int64_t ms = Wire::milliseconds(it.value());
        if (ms >= keepFrom)
            out[Wire::uuidText(it.key())] = ms;
    }
    return Wire::dump(out);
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
    for (const Job &job : jobs)
        rounds.append(job.round);
    QString error;
    try {
        // A later job holds a later board of the same couple: store only the last one.
        QHash<QString, const Board *> latest;
        QHash<QString, std::int64_t> keepFrom;
        for (const Job &job : jobs)
            for (const auto &[id, board] : job.boards) {
                latest.insert(id, &board);
                keepFrom.insert(id, job.tombstonesFrom);
            }
        std::vector<std::pair<QString, StoredBoard>> boards;
        for (auto it = latest.cbegin(); it != latest.cend(); ++it)
            boards.emplace_back(it.key(), StoredBoard{Wire::dump(it.value()->toJson()),
                                                      tombstonesText(it.value()->tombstones, keepFrom.value(it.key()))});
        m_storage->transaction([&] {
            for (const auto &[id, board] : boards)
                m_storage->saveBoard(id, board);
            for (const Job &job : jobs)
                for (const auto &[id, batch] : job.batches)
                    m_storage->insertBatch(id, batch, job.now);
        });
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        if (error.isEmpty())
            error = QStringLiteral("the commit failed");
    }
    emit committed(rounds, error);
}

} // namespace plinket
