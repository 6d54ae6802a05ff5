#pragma once

// What a photographed city view looks at: the place it is taken from, the compass heading and
// whether one photo spans the whole window; and the camera shots that photograph it. Plain values,
// usable from any thread.

#include "core/sync/Here.h"

#include <QDebug>

#include <cstdint>
#include <optional>

namespace plinket {

namespace CityCamera {

struct Shot {
    int width = 0;  // pixels of the finished photo
    int height = 0;
    double pitch = 0; // degrees
    double fov = 0;   // degrees

    double aspect() const { return double(width) / double(height); }
    // How far above the horizon the top of the picture reaches.
    double skyPitch() const { return fov * 0.5 - 1; }

    bool operator==(const Shot &) const = default;
};

struct Quality {
    double supersample = 0;
    double screenSpaceError = 0;

    bool operator==(const Quality &) const = default;
};

inline constexpr double height = 40.0; // metres above the ground
inline constexpr Shot pane{1500, 1700, -6, 56};
inline constexpr Shot whole{2600, 1600, -4, 46};
// Sent with every request; settable, though nothing in the app changes it.
Quality &quality();

size_t qHash(const Shot &shot, size_t seed = 0) noexcept;
size_t qHash(const Quality &quality, size_t seed = 0) noexcept;

} // namespace CityCamera

struct CityViewKey {
    // Within this many metres the two people share one view.
    static constexpr double togetherWithin = 3000;
    // The heading of a view that has nothing to look toward.
    static constexpr int defaultHeading = 250;

    double lat = 0;
    double lon = 0;
    int heading = 0; // whole degrees, 0 … 359
    bool wide = false;

    // Keeps lat and lon as given; the heading becomes its remainder in 0 … 359.
    CityViewKey(double lat, double lon, std::int64_t heading, bool wide);
    // From this person's place toward the other's: the rounded bearing when they are more than
    // togetherWithin apart, else (or without the other place) the default heading; never wide.
    CityViewKey(const Here &here, const std::optional<Here> &toward);
    // The one view both people share: that place, the default heading, wide.
    static CityViewKey together(const Here &here);

    // Great-circle metres by the haversine formula on a sphere of diameter 12,742 km.
    static double distance(const Here &from, const Here &to);
    // Initial great-circle bearing from `from` toward `to`, degrees in 0 … 360.
    static double bearing(const Here &from, const Here &to);
    static bool areTogether(const Here &a, const Here &b);

    const CityCamera::Shot &shot() const { return wide ? CityCamera::whole : CityCamera::pane; }

    // Coordinates compare as numbers, so 0 and -0 are the same place.
    bool operator==(const CityViewKey &) const = default;
};

size_t qHash(const CityViewKey &key, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const CityViewKey &key);

} // namespace plinket
