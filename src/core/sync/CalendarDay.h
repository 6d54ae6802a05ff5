#pragma once

// One person's calendar day as the room reports it, its events and the state of the link.

#include "core/board/EnumText.h"
#include "core/board/Wire.h"

#include <QDebug>
#include <QString>

#include <optional>
#include <vector>

namespace plinket {

enum class CalendarStatus { notConnected, pending, connected, failed };

template <> struct EnumText<CalendarStatus> {
    static constexpr std::array<std::pair<CalendarStatus, const char *>, 4> cases{{
        {CalendarStatus::notConnected, "notConnected"}, {CalendarStatus::pending, "pending"},
        {CalendarStatus::connected, "connected"}, {CalendarStatus::failed, "failed"}}};
};

struct CalendarEvent {
    QString title;
    Date start;
    Date end;
    bool allDay = false;

    // start ≤ now < end.
    bool isHappening(Date now) const { return start <= now && now < end; }

    bool operator==(const CalendarEvent &) const = default;

    Json toJson() const;
    static CalendarEvent fromJson(const Json &json);
};

struct CalendarDay {
    // Older than this (seconds) the day is read again.
    static constexpr double staleAfter = 5400;

    QString date; // "%04d-%02d-%02d" in the person's own zone
    QString tz;
    std::vector<CalendarEvent> events; // in the order the room sent them
    Date fetchedAt;

    // Of the events that end after now, in list order: the first timed one, else the first.
    std::optional<CalendarEvent> nextEvent(Date now) const;
    bool isDone(Date now) const { return !nextEvent(now).has_value(); }
    // Whether `date` is today in the day's own zone; false for an unknown or empty zone.
    bool isCurrent(Date now) const;
    bool isStale(Date now) const;

    bool operator==(const CalendarDay &) const = default;

    Json toJson() const;
    static CalendarDay fromJson(const Json &json);
};

QDebug operator<<(QDebug d, const CalendarEvent &event);
QDebug operator<<(QDebug d, const CalendarDay &day);

} // namespace plinket
