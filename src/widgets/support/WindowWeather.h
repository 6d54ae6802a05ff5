#pragma once

// The weather a window pane paints: cloud layers, rain, fog, snow, storm, how far one sees and
// where the wind comes from. A fixed picture per WMO code, overridden by what the weather source
// measured. A plain value, usable from any thread.

#include "core/sync/Weather.h"

#include <QDebug>

#include <cstdint>
#include <optional>

namespace plinket {

struct WindowWeather {
    double cloudLow = 0;  // fraction of the sky, 1 = overcast (a measurement may exceed 1)
    double cloudMid = 0;
    double cloudHigh = 0;
    double rain = 0;      // 0 … 1
    double fog = 0;       // 0 … 1
    double snow = 0;      // 0 … 1
    double storm = 0;     // 0 … 1
    double visibilityKm = 0;
    double windFromDeg = 0; // clockwise from north
    double windKmh = 0;

    bool operator==(const WindowWeather &) const = default;

    // A place whose weather has not arrived: a thin high veil, 30 km of view, a light west wind.
    static const WindowWeather unknown;

    // The picture of a code; codes no row names (negative, above 99, gaps) share the last row.
    static WindowWeather fromCode(std::int64_t code);
    // The code's picture with the measured clouds, visibility and wind laid over it; `unknown`
    // without weather.
    static WindowWeather from(const std::optional<Weather> &weather);
};

// Over all ten fields; a zero of either sign hashes alike, as it compares.
size_t qHash(const WindowWeather &weather, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const WindowWeather &weather);

} // namespace plinket
