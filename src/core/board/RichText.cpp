/*
 * Turns a rich-text tree into JSON, reads it back, and measures its encoded size without building
 * the JSON. All three walks take the same path: from a node to its attributes, its marks and its
 * child nodes, with lists and maps going on to their elements. A depth argument travels along,
 * starting at 1 in the overloads without one and growing by one for each container entered. A
 * change to what toJson writes therefore needs the same change in fromJson and in the matching
 * WireSize::of.
 */
#include "core/board/RichText.h"

#include "core/board/JsonDebug.h"
#include "core/board/WireSize.h"

namespace plinket {

namespace {

// A container at `depth` levels below the top is refused beyond the limits: on reading so that
// no hostile document can exhaust the stack, on writing so that nothing is stored that the
// partner's computer (or this one, at the next start) could not read back.
void checkReadDepth(int depth, std::string_view key)
{
    // The limit itself is still accepted; the first level beyond it throws.
    if (depth > Wire::maxNestingDepth)
        throw WireError(WireError::Kind::dataCorrupted, std::string(key),
                        "The document nests deeper than " + std::to_string(Wire::maxNestingDepth) + " levels.");
}

void checkWriteDepth(int depth)
{
    // This limit lies 32 levels under the reading one, so a document nested between the two can be
    // read on its own but is refused when written or measured.
    if (depth > PMNode::maxEncodedDepth)
        throw WireError(WireError::Kind::invalidValue, {},
                        "The document nests deeper than " + std::to_string(PMNode::maxEncodedDepth) + " levels.");
}

Json attrsToJson(const PMAttrs &attrs, int depth)
{
    checkWriteDepth(depth);
    // Made an object at once, because a default Json is null: an empty map must come out as {} and
    // keep its difference from an absent one.
    Json out = Json::object();
    for (const auto &[key, value] : attrs)
        out.emplace(key.toStdString(), value.toJson(depth + 1));
    return out;
}

PMAttrs attrsFromJson(const Json &json, int depth, std::string_view key)
{
    checkReadDepth(depth, key);
    if (!json.is_object())
        throw WireError(WireError::Kind::typeMismatch, std::string(key),
                        std::string("Expected to decode Dictionary but found ") + json.type_name() + " instead.");
    // The map sorts by key, so the order of the members in the JSON is not kept.
    PMAttrs out;
    for (const auto &[k, v] : json.items())
        out.emplace(QString::fromStdString(k), PMValue::fromJson(v, depth + 1));
    return out;
}

// Reads an optional key: absent and null both give none.
template <typename T, typename Fn>
std::optional<T> optionalMember(const Json &object, std::string_view key, Fn &&read)
{
    // Only absent and null end in none. A value of the wrong type still reaches `read`, and the
    // readers passed in here throw on it.
    if (const Json *v = Wire::optional(object, key))
        return read(*v);
    return std::nullopt;
}

// Reads the array of a node's marks or children. A null element is not skipped: T::fromJson
// refuses it, and the whole read fails.
template <typename T>
std::vector<T> listFromJson(const Json &json, int depth, std::string_view key)
{
    checkReadDepth(depth, key);
    if (!json.is_array())
        throw WireError(WireError::Kind::typeMismatch, std::string(key),
                        std::string("Expected to decode Array but found ") + json.type_name() + " instead.");
    std::vector<T> out;
    out.reserve(json.size());
    for (const auto &element : json)
        out.push_back(T::fromJson(element, depth + 1));
    return out;
}

template <typename T>
Json listToJson(const std::vector<T> &list, int depth)
{
    checkWriteDepth(depth);
    Json out = Json::array();
    for (const auto &element : list)
        out.push_back(element.toJson(depth + 1));
    return out;
}

template <typename E>
std::optional<E> kindOf(const QString &type)
{
    return enumFromString<E>(type);
}

} // namespace

// ---- PMValue

std::optional<QString> PMValue::stringValue() const
{
    if (const auto *s = std::get_if<QString>(&value))
        return *s;
    return std::nullopt;
}

Json PMValue::toJson() const
{
    return toJson(1);
}

// Only arrays and objects look at the depth, since a plain value opens no level. Wire::number
// writes a whole double as an integer, so the double 2.0 is written 2 and reads back as the int
// alternative.
Json PMValue::toJson(int depth) const
{
    struct Visitor {
        int depth;
        Json operator()(const QString &s) const { return Wire::string(s); }
        Json operator()(std::int64_t i) const { return Json(i); }
        Json operator()(double d) const { return Wire::number(d); }
        Json operator()(bool b) const { return Json(b); }
        Json operator()(std::nullptr_t) const { return Json(nullptr); }
        Json operator()(const Array &a) const
        {
            checkWriteDepth(depth);
            Json out = Json::array();
            for (const auto &element : a)
                out.push_back(element.toJson(depth + 1));
            return out;
        }
        // The level goes on unchanged and unchecked, because attrsToJson checks it for the object
        // itself.
        Json operator()(const Object &o) const { return attrsToJson(o, depth); }
    };
    return std::visit(Visitor{depth}, value);
}

PMValue PMValue::fromJson(const Json &json)
{
    return fromJson(json, 1);
}

PMValue PMValue::fromJson(const Json &json, int depth)
{
    switch (json.type()) {
    case Json::value_t::null:
        return PMValue(nullptr);
    case Json::value_t::boolean:
        return PMValue(json.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // Whole numbers come first, so 1 and 1.0 both give the int 1 while 1.5 stays a double. An
        // unsigned number too large for a signed 64-bit integer also ends as a double, rounded to
        // what that can hold: 9223372036854775809 becomes 9223372036854775808.
        if (Wire::isWholeInt64(json))
            return PMValue(Wire::asInt64(json, {}));
        return PMValue(json.get<double>());
    case Json::value_t::string:
        return PMValue(QString::fromStdString(json.get_ref<const std::string &>()));
    case Json::value_t::array: {
        checkReadDepth(depth, {});
        Array out;
        out.reserve(json.size());
        for (const auto &element : json)
            out.push_back(fromJson(element, depth + 1));
        return PMValue(std::move(out));
    }
    // No depth check or increment is needed here: attrsFromJson checks this level and adds one for
    // the values inside.
    case Json::value_t::object:
        return PMValue(attrsFromJson(json, depth, {}));
    default:
        break;
    }
    // Binary and discarded values end here. JSON text yields neither, but a Json put together in
    // code can hold them.
    throw WireError(WireError::Kind::dataCorrupted, {}, "Unsupported JSON value in ProseMirror attrs");
}

// ---- PMMark

std::optional<PMMark::Kind> PMMark::kind() const
{
    return kindOf<Kind>(type);
}

std::optional<QString> PMMark::colorHex() const
{
    if (type != QLatin1StringView("textColor") || !attrs)
        return std::nullopt;
    const auto it = attrs->find(QStringLiteral("color"));
    if (it == attrs->end())
        return std::nullopt;
    return it->second.stringValue();
}

PMMark PMMark::bold() { return {QStringLiteral("bold"), std::nullopt}; }
PMMark PMMark::italic() { return {QStringLiteral("italic"), std::nullopt}; }
PMMark PMMark::underline() { return {QStringLiteral("underline"), std::nullopt}; }
PMMark PMMark::strike() { return {QStringLiteral("strike"), std::nullopt}; }

PMMark PMMark::textColor(const QString &hex)
{
    return {QStringLiteral("textColor"), PMAttrs{{QStringLiteral("color"), PMValue(hex)}}};
}

Json PMMark::toJson() const
{
    return toJson(1);
}

Json PMMark::toJson(int depth) const
{
    checkWriteDepth(depth);
    Json out = Json::object();
    out.emplace("type", Wire::string(type));
    if (attrs)
        out.emplace("attrs", attrsToJson(*attrs, depth + 1));
    return out;
}

PMMark PMMark::fromJson(const Json &json)
{
    return fromJson(json, 1);
}

PMMark PMMark::fromJson(const Json &json, int depth)
{
    // The key names the list that marks come in, so an error about the mark itself still tells
    // where in the document it arose.
    checkReadDepth(depth, "marks");
    Wire::requireObject(json, "marks");
    PMMark mark;
    mark.type = Wire::readString(json, "type");
    mark.attrs = optionalMember<PMAttrs>(json, "attrs", [&](const Json &v) { return attrsFromJson(v, depth + 1, "attrs"); });
    return mark;
}

// ---- PMNode

std::optional<PMNode::Kind> PMNode::kind() const
{
    return kindOf<Kind>(type);
}

PMNode PMNode::textNode(const QString &text, std::optional<std::vector<PMMark>> marks)
{
    PMNode node;
    node.type = QStringLiteral("text");
    node.text = text;
    node.marks = std::move(marks);
    return node;
}

PMNode PMNode::paragraph(std::vector<PMNode> content)
{
    PMNode node;
    node.type = QStringLiteral("paragraph");
    node.content = std::move(content);
    return node;
}

PMNode PMNode::doc(std::vector<PMNode> content)
{
    PMNode node;
    node.type = QStringLiteral("doc");
    node.content = std::move(content);
    return node;
}

// Built on the first call and shared from then on, so a caller that wants to edit it needs its own
// copy. The paragraph gets an empty list rather than none, and operator== tells the two apart: a
// paragraph read without a "content" key does not equal this one.
const PMNode &PMNode::emptyDoc()
{
    static const PMNode empty = doc({paragraph({})});
    return empty;
}

// Walks the tree depth first. A text node answers with its own text and never looks at its
// children; a node of another type without content gives an empty string, so an unnamed leaf type
// leaves no trace in the result.
QString PMNode::plainText() const
{
    if (type == QLatin1StringView("text"))
        return text.value_or(QString());
    QString out;
    if (!content)
        return out;
    const bool lines = type == QLatin1StringView("doc");
    bool first = true;
    for (const auto &child : *content) {
        // The flag follows children, not characters, so an empty paragraph keeps its line: "a", an
        // empty one and "b" give "a", two line feeds, "b".
        if (lines && !first)
            out += u'\n';
        out += child.plainText();
        first = false;
    }
    return out;
}

Json PMNode::toJson() const
{
    return toJson(1);
}

// An absent member is left out rather than written as null, while an empty list is written as [].
// That keeps the two apart when the document is read again.
Json PMNode::toJson(int depth) const
{
    checkWriteDepth(depth);
    Json out = Json::object();
    out.emplace("type", Wire::string(type));
    if (text)
        out.emplace("text", Wire::string(*text));
    if (attrs)
        out.emplace("attrs", attrsToJson(*attrs, depth + 1));
    if (marks)
        out.emplace("marks", listToJson(*marks, depth + 1));
    if (content)
        out.emplace("content", listToJson(*content, depth + 1));
    return out;
}

PMNode PMNode::fromJson(const Json &json)
{
    return fromJson(json, 1);
}

PMNode PMNode::fromJson(const Json &json, int depth)
{
    // Checked before the recursion into attributes, marks and children, so the limit also bounds
    // how deep these calls can go.
    checkReadDepth(depth, "content");
    Wire::requireObject(json, "content");
    PMNode node;
    node.type = Wire::readString(json, "type");
    node.text = Wire::readOptionalString(json, "text");
    node.attrs = optionalMember<PMAttrs>(json, "attrs", [&](const Json &v) { return attrsFromJson(v, depth + 1, "attrs"); });
    node.marks = optionalMember<std::vector<PMMark>>(json, "marks",
                                                     [&](const Json &v) { return listFromJson<PMMark>(v, depth + 1, "marks"); });
    // The list takes the level below the node and its elements the one after: with the document at
    // level 1, its paragraphs are at 3 and their text nodes at 5.
    node.content = optionalMember<std::vector<PMNode>>(
        json, "content", [&](const Json &v) { return listFromJson<PMNode>(v, depth + 1, "content"); });
    return node;
}

// ---- Measured sizes: the same walk as the writers above, with the same depth refusals.

namespace {

std::int64_t attrsSize(const PMAttrs &attrs, int depth)
{
    checkWriteDepth(depth);
    std::int64_t n = WireSize::container(std::int64_t(attrs.size()));
    // Each member costs its encoded name, one for the colon and its value, as attrsToJson lays
    // them out.
    for (const auto &[key, value] : attrs)
        n += WireSize::string(key) + 1 + WireSize::of(value, depth + 1);
    return n;
}

template <typename T>
std::int64_t listSize(const std::vector<T> &list, int depth)
{
    checkWriteDepth(depth);
    std::int64_t n = WireSize::container(std::int64_t(list.size()));
    for (const auto &element : list)
        n += WireSize::of(element, depth + 1);
    return n;
}

} // namespace

std::int64_t WireSize::of(const PMValue &value, int depth)
{
    struct Visitor {
        int depth;
        std::int64_t operator()(const QString &s) const { return string(s); }
        std::int64_t operator()(std::int64_t i) const { return integer(i); }
        std::int64_t operator()(double d) const { return number(d); }
        // The lengths of the words true and false; null below takes 4 as well.
        std::int64_t operator()(bool b) const { return b ? 4 : 5; }
        std::int64_t operator()(std::nullptr_t) const { return 4; }
        std::int64_t operator()(const PMValue::Array &a) const { return listSize(a, depth); }
        std::int64_t operator()(const PMValue::Object &o) const { return attrsSize(o, depth); }
    };
    return std::visit(Visitor{depth}, value.value);
}

std::int64_t WireSize::of(const PMMark &mark, int depth)
{
    checkWriteDepth(depth);
    std::int64_t n = key("type") + string(mark.type);
    if (mark.attrs)
        n += key("attrs") + attrsSize(*mark.attrs, depth + 1);
    return n + container(mark.attrs ? 2 : 1);
}

std::int64_t WireSize::of(const PMNode &node, int depth)
{
    // Measuring throws where writing would, so a tree too deep to be written gets no size either.
    checkWriteDepth(depth);
    // Starts at 1 for "type", which is written for every node; each optional member present adds
    // one. A text node with marks thus counts 3: type, text and marks.
    std::int64_t members = 1;
    std::int64_t n = key("type") + string(node.type);
    if (node.text) {
        n += key("text") + string(*node.text);
        ++members;
    }
    if (node.attrs) {
        n += key("attrs") + attrsSize(*node.attrs, depth + 1);
        ++members;
    }
    if (node.marks) {
        n += key("marks") + listSize(*node.marks, depth + 1);
        ++members;
    }
    if (node.content) {
        n += key("content") + listSize(*node.content, depth + 1);
        ++members;
    }
    return n + container(members);
}

// ---- Debug output


QDebug operator<<(QDebug d, const PMValue &v) { return debugJson(d, "PMValue", v); }
QDebug operator<<(QDebug d, const PMMark &m) { return debugJson(d, "PMMark", m); }
QDebug operator<<(QDebug d, const PMNode &n) { return debugJson(d, "PMNode", n); }

} // namespace plinket
