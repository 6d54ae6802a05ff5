#pragma once

// The sky over a place at a moment: where the sun and the moon stand, how much of the moon is lit
// and how it is turned, and the stars and planets above the horizon. Pure arithmetic in doubles,
// usable from any thread; only the star catalogue is read once, from the widgets bundle's
// "Sky/stars.json" ({"stars": [[ra, dec, mag, bv], …]}, degrees and magnitudes).
//
// Places are latitude and longitude in degrees, north and east positive.

#include "core/board/Wire.h"

#include <QDebug>
#include <QString>

#include <array>
#include <vector>

namespace plinket::Skylight {

struct Position {
    double altitude = 0; // degrees above the horizon, negative below
    double azimuth = 0;  // degrees clockwise from north, 0 … 360

    bool operator==(const Position &) const = default;
};

struct Moon {
    Position position;
    double illumination = 0; // lit fraction of the disc, 0 … 1
    bool isWaxing = false;
    double distanceKm = 0;
    double parallacticAngle = 0; // radians

    bool operator==(const Moon &) const = default;
};

struct Light {
    Position position;
    double magnitude = 0;  // smaller is brighter
    double colorIndex = 0; // B−V

    bool operator==(const Light &) const = default;
};

struct Star {
    double ra = 0;  // right ascension, degrees
    double dec = 0; // declination, degrees
    double mag = 0;
    double bv = 0;

    bool operator==(const Star &) const = default;
};

// A planet's geocentric place: right ascension and declination in degrees, magnitude, B−V.
struct PlanetPlace {
    double ra = 0;
    double dec = 0;
    double mag = 0;
    double bv = 0;
};

// Without atmospheric refraction.
Position sun(double lat, double lon, Date at);
// The altitude includes refraction (taken at the horizon while the moon is below it).
Moon moon(double lat, double lon, Date at);
// Every catalogue star, then every planet, whose altitude is above −2°, in that order.
std::vector<Light> lights(double lat, double lon, Date at);
// The same over a given catalogue.
std::vector<Light> lights(double lat, double lon, Date at, const std::vector<Star> &stars);
// Venus, Mars, Jupiter and Saturn, in that order.
std::array<PlanetPlace, 4> planets(Date at);

// The bundle's catalogue, read on first use (thread-safe), empty when it is missing or
// malformed.
const std::vector<Star> &catalogue();
// Reads a catalogue file: rows of four numbers become stars in file order, rows of another length
// are skipped; a missing file, JSON of another shape or a non-number anywhere gives no stars.
std::vector<Star> readCatalogue(const QString &path);

size_t qHash(const Position &p, size_t seed = 0) noexcept;
size_t qHash(const Moon &m, size_t seed = 0) noexcept;
size_t qHash(const Light &l, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const Position &p);

} // namespace plinket::Skylight
