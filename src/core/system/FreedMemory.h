#pragma once

namespace plinket {

// Makes every large block freed later go back to the system at once. The C library otherwise raises
// its threshold for mapping a block on its own to the size of the largest one freed, so that the
// pictures the board drops at rest (a few megabytes each) stay in the process's heap.
void returnFreedBlocksToTheSystem();

} // namespace plinket
