/*
 * Turns moments, temperatures and weather codes into short display texts. Moments go through
 * dateTime(), which rejects what the calendar cannot hold, so clock() and zoneLabel() only decide
 * what an absent result should look like. Temperatures go through wholeDegrees(), which settles
 * conversion, rounding and range for the plain and the lettered form alike. The only state kept
 * between calls is the table of am/pm answers in usesMeridiem(), guarded by a mutex.
 */
#include "widgets/support/TimezonesFormatting.h"

#include "core/system/TimeZoneName.h"

#include <QCoreApplication>
#include <QDateTime>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace plinket::TimezonesFormatting {

size_t qHash(const Clock &clock, size_t seed) noexcept
{
    return qHashMulti(seed, clock.time, clock.meridiem);
}

QDebug operator<<(QDebug d, const Clock &clock)
{
    // Restores the stream's spacing on return, so nospace() does not carry over into what the
    // caller prints next.
    QDebugStateSaver saver(d);
    d.nospace() << "Clock(" << clock.time << " " << clock.meridiem << ")";
    return d;
}

namespace {

// Has ICU build the locale's hour-and-minute pattern and looks for the am/pm field in it: "h:mm a"
// gives true, "HH:mm" gives false.
bool askMeridiem(const QLocale &locale)
{
    // One status runs through both ICU calls; a failure in either leaves the pattern empty.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    QString pattern;
    if (generator && U_SUCCESS(status)) {
        const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString(u"jm"), status);
        // The buffer belongs to `best` and need not end in a null, so the length is passed and
        // QString takes its own copy.
        if (U_SUCCESS(status))
            pattern = QString(reinterpret_cast<const QChar *>(best.getBuffer()), best.length());
    }
    // When ICU gives no answer the pattern falls back to a 12-hour one, so the result is true.
    if (pattern.isEmpty())
        pattern = QStringLiteral("h:mm a");
    return pattern.contains(QLatin1Char('a'));
}

} // namespace

bool usesMeridiem(const QLocale &locale)
{
    // The generator takes a while to build; the answer for a locale never changes while running.
    static std::mutex mutex;
    static std::map<QString, bool> answers;
    // The same name is what askMeridiem() hands to ICU, so locales that share a key also share the
    // answer.
    const QString key = locale.name();
    {
        // Held for the lookup only, so a slow generator does not block readers of other locales.
        // Two threads may both work out a new locale; emplace keeps the first answer, and the
        // second is equal.
        std::lock_guard lock(mutex);
        if (const auto found = answers.find(key); found != answers.end())
            return found->second;
    }
    const bool answer = askMeridiem(locale);
    std::lock_guard lock(mutex);
    answers.emplace(key, answer);
    return answer;
}

std::optional<QDateTime> dateTime(Date at, const QTimeZone &zone)
{
    // Floored, not truncated, so moments before 1970 also round towards the past: -0.0005 s is
    // -0.5 ms and becomes -1, not 0.
    const double ms = std::floor(at.seconds * 1000);
    // This must come before the cast below, since converting NaN or an oversized double to an
    // integer is undefined.
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15) // the range QDateTime holds
        return std::nullopt;
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), zone);
    // Catches what the range check cannot, such as an invalid zone.
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

Clock clock(Date at, const QTimeZone &zone, const QLocale &locale)
{
    // A component the calendar cannot give counts as 0.
    int hour = 0;
    int minute = 0;
    // Without a moment both stay 0, which reads "0:00", or "12:00 am" in a 12-hour locale.
    if (const auto moment = dateTime(at, zone)) {
        hour = moment->time().hour();
        minute = moment->time().minute();
    }
    if (usesMeridiem(locale)) {
        // Hours 0 and 12 both read 12 and the meridiem tells them apart: 0:05 is "12:05 am", 12:05
        // is "12:05 pm" and 21:05 is "9:05 pm".
        const int twelve = hour % 12 == 0 ? 12 : hour % 12;
        return {QString::asprintf("%d:%02d", twelve, minute),
                hour < 12 ? QCoreApplication::translate("TimezonesFormatting", "am")
                          : QCoreApplication::translate("TimezonesFormatting", "pm")};
    }
    return {QString::asprintf("%d:%02d", hour, minute), QString()};
}

std::optional<QString> zoneLabel(const QString &identifier, Date at)
{
    const auto zone = zoneNamed(identifier);
    if (!zone)
        return std::nullopt;
    return zoneLabel(*zone, at);
}

std::optional<QString> zoneLabel(const QTimeZone &zone, Date at)
{
    // UTC is enough here: the abbreviation depends on the instant, and `zone` itself works out
    // whether daylight saving applies then.
    const auto moment = dateTime(at, QTimeZone::utc());
    if (!zone.isValid() || !moment)
        return std::nullopt;
    const QString label = zone.abbreviation(*moment);
    if (label.isEmpty())
        return std::nullopt;
    return label;
}

namespace {

// The reading in whole degrees, or nothing when it has none.
std::optional<qint64> wholeDegrees(double celsius, TemperatureUnit unit)
{
    // Converted before rounding, so Fahrenheit does not inherit the Celsius rounding: 21.4 °C is
    // 70.52 and reads 71°, while rounding to 21 first would give 70°.
    const double value = unit == TemperatureUnit::fahrenheit ? celsius * 9 / 5 + 32 : celsius;
    const double rounded = std::round(value); // halves away from zero
    // 2^63 is the first value that no longer fits; -2^63 still does.
    if (!std::isfinite(rounded) || rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(rounded); // -0.0 becomes 0: no "-0°"
}

} // namespace

QString temperature(double celsius, TemperatureUnit unit)
{
    const auto degrees = wholeDegrees(celsius, unit);
    return degrees ? QString::number(*degrees) + QStringLiteral("°") : QStringLiteral("--°");
}

QString letter(TemperatureUnit unit)
{
    return unit == TemperatureUnit::fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
}

QString temperatureNamed(double celsius, TemperatureUnit unit)
{
    const QString reading = temperature(celsius, unit);
    // Asks for the degrees again instead of inspecting the text, so the letter is left out exactly
    // when temperature() gave dashes.
    return wholeDegrees(celsius, unit) ? reading + letter(unit) : reading;
}

Temperatures bothTemperatures(double celsius, TemperatureUnit leading)
{
    const TemperatureUnit other = leading == TemperatureUnit::celsius ? TemperatureUnit::fahrenheit : TemperatureUnit::celsius;
    return {temperatureNamed(celsius, leading), temperatureNamed(celsius, other)};
}

QString conditionText(std::int64_t code, bool isDay)
{
    // Each text stays a literal inside translate(), because Qt's extraction tool collects only
    // literals. Codes without a case, negative ones included, fall to the neutral last word.
    switch (code) {
    case 0:
        return isDay ? QCoreApplication::translate("TimezonesFormatting", "clear")
                     : QCoreApplication::translate("TimezonesFormatting", "clear night");
    case 1: return QCoreApplication::translate("TimezonesFormatting", "mostly clear");
    case 2: return QCoreApplication::translate("TimezonesFormatting", "some cloud");
    case 3: return QCoreApplication::translate("TimezonesFormatting", "overcast");
    case 45: case 48: return QCoreApplication::translate("TimezonesFormatting", "foggy");
    case 51: case 53: case 55: return QCoreApplication::translate("TimezonesFormatting", "drizzling");
    case 56: case 57: return QCoreApplication::translate("TimezonesFormatting", "freezing drizzle");
    case 61: return QCoreApplication::translate("TimezonesFormatting", "a little rain");
    case 63: return QCoreApplication::translate("TimezonesFormatting", "raining");
    case 65: return QCoreApplication::translate("TimezonesFormatting", "pouring");
    case 66: case 67: return QCoreApplication::translate("TimezonesFormatting", "freezing rain");
    case 71: case 73: return QCoreApplication::translate("TimezonesFormatting", "snowing");
    case 75: return QCoreApplication::translate("TimezonesFormatting", "heavy snow");
    case 77: return QCoreApplication::translate("TimezonesFormatting", "snow grains");
    case 80: case 81: return QCoreApplication::translate("TimezonesFormatting", "showers");
    case 82: return QCoreApplication::translate("TimezonesFormatting", "heavy showers");
    case 85: case 86: return QCoreApplication::translate("TimezonesFormatting", "snow showers");
    case 95: return QCoreApplication::translate("TimezonesFormatting", "thunderstorm");
    case 96: case 99: return QCoreApplication::translate("TimezonesFormatting", "storm and hail");
    default: return QCoreApplication::translate("TimezonesFormatting", "weather");
    }
}

QString conditionText(const Weather &weather)
{
    return conditionText(weather.code, weather.isDay);
}

} // namespace plinket::TimezonesFormatting
