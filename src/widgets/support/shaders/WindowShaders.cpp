/*
 * Reserves the pixel memory that picture passes write into, and packs a distance into a pixel. On
 * Linux the memory is mapped straight from the kernel and starts on a 2 MiB boundary, elsewhere it
 * comes from the heap. Either way the QImage is given a cleanup function that releases the memory
 * with the last sharing copy.
 */
#include "widgets/support/shaders/WindowShaders.h"

#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace plinket::WindowShaders {

QImage freshPicture(QSize pixels)
{
    if (pixels.isEmpty())
        return {};
    const size_t bytes = size_t(pixels.width()) * size_t(pixels.height()) * sizeof(QRgb);
    const qsizetype stride = qsizetype(pixels.width()) * qsizetype(sizeof(QRgb));
#if defined(__linux__)
    // Only whole large pages inside the mapping are given as such: it starts on one and ends on a
    // small page, so the last part commits no more than it holds.
    constexpr size_t largePage = size_t(2) << 20;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole small pages: with pages of 4096 bytes, 10000 bytes become 12288.
    const size_t length = (bytes + page - 1) / page * page;
    // One large page extra leaves room for an aligned start wherever the kernel places the
    // mapping.
    void *mapped = mmap(nullptr, length + largePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // A mapping at 3 MiB gets its start moved to 4 MiB; the 1 MiB before it and the 1 MiB left
    // over at the end are both given back.
    const std::uintptr_t aligned = (start + largePage - 1) / largePage * largePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const size_t tail = start + length + largePage - (aligned + length); tail > 0)
        munmap(reinterpret_cast<void *>(aligned + length), tail);
    auto *memory = reinterpret_cast<uchar *>(aligned);
    // Only a hint, so its result is ignored: the picture works on small pages too.
    madvise(memory, length, MADV_HUGEPAGE);
    // The cleanup function receives a single pointer, while munmap needs address and length, hence
    // the pair on the heap.
    return QImage(
        memory, pixels.width(), pixels.height(), stride, QImage::Format_ARGB32_Premultiplied,
        [](void *info) {
            const auto *held = static_cast<std::pair<uchar *, size_t> *>(info);
            munmap(held->first, held->second);
            delete held;
        },
        new std::pair<uchar *, size_t>(memory, length));
#else
    auto *memory = new (std::nothrow) uchar[bytes];
    if (!memory)
        return {};
    return QImage(
        memory, pixels.width(), pixels.height(), stride, QImage::Format_ARGB32_Premultiplied,
        [](void *info) { delete[] static_cast<uchar *>(info); }, memory);
#endif
}

QRgb encodeDepth(std::uint16_t metres)
{
    // 1000 metres become red 3 and green 232 (3 × 256 + 232). Alpha 255 means premultiplying
    // leaves both bytes as they are.
    return qRgba(metres >> 8, metres & 0xFF, 0, 255);
}

} // namespace plinket::WindowShaders
