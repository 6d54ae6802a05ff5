/*
 * Writes a board item as JSON, reads it back, and derives its size, box and expiry from the
 * payload it carries. The geometry builds up in steps: size() picks the base size, scaledSize()
 * multiplies it by the scale, and frame() centres the result. WireSize::of adds up the length of
 * the text that toJson would write, and BoardLogic holds that sum against the item limit. toJson,
 * fromJson and WireSize::of therefore have to agree on the keys, so a field added to one needs its
 * place in the others.
 */
#include "core/board/BoardItem.h"

#include "core/board/BoardSpec.h"
#include "core/board/JsonDebug.h"
#include "core/board/WireSize.h"

namespace plinket {

bool BoardItem::operator==(const BoardItem &o) const
{
    return id == o.id && center.x() == o.center.x() && center.y() == o.center.y()
        && rotationDegrees == o.rotationDegrees && scale == o.scale && z == o.z && author == o.author
        && createdAt == o.createdAt && updatedAt == o.updatedAt && payload == o.payload;
}

QSizeF BoardItem::size() const
{
    // Ink, stickers and photos take their size from their own payload, so they have to be caught
    // before the fixed table at the end, which would give one size for the whole kind.
    if (const auto *ink = payload.doodle())
        return ink->size();
    if (const auto *sticker = payload.sticker())
        return BoardSpec::stickerSize(sticker->aspect);
    if (const auto *photo = payload.photo())
        return BoardSpec::printSize(photo->aspect);
    return BoardSpec::size(kind());
}

QSizeF BoardItem::scaledSize() const
{
    const QSizeF s = size();
    return {s.width() * scale, s.height() * scale};
}

QRectF BoardItem::frame() const
{
    const QSizeF s = scaledSize();
    // A note (280 × 280) at scale 0.5 centred on (800, 500) measures 140 × 140, so its box starts
    // at (730, 430). Rotation plays no part.
    return {center.x() - s.width() / 2, center.y() - s.height() / 2, s.width(), s.height()};
}

std::optional<QUuid> BoardItem::drawnOn() const
{
    if (const auto *ink = payload.doodle())
        return ink->on;
    return std::nullopt;
}

std::optional<Date> BoardItem::expiresAt() const
{
    if (const auto *note = payload.note())
        return note->expiresAt;
    return std::nullopt;
}

bool BoardItem::hasExpired(Date at) const
{
    const auto expiry = expiresAt();
    return expiry && *expiry <= at;
}

Json BoardItem::toJson() const
{
    Json out = Json::object();
    out.emplace("id", Wire::uuid(id));
    out.emplace("kind", Wire::string(toString(kind())));
    Json c = Json::object();
    c.emplace("x", Wire::number(center.x()));
    c.emplace("y", Wire::number(center.y()));
    out.emplace("center", std::move(c));
    out.emplace("rotationDegrees", Wire::number(rotationDegrees));
    // The test is exact: a scale of 1.0001 is written. BoardSpec::settleScale returns exactly 1.0
    // near full size, so a settled item drops the key, and fromJson puts 1.0 back.
    if (scale != 1.0)
        out.emplace("scale", Wire::number(scale));
    out.emplace("z", z);
    out.emplace("author", Wire::string(toString(author)));
    out.emplace("createdAt", Wire::time(createdAt));
    out.emplace("updatedAt", Wire::time(updatedAt));
    out.emplace("payload", payload.toJson());
    return out;
}

BoardItem BoardItem::fromJson(const Json &json)
{
    Wire::requireObject(json, "item");
    BoardItem item;
    item.id = Wire::readUuid(json, "id");
    const Json &c = Wire::requireObject(Wire::require(json, "center"), "center");
    // "x" before "y": separate statements, since argument order is unspecified.
    item.center.setX(Wire::readDouble(c, "x"));
    item.center.setY(Wire::readDouble(c, "y"));
    item.rotationDegrees = Wire::readDouble(json, "rotationDegrees");
    item.scale = Wire::readOptionalDouble(json, "scale").value_or(1.0);
    item.z = Wire::readInt64(json, "z");
    item.author = Wire::readEnum<PartnerID>(json, "author", enumFromString<PartnerID>);
    item.createdAt = Wire::readTime(json, "createdAt");
    item.updatedAt = Wire::readTime(json, "updatedAt");
    // The kind is needed before the payload, because Payload::fromJson takes it as an argument.
    const ItemKind kind = Wire::readEnum<ItemKind>(json, "kind", enumFromString<ItemKind>);
    // A calendar reads nothing of its body, so even a missing "payload" is accepted.
    item.payload = kind == ItemKind::calendar ? Payload(CalendarPayload{})
                                              : Payload::fromJson(Wire::require(json, "payload"), kind);
    return item;
}

std::optional<ItemKind> BoardItem::peekKind(const Json &json)
{
    // Reads the text and matches it separately instead of through Wire::readEnum, so an unknown
    // kind comes back as none while a malformed element still throws.
    Wire::requireObject(json, "item");
    return enumFromString<ItemKind>(Wire::readString(json, "kind"));
}

std::int64_t WireSize::of(const BoardItem &item)
{
    std::int64_t n = key("id") + uuid + key("kind") + string(toString(item.kind())) + key("center") + container(2)
        + key("x") + number(item.center.x()) + key("y") + number(item.center.y()) + key("rotationDegrees")
        + number(item.rotationDegrees) + key("z") + integer(item.z) + key("author") + string(toString(item.author))
        + key("createdAt") + time(item.createdAt) + key("updatedAt") + time(item.updatedAt) + key("payload")
        + of(item.payload);
    // Must be the same exact test as in toJson, or the sum is off by a key and its number. Nine
    // members are written in any case; the scale makes ten.
    const bool scaled = item.scale != 1.0;
    if (scaled)
        n += key("scale") + number(item.scale);
    return n + container(scaled ? 10 : 9);
}

QDebug operator<<(QDebug d, const BoardItem &item) { return debugJson(d, "BoardItem", item); }

} // namespace plinket
