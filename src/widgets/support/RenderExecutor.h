#pragma once

// Where one-time picture renders run: off the main thread, with the result handed back on the main
// thread. Views take one so that tests can hold renders and finish them in any order.

#include <QImage>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace plinket {

class RenderExecutor {
public:
    virtual ~RenderExecutor() = default;
    // Runs `job` somewhere and later calls `done` with its picture on the main thread, unless
    // `context` is gone by then. Never calls `done` from inside run().
    virtual void run(std::function<QImage()> job, QObject *context, std::function<void(QImage)> done) = 0;

    // A thread of its own that runs one render at a time, in the order asked.
    static RenderExecutor &threadPool();
};

// The renders one owner asks for, numbered: a render a later one of the series overtook before it
// started need not run, since only the latest is shown. A window laid out, then placed on a sharper
// screen, then given its photo asks three times in a moment, each render a screen's worth of
// memory while it waits to be handed back.
class RenderSeries {
public:
    // What a render asked for now carries to its thread.
    class Ticket {
    public:
        // From any thread: a later render of the series was asked for.
        bool overtaken() const { return m_latest->load(std::memory_order_relaxed) != m_number; }

    private:
        friend class RenderSeries;
        Ticket(std::shared_ptr<const std::atomic<quint64>> latest, quint64 number)
            : m_latest(std::move(latest)), m_number(number) {}
        std::shared_ptr<const std::atomic<quint64>> m_latest;
        quint64 m_number;
    };

    // Main thread: every render asked for before overtaken.
    Ticket next() { return Ticket(m_latest, m_latest->fetch_add(1, std::memory_order_relaxed) + 1); }

private:
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace plinket
