#include "widgets/support/shaders/WindowShaders.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace plinket::WindowShaders {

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

namespace {

struct SparePixels {
    std::mutex mutex;
    // Oldest first.
    std::vector<std::pair<size_t, std::unique_ptr<uchar[]>>> free;
    // A picture shown and one being made for each of a few panes.
    static constexpr size_t kept = 4;
};

SparePixels &sparePixels()
{
    // Never destroyed: a picture kept in a static may go after it at exit.
    static SparePixels *spare = new SparePixels;
    return *spare;
}

} // namespace

QImage reusedPicture(QSize pixels)
{
    if (pixels.isEmpty())
        return {};
    const size_t bytes = size_t(pixels.width()) * size_t(pixels.height()) * sizeof(QRgb);
    std::unique_ptr<uchar[]> memory;
    SparePixels &spare = sparePixels();
    {
        std::lock_guard lock(spare.mutex);
        const auto found = std::find_if(spare.free.begin(), spare.free.end(), [&](const auto &f) { return f.first == bytes; });
        if (found != spare.free.end()) {
            memory = std::move(found->second);
            spare.free.erase(found);
        }
    }
    if (!memory)
        memory.reset(new (std::nothrow) uchar[bytes]);
    if (!memory)
        return {};
    auto *held = new std::pair<size_t, std::unique_ptr<uchar[]>>(bytes, std::move(memory));
    return QImage(
        held->second.get(), pixels.width(), pixels.height(), qsizetype(pixels.width()) * qsizetype(sizeof(QRgb)),
        QImage::Format_ARGB32_Premultiplied,
        [](void *info) {
            // The last copy of the picture went: its memory waits for the next of its size.
            auto *done = static_cast<std::pair<size_t, std::unique_ptr<uchar[]>> *>(info);
            SparePixels &spare = sparePixels();
            {
                std::lock_guard lock(spare.mutex);
                spare.free.push_back(std::move(*done));
                if (spare.free.size() > SparePixels::kept)
                    spare.free.erase(spare.free.begin());
            }
            delete done;
        },
        held);
}

QRgb encodeDepth(std::uint16_t metres)
{
    return qRgba(metres >> 8, metres & 0xFF, 0, 255);
}

} // namespace plinket::WindowShaders
