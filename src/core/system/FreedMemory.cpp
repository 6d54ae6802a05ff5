#include "core/system/FreedMemory.h"

#include <cstdlib> // defines __GLIBC__ where that is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace plinket {

void returnFreedBlocksToTheSystem()
{
#if defined(__GLIBC__)
    // A fixed threshold also turns the raising off; 128 KiB is the library's own starting value.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace plinket
