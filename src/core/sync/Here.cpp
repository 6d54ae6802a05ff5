/*
 * Prepares a position for sharing, compares two positions by place and distance, judges their age
 * and converts them to and from JSON. Rounding and clamping happen in coarsened() alone; toJson()
 * and fromJson() do not call it, so a raw position has to pass through it before it is sent. The
 * time-dependent methods take the current time as an argument and read no clock.
 */
#include "core/sync/Here.h"

#include "core/sync/TextLimits.h"
#include "core/system/TimeZoneName.h"

#include <cmath>

namespace plinket {

namespace {
constexpr double kPi = 3.141592653589793;

double radians(double degrees)
{
    return degrees * kPi / 180;
}
} // namespace

int Here::decimals(Precision precision)
{
    return precision == Precision::block ? 3 : 2;
}

double Here::round(Precision precision, double value)
{
    // For 52.37403 the factor 100 gives 5237.403, then 5237, then 52.37; block precision keeps
    // 52.374.
    const double factor = std::pow(10.0, decimals(precision));
    return std::round(value * factor) / factor; // std::round rounds halves away from zero
}

QString Here::clampLabel(const QString &text)
{
    // Trimmed before cutting, so leading spaces do not use up the length limit.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("somewhere");
    return TextLimits::firstCharacters(trimmed, maxLabelLength);
}

Here Here::coarsened() const
{
    Here out = *this;
    out.lat = round(precision, lat);
    out.lon = round(precision, lon);
    out.label = clampLabel(label);
    return out;
}

// Exact comparison of the doubles suits coarsened values, where equal rounding gives equal
// numbers; raw samples a metre apart would count as different spots.
bool Here::isSameSpot(const Here &other) const
{
    // Canonically equivalent labels (composed or decomposed accents) name the same place.
    return lat == other.lat && lon == other.lon
        && label.normalized(QString::NormalizationForm_C) == other.label.normalized(QString::NormalizationForm_C)
        && tz.normalized(QString::NormalizationForm_C) == other.tz.normalized(QString::NormalizationForm_C)
        && precision == other.precision && since == other.since;
}

bool Here::isFresh(Date now) const
{
    // The limit is exclusive: 599 seconds old is fresh, 600 is not.
    return now - sampledAt < quietAfter;
}

QTimeZone Here::timeZone() const
{
    if (const auto zone = zoneNamed(tz))
        return *zone;
    return QTimeZone::systemTimeZone();
}

double Here::dwell(Date now) const
{
    // A start time ahead of now, as when two computers' clocks differ, gives 0.
    return std::max(now - since, 0.0);
}

double Here::distance(const Here &other) const
{
    const double phi1 = radians(lat);
    const double phi2 = radians(other.lat);
    const double dPhi = radians(other.lat - lat);
    // Needs no wrapping at the 180th meridian: from 179.9 to -179.9 the difference is -359.8
    // degrees, and its squared half-angle sine equals that of 0.2 degrees.
    const double dLambda = radians(other.lon - lon);
    const double sinPhi = std::sin(dPhi / 2);
    const double sinLambda = std::sin(dLambda / 2);
    const double a = sinPhi * sinPhi + std::cos(phi1) * std::cos(phi2) * sinLambda * sinLambda;
    // The factor is twice the radius in metres. One degree of latitude comes to about 111,195 m.
    return 12742000.0 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

bool Here::isTogether(const Here &other) const
{
    // At two decimals, one step of latitude is about 1,112 m and still counts as together; two
    // steps, about 2,224 m, do not.
    return distance(other) <= togetherWithin;
}

Json Here::toJson() const
{
    Json out = Json::object();
    out["lat"] = Wire::number(lat);
    out["lon"] = Wire::number(lon);
    out["label"] = Wire::string(label);
    // An unset city or weather is left out of the object, not written as null.
    if (city)
        out["city"] = Wire::string(*city);
    out["tz"] = Wire::string(tz);
    out["precision"] = Wire::string(toString(precision));
    out["since"] = Wire::time(since);
    out["sampledAt"] = Wire::time(sampledAt);
    if (weather)
        out["weather"] = weather->toJson();
    return out;
}

Here Here::fromJson(const Json &json)
{
    Wire::requireObject(json, "here");
    Here h;
    h.lat = Wire::readDouble(json, "lat");
    h.lon = Wire::readDouble(json, "lon");
    h.label = Wire::readString(json, "label");
    h.city = Wire::readOptionalString(json, "city");
    h.tz = Wire::readString(json, "tz");
    h.precision = Wire::readEnum<HerePrecision>(json, "precision", enumFromString<HerePrecision>);
    h.since = Wire::readTime(json, "since");
    h.sampledAt = Wire::readTime(json, "sampledAt");
    if (const Json *weather = Wire::optional(json, "weather"))
        h.weather = Weather::fromJson(*weather);
    return h;
}

QDebug operator<<(QDebug d, const Here &h)
{
    QDebugStateSaver saver(d);
    d.nospace() << "Here(" << h.lat << ", " << h.lon << " " << h.label << " " << h.tz << " " << h.precision
                << " since " << h.since.seconds << " sampled " << h.sampledAt.seconds << ")";
    return d;
}

} // namespace plinket
