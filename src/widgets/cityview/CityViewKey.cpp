/*
 * Turns places on the globe into the key a city view is photographed and looked up under. The
 * constructors settle the heading: distance decides whether the other place is far enough to look
 * toward, bearing gives the direction, and the result is brought into 0 … 359. The hash functions
 * let keys and camera settings serve in hashed containers, in agreement with their equality.
 */
#include "widgets/cityview/CityViewKey.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plinket {

namespace CityCamera {

Quality &quality()
{
    static Quality value{2.0, 8.0};
    return value;
}

size_t qHash(const Shot &shot, size_t seed) noexcept
{
    return qHashMulti(seed, shot.width, shot.height, shot.pitch, shot.fov);
}

size_t qHash(const Quality &q, size_t seed) noexcept
{
    return qHashMulti(seed, q.supersample, q.screenSpaceError);
}

} // namespace CityCamera

namespace {

// Written as degrees × π / 180 (and back as × 180 / π): the last bits decide a place exactly at
// the together distance.
double radians(double degrees) { return degrees * std::numbers::pi / 180; }
double degrees(double radians) { return radians * 180 / std::numbers::pi; }

int normalisedHeading(std::int64_t heading)
{
    // So -90 stays -90 here and becomes 270 below, while 725 becomes 5.
    const std::int64_t r = heading % 360; // takes the sign of heading
    return int(r < 0 ? r + 360 : r);
}

} // namespace

CityViewKey::CityViewKey(double lat, double lon, std::int64_t heading, bool wide)
    : lat(lat), lon(lon), heading(normalisedHeading(heading)), wide(wide)
{
}

CityViewKey::CityViewKey(const Here &here, const std::optional<Here> &toward)
    : CityViewKey(here.lat, here.lon, defaultHeading, false)
{
    // Written as a negated "greater than" so that a NaN distance also keeps the default heading,
    // as does exactly 3000 m.
    if (!toward || !(distance(here, *toward) > togetherWithin))
        return;
    const double rounded = std::round(bearing(here, *toward)); // halves away from zero
    // Converting NaN to an integer is undefined. A bearing of 359.6 rounds to 360 and is
    // normalised to 0.
    if (std::isfinite(rounded))
        heading = normalisedHeading(std::int64_t(rounded));
}

CityViewKey CityViewKey::together(const Here &here)
{
    return CityViewKey(here.lat, here.lon, defaultHeading, true);
}

double CityViewKey::distance(const Here &from, const Here &to)
{
    const double lat1 = radians(from.lat);
    const double lat2 = radians(to.lat);
    const double dLon = radians(to.lon - from.lon);
    const double sLat = std::sin((lat2 - lat1) / 2);
    const double sLon = std::sin(dLon / 2);
    const double h = sLat * sLat + std::cos(lat1) * std::cos(lat2) * sLon * sLon;
    // The factor is the diameter, so the 2 of 2R·asin is already in it. For opposite points
    // rounding can lift the root just above 1, where asin gives NaN.
    return 1.2742e7 * std::asin(std::min(std::sqrt(h), 1.0));
}

double CityViewKey::bearing(const Here &from, const Here &to)
{
    const double lat1 = radians(from.lat);
    const double lat2 = radians(to.lat);
    const double dLon = radians(to.lon - from.lon);
    const double y = std::sin(dLon) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
    const double result = degrees(std::atan2(y, x));
    return result < 0 ? result + 360 : result;
}

bool CityViewKey::areTogether(const Here &a, const Here &b)
{
    return distance(a, b) <= togetherWithin;
}

size_t qHash(const CityViewKey &key, size_t seed) noexcept
{
    // Equal keys must hash equally, and 0 == -0, so both are hashed as 0.0.
    const auto plain = [](double v) { return v == 0 ? 0.0 : v; };
    return qHashMulti(seed, plain(key.lat), plain(key.lon), key.heading, key.wide);
}

QDebug operator<<(QDebug d, const CityViewKey &key)
{
    QDebugStateSaver saver(d);
    d.nospace() << "CityViewKey(" << key.lat << ", " << key.lon << " heading " << key.heading << (key.wide ? " wide" : "")
                << ")";
    return d;
}

} // namespace plinket
