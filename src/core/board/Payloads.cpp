/*
 * Converts each item kind's content to and from its JSON body, and works out how long that body's
 * text will be without building it. Reading enters at Payload::fromJson, which picks the struct by
 * the kind the caller passes, while writing and measuring follow the alternative the variant
 * holds. The members are therefore described twice, once in the toJson writers and once in
 * PayloadSize, and a key added, removed or made conditional in one must change in the other. Most
 * bodies leave out an unset optional member; the pomodoro body writes null in its place, and its
 * size counts that null.
 */
#include "core/board/Payloads.h"

#include "core/board/BoardSpec.h"
#include "core/board/JsonDebug.h"
#include "core/board/WireSize.h"

namespace plinket {

namespace {

// E appears only in the return type, so callers must name the enum; enumFromString<E> then maps
// the text to a value.
template <typename E>
E readEnumKey(const Json &json, std::string_view key)
{
    return Wire::readEnum<E>(json, key, enumFromString<E>);
}

// Only a key that Wire::optional reports as missing gives nullopt; any other value is read exactly
// like a required enum key.
template <typename E>
std::optional<E> readOptionalEnumKey(const Json &json, std::string_view key)
{
    if (!Wire::optional(json, key))
        return std::nullopt;
    return readEnumKey<E>(json, key);
}

Json enumText(auto value)
{
    return Wire::string(toString(value));
}

// Keeps a key present with null when there is no value, for a body whose set of keys is fixed.
template <typename T, typename Fn>
Json orNull(const std::optional<T> &value, Fn &&write)
{
    return value ? write(*value) : Json(nullptr);
}

// The one-field readers use the returned object in place; the longer readers call this first for
// the check alone, so a value that is not an object is refused before its keys are looked up.
const Json &body(const Json &json)
{
    return Wire::requireObject(json, "payload");
}

} // namespace

// ---- Note

void NotePayload::comeDown(Date aDayFrom)
{
    // Replaces any earlier expiry, so a second call starts the lifespan again from the new time.
    // If the conversion throws, the old expiresAt stays, because the assignment comes last.
    expiresAt = Wire::truncatedToMilliseconds(aDayFrom + BoardSpec::noteLifespan);
}

Json NotePayload::toJson() const
{
    Json out = Json::object();
    out.emplace("pm", pm.toJson());
    out.emplace("paper", Wire::string(paper));
    out.emplace("pin", Wire::string(pin));
    // Left out rather than written as null, so the note has three or four members; PayloadSize
    // makes the same choice.
    if (expiresAt)
        out.emplace("expiresAt", Wire::time(*expiresAt));
    return out;
}

NotePayload NotePayload::fromJson(const Json &json)
{
    body(json);
    NotePayload p;
    p.pm = PMNode::fromJson(Wire::require(json, "pm"));
    p.paper = Wire::readString(json, "paper");
    p.pin = Wire::readString(json, "pin");
    p.expiresAt = Wire::readOptionalTime(json, "expiresAt");
    return p;
}

// ---- Photo

Json PhotoPayload::toJson() const
{
    Json out = Json::object();
    out.emplace("mediaId", Wire::uuid(mediaId));
    out.emplace("caption", Wire::string(caption));
    // The two optional keys are independent, so a photo body has two, three or four members.
    if (takenAt)
        out.emplace("takenAt", Wire::time(*takenAt));
    if (aspect)
        out.emplace("aspect", Wire::number(*aspect));
    return out;
}

PhotoPayload PhotoPayload::fromJson(const Json &json)
{
    body(json);
    PhotoPayload p;
    p.mediaId = Wire::readUuid(json, "mediaId");
    p.caption = Wire::readString(json, "caption");
    p.takenAt = Wire::readOptionalTime(json, "takenAt");
    p.aspect = Wire::readOptionalDouble(json, "aspect");
    return p;
}

// ---- Sticker

Json StickerPayload::toJson() const
{
    Json out = Json::object();
    out.emplace("mediaId", Wire::uuid(mediaId));
    out.emplace("aspect", Wire::number(aspect));
    return out;
}

StickerPayload StickerPayload::fromJson(const Json &json)
{
    body(json);
    StickerPayload p;
    p.mediaId = Wire::readUuid(json, "mediaId");
    p.aspect = Wire::readDouble(json, "aspect");
    return p;
}

// ---- Countdown

Json CountdownPayload::toJson() const
{
    Json out = Json::object();
    out.emplace("targetDate", Wire::time(targetDate));
    out.emplace("label", Wire::string(label));
    return out;
}

CountdownPayload CountdownPayload::fromJson(const Json &json)
{
    body(json);
    CountdownPayload p;
    p.targetDate = Wire::readTime(json, "targetDate");
    p.label = Wire::readString(json, "label");
    return p;
}

// ---- Record slot, location window, clocks card, calendar

Json NowPlayingSlotPayload::toJson() const
{
    return Json::object({{"slot", enumText(slot)}});
}

NowPlayingSlotPayload NowPlayingSlotPayload::fromJson(const Json &json)
{
    return {readEnumKey<PartnerID>(body(json), "slot")};
}

Json LocationPayload::toJson() const
{
    return Json::object({{"slot", enumText(slot)}});
}

LocationPayload LocationPayload::fromJson(const Json &json)
{
    return {readEnumKey<PartnerID>(body(json), "slot")};
}

Json TimezonesPayload::toJson() const
{
    return Json::object({{"units", enumText(units)}});
}

TimezonesPayload TimezonesPayload::fromJson(const Json &json)
{
    return {readEnumKey<TemperatureUnit>(body(json), "units")};
}

Json CalendarPayload::toJson() const
{
    return Json::object();
}

CalendarPayload CalendarPayload::fromJson(const Json &)
{
    // Whatever a calendar item carries, object or not, is accepted and dropped.
    return {};
}

// ---- Pomodoro

Json PomodoroPayload::toJson() const
{
    Json out = Json::object();
    out.emplace("minutes", minutes);
    out.emplace("phase", enumText(phase));
    out.emplace("startedAt", orNull(startedAt, Wire::time));
    // The lambda is needed because enumText is a template, and its bare name could not be deduced
    // as orNull's function argument.
    out.emplace("startedBy", orNull(startedBy, [](PartnerID p) { return enumText(p); }));
    out.emplace("joinedAt", orNull(joinedAt, Wire::time));
    return out;
}

PomodoroPayload PomodoroPayload::fromJson(const Json &json)
{
    body(json);
    PomodoroPayload p;
    p.minutes = Wire::readInt64(json, "minutes");
    p.phase = readEnumKey<PomodoroPhase>(json, "phase");
    p.startedAt = Wire::readOptionalTime(json, "startedAt");
    // These three optional reads take back the nulls that the writer puts out for a block without
    // a start, a starter or a joiner.
    p.startedBy = readOptionalEnumKey<PartnerID>(json, "startedBy");
    p.joinedAt = Wire::readOptionalTime(json, "joinedAt");
    return p;
}

// ---- Payload

Json Payload::toJson() const
{
    // The cast hands std::visit the variant base itself, since not every standard library accepts
    // a class derived from std::variant.
    return std::visit([](const auto &p) { return p.toJson(); }, static_cast<const PayloadVariant &>(*this));
}

Payload Payload::fromJson(const Json &json, ItemKind kind)
{
    // Each struct returned here becomes a Payload through the inherited variant constructors.
    // There is no default case, so a compiler can warn when a new enumerator is not handled.
    switch (kind) {
    case ItemKind::note: return NotePayload::fromJson(json);
    case ItemKind::photo: return PhotoPayload::fromJson(json);
    case ItemKind::countdown: return CountdownPayload::fromJson(json);
    case ItemKind::nowPlayingSlot: return NowPlayingSlotPayload::fromJson(json);
    case ItemKind::location: return LocationPayload::fromJson(json);
    case ItemKind::timezones: return TimezonesPayload::fromJson(json);
    case ItemKind::calendar: return CalendarPayload::fromJson(json);
    case ItemKind::pomodoro: return PomodoroPayload::fromJson(json);
    case ItemKind::sticker: return StickerPayload::fromJson(json);
    case ItemKind::doodle: return DoodlePayload::fromJson(json);
    }
    // Reached only when kind holds a value that matches none of the cases, such as an integer cast
    // to the enum.
    throw WireError(WireError::Kind::dataCorrupted, "kind", "Unknown item kind.");
}

// ---- Measured sizes, member by member as the writers above write them.

namespace {

using namespace WireSize;

// Measures the same toString text that enumText writes, so a renamed enum text changes both
// together.
std::int64_t enumSize(auto value)
{
    return string(toString(value));
}

// The size counterpart of orNull: an empty value counts 4, the length of the word null.
template <typename T, typename Fn>
std::int64_t orNullSize(const std::optional<T> &value, Fn &&size)
{
    return value ? size(*value) : 4;
}

// One overload for each alternative of PayloadVariant; std::visit does not compile if a new
// alternative has none that accepts it. Each sum is made of container, given the number of
// members, plus every key and its value, so the order of the terms does not matter but the member
// count must be exact.
struct PayloadSize {
    std::int64_t operator()(const NotePayload &p) const
    {
        std::int64_t n = key("pm") + of(p.pm, 1) + key("paper") + string(p.paper) + key("pin") + string(p.pin);
        if (p.expiresAt)
            n += key("expiresAt") + time(*p.expiresAt);
        // pm, paper and pin are always there; expiresAt is the fourth member when set.
        return n + container(p.expiresAt ? 4 : 3);
    }
    std::int64_t operator()(const PhotoPayload &p) const
    {
        std::int64_t n = key("mediaId") + uuid + key("caption") + string(p.caption);
        if (p.takenAt)
            n += key("takenAt") + time(*p.takenAt);
        if (p.aspect)
            n += key("aspect") + number(*p.aspect);
        // A photo with takenAt but no aspect, for example, is measured as container(3).
        return n + container(2 + (p.takenAt ? 1 : 0) + (p.aspect ? 1 : 0));
    }
    std::int64_t operator()(const StickerPayload &p) const
    {
        return container(2) + key("mediaId") + uuid + key("aspect") + number(p.aspect);
    }
    std::int64_t operator()(const CountdownPayload &p) const
    {
        return container(2) + key("targetDate") + time(p.targetDate) + key("label") + string(p.label);
    }
    std::int64_t operator()(const NowPlayingSlotPayload &p) const { return container(1) + key("slot") + enumSize(p.slot); }
    std::int64_t operator()(const LocationPayload &p) const { return container(1) + key("slot") + enumSize(p.slot); }
    std::int64_t operator()(const TimezonesPayload &p) const { return container(1) + key("units") + enumSize(p.units); }
    std::int64_t operator()(const CalendarPayload &) const { return container(0); }
    std::int64_t operator()(const PomodoroPayload &p) const
    {
        // The count stays 5 whatever is set. With startedAt, startedBy and joinedAt all empty,
        // their values add 3 × 4 = 12 beside their keys.
        return container(5) + key("minutes") + integer(p.minutes) + key("phase") + enumSize(p.phase)
            + key("startedAt") + orNullSize(p.startedAt, time) + key("startedBy")
            + orNullSize(p.startedBy, [](PartnerID id) { return enumSize(id); }) + key("joinedAt")
            + orNullSize(p.joinedAt, time);
    }
    // This relies on an overload of WireSize::of for DoodlePayload itself. Without one, p would
    // convert to Payload and the call would come back here without end.
    std::int64_t operator()(const DoodlePayload &p) const { return of(p); }
};

} // namespace

// Measures the body alone; the "kind" that the item writes beside it is not included.
std::int64_t WireSize::of(const Payload &payload)
{
    return std::visit(PayloadSize{}, static_cast<const PayloadVariant &>(payload));
}

// A payload that cannot be written still prints, because debugJson catches the WireError and shows
// its message instead.
QDebug operator<<(QDebug d, const Payload &p) { return debugJson(d, "Payload", p); }

} // namespace plinket
