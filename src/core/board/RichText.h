#pragma once

// A note's rich text: a tree of nodes in the ProseMirror document shape. Node and mark types
// the app does not name are kept verbatim, with all their attributes, so nothing the note
// composer produces is ever dropped.

#include "core/board/EnumText.h"
#include "core/board/Wire.h"

#include <QDebug>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace plinket {

// One JSON value of an attribute map. The alternatives keep the order string, int, double,
// bool, null, array, object, and compare by alternative first: int 1 and double 1.0 differ.
struct PMValue {
    using Array = std::vector<PMValue>;
    // Sorted by key, so that a map is always written in the same order.
    using Object = std::map<QString, PMValue>;
    using Storage = std::variant<QString, std::int64_t, double, bool, std::nullptr_t, Array, Object>;

    Storage value{nullptr};

    PMValue() = default;
    PMValue(std::nullptr_t) { }
    PMValue(QString s) : value(std::move(s)) { }
    PMValue(const char *s) : value(QString::fromUtf8(s)) { }
    PMValue(std::int64_t i) : value(i) { }
    PMValue(int i) : value(std::int64_t(i)) { }
    PMValue(double d) : value(d) { }
    PMValue(bool b) : value(b) { }
    PMValue(Array a) : value(std::move(a)) { }
    PMValue(Object o) : value(std::move(o)) { }

    bool operator==(const PMValue &) const = default;

    // The text of a string value; none for every other alternative.
    std::optional<QString> stringValue() const;

    // Throws WireError(invalidValue) for a non-finite double or nesting that could not be read back.
    Json toJson() const;
    // Reads null, bool, int (any whole number that fits 64 bits: 1, 1.0, 1e2, -0), double,
    // string, array, object, in that order. Throws WireError(dataCorrupted) otherwise.
    static PMValue fromJson(const Json &json);

    // Internals shared by the rich-text readers and writers; `depth` is the JSON nesting level
    // of `json` itself.
    static PMValue fromJson(const Json &json, int depth);
    Json toJson(int depth) const;
};

using PMAttrs = PMValue::Object;

// One mark on a text node ("bold", "textColor" with its "color", or any other type).
struct PMMark {
    enum class Kind { bold, italic, underline, strike, textColor };

    QString type;
    std::optional<PMAttrs> attrs;

    bool operator==(const PMMark &) const = default;

    // The named kind whose raw value equals `type` exactly; none for any other type.
    std::optional<Kind> kind() const;
    // The "color" string of a "textColor" mark; none otherwise (also for a non-string colour).
    std::optional<QString> colorHex() const;

    static PMMark bold();
    static PMMark italic();
    static PMMark underline();
    static PMMark strike();
    // A "textColor" mark holding the colour text as given.
    static PMMark textColor(const QString &hex);

    // "type", then "attrs" when present. Throws WireError(invalidValue) as PMValue::toJson.
    Json toJson() const;
    // Throws WireError for a missing or non-string "type" or malformed "attrs".
    static PMMark fromJson(const Json &json);

    Json toJson(int depth) const;
    static PMMark fromJson(const Json &json, int depth);
};

// One node of a document. Absent and empty are different for attrs, marks and content.
struct PMNode {
    enum class Kind { doc, paragraph, text };

    QString type;
    std::optional<QString> text;
    std::optional<PMAttrs> attrs;
    std::optional<std::vector<PMMark>> marks;
    std::optional<std::vector<PMNode>> content;

    bool operator==(const PMNode &) const = default;

    // The named kind whose raw value equals `type` exactly; none for any other type.
    std::optional<Kind> kind() const;

    // A "text" node; marks are taken as given (none stays none, an empty list stays empty).
    static PMNode textNode(const QString &text, std::optional<std::vector<PMMark>> marks = std::nullopt);
    static PMNode paragraph(std::vector<PMNode> content);
    static PMNode doc(std::vector<PMNode> content);
    // A "doc" holding one paragraph whose content is an empty list.
    static const PMNode &emptyDoc();

    // The characters without formatting: a text node's text; a "doc" joins its children with
    // line feeds, every other type joins them with nothing.
    QString plainText() const;

    // Keys "type", "text", "attrs", "marks", "content", each optional one only when present.
    // Throws WireError(invalidValue) for a non-finite double in attrs, or for a tree nested
    // deeper than maxEncodedDepth (such a document could not be read back inside a board).
    Json toJson() const;
    // Throws WireError for a missing or non-string "type", wrongly typed keys, an unsupported
    // attribute value, or nesting deeper than Wire::maxNestingDepth.
    static PMNode fromJson(const Json &json);

    Json toJson(int depth) const;
    static PMNode fromJson(const Json &json, int depth);

    // The deepest JSON nesting a document may be written with. Boards, operations and messages
    // wrap a note's document in a few more levels, and the whole text must stay within
    // Wire::maxNestingDepth to be readable.
    static constexpr int maxEncodedDepth = Wire::maxNestingDepth - 32;
};

template <> struct EnumText<PMMark::Kind> {
    static constexpr std::array<std::pair<PMMark::Kind, const char *>, 5> cases{{
        {PMMark::Kind::bold, "bold"}, {PMMark::Kind::italic, "italic"}, {PMMark::Kind::underline, "underline"},
        {PMMark::Kind::strike, "strike"}, {PMMark::Kind::textColor, "textColor"}}};
};
template <> struct EnumText<PMNode::Kind> {
    static constexpr std::array<std::pair<PMNode::Kind, const char *>, 3> cases{{
        {PMNode::Kind::doc, "doc"}, {PMNode::Kind::paragraph, "paragraph"}, {PMNode::Kind::text, "text"}}};
};

QDebug operator<<(QDebug d, const PMValue &v);
QDebug operator<<(QDebug d, const PMMark &m);
QDebug operator<<(QDebug d, const PMNode &n);

} // namespace plinket
