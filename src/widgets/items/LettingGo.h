#pragma once

// An expiring note comes loose from the glass over its last two hours: it tilts in depth about
// its top edge, its bottom edge coming toward the viewer, 12 × p^1.6 degrees as p runs from 0 to
// 1. Nothing moves before the window opens, and the note stays at 12° after it closes.

#include "core/board/Wire.h"

#include <QSizeF>
#include <QTransform>

#include <optional>
#include <vector>

namespace plinket {

namespace LettingGo {

inline constexpr double window = 7200;   // seconds before expiry the tilt begins
inline constexpr double maxAngle = 12;   // degrees at and after expiry
inline constexpr double perspective = 0.45;

// The tilt at `at`; 0 for a kept note.
double angle(std::optional<Date> expiresAt, Date at);

// The projective transform of a `size` item tilted by `degrees` about its top edge: the axis is
// the item's top edge, the eye sits at max(w, h) / perspective in front of it. (Qt's own
// rotate(a, Qt::XAxis) fixes that distance at 1024.)
QTransform transform(double degrees, QSizeF size);

} // namespace LettingGo

// When an expiring note's tilt changes: once at the start, at the window's opening and then
// every minute through it, once exactly at expiry, and never after.
struct LettingGoSchedule {
    Date from;
    Date until;

    static LettingGoSchedule forExpiry(Date expiresAt) { return {expiresAt - LettingGo::window, expiresAt}; }

    std::vector<Date> entries(Date start) const;
    // The first entry after `now` of the timeline begun at `start`; none once the last has passed.
    std::optional<Date> next(Date start, Date now) const;
};

} // namespace plinket
