/*
 * Picks the event to show from a person's day, decides whether that day is still today, and
 * converts days and events to and from JSON. isStale() builds on isCurrent(), which works in the
 * day's own zone and not in this computer's. Each toJson() and fromJson() pair shares its keys, so
 * the two must change together.
 */
#include "core/sync/CalendarDay.h"

#include "core/system/TimeZoneName.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace plinket {

Json CalendarEvent::toJson() const
{
    Json out = Json::object();
    out["title"] = Wire::string(title);
    out["start"] = Wire::time(start);
    out["end"] = Wire::time(end);
    out["allDay"] = allDay;
    return out;
}

CalendarEvent CalendarEvent::fromJson(const Json &json)
{
    Wire::requireObject(json, "event");
    CalendarEvent e;
    e.title = Wire::readString(json, "title");
    e.start = Wire::readTime(json, "start");
    e.end = Wire::readTime(json, "end");
    e.allDay = Wire::readBool(json, "allDay");
    return e;
}

std::optional<CalendarEvent> CalendarDay::nextEvent(Date now) const
{
    // Remembers the first unfinished all-day event while the loop looks for a timed one. At noon,
    // a holiday, a meeting from 9 to 10 and a call at 15 give the call; without the call they give
    // the holiday.
    const CalendarEvent *firstOpen = nullptr;
    for (const CalendarEvent &event : events) {
        // An event that ends exactly now is over.
        if (!(event.end > now))
            continue;
        if (!event.allDay)
            return event;
        if (!firstOpen)
            firstOpen = &event;
    }
    if (firstOpen)
        return *firstOpen;
    return std::nullopt;
}

bool CalendarDay::isCurrent(Date now) const
{
    const auto named = zoneNamed(tz); // never the system zone for an empty name
    if (!named)
        return false;
    const QTimeZone &zone = *named;
    // Rounding down keeps times before 1970 on the right day: -0.0005 seconds becomes -1 ms, still
    // 31 December in UTC, where truncation would give 0 and 1 January.
    const double ms = std::floor(now.seconds * 1000);
    // Must precede the cast, since converting a NaN or a value too large for qint64 is undefined
    // behaviour.
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15) // beyond any calendar date QDateTime holds
        return false;
    const QDate today = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), zone).date();
    if (!today.isValid())
        return false;
    // The text must match exactly, zero padding included: 5 March 2024 equals "2024-03-05" but not
    // "2024-3-5".
    return QString::asprintf("%04d-%02d-%02d", today.year(), today.month(), today.day()) == date;
}

bool CalendarDay::isStale(Date now) const
{
    // An age of exactly 5400 seconds is not yet stale, but a day read a minute ago becomes stale
    // once midnight passes in its zone.
    return now - fetchedAt > staleAfter || !isCurrent(now);
}

Json CalendarDay::toJson() const
{
    Json out = Json::object();
    out["date"] = Wire::string(date);
    out["tz"] = Wire::string(tz);
    out["events"] = Wire::array(events, [](const CalendarEvent &e) { return e.toJson(); });
    out["fetchedAt"] = Wire::time(fetchedAt);
    return out;
}

CalendarDay CalendarDay::fromJson(const Json &json)
{
    Wire::requireObject(json, "day");
    CalendarDay d;
    d.date = Wire::readString(json, "date");
    d.tz = Wire::readString(json, "tz");
    d.events = Wire::readArray<CalendarEvent>(json, "events", CalendarEvent::fromJson);
    d.fetchedAt = Wire::readTime(json, "fetchedAt");
    return d;
}

QDebug operator<<(QDebug d, const CalendarEvent &e)
{
    QDebugStateSaver saver(d);
    d.nospace() << "CalendarEvent(" << e.title << " " << e.start.seconds << "–" << e.end.seconds
                << (e.allDay ? " all day" : "") << ")";
    return d;
}

QDebug operator<<(QDebug d, const CalendarDay &day)
{
    QDebugStateSaver saver(d);
    d.nospace() << "CalendarDay(" << day.date << " " << day.tz << ", " << day.events.size() << " events, fetched "
                << day.fetchedAt.seconds << ")";
    return d;
}

} // namespace plinket
