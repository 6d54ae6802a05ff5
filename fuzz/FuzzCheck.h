#pragma once

// What every fuzz target shares: a property that fails stops the run with the input saved, and
// prints what differed.

#include "core/board/Wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace plinket::fuzz {

[[noreturn]] inline void failed(const char *what, const std::string &detail = {})
{
    std::fprintf(stderr, "property failed: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline void check(bool holds, const char *what, const std::string &detail = {})
{
    if (!holds)
        failed(what, detail);
}

inline std::string_view text(const std::uint8_t *data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char *>(data), size);
}

// Decodes, encodes and decodes again: the second value equals the first, and encoding it gives
// the same bytes (equal values are written alike). A value that was read but cannot be written
// is a failure too: whatever reads a board or a message may have to write it back.
template <typename T, typename Decode, typename Encode>
void roundTrip(std::string_view input, Decode decode, Encode encode)
{
    std::optional<T> first;
    try {
        first.emplace(decode(input));
    } catch (const WireError &) {
        return; // refused: all a decoder owes bad input
    }
    std::string written;
    try {
        written = encode(*first);
    } catch (const WireError &error) {
        failed("a value that was read cannot be written", error.what());
    }
    std::optional<T> second;
    try {
        second.emplace(decode(written));
    } catch (const WireError &error) {
        failed("what was written cannot be read", written + "\n" + error.what());
    }
    check(*second == *first, "what was written reads back as another value", written);
    check(encode(*second) == written, "equal values are written differently", written);
}

} // namespace plinket::fuzz
