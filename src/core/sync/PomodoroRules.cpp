/*
 * Makes the pomodoro card's next payload from an action and derives what the card shows at a time
 * the caller passes in. endsAt() is the base of the derived values: remaining(), progress() and
 * face() call it, so a payload that is resting or has no start gives 0, 0 and Face::resting. The
 * formatting part at the end turns seconds into the countdown text.
 */
#include "core/sync/PomodoroRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plinket {
namespace PomodoroRules {

PomodoroPayload started(const PomodoroPayload &, std::int64_t minutes, PartnerID by, Date at)
{
    // A request for 200 minutes becomes 180 and one for 0 becomes 1. The empty last field clears
    // joinedAt, so a partner from an earlier block is not carried over.
    return {std::min(std::max(minutes, minMinutes), maxMinutes), PomodoroPhase::block, at, by, std::nullopt};
}

PomodoroPayload joined(const PomodoroPayload &p, PartnerID by, Date at)
{
    // The starter cannot join their own block, and a second join keeps the first joinedAt.
    if (p.phase == PomodoroPhase::resting || !p.startedBy || *p.startedBy == by || p.joinedAt)
        return p;
    PomodoroPayload out = p;
    out.joinedAt = at;
    return out;
}

PomodoroPayload coolingDown(const PomodoroPayload &, PartnerID by, Date at)
{
    return {coolDownMinutes, PomodoroPhase::coolDown, at, by, std::nullopt};
}

PomodoroPayload rested(const PomodoroPayload &p)
{
    // Without this choice the card would come to rest with the cool-down's 15 minutes as its block
    // length.
    const std::int64_t minutes = p.phase == PomodoroPhase::coolDown ? restingMinutes : p.minutes;
    return {minutes, PomodoroPhase::resting, std::nullopt, std::nullopt, std::nullopt};
}

std::optional<Date> endsAt(const PomodoroPayload &p)
{
    if (p.phase == PomodoroPhase::resting || !p.startedAt)
        return std::nullopt;
    return *p.startedAt + static_cast<double>(p.minutes) * 60;
}

double remaining(const PomodoroPayload &p, Date at)
{
    const auto end = endsAt(p);
    if (!end)
        return 0;
    const double left = *end - at;
    return left > 0 ? left : 0; // not a number also gives 0
}

double progress(const PomodoroPayload &p, Date at)
{
    const auto end = endsAt(p);
    if (!p.startedAt || !end)
        return 0;
    const double span = *end - *p.startedAt;
    // A length of zero or less counts as finished, which also avoids dividing by zero; the negated
    // test catches NaN as well.
    if (!(span > 0))
        return 1;
    const double f = (at - *p.startedAt) / span;
    // A time before the start gives a negative f and ends here, as does NaN. Ten minutes into a
    // 25-minute block, f is 600 / 1500 = 0.4.
    if (!(f >= 0))
        return 0;
    return f > 1 ? 1 : f;
}

Face face(const PomodoroPayload &p, Date at)
{
    if (p.phase == PomodoroPhase::resting)
        return Face::resting;
    const auto end = endsAt(p);
    if (!end)
        return Face::resting;
    // A 25-minute block runs for 1500 s, rings until 5100 s after its start and then shows as
    // resting, although its payload still says block. A cool-down rests at its end without
    // ringing.
    if (at < *end)
        return Face::running;
    if (p.phase == PomodoroPhase::coolDown)
        return Face::resting;
    return at - *end < restsAfterRinging ? Face::rung : Face::resting;
}

bool includes(const PomodoroPayload &p, PartnerID person)
{
    if (p.phase == PomodoroPhase::resting || !p.startedBy)
        return false;
    if (*p.startedBy == person)
        return true;
    // The payload stores no id for the partner, so once joinedAt is set, whoever is not the
    // starter counts as taking part.
    return p.joinedAt.has_value();
}

bool isShared(const PomodoroPayload &p)
{
    return p.phase != PomodoroPhase::resting && p.joinedAt.has_value();
}

QDebug operator<<(QDebug d, Face face)
{
    QDebugStateSaver saver(d);
    switch (face) {
    case Face::resting: d.nospace() << "resting"; break;
    case Face::running: d.nospace() << "running"; break;
    case Face::rung: d.nospace() << "rung"; break;
    }
    return d;
}

} // namespace PomodoroRules

namespace PomodoroFormatting {

QString figure(double seconds)
{
    using Limits = std::numeric_limits<std::int64_t>;
    // Rounding up keeps "0:00" away until the time is really over: 0.2 becomes 1 and shows as
    // "0:01".
    const double up = std::ceil(seconds);
    std::int64_t n = 0;
    // 2^63 is the first double past the range; converting it or NaN would be undefined.
    if (up >= 9223372036854775808.0)
        n = Limits::max();
    else if (up < -9223372036854775808.0)
        n = Limits::min();
    else if (!std::isnan(up))
        n = static_cast<std::int64_t>(up);
    // 90.2 was rounded up to 91, which splits into 1 and 31 and gives "1:31". The rest lies within
    // -59 to 59, so the cast to int loses nothing.
    const std::int64_t minutes = n / 60;
    const std::int64_t rest = n - 60 * minutes;
    return QString::number(minutes) + QLatin1Char(':') + QString::asprintf("%02d", static_cast<int>(rest));
}

} // namespace PomodoroFormatting
} // namespace plinket
