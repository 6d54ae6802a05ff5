#include "core/system/FreedMemory.h"

#include <QTest>

#include <cstdlib>
#include <cstring>

using namespace plinket;

namespace {

// Whether the C library mapped a block of `bytes` on its own, so that freeing it gives its pages
// back to the system: its chunk header says so (the IS_MMAPPED bit of the size word before it).
bool mappedAlone(size_t bytes)
{
    void *block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    asm volatile("" : : "r"(block) : "memory"); // the compiler may not drop the pair
    const bool mapped = (static_cast<const size_t *>(block)[-1] & 0x2) != 0;
    std::free(block);
    return mapped;
}

} // namespace

class TestFreedMemory : public QObject {
    Q_OBJECT
private slots:
    // Once a large picture has been freed, a smaller one (still far above the threshold) must not
    // land in the heap, where freeing it would keep its pages in the process.
    void smallerBlocksAreMappedAfterALargeOneIsFreed()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(PLINKET_SANITIZERS_LINKED)
        QSKIP("the address sanitizer's allocator stands in for the C library's here");
#endif
        returnFreedBlocksToTheSystem();
        QVERIFY(mappedAlone(8 << 20));
        QVERIFY(mappedAlone(1 << 20));
        QVERIFY(mappedAlone(256 << 10));
        QVERIFY(!mappedAlone(1 << 10));
    }
};

QTEST_APPLESS_MAIN(TestFreedMemory)
#include "tst_freedmemory.moc"
