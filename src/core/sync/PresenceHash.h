#pragma once

// Hashing of the core's presence values, so that the board's inputs that hold them can be keys
// of hashed containers. Each hash covers exactly the fields its type's operator== compares, so
// equal values hash alike.

#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"
#include "core/sync/CalendarDay.h"
#include "core/sync/Here.h"
#include "core/sync/NowPlaying.h"
#include "core/sync/Weather.h"

#include <QHashFunctions>

#include <optional>

namespace plinket {

size_t qHash(PartnerID p, size_t seed = 0) noexcept;
size_t qHash(MusicSource s, size_t seed = 0) noexcept;
size_t qHash(HerePrecision p, size_t seed = 0) noexcept;
size_t qHash(CalendarStatus s, size_t seed = 0) noexcept;
size_t qHash(Date d, size_t seed = 0) noexcept;
size_t qHash(const Weather &w, size_t seed = 0) noexcept;
size_t qHash(const Here &h, size_t seed = 0) noexcept;
size_t qHash(const NowPlaying &n, size_t seed = 0) noexcept;
size_t qHash(const CalendarEvent &e, size_t seed = 0) noexcept;
size_t qHash(const CalendarDay &d, size_t seed = 0) noexcept;

// An absent value hashes apart from every present one.
template <typename T>
size_t qHashOptional(const std::optional<T> &value, size_t seed = 0) noexcept
{
    using ::qHash;
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace plinket
