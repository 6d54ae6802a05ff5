#pragma once

// Pure rules that turn one location reading into the shared location presence: which readings
// count, when the person has moved, what the place is called. No clock, no I/O: every time and
// table comes in as an argument.

#include "core/board/Wire.h"
#include "core/presence/PlaceBook.h"
#include "core/sync/Here.h"

#include <QDebug>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace plinket {

// One location reading as the platform delivered it.
struct LocationFix {
    double lat = 0;
    double lon = 0;
    std::optional<double> accuracy; // horizontal uncertainty in metres; absent when unknown
    Date at;

    bool operator==(const LocationFix &) const = default;
};

// What reverse geocoding says about a place.
struct PlaceFacts {
    std::optional<QString> subLocality;
    std::optional<QString> locality;
    std::optional<QString> name; // carried, read by no rule
    std::optional<QTimeZone> timeZone;

    bool operator==(const PlaceFacts &) const = default;
};

QDebug operator<<(QDebug d, const LocationFix &fix);
QDebug operator<<(QDebug d, const PlaceFacts &facts);

namespace LocationLogic {

inline constexpr double moveThresholdMetres = 150.0;
inline constexpr double maxUsefulAccuracyMetres = 3000.0;
inline constexpr double refreshInterval = 240.0; // seconds

// |lat| ≤ 90, |lon| ≤ 180 (not-a-number fails), accuracy absent or ≤ 3000 m.
bool isUsable(const LocationFix &fix);

// Great-circle distance strictly more than 150 m.
bool hasMoved(const LocationFix &from, const LocationFix &to);

// The book's name exactly as stored; else the locality (even an empty one), else the
// sub-locality, else "somewhere", lower-cased and clamped as a label.
QString label(const std::optional<PlaceFacts> &facts, const PlaceBook &book, double lat, double lon);

// The presence for a place reached at `anchor`, coarsened to `precision`: label from the raw
// coordinates, the locality as city, the place's zone else this computer's, since the anchor's
// time, no weather.
Here here(const LocationFix &anchor, const std::optional<PlaceFacts> &facts, const PlaceBook &book,
          HerePrecision precision, Date sampledAt);

} // namespace LocationLogic
} // namespace plinket
