/*
 * Folds a weather code into a sky, judges the age of a sample, converts temperatures and carries a
 * sample to and from JSON. toJson() and fromJson() must agree on keys and on which fields are
 * optional, so a new field has to be added to both.
 */
#include "core/sync/Weather.h"

namespace plinket {

Sky skyFor(std::int64_t code, bool isDay)
{
    // Rain has no list of its own: code 80, for example, reaches the default. Code 2 at night is
    // still cloud, since isDay is read for 0 and 1 alone.
    switch (code) {
    case 71: case 73: case 75: case 77: case 85: case 86:
        return Sky::snow;
    case 95: case 96: case 99:
        return Sky::storm;
    case 0: case 1:
        return isDay ? Sky::clear : Sky::night;
    case 2: case 3:
        return Sky::cloud;
    case 45: case 48:
        return Sky::fog;
    default:
        return Sky::rain;
    }
}

bool Weather::isStale(Date now) const
{
    // The comparison is strict: a sample exactly 10800 seconds old is still fresh.
    return now - sampledAt > staleAfter;
}

double Weather::convert(double celsius, TemperatureUnit unit)
{
    // The operand is a double, so 9 / 5 is never an integer division: 20 becomes 180, then 36,
    // then 68.
    if (unit == TemperatureUnit::fahrenheit)
        return celsius * 9 / 5 + 32;
    return celsius;
}

namespace {
void putOptional(Json &out, const char *key, const std::optional<double> &value)
{
    // This tests presence, not the number, so a measured 0 is written while an absent value leaves
    // its key out of the object.
    if (value)
        out[key] = Wire::number(*value);
}
} // namespace

Json Weather::toJson() const
{
    Json out = Json::object();
    out["tempC"] = Wire::number(tempC);
    putOptional(out, "feelsC", feelsC);
    out["code"] = code;
    out["isDay"] = isDay;
    putOptional(out, "hiC", hiC);
    putOptional(out, "loC", loC);
    putOptional(out, "cloudLow", cloudLow);
    putOptional(out, "cloudMid", cloudMid);
    putOptional(out, "cloudHigh", cloudHigh);
    putOptional(out, "visibilityM", visibilityM);
    putOptional(out, "windDeg", windDeg);
    putOptional(out, "windKmh", windKmh);
    out["sampledAt"] = Wire::time(sampledAt);
    return out;
}

Weather Weather::fromJson(const Json &json)
{
    Wire::requireObject(json, "weather");
    Weather w;
    // The fields toJson() writes unconditionally (tempC, code, isDay, sampledAt) go through the
    // plain readers, the others through the optional ones.
    w.tempC = Wire::readDouble(json, "tempC");
    w.feelsC = Wire::readOptionalDouble(json, "feelsC");
    w.code = Wire::readInt64(json, "code");
    w.isDay = Wire::readBool(json, "isDay");
    w.hiC = Wire::readOptionalDouble(json, "hiC");
    w.loC = Wire::readOptionalDouble(json, "loC");
    w.cloudLow = Wire::readOptionalDouble(json, "cloudLow");
    w.cloudMid = Wire::readOptionalDouble(json, "cloudMid");
    w.cloudHigh = Wire::readOptionalDouble(json, "cloudHigh");
    w.visibilityM = Wire::readOptionalDouble(json, "visibilityM");
    w.windDeg = Wire::readOptionalDouble(json, "windDeg");
    w.windKmh = Wire::readOptionalDouble(json, "windKmh");
    w.sampledAt = Wire::readTime(json, "sampledAt");
    return w;
}

QDebug operator<<(QDebug d, const Weather &w)
{
    // Restores the stream's settings on return, so nospace() does not carry over to what the
    // caller prints next.
    QDebugStateSaver saver(d);
    d.nospace() << "Weather(" << w.tempC << "C code " << w.code << (w.isDay ? " day" : " night") << " at "
                << w.sampledAt.seconds << ")";
    return d;
}

} // namespace plinket
