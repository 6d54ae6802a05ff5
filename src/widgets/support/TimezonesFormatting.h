#pragma once

// The short texts of clocks and weather: a clock reading in a zone in the 12- or 24-hour habit
// of a locale, a zone's abbreviation, temperatures in Celsius or Fahrenheit and a few words for a
// WMO weather code. Pure functions of their arguments and of the system's locale and zone data;
// usable from any thread.

#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"
#include "core/sync/Weather.h"

#include <QDateTime>
#include <QDebug>
#include <QHashFunctions>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace plinket::TimezonesFormatting {

struct Clock {
    QString time;     // "9:05", "21:05"
    QString meridiem; // "am", "pm", or empty for a 24-hour locale

    bool operator==(const Clock &) const = default;
};

size_t qHash(const Clock &clock, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const Clock &clock);

struct Temperatures {
    QString primary;   // the named reading in the leading unit
    QString secondary; // the named reading in the other unit

    bool operator==(const Temperatures &) const = default;
};

// `at` in `zone` (milliseconds floored), or nothing beyond the range QDateTime holds.
std::optional<QDateTime> dateTime(Date at, const QTimeZone &zone);

// The hour and minute of `at` in `zone`, with Western digits and ":" whatever the locale; the
// locale only chooses between "h:mm" with a fixed lower-case "am"/"pm" and "H:mm".
Clock clock(Date at, const QTimeZone &zone, const QLocale &locale);
// True when the locale's preferred hour-and-minute pattern (the skeleton "jm") has an am/pm field.
bool usesMeridiem(const QLocale &locale);
// The zone's abbreviation at that date (following daylight saving), or nothing when the name is
// not a zone or the system has no abbreviation for it.
std::optional<QString> zoneLabel(const QString &identifier, Date at);
// The same for a zone already at hand.
std::optional<QString> zoneLabel(const QTimeZone &zone, Date at);

// Whole degrees, halves away from zero, then "°": 21°, -3°, never "-0°". A value that is not
// finite or does not fit a 64-bit integer once rounded reads "--°".
QString temperature(double celsius, TemperatureUnit unit);
// "C" or "F".
QString letter(TemperatureUnit unit);
// temperature() followed by the unit's letter ("21°C"); an unreadable value adds no letter.
QString temperatureNamed(double celsius, TemperatureUnit unit);
// Both units from one value, each rounded on its own, the leading one first.
Temperatures bothTemperatures(double celsius, TemperatureUnit leading);

// A few lower-case words for a WMO code; only code 0 tells day from night.
QString conditionText(std::int64_t code, bool isDay);
QString conditionText(const Weather &weather);

} // namespace plinket::TimezonesFormatting
