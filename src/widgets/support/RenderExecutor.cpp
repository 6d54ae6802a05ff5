#include "support/RenderExecutor.h"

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
        QThreadPool::globalInstance()->start(QRunnable::create([job = std::move(job), guard, done = std::move(done)] {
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
};

} // namespace

RenderExecutor &RenderExecutor::threadPool()
{
    static ThreadPoolExecutor executor;
    return executor;
}

} // namespace plinket
