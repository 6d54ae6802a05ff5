#pragma once

// The starter board of a computer that is not paired yet: both record slots and a countdown.

#include "core/board/Board.h"

#include <QUuid>

#include <optional>

namespace plinket::LocalBoard {

// The three fixed identifiers: every starter board, on every computer, has these items.
inline const QUuid slotA = QUuid::fromString(QLatin1StringView("5747434b-0000-4000-8000-000000000a01"));
inline const QUuid slotB = QUuid::fromString(QLatin1StringView("5747434b-0000-4000-8000-000000000b01"));
inline const QUuid countdown = QUuid::fromString(QLatin1StringView("5747434b-0000-4000-8000-0000000000cd"));

inline constexpr double defaultCountdownSeconds = 1'209'600; // 14 days

// Background oat, no red thread, the board's and every item's times = `now` rounded to the
// millisecond; the record slot of a at (210, 250), of b at (1390, 250), both z 0, and the
// countdown "until we meet again" at (800, 880), z 1, tilted by its identifier, running to
// `target`, or to the unrounded `now` + 14 days when none is given. Throws WireError when
// `now` has no millisecond count (not finite or beyond 64 bits).
Board starter(Date now, std::optional<Date> target = std::nullopt);

} // namespace plinket::LocalBoard
