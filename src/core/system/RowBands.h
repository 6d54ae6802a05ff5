#pragma once

// Work over the rows of a picture shared out among the processor's cores.

#include <functional>

namespace plinket {

// Runs `rows(first, end)` over bands of [0, height) on the global thread pool, the calling thread
// taking bands too (so a call from a pool thread never waits on a queue), and returns when all are
// done.
void forRows(int height, const std::function<void(int first, int end)> &rows);

} // namespace plinket
