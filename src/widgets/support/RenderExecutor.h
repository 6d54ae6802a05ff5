#pragma once

// Where one-time picture renders run: off the main thread, with the result handed back on the main
// thread. Views take one so that tests can hold renders and finish them in any order.

#include <QImage>
#include <QObject>

#include <functional>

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

} // namespace plinket
