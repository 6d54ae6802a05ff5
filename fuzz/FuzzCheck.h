#pragma once

// What every fuzz target shares: a property that fails stops the run with the input saved, and
// prints what differed.

#include "core/board/Wire.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// What the readers take and the writers refuse, on purpose: a time or an ink coordinate whose
// millisecond or quarter-point count leaves the 64-bit range (any 64-bit integer is read), and a
// note's document nested deeper than a board can carry (read up to the parser's limit, written
// only as deep as still reads back inside a board). The room refuses a batch holding one before
// applying it.
inline bool refusedOnPurpose(const WireError &error)
{
    const std::string &text = error.description();
    return error.kind() == WireError::Kind::invalidValue
        && (text.starts_with("Unable to encode the time ") || text.starts_with("Unable to encode the ink coordinate ")
            || text == "An ink step does not fit in 64 bits." || text.starts_with("The document nests deeper than "));
}

// Whether the document holds a number of more than 53 bits. A time is read as milliseconds ÷ 1000
// in a double and written as seconds × 1000 rounded; beyond 2^53 milliseconds (some 285,000
// years) that can come back a millisecond or more away, which the wire's rules allow.
inline bool holdsHugeNumber(const Json &value)
{
    constexpr double limit = 9007199254740992.0; // 2^53
    if (value.is_number())
        return std::abs(value.get<double>()) > limit;
    if (value.is_structured())
        for (const Json &element : value)
            if (holdsHugeNumber(element))
                return true;
    return false;
}

// Decodes, encodes and decodes again: the second value equals the first, and encoding it gives
// the same bytes (equal values are written alike). A value that was read but cannot be written
// is a failure too, unless refusedOnPurpose: whatever reads a board or a message may have to
// write it back.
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
        if (refusedOnPurpose(error))
            return;
        failed("a value that was read cannot be written", error.what());
    }
    std::optional<T> second;
    try {
        second.emplace(decode(written));
    } catch (const WireError &error) {
        failed("what was written cannot be read", written + "\n" + error.what());
    }
    if (!(*second == *first)) {
        if (holdsHugeNumber(Wire::parse(input)))
            return;
        failed("what was written reads back as another value", written);
    }
    check(encode(*second) == written, "equal values are written differently", written);
}

} // namespace plinket::fuzz
