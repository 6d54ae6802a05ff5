#pragma once

// The weather at one person's place at a sample time, in metric units with a WMO weather code,
// and the small sky vocabulary a code and the day-or-night flag fold into.

#include "core/board/EnumText.h"
#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"

#include <QDebug>

#include <cstdint>
#include <optional>

namespace plinket {

enum class Sky { clear, cloud, rain, night, fog, snow, storm };

template <> struct EnumText<Sky> {
    static constexpr std::array<std::pair<Sky, const char *>, 7> cases{{
        {Sky::clear, "clear"}, {Sky::cloud, "cloud"}, {Sky::rain, "rain"}, {Sky::night, "night"},
        {Sky::fog, "fog"}, {Sky::snow, "snow"}, {Sky::storm, "storm"}}};
};

// The sky of a WMO code: only codes 0 and 1 look at day or night; every code no rule names
// (also negative codes and codes above 99) is rain.
Sky skyFor(std::int64_t code, bool isDay);

struct Weather {
    // Older than this (seconds) the weather no longer describes the place.
    static constexpr double staleAfter = 10800;

    double tempC = 0;
    std::optional<double> feelsC;
    std::int64_t code = 0;
    bool isDay = true;
    std::optional<double> hiC;
    std::optional<double> loC;
    std::optional<double> cloudLow; // percent of the sky
    std::optional<double> cloudMid;
    std::optional<double> cloudHigh;
    std::optional<double> visibilityM;
    std::optional<double> windDeg; // where the wind comes from
    std::optional<double> windKmh;
    Date sampledAt;

    Sky sky() const { return skyFor(code, isDay); }
    // True when more than staleAfter has passed since sampledAt (a future sample is not stale).
    bool isStale(Date now) const;
    double temperature(TemperatureUnit unit) const { return convert(tempC, unit); }
    // Converts any Celsius value; nothing is rounded here.
    static double convert(double celsius, TemperatureUnit unit);

    bool operator==(const Weather &) const = default;

    Json toJson() const;
    static Weather fromJson(const Json &json);
};

QDebug operator<<(QDebug d, const Weather &weather);

} // namespace plinket
