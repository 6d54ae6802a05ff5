#include "widgets/support/RenderExecutor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

namespace plinket {

namespace {

class ThreadPoolExecutor final : public RenderExecutor {
public:
    void run(std::function<QImage()> job, QObject *context, std::function<void(QImage)> done) override
    {
        QPointer<QObject> guard(context);
        pool()->start(QRunnable::create([job = std::move(job), guard, done = std::move(done)] {
            QImage image = job();
            // The application object lives on the main thread; the guard is read there.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done, image = std::move(image)] {
                    if (guard)
                        done(image);
                },
                Qt::QueuedConnection);
        }));
    }

private:
    // One picture at a time: a wake or a new light asks for a frame and every pane of every screen
    // at once, and each holds several screen-sized buffers while it runs. A render still spreads
    // its rows over the global pool's free threads.
    QThreadPool *pool()
    {
        if (!m_pool) {
            m_pool = new QThreadPool(QCoreApplication::instance());
            m_pool->setMaxThreadCount(1);
        }
        return m_pool;
    }

    QPointer<QThreadPool> m_pool;
};

} // namespace

RenderExecutor &RenderExecutor::threadPool()
{
    static ThreadPoolExecutor executor;
    return executor;
}

} // namespace plinket
