/*
 * Hands jobs to a private pool whose single thread stays alive between them, so the pool's queue
 * keeps their order.
 */
#include "core/sync/SerialWorker.h"

namespace plinket {

SerialWorker::SerialWorker()
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

SerialWorker::~SerialWorker()
{
    waitForDone();
}

void SerialWorker::post(std::function<void()> job)
{
    m_pool.start(std::move(job));
}

void SerialWorker::waitForDone()
{
    m_pool.waitForDone();
}

} // namespace plinket
