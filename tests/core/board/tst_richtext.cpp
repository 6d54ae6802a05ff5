/*
 * Checks how rich-text nodes, marks and attribute values are read from JSON, written back and
 * flattened to plain text. Cases push text through Wire::parse and fromJson into a value, then
 * through toJson and Wire::dump back to text, and compare at either end; the failing ones expect a
 * WireError of a given Kind. The slots keep no state between them, so they can run alone or in any
 * order. Qt Test calls a slot once for each row that its _data twin adds, finding columns by name,
 * so addColumn and QFETCH must agree on name and type.
 */
#include "core/board/RichText.h"
#include "support/TestSupport.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;
using Kind = WireError::Kind;

namespace {

// Either step may throw: Wire::parse for text that is not JSON, fromJson for JSON that is not a
// valid node. A test that expects an error from fromJson therefore needs text that parses.
PMNode readNode(const std::string &text)
{
    return PMNode::fromJson(Wire::parse(text));
}

std::string write(const PMNode &node)
{
    return Wire::dump(node.toJson());
}

// Reads the value through a whole node, so the way from attrs into PMValue is covered as well. The
// text is pasted in as it stands: 1 makes {"type":"x","attrs":{"v":1}}, and a JSON string has to
// bring its own quotes.
PMValue readAttr(const std::string &valueText)
{
    const PMNode node = readNode(R"({"type":"x","attrs":{"v":)" + valueText + "}}");
    return node.attrs->at(QStringLiteral("v"));
}

// A document of `levels` nested paragraphs around one text run.
std::string nestedParagraphs(int levels)
{
    std::string out;
    // Each round opens one object and one array, which is two JSON levels, so levels = 2 puts the
    // text node's object at level 5.
    for (int i = 0; i < levels; ++i)
        out += R"({"type":"paragraph","content":[)";
    out += R"({"type":"text","text":"x"})";
    // One closing pair for each opened one; a miscount would fail in Wire::parse before any node
    // is read.
    for (int i = 0; i < levels; ++i)
        out += "]}";
    return out;
}

// Builds the shape of nestedParagraphs in memory, from the text outwards: each round wraps the
// tree so far as the only child of a new paragraph. No parser is involved, so the depth is judged
// by toJson alone.
PMNode nestedParagraphNodes(int levels)
{
    PMNode node = PMNode::textNode(QStringLiteral("x"));
    for (int i = 0; i < levels; ++i)
        node = PMNode::paragraph({node});
    return node;
}

} // namespace

// Lets addColumn and QFETCH carry a PMValue through Qt's metatype system. The macro has to stand
// at global scope, outside the namespaces.
Q_DECLARE_METATYPE(PMValue)

class TestRichText : public QObject {
    Q_OBJECT
private slots:
    void emptyDocIsWrittenAndReadBack()
    {
        const PMNode &doc = PMNode::emptyDoc();
        // The paragraph holds an empty content array rather than none. The two are different
        // values, so losing the brackets would also break the comparisons below.
        QCOMPARE(write(doc), std::string(R"({"type":"doc","content":[{"type":"paragraph","content":[]}]})"));
        QCOMPARE(readNode(write(doc)), doc);
        QCOMPARE(doc.plainText(), QString());
        QCOMPARE(doc, PMNode::doc({PMNode::paragraph({})}));
        QVERIFY(doc.kind() == PMNode::Kind::doc);
    }

    // The lists of a node are optional: a missing key gives nullopt, [] gives an empty list, and
    // the two neither compare equal nor write the same text. Merging them would alter documents
    // that are merely read and saved again.
    void absentAndEmptyDiffer()
    {
        const PMNode read = readNode(R"({"type":"paragraph"})");
        QCOMPARE(read.content, std::nullopt);
        QVERIFY(read != PMNode::paragraph({}));
        QCOMPARE(write(read), std::string(R"({"type":"paragraph"})"));

        QCOMPARE(write(PMNode::textNode(QStringLiteral("x"), std::vector<PMMark>{})),
                 std::string(R"({"type":"text","text":"x","marks":[]})"));
        QCOMPARE(write(PMNode::textNode(QStringLiteral("x"))), std::string(R"({"type":"text","text":"x"})"));
        QVERIFY(PMNode::textNode(QStringLiteral("x"), std::vector<PMMark>{}) != PMNode::textNode(QStringLiteral("x")));
    }

    void attrsNullIsAbsentAndEmptyStaysEmpty()
    {
        QCOMPARE(readNode(R"({"type":"p","attrs":null})").attrs, std::nullopt);
        QCOMPARE(readNode(R"({"type":"p"})").attrs, std::nullopt);
        // A null does not survive a round trip: reading turns it into an unset field, and an unset
        // field writes no key.
        QCOMPARE(write(readNode(R"({"type":"p","attrs":null})")), std::string(R"({"type":"p"})"));
        const PMNode empty = readNode(R"({"type":"p","attrs":{}})");
        QVERIFY(empty.attrs && empty.attrs->empty());
        QCOMPARE(write(empty), std::string(R"({"type":"p","attrs":{}})"));
        // Null content and marks read as absent too.
        const PMNode nulls = readNode(R"({"type":"p","content":null,"marks":null,"text":null})");
        // Set up by hand with only the type, so one comparison shows that the other fields are all
        // unset.
        PMNode bare;
        bare.type = QStringLiteral("p");
        QCOMPARE(nulls, bare);
    }

    void keysAreWrittenInOrder()
    {
        // Read in any order, written as type, text, attrs, marks, content.
        const std::string text =
            R"({"content":[],"marks":[{"attrs":{"color":"#f00"},"type":"textColor"}],"attrs":{"a":1},"text":"t","type":"odd","extra":5})";
        // The key extra matches no field and is dropped, although the unknown type odd is kept. A
        // mark has its own fixed order, type before attrs.
        QCOMPARE(write(readNode(text)),
                 std::string(R"({"type":"odd","text":"t","attrs":{"a":1},"marks":[{"type":"textColor","attrs":{"color":"#f00"}}],"content":[]})"));
    }

    // Each row has the text read, the value it must become and the text written back. The last is
    // separate because it may differ from the first: 1.0 becomes the integer 1 and is written as
    // 1.
    void attrValuesReadInOrder_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<PMValue>("expected");
        QTest::addColumn<QString>("written");
        QTest::newRow("int") << "1" << PMValue(1) << "1";
        QTest::newRow("zero fraction is int") << "1.0" << PMValue(1) << "1";
        QTest::newRow("exponent is int") << "1e2" << PMValue(100) << "100";
        QTest::newRow("negative zero is int") << "-0" << PMValue(0) << "0";
        QTest::newRow("int64 max") << "9223372036854775807" << PMValue(std::numeric_limits<std::int64_t>::max())
                                   << "9223372036854775807";
        QTest::newRow("past int64 is double") << "9223372036854775808" << PMValue(9223372036854775808.0)
                                              << "9.223372036854776e+18";
        QTest::newRow("int64 min") << "-9223372036854775808" << PMValue(std::numeric_limits<std::int64_t>::min())
                                   << "-9223372036854775808";
        // This number has no exact double and rounds to -2^63, the same quantity as int64 min in
        // the row above. Only the alternative held, and with it the float spelling on writing,
        // tells the two rows apart.
        QTest::newRow("below int64 min is double") << "-9223372036854775809" << PMValue(-9223372036854775808.0)
                                                   << "-9.223372036854776e+18";
        QTest::newRow("fraction is double") << "1.5" << PMValue(1.5) << "1.5";
        QTest::newRow("large is double") << "1e20" << PMValue(1e20) << "1e+20";
        // A quoted digit must stay a string, or the document would come back with a different
        // type.
        QTest::newRow("string digit") << "\"1\"" << PMValue("1") << "\"1\"";
        QTest::newRow("true") << "true" << PMValue(true) << "true";
        QTest::newRow("null") << "null" << PMValue(nullptr) << "null";
        QTest::newRow("array") << "[1,\"a\"]" << PMValue(PMValue::Array{PMValue(1), PMValue("a")}) << "[1,\"a\"]";
        // Inside an attribute object null is a value of its own and its key stays, unlike a null
        // given for a node's optional field, which reads as absent.
        QTest::newRow("object with null") << "{\"k\":null}" << PMValue(PMValue::Object{{QStringLiteral("k"), PMValue()}})
                                          << "{\"k\":null}";
    }
    void attrValuesReadInOrder()
    {
        QFETCH(QString, json);
        QFETCH(PMValue, expected);
        QFETCH(QString, written);
        const PMValue read = readAttr(json.toStdString());
        QCOMPARE(read, expected);
        // Checks the held alternative directly, so the row does not depend on PMValue's own
        // comparison to tell 1 from 1.0.
        QCOMPARE(read.value.index(), expected.value.index());
        QCOMPARE(QString::fromStdString(Wire::dump(read.toJson())), written);
    }

    void valuesCompareByAlternativeFirst()
    {
        // The integer 1 and the double 1.0 differ even though both are written as 1. Code that
        // builds a PMValue to compare with a document it has read must use the type the reader
        // gives.
        QVERIFY(PMValue(1) != PMValue(1.0));
        QVERIFY(PMValue("1") != PMValue(1));
        QVERIFY(PMValue(true) != PMValue(1));
        QVERIFY(PMValue(nullptr) != PMValue(PMValue::Array{}));
        QCOMPARE(PMValue(1.5), PMValue(1.5));
        QCOMPARE(PMValue("x").stringValue(), QStringLiteral("x"));
        QCOMPARE(PMValue(1).stringValue(), std::nullopt);
    }

    void wholeDoubleReadsBackAsInt()
    {
        // 2.0 is written as 2, so only doubles with a fraction survive as doubles.
        const PMValue two(2.0);
        QCOMPARE(Wire::dump(two.toJson()), std::string("2"));
        // A value of 2.0 is thus unequal to what is read from its own text, which is the integer
        // 2.
        QCOMPARE(PMValue::fromJson(Wire::parse(Wire::dump(two.toJson()))), PMValue(2));
        const PMValue half(2.5);
        QCOMPARE(PMValue::fromJson(Wire::parse(Wire::dump(half.toJson()))), half);
    }

    void nonFiniteAttrFailsWriting()
    {
        PMNode node = PMNode::paragraph({});
        node.attrs = PMAttrs{{QStringLiteral("w"), PMValue(std::numeric_limits<double>::infinity())}};
        // The error has to come from toJson: nlohmann's dump prints infinities and NaN as null,
        // which would silently change the value.
        QVERIFY(test::throwsWire([&] { node.toJson(); }, Kind::invalidValue));
        // The same check must reach values nested inside arrays, not just the direct members of
        // attrs.
        node.attrs = PMAttrs{{QStringLiteral("w"), PMValue(PMValue::Array{PMValue(std::nan(""))})}};
        QVERIFY(test::throwsWire([&] { node.toJson(); }, Kind::invalidValue));
    }

    // The rows pin down the rule: a text node gives its own text, a doc joins its children with
    // line feeds, and any other type joins them with nothing. The rule depends on the node's own
    // type, not on its depth or the type of its children.
    void plainText_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        // Traced: the first paragraph gives x + y = xy, the second an empty string, the third z.
        // Joined by line feeds that is xy, an empty line, z, so an empty paragraph still takes up
        // a line.
        QTest::newRow("paragraphs are lines")
            << R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"x"},{"type":"text","text":"y"}]},{"type":"paragraph","content":[]},{"type":"paragraph","content":[{"type":"text","text":"z"}]}]})"
            << "xy\n\nz";
        QTest::newRow("nested paragraph joins with nothing")
            << R"({"type":"paragraph","content":[{"type":"text","text":"x"},{"type":"paragraph","content":[{"type":"text","text":"y"}]}]})"
            << "xy";
        QTest::newRow("nested doc joins with line feeds")
            << R"({"type":"paragraph","content":[{"type":"doc","content":[{"type":"text","text":"x"},{"type":"text","text":"y"}]}]})"
            << "x\ny";
        QTest::newRow("text ignores its content")
            << R"({"type":"text","text":"x","content":[{"type":"text","text":"y"}]})" << "x";
        QTest::newRow("text without text") << R"({"type":"text"})" << "";
        // An image has neither text nor children, so it adds an empty string and no placeholder.
        QTest::newRow("unknown leaf contributes nothing")
            << R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"image"}]}]})"
            << "a";
        QTest::newRow("unknown with children concatenates")
            << R"({"type":"blockquote","content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]})" << "ab";
        QTest::newRow("type compared exactly") << R"({"type":"Doc","content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]})"
                                               << "ab";
    }
    void plainText()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(readNode(json.toStdString()).plainText(), text);
    }

    void marks()
    {
        // colorHex hands back the stored string without checking that it is a colour, so callers
        // have to expect values such as "not a colour".
        QCOMPARE(PMMark::textColor(QStringLiteral("#abc")).colorHex(), QStringLiteral("#abc"));
        QCOMPARE(PMMark::textColor(QStringLiteral("not a colour")).colorHex(), QStringLiteral("not a colour"));
        QCOMPARE(PMMark::bold().colorHex(), std::nullopt);
        QVERIFY(PMMark::bold().kind() == PMMark::Kind::bold);
        QVERIFY(PMMark::textColor(QStringLiteral("#abc")).kind() == PMMark::Kind::textColor);
        // Type names are matched with their case, so Bold is an unknown mark. The extra
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE((PMMark{QStringLiteral("Bold"), std::nullopt}).kind(), std::nullopt);

        const PMMark numberColour = PMMark::fromJson(Wire::parse(R"({"type":"textColor","attrs":{"color":255}})"));
        // colorHex needs both the textColor type and a string under color. A number, missing
        // attrs, or a color on a bold mark gives nullopt rather than an error.
        QCOMPARE(numberColour.colorHex(), std::nullopt);
        QCOMPARE(PMMark::fromJson(Wire::parse(R"({"type":"textColor"})")).colorHex(), std::nullopt);
        QCOMPARE(PMMark::fromJson(Wire::parse(R"({"type":"bold","attrs":{"color":"#fff"}})")).colorHex(), std::nullopt);

        QCOMPARE(Wire::dump(PMMark::italic().toJson()), std::string(R"({"type":"italic"})"));
        QCOMPARE(Wire::dump(PMMark::textColor(QStringLiteral("#abc")).toJson()),
                 std::string(R"({"type":"textColor","attrs":{"color":"#abc"}})"));
        QCOMPARE(PMMark::fromJson(Wire::parse(R"({"type":"bold","attrs":null})")), PMMark::bold());
    }

    // A mark of unknown type keeps its type and nested attrs, so a document that uses it can be
    // saved without loss. The text compares directly because it is compact, has type before attrs,
    // and uses 2.5, a double that keeps its fraction.
    void unknownMarkSurvivesUnchanged()
    {
        const std::string text = R"({"type":"highlight","attrs":{"a":[1,2.5,{"b":false}],"z":"q"}})";
        const PMMark mark = PMMark::fromJson(Wire::parse(text));
        QCOMPARE(mark.kind(), std::nullopt);
        QCOMPARE(Wire::dump(mark.toJson()), text);
    }

    void quickNoteDocument()
    {
        const PMNode doc = PMNode::doc({PMNode::paragraph({PMNode::textNode(QStringLiteral("milk / eggs"))})});
        QCOMPARE(write(doc),
                 std::string(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"milk / eggs"}]}]})"));
        QCOMPARE(doc.plainText(), QStringLiteral("milk / eggs"));
    }

    // The kind travels as an int, which needs no metatype declaration, and is cast back in the
    // test. The rows are valid JSON, so the error comes from reading the node: a missing required
    // key, a null in its place and a wrong type each have their own kind.
    void malformedNodesFail_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("kind");
        QTest::newRow("no type") << R"({"text":"x"})" << int(Kind::keyNotFound);
        QTest::newRow("type null") << R"({"type":null})" << int(Kind::valueNotFound);
        QTest::newRow("type number") << R"({"type":1})" << int(Kind::typeMismatch);
        QTest::newRow("text number") << R"({"type":"text","text":1})" << int(Kind::typeMismatch);
        QTest::newRow("content object") << R"({"type":"doc","content":{}})" << int(Kind::typeMismatch);
        QTest::newRow("marks string") << R"({"type":"text","marks":"bold"})" << int(Kind::typeMismatch);
        QTest::newRow("attrs array") << R"({"type":"p","attrs":[]})" << int(Kind::typeMismatch);
        QTest::newRow("child not object") << R"({"type":"doc","content":[1]})" << int(Kind::typeMismatch);
        // The same required-key rule holds one level down, for marks inside a node.
        QTest::newRow("mark without type") << R"({"type":"text","marks":[{}]})" << int(Kind::keyNotFound);
        QTest::newRow("node not object") << R"("doc")" << int(Kind::typeMismatch);
    }
    void malformedNodesFail()
    {
        QFETCH(QString, json);
        QFETCH(int, kind);
        QVERIFY(test::throwsWire([&] { readNode(json.toStdString()); }, Kind(kind)));
    }

    void unsupportedAttrValueFails()
    {
        // A discarded value (what nlohmann leaves for a failed parse) is no JSON value at all.
        Json attrs = Json::object();
        // Parsed text cannot supply this value, so the tree is put together by hand and passed
        // straight to fromJson.
        attrs["v"] = Json(Json::value_t::discarded);
        Json node = {{"type", "p"}};
        node["attrs"] = attrs;
        QVERIFY(test::throwsWire([&] { PMNode::fromJson(node); }, Kind::dataCorrupted,
                                 "Unsupported JSON value in ProseMirror attrs"));
    }

    void readingDepthIsBounded()
    {
        // 255 paragraphs put the text node at JSON level 511; one more level is still fine.
        QCOMPARE(readNode(nestedParagraphs(255)).plainText(), QStringLiteral("x"));
        // A tree built in memory (not parsed) deeper than the cap fails like any bad input.
        Json deep = Json::object();
        // Starts from the innermost text node and wraps it 300 times. Each wrap adds an object and
        // an array, so the tree ends 601 levels deep.
        deep["type"] = "text";
        for (int i = 0; i < 300; ++i) {
            Json parent = Json::object();
            parent["type"] = "paragraph";
            parent["content"] = Json::array({std::move(deep)});
            deep = std::move(parent);
        }
        // Wire::parse has its own nesting cap but never sees this tree, so fromJson must count
        // levels itself instead of recursing without bound.
        QVERIFY(test::throwsWire([&] { PMNode::fromJson(deep); }, Kind::dataCorrupted));
        // Deep attribute values count as well.
        Json value = 1;
        for (int i = 0; i < 600; ++i)
            value = Json::array({std::move(value)});
        QVERIFY(test::throwsWire([&] { PMValue::fromJson(value); }, Kind::dataCorrupted));
    }

    void writingRefusesDocumentsTooDeepToReadBack()
    {
        // 239 paragraph levels reach JSON level 479 with the text node; 240 reach 481.
        const PMNode ok = nestedParagraphNodes(239);
        QCOMPARE(readNode(write(ok)), ok);
        // Writing stops well before the 512 levels that Wire::parse accepts, so a document that
        // was written can still be read when it sits inside a larger message. The kind is
        // invalidValue, as for other values that cannot be written, while excess depth on reading
        // is dataCorrupted.
        QVERIFY(test::throwsWire([&] { nestedParagraphNodes(240).toJson(); }, Kind::invalidValue));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include that follows is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRichText)
#include "tst_richtext.moc"
