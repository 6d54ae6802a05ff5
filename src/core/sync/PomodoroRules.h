#pragma once

// The rules of the pomodoro block card: the transitions that make a new payload from a
// person's action, and what both computers derive from a payload at a given time. Pure
// functions: nothing here reads the clock.

#include "core/board/Payloads.h"

#include <QDebug>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace plinket {

namespace PomodoroRules {

// What the card shows at a given time.
enum class Face { resting, running, rung };

// The two preset block lengths, in minutes, in this order.
inline constexpr std::array<std::int64_t, 2> quickPicks{25, 60};
inline constexpr std::int64_t coolDownMinutes = 15;
inline constexpr std::int64_t minMinutes = 1;
inline constexpr std::int64_t maxMinutes = 180;
// How long after its end a block keeps ringing, in seconds.
inline constexpr double restsAfterRinging = 3600.0;
// The length a card gets when it comes to rest from a cool-down.
inline constexpr std::int64_t restingMinutes = 25;

// ---- Transitions: each returns a new payload; the one passed in is never changed.

// A fresh block of `minutes` (brought into 1 … 180) started by `by` at `at`.
PomodoroPayload started(const PomodoroPayload &p, std::int64_t minutes, PartnerID by, Date at);
// The partner joins a running block or cool-down; anything else leaves the card unchanged.
PomodoroPayload joined(const PomodoroPayload &p, PartnerID by, Date at);
// A fresh cool-down of coolDownMinutes started by `by` at `at`.
PomodoroPayload coolingDown(const PomodoroPayload &p, PartnerID by, Date at);
// Back to rest: a cool-down leaves 25 minutes, a block keeps its own.
PomodoroPayload rested(const PomodoroPayload &p);

// ---- Derived values.

// startedAt + minutes × 60 s while the phase is not resting; none without a start.
std::optional<Date> endsAt(const PomodoroPayload &p);
// Seconds left, never below 0.
double remaining(const PomodoroPayload &p, Date at);
// From 0 at the start to 1 at the end, clamped.
double progress(const PomodoroPayload &p, Date at);
Face face(const PomodoroPayload &p, Date at);
// Whether the person takes part: the starter, or the partner once joined.
bool includes(const PomodoroPayload &p, PartnerID person);
// Whether someone joined a block or cool-down that has not been put to rest.
bool isShared(const PomodoroPayload &p);

QDebug operator<<(QDebug d, Face face);

} // namespace PomodoroRules

namespace PomodoroFormatting {

// The countdown figure "m:ss" of the seconds rounded up: 59.5 gives "1:00", 10800 "180:00".
// A value that is not a number counts as 0; values beyond the 64-bit range are held at its ends.
QString figure(double seconds);

} // namespace PomodoroFormatting
} // namespace plinket
