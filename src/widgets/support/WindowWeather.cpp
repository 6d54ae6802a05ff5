/*
 * Turns an optional weather report into the numbers that describe a sky. fromCode() supplies a
 * full set from the weather code alone, then from() replaces the values the report gives itself;
 * rain, snow and storm still come from the code. The hash and the debug text cover the same ten
 * fields.
 */
#include "widgets/support/WindowWeather.h"

#include <QHashFunctions>

#include <algorithm>

namespace plinket {

const WindowWeather WindowWeather::unknown{0.05, 0.05, 0.2, 0, 0, 0, 0, 30, 270, 8};

WindowWeather WindowWeather::fromCode(std::int64_t code)
{
    // cloudLow, cloudMid, cloudHigh, rain, fog, snow, storm, visibilityKm; wind always 270°, 8 km/h.
    auto row = [](double low, double mid, double high, double rain, double fog, double snow, double storm, double km) {
        return WindowWeather{low, mid, high, rain, fog, snow, storm, km, 270, 8};
    };
    // Freezing rain shares the row of ordinary rain of like strength: 66 goes with 61, and 67 with
    // 65. An unlisted code gets a cloudy sky with some rain, unlike a missing report, which gives
    // `unknown`.
    switch (code) {
    case 0: return row(0, 0, 0.05, 0, 0, 0, 0, 30);
    case 1: return row(0.1, 0.05, 0.2, 0, 0, 0, 0, 30);
    case 2: return row(0.35, 0.3, 0.3, 0, 0, 0, 0, 25);
    case 3: return row(0.85, 0.8, 0.4, 0, 0, 0, 0, 18);
    case 45: case 48: return row(0.6, 0, 0, 0, 0.85, 0, 0, 0.4);
    case 51: case 53: case 55: case 56: case 57: return row(0.9, 0.7, 0, 0.4, 0, 0, 0, 8);
    case 61: case 66: case 80: return row(0.9, 0.8, 0, 0.6, 0, 0, 0, 7);
    case 63: case 81: return row(0.95, 0.9, 0, 0.8, 0, 0, 0, 5);
    case 65: case 67: case 82: return row(1, 1, 0, 1, 0, 0, 0, 3);
    case 71: case 85: return row(0.9, 0.7, 0, 0, 0, 0.5, 0, 4);
    case 73: case 77: return row(0.95, 0.8, 0, 0, 0, 0.75, 0, 2);
    case 75: case 86: return row(1, 1, 0, 0, 0, 1, 0, 1);
    case 95: return row(1, 1, 0, 0.8, 0, 0, 0.8, 4);
    case 96: case 99: return row(1, 1, 0, 1, 0, 0, 1, 3);
    default: return row(0.8, 0.6, 0, 0.4, 0, 0, 0, 10);
    }
}

WindowWeather WindowWeather::from(const std::optional<Weather> &weather)
{
    if (!weather)
        return unknown;
    WindowWeather w = fromCode(weather->code);
    // A percentage of 85 becomes 0.85; a missing one keeps the code's value.
    const auto fraction = [](const std::optional<double> &percent, double fallback) {
        return percent ? *percent / 100 : fallback;
    };
    w.cloudLow = fraction(weather->cloudLow, w.cloudLow);
    w.cloudMid = fraction(weather->cloudMid, w.cloudMid);
    w.cloudHigh = fraction(weather->cloudHigh, w.cloudHigh);
    if (weather->visibilityM) {
        // Kept at 50 m or more, so visibility never reaches zero.
        w.visibilityKm = std::max(0.05, *weather->visibilityM / 1000);
        // Fog sets in below 1 km and is total at 200 m; a foggy code keeps its own fog.
        const double s = std::clamp((1 - w.visibilityKm) / 0.8, 0.0, 1.0);
        // A smooth step between the two limits: 600 m gives s = 0.5 and fog 0.5, 400 m gives s =
        // 0.75 and fog about 0.84. With code 45 at 400 m the row's 0.85 wins.
        w.fog = std::max(w.fog, s * s * (3 - 2 * s));
    }
    w.windFromDeg = weather->windDeg.value_or(270);
    w.windKmh = weather->windKmh.value_or(8);
    return w;
}

size_t qHash(const WindowWeather &w, size_t seed) noexcept
{
    // Negative zero compares equal to zero, so both are turned into the same value before hashing.
    const auto plain = [](double v) { return v == 0 ? 0.0 : v; };
    return qHashMulti(seed, plain(w.cloudLow), plain(w.cloudMid), plain(w.cloudHigh), plain(w.rain), plain(w.fog),
                      plain(w.snow), plain(w.storm), plain(w.visibilityKm), plain(w.windFromDeg), plain(w.windKmh));
}

QDebug operator<<(QDebug d, const WindowWeather &w)
{
    QDebugStateSaver saver(d);
    d.nospace() << "WindowWeather(clouds " << w.cloudLow << "/" << w.cloudMid << "/" << w.cloudHigh << " rain " << w.rain
                << " fog " << w.fog << " snow " << w.snow << " storm " << w.storm << " " << w.visibilityKm << " km, wind "
                << w.windFromDeg << "° " << w.windKmh << " km/h)";
    return d;
}

} // namespace plinket
