#pragma once

// One person's location presence: coordinates already coarsened to the chosen precision, a
// place label, the place's time zone, since when the person has been there, when the value was
// sampled and the weather there.

#include "core/board/EnumText.h"
#include "core/board/Wire.h"
#include "core/sync/Weather.h"

#include <QDebug>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace plinket {

// How finely the own position is shared.
enum class HerePrecision { neighbourhood, block };

template <> struct EnumText<HerePrecision> {
    static constexpr std::array<std::pair<HerePrecision, const char *>, 2> cases{{
        {HerePrecision::neighbourhood, "neighbourhood"}, {HerePrecision::block, "block"}}};
};

struct Here {
    using Precision = HerePrecision;

    static constexpr int maxLabelLength = 40; // user-perceived characters
    static constexpr double quietAfter = 600; // seconds
    static constexpr double togetherWithin = 1500; // metres

    double lat = 0;
    double lon = 0;
    QString label;
    std::optional<QString> city;
    QString tz;
    Precision precision = Precision::neighbourhood;
    Date since;
    Date sampledAt;
    std::optional<Weather> weather;

    // Decimal places kept in lat and lon: 2 for neighbourhood, 3 for block.
    static int decimals(Precision precision);
    // The value rounded to the precision's decimals, halves away from zero.
    static double round(Precision precision, double value);
    // Trimmed; "somewhere" when nothing is left; otherwise its first maxLabelLength characters.
    static QString clampLabel(const QString &text);

    // A copy with lat and lon rounded to its own precision and the label clamped.
    Here coarsened() const;
    // Equal lat, lon, label, tz, precision and since; city, sampledAt and weather do not count.
    bool isSameSpot(const Here &other) const;
    // Sampled less than quietAfter before now (a future sample is fresh).
    bool isFresh(Date now) const;
    // The zone named by tz, or the system's zone when the identifier is unknown or empty.
    QTimeZone timeZone() const;
    // Seconds since `since`, never negative.
    double dwell(Date now) const;
    // Great-circle distance in metres (haversine on a sphere of radius 6,371 km).
    double distance(const Here &other) const;
    // At most togetherWithin apart; freshness is not looked at.
    bool isTogether(const Here &other) const;

    bool operator==(const Here &) const = default;

    Json toJson() const;
    static Here fromJson(const Json &json);
};

QDebug operator<<(QDebug d, const Here &here);

} // namespace plinket
