#pragma once

// The one JSON convention of every board, operation and message text: times as whole
// milliseconds, identifiers as lower-case UUID text, compact output with "/" unescaped,
// and strict readers that never truncate or wrap a number.

#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <compare>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plinket {

using Json = nlohmann::ordered_json;

// A point in time: 64-bit float seconds since 1970-01-01 00:00:00 UTC, compared exactly.
struct Date {
    double seconds = 0;

    constexpr Date() = default;
    constexpr explicit Date(double s) : seconds(s) {}

    auto operator<=>(const Date &) const = default;
    bool operator==(const Date &) const = default;

    constexpr Date operator+(double s) const { return Date(seconds + s); }
    constexpr Date operator-(double s) const { return Date(seconds - s); }
    constexpr double operator-(const Date &o) const { return seconds - o.seconds; }
    Date &operator+=(double s) { seconds += s; return *this; }

    // The wall clock now.
    static Date now();
};

// A failure of reading or writing wire JSON. The kinds mirror a JSON decoder's and encoder's
// errors; `description` is the readable text (for example "Not a UUID: x").
class WireError : public std::runtime_error {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted, invalidValue };

    WireError(Kind kind, std::string key, std::string description);

    Kind kind() const { return m_kind; }
    const std::string &key() const { return m_key; }
    const std::string &description() const { return m_description; }

private:
    Kind m_kind;
    std::string m_key;
    std::string m_description;
};

namespace Wire {

inline constexpr int protocolVersion = 1;
// Deeper input than this is refused while parsing, so that no decoder recurses without bound.
inline constexpr int maxNestingDepth = 512;

// Seconds × 1000, rounded to the nearest whole number with halves away from zero.
// Throws WireError(invalidValue) for a time that is not finite or does not fit 64 bits.
std::int64_t milliseconds(Date t);
Date date(std::int64_t milliseconds);
// Rounds (does not cut off) to the nearest millisecond.
Date truncatedToMilliseconds(Date t);

// Parses text in time linear in its length; invalid JSON, nesting deeper than maxNestingDepth or
// an object with more than `maxObjectMembers` distinct keys is dataCorrupted. A repeated key keeps
// its first place and its last value.
Json parse(std::string_view text, std::size_t maxObjectMembers = std::numeric_limits<std::size_t>::max());
// Compact text with "/" unescaped. Invalid UTF-8 in a string is invalidValue.
std::string dump(const Json &value);

// Strict canonical UUID text (8-4-4-4-12 hex digits, either case, no braces).
std::optional<QUuid> parseUuid(std::string_view text);
// Lower-case canonical text.
std::string uuidText(const QUuid &id);

// ---- Writing values. Every double goes through number(), which refuses non-finite values and
// writes whole values without a fractional part (2.0 as 2).
Json number(double value);
Json time(Date t);
Json uuid(const QUuid &id);
Json string(const QString &text);

// ---- Reading single values; `key` names the value in error messages.
std::int64_t asInt64(const Json &value, std::string_view key);
double asDouble(const Json &value, std::string_view key);
bool asBool(const Json &value, std::string_view key);
QString asString(const Json &value, std::string_view key);
Date asTime(const Json &value, std::string_view key);
QUuid asUuid(const Json &value, std::string_view key);
// True when the value is a number whose value is whole and fits a signed 64-bit integer.
bool isWholeInt64(const Json &value);

// ---- Reading members of an object. `require` fails with keyNotFound for a missing key and
// valueNotFound for null; `optional` gives nullptr for a missing key or null.
const Json &require(const Json &object, std::string_view key);
const Json *optional(const Json &object, std::string_view key);
const Json &requireObject(const Json &value, std::string_view context);
const Json &requireArray(const Json &object, std::string_view key);

std::int64_t readInt64(const Json &object, std::string_view key);
double readDouble(const Json &object, std::string_view key);
bool readBool(const Json &object, std::string_view key);
QString readString(const Json &object, std::string_view key);
Date readTime(const Json &object, std::string_view key);
QUuid readUuid(const Json &object, std::string_view key);

std::optional<std::int64_t> readOptionalInt64(const Json &object, std::string_view key);
std::optional<double> readOptionalDouble(const Json &object, std::string_view key);
std::optional<bool> readOptionalBool(const Json &object, std::string_view key);
std::optional<QString> readOptionalString(const Json &object, std::string_view key);
std::optional<Date> readOptionalTime(const Json &object, std::string_view key);
std::optional<QUuid> readOptionalUuid(const Json &object, std::string_view key);

// Reads an enumeration through its fromString (which gives no value for unknown text);
// unknown text is dataCorrupted.
template <typename E, typename FromString>
E readEnum(const Json &object, std::string_view key, FromString fromString)
{
    const QString text = readString(object, key);
    if (auto e = fromString(text))
        return *e;
    throw WireError(WireError::Kind::dataCorrupted, std::string(key),
                    "Cannot initialize from invalid value " + text.toStdString());
}

template <typename T, typename Fn>
Json array(const std::vector<T> &items, Fn &&toJson)
{
    Json out = Json::array();
    for (const auto &item : items)
        out.push_back(toJson(item));
    return out;
}

template <typename T, typename Fn>
std::vector<T> readArray(const Json &object, std::string_view key, Fn &&fromJson)
{
    const Json &list = requireArray(object, key);
    std::vector<T> out;
    out.reserve(list.size());
    for (const auto &element : list)
        out.push_back(fromJson(element));
    return out;
}

// Encodes a value that has `Json toJson() const` to compact text.
template <typename T>
std::string encode(const T &value)
{
    return dump(value.toJson());
}

// Decodes a value that has `static T fromJson(const Json &)` from text.
template <typename T>
T decode(std::string_view text)
{
    return T::fromJson(parse(text));
}

} // namespace Wire
} // namespace plinket
