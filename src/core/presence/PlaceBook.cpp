/*
 * Maps coordinates to text keys, so that readings close together share one entry in names, and
 * carries the book to and from JSON. Lookup and renaming both build their key with key(), so they
 * meet on the same entry; keys read from JSON are taken as they stand.
 */
#include "core/presence/PlaceBook.h"

#include "core/presence/DecimalText.h"
#include "core/sync/Here.h"

namespace plinket {

QString PlaceBook::key(double lat, double lon)
{
    // For example, 48.8566 and 48.8574 both become 48.857 and name the same place.
    return DecimalText::shortest(DecimalText::rounded(lat, 3)) + QLatin1Char(',')
        + DecimalText::shortest(DecimalText::rounded(lon, 3));
}

std::optional<QString> PlaceBook::name(double lat, double lon) const
{
    const auto it = names.constFind(key(lat, lon));
    if (it == names.constEnd())
        return std::nullopt;
    return *it;
}

void PlaceBook::rename(double lat, double lon, const QString &name)
{
    const QString trimmed = name.trimmed();
    // Trimming comes first, so a name of spaces alone also removes the entry, and outer spaces use
    // up none of the label's length.
    if (trimmed.isEmpty())
        names.remove(key(lat, lon));
    else
        names.insert(key(lat, lon), Here::clampLabel(trimmed));
}

PlaceBook PlaceBook::restored(const QByteArray &text)
{
    try {
        return fromJson(Wire::parse(std::string_view(text.constData(), std::size_t(text.size()))));
    } catch (const WireError &) {
        return {};
    }
}

Json PlaceBook::toJson() const
{
    Json map = Json::object();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        map[it.key().toStdString()] = Wire::string(it.value());
    return Json{{"names", map}};
}

PlaceBook PlaceBook::fromJson(const Json &json)
{
    const Json &map = Wire::requireObject(Wire::require(json, "names"), "names");
    PlaceBook book;
    for (auto it = map.begin(); it != map.end(); ++it)
        book.names.insert(QString::fromStdString(it.key()), Wire::asString(it.value(), it.key()));
    return book;
}

QDebug operator<<(QDebug d, const PlaceBook &book)
{
    QDebugStateSaver saver(d);
    d.nospace() << "PlaceBook(" << book.names << ")";
    return d;
}

} // namespace plinket
