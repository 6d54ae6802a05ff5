/*
 * Decides whether a location reading counts, whether it lies far enough from the anchor, and how a
 * place is presented. here() puts the presence together, taking its label from label(), which asks
 * the place book before the geocoded facts. Nothing is kept between calls, so the same arguments
 * and system time zone give the same answer.
 */
#include "core/presence/LocationRules.h"

#include "core/sync/Here.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>

namespace plinket {

namespace {

// Unicode's full lower-casing, the same in every locale: a final capital sigma becomes "ς",
// which QString::toLower, mapping one character at a time, does not do.
QString lowercased(const QString &text)
{
    // Qt and ICU both hold UTF-16, so the units pass across without conversion. The constructor
    // copies them, and the lower-casing leaves the caller's text alone.
    icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
    unicode.toLower(icu::Locale::getRoot());
    // The length is read after the lower-casing because it can grow: "İ" becomes an "i" and a
    // combining dot, two units.
    return QString(reinterpret_cast<const QChar *>(unicode.getBuffer()), unicode.length());
}

} // namespace

QDebug operator<<(QDebug d, const LocationFix &fix)
{
    QDebugStateSaver saver(d);
    d.nospace() << "LocationFix(" << fix.lat << ", " << fix.lon << ", ±"
                << (fix.accuracy ? QString::number(*fix.accuracy) : QStringLiteral("?")) << " m, at " << fix.at.seconds
                << ")";
    return d;
}

QDebug operator<<(QDebug d, const PlaceFacts &facts)
{
    QDebugStateSaver saver(d);
    d.nospace() << "PlaceFacts(" << facts.subLocality.value_or(QStringLiteral("-")) << ", "
                << facts.locality.value_or(QStringLiteral("-")) << ", " << facts.name.value_or(QStringLiteral("-"))
                << ", " << (facts.timeZone ? facts.timeZone->id() : QByteArray("-")) << ")";
    return d;
}

namespace LocationLogic {

bool isUsable(const LocationFix &fix)
{
    // Written so that not-a-number fails every comparison.
    const bool latitudeOk = std::fabs(fix.lat) <= 90.0;
    const bool longitudeOk = std::fabs(fix.lon) <= 180.0;
    // An accuracy of exactly 3000 m still counts. The negated test also lets not-a-number through,
    // which is then treated like an unknown accuracy.
    const bool accuracyOk = !fix.accuracy || !(*fix.accuracy > maxUsefulAccuracyMetres);
    return latitudeOk && longitudeOk && accuracyOk;
}

bool hasMoved(const LocationFix &from, const LocationFix &to)
{
    // These two values exist only to borrow the distance calculation, so just their coordinates
    // are filled in.
    Here a;
    a.lat = from.lat;
    a.lon = from.lon;
    Here b;
    b.lat = to.lat;
    b.lon = to.lon;
    return a.distance(b) > moveThresholdMetres;
}

QString label(const std::optional<PlaceFacts> &facts, const PlaceBook &book, double lat, double lon)
{
    if (const auto named = book.name(lat, lon))
        return *named;
    QString text = QStringLiteral("somewhere");
    if (facts && facts->locality)
        text = *facts->locality;
    else if (facts && facts->subLocality)
        text = *facts->subLocality;
    return Here::clampLabel(lowercased(text));
}

Here here(const LocationFix &anchor, const std::optional<PlaceFacts> &facts, const PlaceBook &book,
          HerePrecision precision, Date sampledAt)
{
    // The city comes from the locality alone. When only the sub-locality is known, the label may
    // show it but the city stays absent.
    std::optional<QString> city;
    if (facts && facts->locality)
        city = Here::clampLabel(lowercased(*facts->locality));
    const QByteArray zone = facts && facts->timeZone ? facts->timeZone->id() : QTimeZone::systemTimeZoneId();

    Here raw;
    raw.lat = anchor.lat;
    raw.lon = anchor.lon;
    // The coordinates stay exact until the last step, so the place book is asked about the real
    // position and not a coarsened one.
    raw.label = label(facts, book, anchor.lat, anchor.lon);
    raw.city = city;
    raw.tz = QString::fromUtf8(zone);
    raw.precision = precision;
    // since comes from the anchor and stays the same when one place is published again; sampledAt
    // is the part that moves on.
    raw.since = anchor.at;
    raw.sampledAt = sampledAt;
    raw.weather = std::nullopt;
    return raw.coarsened();
}

} // namespace LocationLogic
} // namespace plinket
