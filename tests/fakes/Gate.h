#pragma once

// A gate that fakes put in front of their answers, so that a test can hold calls in flight and
// let them go later.

#include "core/sync/Sleeping.h"

#include <qcoro/qcorotask.h>

namespace plinket::test {

class Gate {
public:
    void close() { m_open = false; }
    // Opens the gate; the held calls go on from the event loop.
    void open()
    {
        m_open = true;
        m_queue.notifyAll();
    }
    bool isOpen() const { return m_open; }
    int waiting() const { return m_waiting; }

    // Returns at once when open, else when opened. Throws CancellationError when cancel fires
    // first.
    QCoro::Task<void> pass(CancelToken cancel = {})
    {
        auto subscription = cancel.onCancel([this] { m_queue.notifyAll(); });
        ++m_waiting;
        while (!m_open && !cancel.isCancelled())
            co_await m_queue.wait();
        --m_waiting;
        cancel.throwIfCancelled();
    }

private:
    bool m_open = true;
    int m_waiting = 0;
    WaitQueue m_queue;
};

} // namespace plinket::test
