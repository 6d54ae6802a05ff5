#pragma once

// One thread of its own that runs jobs one at a time, in the order they were posted, so that the
// thread posting them never waits for them (the durable outbox's file calls run here).
//
// post() may be called from any thread; a job must not throw. Nothing posted is dropped: the
// destructor waits for every job still queued or running. A subclass that wraps jobs must call
// waitForDone() in its own destructor, before its members go.

#include <QThreadPool>

#include <functional>

namespace plinket {

class SerialWorker {
public:
    SerialWorker();
    virtual ~SerialWorker();
    SerialWorker(const SerialWorker &) = delete;
    SerialWorker &operator=(const SerialWorker &) = delete;

    virtual void post(std::function<void()> job);
    // Blocks until every job posted so far has run.
    void waitForDone();

private:
    // Capped at one thread that never expires: strictly one job after another, first in first out.
    QThreadPool m_pool;
};

} // namespace plinket
