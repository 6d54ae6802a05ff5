#pragma once

// The person's own names for places, keyed by coordinates rounded to three decimals.

#include "core/board/Wire.h"

#include <QDebug>
#include <QMap>
#include <QString>

#include <optional>

namespace plinket {

struct PlaceBook {
    QMap<QString, QString> names; // place key → name

    bool operator==(const PlaceBook &) const = default;

    // "lat,lon", each rounded to three decimals (halves away from zero) and written as the
    // shortest decimal with ".0" for whole numbers and "-0.0" for negative zero: "48.857,2.352".
    static QString key(double lat, double lon);

    std::optional<QString> name(double lat, double lon) const;

    // Trims the name; an empty result removes the place's entry, anything else is stored clamped
    // to a label's 40 characters, with its letter case as typed.
    void rename(double lat, double lon, const QString &name);

    // The setting that keeps the book between launches, as the JSON text below.
    static constexpr char settingKey[] = "locationPlaceBook";
    // The book in a stored text; an empty book when the text is missing or does not decode.
    static PlaceBook restored(const QByteArray &text);

    // {"names": {key: name}}; "names" is required.
    Json toJson() const;
    static PlaceBook fromJson(const Json &json);
};

QDebug operator<<(QDebug d, const PlaceBook &book);

} // namespace plinket
