#include "core/system/RowBands.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace plinket {

void forRows(int height, const std::function<void(int first, int end)> &rows)
{
    if (height <= 0)
        return;
    const int bandHeight = std::max(8, height / 32);
    const int bands = (height + bandHeight - 1) / bandHeight;
    struct Shared {
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable done;
        int finished = 0;
    };
    auto shared = std::make_shared<Shared>();
    const auto work = [shared, bands, bandHeight, height, &rows] {
        for (;;) {
            const int band = shared->next.fetch_add(1);
            if (band >= bands)
                return;
            rows(band * bandHeight, std::min(height, (band + 1) * bandHeight));
            std::lock_guard lock(shared->mutex);
            if (++shared->finished == bands)
                shared->done.notify_all();
        }
    };
    // The application deletes the global pool before the pools it owns: a render still running
    // as it quits has no helpers.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int helpers = pool ? std::min(bands - 1, std::max(0, pool->maxThreadCount() - 1)) : 0;
    for (int i = 0; i < helpers; ++i) {
        // tryStart never queues: a helper that cannot start now leaves its bands to this thread.
        if (!pool->tryStart(std::function<void()>(work)))
            break;
    }
    work();
    std::unique_lock lock(shared->mutex);
    shared->done.wait(lock, [&] { return shared->finished == bands; });
}

} // namespace plinket
