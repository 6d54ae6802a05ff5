#include "widgets/support/shaders/WindowShaders.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace plinket::WindowShaders {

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
