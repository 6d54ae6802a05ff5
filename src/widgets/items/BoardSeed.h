#pragma once

// The stable per-item number behind every jitter, choice and seed of the board's drawing: a pure
// function of the item's identifier and a salt, so both computers draw an item alike without
// storing its look. One salt per use; a new use takes a salt that no other use has.

#include <QUuid>

#include <cstdint>

namespace plinket::BoardSeed {

// Salts of the uses in this library and its neighbours.
namespace Salt {
inline constexpr std::uint64_t paperTooth = 0x50415052; // "PAPR": the paper tooth seed
inline constexpr std::uint64_t noteTapeOffset = 0x50494E58; // "PINX": the note tape's offset
inline constexpr std::uint64_t noteTapeAngle = 0x54415045; // "TAPE": the note tape's angle
inline constexpr std::uint64_t captionTapeSeed = 67;
inline constexpr std::uint64_t captionTilt = 68;
inline constexpr std::uint64_t captionOffset = 69;
inline constexpr std::uint64_t photoTapeX = 113;
inline constexpr std::uint64_t photoTapeAngle = 114;
inline constexpr std::uint64_t timezonesLeftTapeAngle = 115;
inline constexpr std::uint64_t timezonesRightTapeAngle = 116;
inline constexpr std::uint64_t calendarTapeX = 117;
inline constexpr std::uint64_t calendarTapeAngle = 118;
inline constexpr std::uint64_t pomodoroTapeX = 119;
inline constexpr std::uint64_t pomodoroTapeAngle = 120;
inline constexpr std::uint64_t countdownLeftTapeAngle = 121;
inline constexpr std::uint64_t countdownRightTapeAngle = 122;
inline constexpr std::uint64_t tapeStyle = 123;
inline constexpr std::uint64_t tapeSeeds = 124;
} // namespace Salt

// A number in [0, 1): FNV-1a over the identifier's 16 bytes in text order, then the salt's 8 bytes
// least significant first; the top 53 bits over 2^53. Never cached, allocates nothing, any thread.
double unit(const QUuid &id, std::uint64_t salt);

// (2u − 1) × range: a jitter in [−range, range).
inline double jitter(const QUuid &id, std::uint64_t salt, double range)
{
    return (2 * unit(id, salt) - 1) * range;
}

} // namespace plinket::BoardSeed
