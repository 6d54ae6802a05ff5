/*
 * Works out where the sun, moon, planets and stars stand for a moment and a place. sun() stands
 * alone with its own dated obliquity, while moon() takes the moon's place from moonCoordinates()
 * and uses sunCoordinates() only for the phase. lights() puts catalogue stars and the results of
 * planets() through one conversion from right ascension and declination to the horizon. Units
 * differ between the parts: Equatorial holds its angles in radians, Star and PlanetPlace in
 * degrees.
 */
#include "widgets/support/Skylight.h"

#include "widgets/support/WidgetsBundle.h"

#include <QFile>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plinket::Skylight {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRad = 0.017453292519943295; // π / 180

// The floating-point remainder moved into 0 … m: a negative remainder gets m added.
double mod(double x, double m)
{
    // std::fmod keeps the sign of x, so for mod(-30, 360) r is -30 and the result 330.
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

double clampUnit(double x) { return std::clamp(x, -1.0, 1.0); }

// The fixed obliquity of the ecliptic used for the sun's and the moon's places.
constexpr double kCosE = 0.9174792233260962;
// Must stay the sine of the same angle as kCosE, about 23.44°. sun() and planets() do not use this
// pair but work out an obliquity for the date.
constexpr double kSinE = 0.39778370349342274;
constexpr double kSunDistanceKm = 1.49598e8;

struct Equatorial {
    double ra = 0;  // radians
    double dec = 0; // radians
    double distanceKm = 0;
};

// d: days since 2000-01-01 12:00 UTC.
Equatorial sunCoordinates(double d)
{
    const double M = kRad * (357.5291 + 0.98560028 * d);
    const double C = kRad * (1.9148 * std::sin(M) + 0.02 * std::sin(2 * M) + 0.0003 * std::sin(3 * M));
    // The half turn is there because the sun is seen from the earth. At d = 0 this comes to about
    // 640.38°, the same direction as 280.38°; it needs no wrapping since only sines and cosines
    // take it.
    const double L = M + C + kRad * 102.9372 + kPi;
    return {std::atan2(std::sin(L) * kCosE, std::cos(L)), std::asin(std::sin(L) * kSinE), kSunDistanceKm};
}

Equatorial moonCoordinates(double d)
{
    const double L = kRad * (218.316 + 13.176396 * d);
    const double M = kRad * (134.963 + 13.064993 * d);
    const double F = kRad * (93.272 + 13.229350 * d);
    const double l = L + kRad * 6.289 * std::sin(M);
    const double b = kRad * 5.128 * std::sin(F);
    const double distance = 385001 - 20905 * std::cos(M);
    const double ra = std::atan2(std::sin(l) * kCosE - std::tan(b) * kSinE, std::cos(l));
    const double dec = std::asin(std::sin(b) * kCosE + std::cos(b) * kSinE * std::sin(l));
    return {ra, dec, distance};
}

// Seconds count from 1970-01-01 00:00 UTC, which is Julian day 2440587.5.
double julianDay(Date at) { return at.seconds / 86400 + 2440587.5; }

struct Elements {
    double N, i, w, a, e, M; // degrees, except a (AU) and e
    // r and R are the planet's distances from the sun and the earth in AU, FV the phase angle in
    // degrees. As this is a plain function pointer, the formulas in planets() must be lambdas
    // without captures.
    double (*magnitude)(double r, double R, double FV);
    double bv;
};

} // namespace

Position sun(double lat, double lon, Date at)
{
    const double t = at.seconds;
    const double T = (julianDay(at) - 2451545.0) / 36525;
    const double L0 = mod(280.46646 + T * (36000.76983 + 0.0003032 * T), 360);
    const double M = 357.52911 + T * (35999.05029 - 0.0001537 * T);
    const double e = 0.016708634 - T * (0.000042037 + 0.0000001267 * T);
    const double Mr = M * kRad;
    const double C = std::sin(Mr) * (1.914602 - T * (0.004817 + 0.000014 * T)) + std::sin(2 * Mr) * (0.019993 - 0.000101 * T)
                     + std::sin(3 * Mr) * 0.000289;
    const double omega = 125.04 - 1934.136 * T;
    const double lambda = L0 + C - 0.00569 - 0.00478 * std::sin(omega * kRad);
    const double e0 = 23 + (26 + (21.448 - T * (46.815 + T * (0.00059 - 0.001813 * T))) / 60) / 60;
    const double epsilon = e0 + 0.00256 * std::cos(omega * kRad);
    const double delta = std::asin(std::sin(epsilon * kRad) * std::sin(lambda * kRad));

    const double y = std::pow(std::tan(epsilon * kRad / 2), 2);
    const double L0r = L0 * kRad;
    // The equation of time in minutes: the bracket is in radians, and the factor is 4 minutes per
    // degree times 180 / π.
    const double E = 229.1831180523293
                     * (y * std::sin(2 * L0r) - 2 * e * std::sin(Mr) + 4 * e * y * std::sin(Mr) * std::cos(2 * L0r)
                        - 0.5 * y * y * std::sin(4 * L0r) - 1.25 * e * e * std::sin(2 * Mr));
    // True solar time in minutes. At 12:00 UTC and 15° east, with E taken as 0, it is 720 + 60 =
    // 780, so ha is 780 / 4 − 180 = 15°, one hour past noon.
    const double tst = mod(mod(t, 86400) / 60 + E + 4 * lon, 1440);
    const double ha = tst / 4 - 180;

    const double phi = lat * kRad;
    const double cosZ = clampUnit(std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(ha * kRad));
    const double Z = std::acos(cosZ);
    Position position{90 - Z / kRad, 0};

    const double k = std::cos(phi) * std::sin(Z);
    // k is the divisor below. It vanishes at the poles and with the sun straight overhead or
    // underfoot, where azimuth has no meaning, so a fixed one is given.
    if (std::fabs(k) < 1e-9) {
        position.azimuth = phi > 0 ? 180 : 0;
    } else {
        const double A = std::acos(clampUnit((std::sin(phi) * cosZ - std::sin(delta)) / k)) / kRad;
        // A is measured from south and cannot tell east from west, so the hour angle decides: A =
        // 90 gives 270 in the afternoon, and 450 wrapped to 90 in the morning.
        position.azimuth = ha > 0 ? mod(A + 180, 360) : mod(540 - A, 360);
    }
    return position;
}

Moon moon(double lat, double lon, Date at)
{
    const double d = at.seconds / 86400 - 0.5 + 2440588 - 2451545;
    const Equatorial m = moonCoordinates(d);
    const double phi = lat * kRad;
    const double theta = kRad * (280.16 + 360.9856235 * d) + lon * kRad;
    const double H = theta - m.ra;

    const double h = std::asin(std::sin(phi) * std::sin(m.dec) + std::cos(phi) * std::cos(m.dec) * std::cos(H));
    const double hr = h > 0 ? h : 0; // below the horizon the refraction of the horizon
    // At hr = 0 this is about 0.0085 radians, or 0.48°. Without the floor at 0 the inner divisor
    // would reach zero near −5.1° and the correction would break down.
    const double R = 0.0002967 / std::tan(hr + 0.00312904 / (hr + 0.08915886));

    Moon result;
    result.position.altitude = (h + R) / kRad;
    // std::atan2 counts from south here, and the added 180 makes it count from north.
    result.position.azimuth =
        mod(std::atan2(std::sin(H), std::cos(H) * std::sin(phi) - std::tan(m.dec) * std::cos(phi)) / kRad + 180, 360);
    result.parallacticAngle = std::atan2(std::sin(H), std::tan(phi) * std::cos(m.dec) - std::sin(m.dec) * std::cos(H));

    const Equatorial s = sunCoordinates(d);
    const double psi = std::acos(
        clampUnit(std::sin(s.dec) * std::sin(m.dec) + std::cos(s.dec) * std::cos(m.dec) * std::cos(s.ra - m.ra)));
    // The angle at the moon between the sun and the earth. With psi = π it is 0 and the disc is
    // full, (1 + 1) / 2 = 1; with psi = 0 it is π and the lit fraction is 0.
    const double phase = std::atan2(kSunDistanceKm * std::sin(psi), m.distanceKm - kSunDistanceKm * std::cos(psi));
    result.illumination = (1 + std::cos(phase)) / 2;
    const double chi = std::atan2(std::cos(s.dec) * std::sin(s.ra - m.ra),
                                  std::sin(s.dec) * std::cos(m.dec) - std::cos(s.dec) * std::sin(m.dec) * std::cos(s.ra - m.ra));
    // chi takes the sign of sin(s.ra − m.ra): with the sun at 0° and the moon at 90° it is
    // negative, so waxing. The illumination alone cannot tell the two halves of the month apart.
    result.isWaxing = chi < 0;
    result.distanceKm = m.distanceKm;
    return result;
}

std::array<PlanetPlace, 4> planets(Date at)
{
    // Day 0 is 1999-12-31 00:00 UTC, 1.5 days before the epoch moon() counts from. The elements
    // below go with this count, so the two must not be swapped.
    const double d = at.seconds / 86400 + 2440587.5 - 2451543.5;

    // The sun's geocentric ecliptic place, in astronomical units.
    const double sM = mod(356.0470 + 0.9856002585 * d, 360) * kRad;
    const double sE0 = 0.016709 - 1.151e-9 * d;
    const double sE = sM + sE0 * std::sin(sM) * (1 + sE0 * std::cos(sM));
    const double sxv = std::cos(sE) - sE0;
    const double syv = std::sqrt(1 - sE0 * sE0) * std::sin(sE);
    const double sv = std::atan2(syv, sxv);
    const double rs = std::sqrt(sxv * sxv + syv * syv);
    const double sw = 282.9404 + 4.70935e-5 * d;
    const double lambdaS = sv + sw * kRad;
    const double xs = rs * std::cos(lambdaS);
    const double ys = rs * std::sin(lambdaS);

    const double ecl = (23.4393 - 3.563e-7 * d) * kRad;

    const std::array<Elements, 4> elements{{
        {76.6799 + 2.46590e-5 * d, 3.3946 + 2.75e-8 * d, 54.8910 + 1.38374e-5 * d, 0.723330, 0.006773 - 1.302e-9 * d,
         48.0052 + 1.6021302244 * d,
         [](double r, double R, double FV) { return -4.34 + 5 * std::log10(r * R) + 0.013 * FV + 4.2e-7 * FV * FV * FV; }, 0.8},
        {49.5574 + 2.11081e-5 * d, 1.8497 - 1.78e-8 * d, 286.5016 + 2.92961e-5 * d, 1.523688, 0.093405 + 2.516e-9 * d,
         18.6021 + 0.5240207766 * d, [](double r, double R, double FV) { return -1.51 + 5 * std::log10(r * R) + 0.016 * FV; },
         1.4},
        {100.4542 + 2.76854e-5 * d, 1.3030 - 1.557e-7 * d, 273.8777 + 1.64505e-5 * d, 5.20256, 0.048498 + 4.469e-9 * d,
         19.8950 + 0.0830853001 * d, [](double r, double R, double FV) { return -9.25 + 5 * std::log10(r * R) + 0.014 * FV; },
         0.85},
        {113.6634 + 2.38980e-5 * d, 2.4886 - 1.081e-7 * d, 339.3939 + 2.97661e-5 * d, 9.55475, 0.055546 - 9.499e-9 * d,
         316.9670 + 0.0334442282 * d, [](double r, double R, double FV) { return -9.0 + 5 * std::log10(r * R) + 0.044 * FV; },
         1.0},
    }};

    std::array<PlanetPlace, 4> places{};
    for (size_t p = 0; p < elements.size(); ++p) {
        const Elements &el = elements[p];
        const double M = mod(el.M, 360) * kRad;
        const double e = el.e;
        double E = M + e * std::sin(M) * (1 + e * std::cos(M));
        // Newton steps on Kepler's equation, E − e sin E = M, from the guess above; the count is
        // fixed and there is no convergence test.
        for (int step = 0; step < 5; ++step)
            E = E - (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
        const double xv = el.a * (std::cos(E) - e);
        const double yv = el.a * std::sqrt(1 - e * e) * std::sin(E);
        const double v = std::atan2(yv, xv); // radians already
        const double r = std::sqrt(xv * xv + yv * yv);

        const double N = el.N * kRad;
        const double i = el.i * kRad;
        const double vw = v + el.w * kRad;
        const double xh = r * (std::cos(N) * std::cos(vw) - std::sin(N) * std::sin(vw) * std::cos(i));
        const double yh = r * (std::sin(N) * std::cos(vw) + std::cos(N) * std::sin(vw) * std::cos(i));
        const double zh = r * std::sin(vw) * std::sin(i);

        // Planet from sun plus sun from earth gives planet from earth. The sun lies in the
        // ecliptic plane, so z needs no such term.
        const double xg = xh + xs;
        const double yg = yh + ys;
        const double zg = zh;
        const double xe = xg;
        const double ye = yg * std::cos(ecl) - zg * std::sin(ecl);
        const double ze = yg * std::sin(ecl) + zg * std::cos(ecl);

        const double R = std::sqrt(xg * xg + yg * yg + zg * zg);
        // Law of cosines in the triangle of sun, planet and earth. With r = 1.52, R = 0.52 and rs
        // = 1 the quotient is 1.5808 / 1.5808 = 1 and FV is 0; there rounding could pass 1 and
        // make std::acos give NaN, hence the clamp.
        const double FV = std::acos(clampUnit((r * r + R * R - rs * rs) / (2 * r * R))) / kRad;
        places[p] = {mod(std::atan2(ye, xe) / kRad, 360), std::atan2(ze, std::sqrt(xe * xe + ye * ye)) / kRad,
                     el.magnitude(r, R, FV), el.bv};
    }
    return places;
}

std::vector<Light> lights(double lat, double lon, Date at, const std::vector<Star> &stars)
{
    const double theta = mod(280.46061837 + 360.98564736629 * (julianDay(at) - 2451545.0) + lon, 360);
    const double phi = lat * kRad;
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    std::vector<Light> result;
    result.reserve(500);
    const auto add = [&](double ra, double dec, double mag, double bv) {
        const double H = (theta - ra) * kRad;
        const double decR = dec * kRad;
        const double altitude = std::asin(sinPhi * std::sin(decR) + std::cos(H) * cosPhi * std::cos(decR)) / kRad;
        // Written as a negation so that a NaN altitude is dropped too.
        if (!(altitude > -2))
            return;
        const double azimuth =
            mod(std::atan2(-std::sin(H) * std::cos(decR), cosPhi * std::sin(decR) - std::cos(H) * sinPhi * std::cos(decR)) / kRad,
                360);
        result.push_back({{altitude, azimuth}, mag, bv});
    };
    for (const Star &star : stars)
        add(star.ra, star.dec, star.mag, star.bv);
    for (const PlanetPlace &planet : planets(at))
        add(planet.ra, planet.dec, planet.mag, planet.bv);
    return result;
}

std::vector<Light> lights(double lat, double lon, Date at)
{
    return lights(lat, lon, at, catalogue());
}

std::vector<Star> readCatalogue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonValue rows = document.object().value(QLatin1String("stars"));
    if (!rows.isArray())
        return {};
    std::vector<Star> stars;
    const QJsonArray array = rows.toArray();
    stars.reserve(array.size());
    for (const QJsonValue &row : array) {
        if (!row.isArray())
            return {};
        const QJsonArray numbers = row.toArray();
        for (const QJsonValue &n : numbers) {
            if (!n.isDouble())
                return {}; // the whole file fails to read as rows of numbers
        }
        // The length is looked at after the numbers, so a row of another length still empties the
        // whole result if it holds a non-number.
        if (numbers.size() == 4)
            stars.push_back({numbers[0].toDouble(), numbers[1].toDouble(), numbers[2].toDouble(), numbers[3].toDouble()});
    }
    return stars;
}

const std::vector<Star> &catalogue()
{
    // An empty result from a missing or malformed file is kept as well; the file is not tried
    // again.
    static const std::vector<Star> stars = readCatalogue(WidgetsBundle::path() + QStringLiteral("/Sky/stars.json"));
    return stars;
}

size_t qHash(const Position &p, size_t seed) noexcept
{
    // Covers the fields operator== compares, so equal values hash equally. The hashes here may
    // leave a field out but must not use one that operator== ignores.
    return qHashMulti(seed, p.altitude, p.azimuth);
}

size_t qHash(const Moon &m, size_t seed) noexcept
{
    return qHashMulti(seed, m.position, m.illumination, m.isWaxing, m.distanceKm, m.parallacticAngle);
}

size_t qHash(const Light &l, size_t seed) noexcept
{
    return qHashMulti(seed, l.position, l.magnitude, l.colorIndex);
}

QDebug operator<<(QDebug d, const Position &p)
{
    // Gives the caller's stream its own spacing back after nospace().
    QDebugStateSaver saver(d);
    d.nospace() << "Position(altitude " << p.altitude << ", azimuth " << p.azimuth << ")";
    return d;
}

} // namespace plinket::Skylight
