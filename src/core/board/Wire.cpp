#include "core/board/Wire.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace plinket {

namespace {

constexpr double kInt64Lower = -9223372036854775808.0; // -2^63, exactly representable
constexpr double kInt64UpperExclusive = 9223372036854775808.0; // 2^63

bool fitsInt64(double v)
{
    return std::isfinite(v) && v >= kInt64Lower && v < kInt64UpperExclusive;
}

std::string keyText(std::string_view key)
{
    return std::string(key);
}

[[noreturn]] void fail(WireError::Kind kind, std::string_view key, std::string description)
{
    throw WireError(kind, keyText(key), std::move(description));
}

[[noreturn]] void typeMismatch(const Json &value, std::string_view key, const char *expected)
{
    if (value.is_null())
        fail(WireError::Kind::valueNotFound, key, std::string("Expected ") + expected + " value but found null instead.");
    fail(WireError::Kind::typeMismatch, key,
         std::string("Expected to decode ") + expected + " but found " + value.type_name() + " instead.");
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Builds an ordered document from parser events. The ordered object type finds a key by walking
// its members, so the library's own builder takes time quadratic in the keys of one object (a
// crafted message of 200,000 keys takes many seconds); this one indexes the keys of a large
// object while it is built. Repeated keys keep their first place and their last value, as before.
class OrderedBuilder {
public:
    explicit OrderedBuilder(std::size_t maxObjectMembers) : m_maxObjectMembers(maxObjectMembers) {}

    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { put(Json(nullptr)); return true; }
    bool boolean(bool v) { put(Json(v)); return true; }
    bool number_integer(number_integer_t v) { put(Json(v)); return true; }
    bool number_unsigned(number_unsigned_t v) { put(Json(v)); return true; }
    bool number_float(number_float_t v, const string_t &) { put(Json(v)); return true; }
    bool string(string_t &v) { put(Json(std::move(v))); return true; }
    bool binary(binary_t &v) { put(Json::binary(std::move(v))); return true; }

    bool start_object(std::size_t)
    {
        m_stack.push_back(Open{put(Json::object()), {}, nullptr, {}});
        return true;
    }
    bool key(string_t &k)
    {
        Open &open = m_stack.back();
        auto &members = open.members;
        if (members.size() < kIndexFrom) {
            for (auto &member : members)
                if (member.first == k) {
                    open.slot = &member.second;
                    return true;
                }
        } else {
            if (open.index.empty())
                for (std::size_t i = 0; i < members.size(); ++i)
                    open.index.emplace(members[i].first, i);
            if (const auto it = open.index.find(k); it != open.index.end()) {
                open.slot = &members[it->second].second;
                return true;
            }
            open.index.emplace(k, members.size());
        }
        if (members.size() >= m_maxObjectMembers) {
            m_error = "An object holds more than " + std::to_string(m_maxObjectMembers) + " members.";
            return false;
        }
        members.emplace_back(std::move(k), Json());
        open.slot = &members.back().second;
        return true;
    }
    bool end_object()
    {
        // Gathered apart and moved in once whole: the map's own list holds its names as constants,
        // so each time it grew it would copy every value it held, nested ones and all.
        Open &open = m_stack.back();
        auto &object = static_cast<Json::object_t::Container &>(open.value->get_ref<Json::object_t &>());
        object.reserve(open.members.size());
        for (auto &member : open.members)
            object.emplace_back(std::move(member.first), std::move(member.second));
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t)
    {
        m_stack.push_back(Open{put(Json::array()), {}, nullptr, {}});
        return true;
    }
    bool end_array()
    {
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        m_error = e.what();
        return false;
    }

    const std::string &error() const { return m_error; }
    Json take() { return std::move(m_root); }

private:
    // Objects with fewer members are searched directly: cheaper than an index for the small
    // objects of every real message.
    static constexpr std::size_t kIndexFrom = 32;

    struct Open {
        Json *value;
        std::unordered_map<std::string, std::size_t> index;
        Json *slot; // the member whose value comes next (objects only)
        // An object's members so far (objects only).
        std::vector<std::pair<std::string, Json>> members;
    };

    // Places a value where the parser is, and gives its place (stable while it is the innermost
    // open value: only the innermost container grows).
    Json *put(Json value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Open &open = m_stack.back();
        if (open.value->is_array()) {
            auto &list = open.value->get_ref<Json::array_t &>();
            list.push_back(std::move(value));
            return &list.back();
        }
        *open.slot = std::move(value);
        return open.slot;
    }
    std::size_t m_maxObjectMembers;
    Json m_root;
    std::vector<Open> m_stack;
    std::string m_error;
};

} // namespace

WireError::WireError(Kind kind, std::string key, std::string description)
    : std::runtime_error(key.empty() ? description : key + ": " + description)
    , m_kind(kind)
    , m_key(std::move(key))
    , m_description(std::move(description))
{
}

Date Date::now()
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return Date(static_cast<double>(us) / 1e6);
}

namespace Wire {

std::int64_t milliseconds(Date t)
{
    const double ms = std::round(t.seconds * 1000.0); // std::round: halves away from zero
    if (!fitsInt64(ms))
        fail(WireError::Kind::invalidValue, {}, "Unable to encode the time " + std::to_string(t.seconds) + " as milliseconds.");
    return static_cast<std::int64_t>(ms);
}

Date date(std::int64_t ms)
{
    return Date(static_cast<double>(ms) / 1000.0);
}

Date truncatedToMilliseconds(Date t)
{
    return date(milliseconds(t));
}

Json parse(std::string_view text, std::size_t maxObjectMembers)
{
    // Measure nesting before parsing: nlohmann's parser does not limit it, and every decoder
    // above it recurses. Refuse NUL bytes too: its reader takes one for the end of the text and
    // would drop what follows unread, yet no valid JSON holds one (not even in a string).
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (c == '\0')
            fail(WireError::Kind::dataCorrupted, {}, "The given data was not valid JSON. It holds a NUL byte.");
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNestingDepth)
                fail(WireError::Kind::dataCorrupted, {}, "The given data nests deeper than " + std::to_string(maxNestingDepth) + " levels.");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    OrderedBuilder builder(maxObjectMembers);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::exception &e) {
        fail(WireError::Kind::dataCorrupted, {}, std::string("The given data was not valid JSON. ") + e.what());
    }
    if (!parsed)
        fail(WireError::Kind::dataCorrupted, {}, "The given data was not valid JSON. " + builder.error());
    return builder.take();
}

std::string dump(const Json &value)
{
    try {
        return value.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception &e) {
        fail(WireError::Kind::invalidValue, {}, e.what());
    }
}

std::optional<QUuid> parseUuid(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    unsigned char bytes[16];
    int n = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]);
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[n++] = static_cast<unsigned char>(hi * 16 + lo);
        i += 2;
    }
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes), 16));
}

std::string uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower().toStdString();
}

Json number(double value)
{
    if (!std::isfinite(value))
        fail(WireError::Kind::invalidValue, {}, "Unable to encode " + std::to_string(value) + " directly in JSON.");
    // -2^63 keeps its float form: the readers take a float of that value for a number below the
    // 64-bit range, so written as an integer it would read back as another type. Negative zero is
    // written "0": it equals zero, and equal values must give equal bytes (boards are compared
    // by their encoding); nothing on a board depends on the sign of a zero.
    if (std::trunc(value) == value && fitsInt64(value) && value != kInt64Lower)
        return Json(static_cast<std::int64_t>(value));
    return Json(value);
}

Json time(Date t)
{
    return Json(milliseconds(t));
}

Json uuid(const QUuid &id)
{
    return Json(uuidText(id));
}

Json string(const QString &text)
{
    return Json(text.toStdString());
}

bool isWholeInt64(const Json &value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (value.is_number_integer())
        return true;
    if (value.is_number_float()) {
        // A float of exactly -2^63 is refused too: every literal from -2^63-1024 to -2^63-1 is read
        // as that double, so it cannot stand for -2^63 itself (an integer literal of -2^63 is
        // read above).
        const double v = value.get<double>();
        return fitsInt64(v) && v != kInt64Lower && std::trunc(v) == v;
    }
    return false;
}

std::int64_t asInt64(const Json &value, std::string_view key)
{
    if (!value.is_number())
        typeMismatch(value, key, "Int64");
    if (!isWholeInt64(value))
        fail(WireError::Kind::dataCorrupted, key, "Parsed JSON number <" + value.dump() + "> does not fit in Int64.");
    if (value.is_number_float())
        return static_cast<std::int64_t>(value.get<double>());
    if (value.is_number_unsigned())
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    return value.get<std::int64_t>();
}

double asDouble(const Json &value, std::string_view key)
{
    if (!value.is_number())
        typeMismatch(value, key, "Double");
    return value.get<double>();
}

bool asBool(const Json &value, std::string_view key)
{
    if (!value.is_boolean())
        typeMismatch(value, key, "Bool");
    return value.get<bool>();
}

QString asString(const Json &value, std::string_view key)
{
    if (!value.is_string())
        typeMismatch(value, key, "String");
    return QString::fromStdString(value.get_ref<const std::string &>());
}

Date asTime(const Json &value, std::string_view key)
{
    return date(asInt64(value, key));
}

QUuid asUuid(const Json &value, std::string_view key)
{
    if (!value.is_string())
        typeMismatch(value, key, "String");
    const std::string &text = value.get_ref<const std::string &>();
    if (auto id = parseUuid(text))
        return *id;
    fail(WireError::Kind::dataCorrupted, key, "Not a UUID: " + text);
}

const Json &require(const Json &object, std::string_view key)
{
    if (!object.is_object())
        typeMismatch(object, key, "Dictionary");
    const auto it = object.find(key);
    if (it == object.end())
        fail(WireError::Kind::keyNotFound, key, "No value associated with key \"" + keyText(key) + "\".");
    if (it->is_null())
        fail(WireError::Kind::valueNotFound, key, "Expected a value for key \"" + keyText(key) + "\" but found null instead.");
    return *it;
}

const Json *optional(const Json &object, std::string_view key)
{
    if (!object.is_object())
        typeMismatch(object, key, "Dictionary");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json &requireObject(const Json &value, std::string_view context)
{
    if (!value.is_object())
        typeMismatch(value, context, "Dictionary");
    return value;
}

const Json &requireArray(const Json &object, std::string_view key)
{
    const Json &value = require(object, key);
    if (!value.is_array())
        typeMismatch(value, key, "Array");
    return value;
}

std::int64_t readInt64(const Json &object, std::string_view key) { return asInt64(require(object, key), key); }
double readDouble(const Json &object, std::string_view key) { return asDouble(require(object, key), key); }
bool readBool(const Json &object, std::string_view key) { return asBool(require(object, key), key); }
QString readString(const Json &object, std::string_view key) { return asString(require(object, key), key); }
Date readTime(const Json &object, std::string_view key) { return asTime(require(object, key), key); }
QUuid readUuid(const Json &object, std::string_view key) { return asUuid(require(object, key), key); }

namespace {
template <typename T, typename Fn>
std::optional<T> readOpt(const Json &object, std::string_view key, Fn fn)
{
    if (const Json *v = optional(object, key))
        return fn(*v, key);
    return std::nullopt;
}
} // namespace

std::optional<std::int64_t> readOptionalInt64(const Json &o, std::string_view k) { return readOpt<std::int64_t>(o, k, asInt64); }
std::optional<double> readOptionalDouble(const Json &o, std::string_view k) { return readOpt<double>(o, k, asDouble); }
std::optional<bool> readOptionalBool(const Json &o, std::string_view k) { return readOpt<bool>(o, k, asBool); }
std::optional<QString> readOptionalString(const Json &o, std::string_view k) { return readOpt<QString>(o, k, asString); }
std::optional<Date> readOptionalTime(const Json &o, std::string_view k) { return readOpt<Date>(o, k, asTime); }
std::optional<QUuid> readOptionalUuid(const Json &o, std::string_view k) { return readOpt<QUuid>(o, k, asUuid); }

} // namespace Wire
} // namespace plinket
