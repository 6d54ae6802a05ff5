#pragma once

// Exact byte lengths of the compact JSON texts that the wire writers produce, counted without
// building the texts. The item size limit is checked on every upsert, and building an ink
// item's tree only to count it costs far more than counting.
//
// Each function gives Wire::dump(x.toJson()).size() and throws the same WireError where toJson
// throws. Callers outside the board model use BoardLogic::encodedSize.

#include "core/board/Wire.h"

#include <QString>

#include <cstdint>
#include <string_view>

namespace plinket {

struct PMValue;
struct PMMark;
struct PMNode;
struct InkStroke;
struct DoodlePayload;
struct Payload;
struct BoardItem;

namespace WireSize {

// Decimal digits and sign of an integer.
inline std::int64_t integer(std::int64_t value)
{
    // Unsigned, so that the most negative value needs no special case. The digit count comes
    // from the bit length (×1233/4096 ≈ log10 2) and one compare: ink steps are short and of
    // every length, so a loop or a chain of branches would mispredict. (powers[0] is 0 so that
    // 0 and 1 both count one digit.)
    static constexpr std::uint64_t powers[] = {0ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
        10000000ull, 100000000ull, 1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull,
        10000000000000ull, 100000000000000ull, 1000000000000000ull, 10000000000000000ull,
        100000000000000000ull, 1000000000000000000ull, 10000000000000000000ull};
    const std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
    const int bits = 64 - __builtin_clzll(magnitude | 1);
    const int guess = (bits * 1233) >> 12;
    const std::int64_t digits = guess + 1 - (magnitude < powers[guess]);
    return digits + (value < 0 ? 1 : 0);
}

// The text of Wire::number(value); throws as it does.
std::int64_t number(double value);
// The text of Wire::time(t); throws as it does.
std::int64_t time(Date t);
// A JSON string of the text's UTF-8 bytes, with quotes and escapes.
std::int64_t string(const QString &text);
// A lower-case canonical UUID in quotes.
inline constexpr std::int64_t uuid = 38;
// "key": for a key without characters that need escaping.
constexpr std::int64_t key(std::string_view k) { return std::int64_t(k.size()) + 3; }

// The byte length of an object's or array's brackets and separators for `members` members.
constexpr std::int64_t container(std::int64_t members) { return 2 + (members > 0 ? members - 1 : 0); }

std::int64_t of(const PMValue &value, int depth);
std::int64_t of(const PMMark &mark, int depth);
std::int64_t of(const PMNode &node, int depth);
std::int64_t of(const InkStroke &stroke);
std::int64_t of(const DoodlePayload &payload);
std::int64_t of(const Payload &payload);
std::int64_t of(const BoardItem &item);

} // namespace WireSize
} // namespace plinket
