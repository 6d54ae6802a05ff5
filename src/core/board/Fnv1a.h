#pragma once

// FNV-1a, 64 bits: the one hash behind every per-item look (tilt, tape, tooth) and every text
// seed, so that both computers derive the same numbers from the same bytes.

#include <QByteArrayView>

#include <cstdint>

namespace plinket::Fnv1a {

inline constexpr std::uint64_t offsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t prime = 0x100000001b3ULL;

// Folds one byte into the running hash.
constexpr std::uint64_t step(std::uint64_t hash, std::uint8_t byte)
{
    return (hash ^ byte) * prime;
}

// Folds the bytes in order into `hash` (the offset basis to start afresh).
constexpr std::uint64_t bytes(QByteArrayView data, std::uint64_t hash = offsetBasis)
{
    for (const char byte : data)
        hash = step(hash, static_cast<std::uint8_t>(byte));
    return hash;
}

// Folds the eight bytes of `value`, least significant first.
constexpr std::uint64_t littleEndian64(std::uint64_t value, std::uint64_t hash)
{
    for (int i = 0; i < 8; ++i)
        hash = step(hash, static_cast<std::uint8_t>(value >> (8 * i)));
    return hash;
}

// The top 53 bits as a number in [0, 1): one of the 2^53 multiples of 2^−53, never 1.
constexpr double unitInterval(std::uint64_t hash)
{
    return static_cast<double>(hash >> 11) / 9007199254740992.0;
}

} // namespace plinket::Fnv1a
