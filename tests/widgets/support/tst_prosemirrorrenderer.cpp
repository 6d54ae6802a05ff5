/*
 * Checks how a PMNode tree becomes StyledText: first its characters and line breaks, then the
 * style of each run, then the hex colour parser, and last the text and formats given to a
 * QTextLayout. Input trees come from the short builders text, para, doc and node. Expected runs
 * come from run and lineBreak, which put them together by hand instead of asking the renderer.
 * Both sides share baseFont and kInk, so a difference in a comparison comes from the rendering and
 * not from the setup.
 */
#include "widgets/support/ProseMirrorRenderer.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextLayout>

using namespace plinket;

// Test columns carry their values through Qt's meta-type system, which has to know these types
// before addColumn and QFETCH use them. The macro belongs at global scope, outside any namespace.
Q_DECLARE_METATYPE(PMNode)
Q_DECLARE_METATYPE(StyledText)
Q_DECLARE_METATYPE(std::optional<QColor>)

namespace QTest {
// Lets a failed QCOMPARE print the runs. The specialization has to stand before the first
// comparison of StyledText in this file, and QTest frees the returned string with delete[], which
// is why it comes from qstrdup.
template <>
inline char *toString(const StyledText &runs)
{
    QString out;
    QDebug(&out) << runs;
    return qstrdup(out.toUtf8().constData());
}
} // namespace QTest

namespace {

const QColor kInk(0x2B, 0x26, 0x22);

// QFont keeps the family and size it was asked for even when no such font is installed, so
// comparisons of runs don't depend on the machine's fonts.
QFont baseFont() { return QFont(QStringLiteral("Test Hand"), 21); }

// Passing std::nullopt renders with no default colour, so that a run without a valid textColor
// mark has no colour at all.
ProseMirrorRenderer renderer(std::optional<QColor> defaultColor = kInk)
{
    return ProseMirrorRenderer({baseFont(), defaultColor});
}

PMNode text(const QString &t, std::vector<PMMark> marks = {}) { return PMNode::textNode(t, std::move(marks)); }
PMNode para(std::vector<PMNode> content) { return PMNode::paragraph(std::move(content)); }
PMNode doc(std::vector<PMNode> content) { return PMNode::doc(std::move(content)); }
// Makes nodes with a free choice of type and text, such as a text node with no text or with
// children, or a type the renderer has no rule for.
PMNode node(const QString &type, std::optional<QString> t, std::vector<PMNode> content)
{
    PMNode n;
    n.type = type;
    n.text = std::move(t);
    n.content = std::move(content);
    return n;
}
PMMark mark(const QString &type, std::optional<PMAttrs> attrs = std::nullopt) { return {type, std::move(attrs)}; }

// Each style is its own bit, so they combine with |: bold | italic is 3. The result is an int,
// which is why run takes an int.
enum Style { plain = 0, bold = 1, italic = 2, underline = 4, strike = 8 };

// Spells out what the renderer must produce for one styled text. Bold and italic go into the font,
// underline and strike into flags of the run, and the font is set even for plain text.
TextRun run(const QString &t, int style = plain, std::optional<QColor> color = kInk)
{
    TextRun r{t};
    QFont f = baseFont();
    if (style & bold) {
        f.setBold(true);
        r.intents |= int(InlineIntent::stronglyEmphasized);
    }
    if (style & italic) {
        f.setItalic(true);
        r.intents |= int(InlineIntent::emphasized);
    }
    r.font = f;
    // Underline sets no intent, unlike the other three styles; a run with an extra intent here
    // would no longer compare equal.
    r.underline = style & underline;
    if (style & strike) {
        r.strikethrough = true;
        r.intents |= int(InlineIntent::strikethrough);
    }
    r.color = color;
    return r;
}
// A break run has neither font nor colour, and several breaks in a row are one run with several
// line feeds.
TextRun lineBreak(int count = 1) { return TextRun{QString(count, QLatin1Char('\n'))}; }

} // namespace

class TestProseMirrorRenderer : public QObject {
    Q_OBJECT
private slots:
    // How blocks and inline content become characters and line breaks.
    void trees_data()
    {
        QTest::addColumn<PMNode>("tree");
        QTest::addColumn<QString>("text");
        // The content of this doc is left as a new PMNode has it, while the next row sets it to an
        // empty list; both must give empty text.
        PMNode bare;
        bare.type = QStringLiteral("doc");
        QTest::newRow("doc without content") << bare << "";
        QTest::newRow("doc with no children") << doc({}) << "";
        QTest::newRow("one empty paragraph") << PMNode::emptyDoc() << "";
        QTest::newRow("two paragraphs") << doc({para({text("a")}), para({text("b")})}) << "a\nb";
        // The break goes before a paragraph that follows another one, so three paragraphs give two
        // breaks, with nothing between them when the middle one is empty.
        QTest::newRow("empty paragraph between") << doc({para({text("a")}), para({}), para({text("b")})}) << "a\n\nb";
        QTest::newRow("last paragraph empty") << doc({para({text("a")}), para({})}) << "a\n";
        // The first paragraph has none before it, so two empty paragraphs give a single line feed
        // and not two.
        QTest::newRow("two empty paragraphs") << doc({para({}), para({})}) << "\n";
        // Loose text neither starts a line nor ends one: x joins the line of a. The paragraph b
        // still breaks, because a paragraph came earlier.
        QTest::newRow("text between paragraphs") << doc({para({text("a")}), text("x"), para({text("b")})}) << "ax\nb";
        // No paragraph came before b, and loose text doesn't count as one, so b goes on in the
        // same line.
        QTest::newRow("text first sets no break") << doc({text("x"), para({text("b")})}) << "xb";
        QTest::newRow("single paragraph node") << para({text("a")}) << "a";
        QTest::newRow("single text node") << text("a") << "a";
        // Whether a paragraph has been seen is remembered across nested containers: b is the first
        // paragraph of its own doc, but the second one overall, and so gets a break.
        QTest::newRow("nested doc shares the flag")
            << doc({para({text("a")}), doc({para({text("b")})})}) << "a\nb";
        // Q follows a directly, since only paragraphs break. Then b breaks because a came before
        // it, and c because b did.
        QTest::newRow("other block: own text, then its children as blocks")
            << doc({para({text("a")}), node("blockquote", "Q", {para({text("b")}), para({text("c")})})}) << "aQ\nb\nc";
        QTest::newRow("single other block ends without a break")
            << node("blockquote", std::nullopt, {para({text("a")})}) << "a";
        // Inside a paragraph everything is inline, so paragraphs nested there add their text
        // without a line feed.
        QTest::newRow("inline nesting never breaks")
            << doc({para({text("a"), para({text("b")}), node("span", "c", {text("d"), para({text("e")})})})})
            << "abcde";
        // Among blocks, y is dropped. Inside a paragraph a text node's children do show, as the
        // row "marks are not inherited" expects with "ab".
        QTest::newRow("text's children are ignored in block position")
            << doc({node("text", "x", {text("y")})}) << "x";
        QTest::newRow("missing and empty text add nothing")
            << doc({para({node("text", std::nullopt, {}), text("", {PMMark::bold()}), text("a")})}) << "a";
        // Spelled with a capital, the type counts as some other block, and such blocks set no
        // break between them.
        QTest::newRow("type names are case-sensitive")
            << doc({node("Paragraph", std::nullopt, {text("a")}), node("Paragraph", std::nullopt, {text("b")})})
            << "ab";
        QTest::newRow("line feeds inside a text stay as written") << doc({para({text("a\nb")})}) << "a\nb";
    }
    void trees()
    {
        QFETCH(PMNode, tree);
        // QTEST fetches the expected value from the column of that name.
        QTEST(StyledTextLayout::text(renderer().render(tree)), "text");
    }

    void runs_data()
    {
        QTest::addColumn<PMNode>("tree");
        QTest::addColumn<std::optional<QColor>>("defaultColor");
        QTest::addColumn<StyledText>("runs");
        const std::optional<QColor> ink = kInk;
        const std::optional<QColor> none;
        // The digits A1, B2 and C3 are 161, 178 and 195, for example 10 * 16 + 1 = 161.
        const QColor rust = QColor::fromRgbF(161 / 255.f, 178 / 255.f, 195 / 255.f, 1);
        PMAttrs rustAttrs{{QStringLiteral("color"), PMValue("#A1B2C3")}};

        QTest::newRow("bold then plain in one paragraph")
            << doc({para({text("a", {PMMark::bold()}), text("b")})}) << ink << StyledText{run("a", bold), run("b")};
        QTest::newRow("break run carries nothing")
            << doc({para({text("a")}), para({text("b")})}) << ink << StyledText{run("a"), lineBreak(), run("b")};
        // The empty paragraph adds no run of its own, so the breaks before it and after it touch
        // and become one run of two line feeds.
        QTest::newRow("adjacent breaks join")
            << doc({para({text("a")}), para({}), para({text("b")})}) << ink
            << StyledText{run("a"), lineBreak(2), run("b")};
        // A mark given twice has the effect of one, so both texts carry equal styles and end up in
        // one run.
        QTest::newRow("equal neighbours join")
            << doc({para({text("a", {PMMark::italic()}), text("b", {PMMark::italic(), PMMark::italic()})})}) << ink
            << StyledText{run("ab", italic)};
        QTest::newRow("marks are not inherited")
            << doc({para({node("text", "a", {text("b")})})}) << ink << StyledText{run("ab")};
        QTest::newRow("every mark")
            << doc({para({text("a", {PMMark::bold(), PMMark::italic(), PMMark::underline(), PMMark::strike()})})})
            << ink << StyledText{run("a", bold | italic | underline | strike)};
        // The colour in rustAttrs is a valid one, so the spelling of "textcolor" alone is what
        // leaves the ink in place.
        QTest::newRow("mark names are case-sensitive")
            << doc({para({text("a", {mark("Bold"), mark("ITALIC"), mark("Underline"), mark("textcolor", rustAttrs)})})})
            << ink << StyledText{run("a")};
        QTest::newRow("unknown mark ignored") << doc({para({text("a", {mark("link")})})}) << ink
                                              << StyledText{run("a")};
        QTest::newRow("no default colour: font only") << doc({para({text("a")})}) << none
                                                      << StyledText{run("a", plain, none)};
        QTest::newRow("textColor six digits") << doc({para({text("a", {PMMark::textColor("#A1B2C3")})})}) << none
                                              << StyledText{run("a", plain, rust)};
        // The last two digits are the alpha: 0x80 is 128, so the run is red at 128 / 255. This row
        // also shows that the leading # may be missing.
        QTest::newRow("textColor eight digits")
            << doc({para({text("a", {PMMark::textColor("ff000080")})})}) << ink
            << StyledText{run("a", plain, QColor::fromRgbF(1, 0, 0, 128 / 255.f))};
        QTest::newRow("textColor three digits keeps the default")
            << doc({para({text("a", {PMMark::textColor("#abc")})})}) << ink << StyledText{run("a")};
        // The number has the same hex digits as the valid string, yet a colour is read from a
        // string value only.
        QTest::newRow("textColor number value")
            << doc({para({text("a", {mark("textColor", PMAttrs{{QStringLiteral("color"), PMValue(0xA1B2C3)}})})})})
            << ink << StyledText{run("a")};
        // With no default colour to fall back on, the run stays without one. The row would show a
        // wrongly accepted key as a colour.
        QTest::newRow("textColor without color key")
            << doc({para({text("a", {mark("textColor", PMAttrs{{QStringLiteral("colour"), PMValue("#A1B2C3")}})})})})
            << none << StyledText{run("a", plain, none)};
        QTest::newRow("textColor without attrs") << doc({para({text("a", {mark("textColor")})})}) << ink
                                                 << StyledText{run("a")};
        QTest::newRow("textColor with empty attrs") << doc({para({text("a", {mark("textColor", PMAttrs{})})})})
                                                    << ink << StyledText{run("a")};
        QTest::newRow("later valid colour wins")
            << doc({para({text("a", {PMMark::textColor("#A1B2C3"), PMMark::textColor("00ff00")})})}) << ink
            << StyledText{run("a", plain, QColor::fromRgbF(0, 1, 0, 1))};
        // An invalid colour changes nothing, so the run keeps what the mark before it set and does
        // not go back to the default ink.
        QTest::newRow("later invalid colour keeps the earlier")
            << doc({para({text("a", {PMMark::textColor("#A1B2C3"), PMMark::textColor("#zzzzzz")})})}) << ink
            << StyledText{run("a", plain, rust)};
        QTest::newRow("text looking like markup stays text")
            << doc({para({text("<b>hi</b> &amp;")})}) << ink << StyledText{run("<b>hi</b> &amp;")};
    }
    void runs()
    {
        QFETCH(PMNode, tree);
        QFETCH(std::optional<QColor>, defaultColor);
        QTEST(renderer(defaultColor).render(tree), "runs");
    }

    void boldAndItalicOnTheBaseFont()
    {
        // Italic comes before bold here, so the second mark must add to the font made by the first
        // and not start again from the base font.
        const StyledText runs = renderer().render(doc({para({text("a", {PMMark::italic(), PMMark::bold()})})}));
        QCOMPARE(runs.size(), std::size_t(1));
        QCOMPARE(runs[0].font->family(), QStringLiteral("Test Hand"));
        QCOMPARE(runs[0].font->pointSizeF(), 21.0);
        QVERIFY(runs[0].font->bold() && runs[0].font->italic());
        QVERIFY(runs[0].hasIntent(InlineIntent::stronglyEmphasized) && runs[0].hasIntent(InlineIntent::emphasized));
        // The two intents are separate bits that together make 3; a further bit would fail here
        // although both checks above pass.
        QCOMPARE(runs[0].intents, 3);
    }

    void payloadAndPlainText()
    {
        NotePayload note;
        note.pm = doc({para({text("hi ", {PMMark::bold()}), text("there")}), para({text("you")})});
        // Rendering a payload must give the same runs as rendering its pm tree directly.
        QCOMPARE(renderer().render(note), renderer().render(note.pm));
        QCOMPARE(ProseMirrorRenderer::plainText(note.pm), note.pm.plainText());
    }

    void defaultStyleIsTheSystemFontWithoutColour()
    {
        const auto style = ProseMirrorRenderer::Style::defaultStyle();
        // The application font exists once a QGuiApplication does, which QTEST_MAIN sets up before
        // the tests run.
        QCOMPARE(style.baseFont, QGuiApplication::font());
        QVERIFY(!style.defaultColor);
    }

    void hex_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("a");
        // White space around the digits is trimmed, line feed included, and then one # is taken
        // off.
        QTest::newRow("# with spaces and line break") << " \t#A1B2C3\n" << true << 161 << 178 << 195 << 255;
        QTest::newRow("six digits, no #") << "a1b2c3" << true << 161 << 178 << 195 << 255;
        QTest::newRow("eight digits") << "#00000080" << true << 0 << 0 << 0 << 128;
        // Each pair of digits is one channel, with alpha last: FF is 255, Ee is 238, 0a is 10 and
        // B0 is 176.
        QTest::newRow("mixed case eight") << "FfEe0aB0" << true << 255 << 238 << 10 << 176;
        QTest::newRow("three digits") << "#abc" << false << 0 << 0 << 0 << 0;
        QTest::newRow("two #") << "##A1B2C3" << false << 0 << 0 << 0 << 0;
        QTest::newRow("lone #") << "#" << false << 0 << 0 << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0 << 0 << 0;
        QTest::newRow("seven digits") << "#A1B2C3D" << false << 0 << 0 << 0 << 0;
        // Number parsers such as QString::toUInt accept a 0x prefix in base 16. These strings have
        // an allowed length of six or eight, so the characters themselves must be checked.
        QTest::newRow("0x, six long") << "0xA1B2" << false << 0 << 0 << 0 << 0;
        QTest::newRow("0x, eight long") << "0xA1B2C3" << false << 0 << 0 << 0 << 0;
        // A leading plus is also accepted by number parsers, and the string is six characters
        // long, so neither the length nor the conversion would reject it.
        QTest::newRow("plus sign, six long") << "+A1B2C" << false << 0 << 0 << 0 << 0;
        QTest::newRow("plus sign, seven long") << "+A1B2C3" << false << 0 << 0 << 0 << 0;
        QTest::newRow("plus in eight") << "+0A1B2C3" << false << 0 << 0 << 0 << 0;
        QTest::newRow("inner space") << "A1B2 C3D" << false << 0 << 0 << 0 << 0;
        // The first two characters are the full-width forms of A and 1. The string has six
        // characters, so it fails just because the digits must be ASCII.
        QTest::newRow("full-width digits") << QString::fromUtf8("\uff21\uff11B2C3") << false << 0 << 0 << 0 << 0;
        QTest::newRow("non-hex letter") << "A1B2CG" << false << 0 << 0 << 0 << 0;
    }
    void hex()
    {
        QFETCH(QString, hex);
        QFETCH(bool, valid);
        const auto parsed = ProseMirrorRenderer::rgba(hex);
        QCOMPARE(parsed.has_value(), valid);
        // Both functions must agree on what is valid. The zeros in the invalid rows are fillers
        // that are not read, since the test returns before fetching them.
        QCOMPARE(ProseMirrorRenderer::color(hex).has_value(), valid);
        if (!valid)
            return;
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        QFETCH(int, a);
        // The channels are doubles from 0 to 1, compared with the same division by 255 that the
        // parser is expected to make.
        QCOMPARE(*parsed, (ProseMirrorRenderer::Rgba{r / 255.0, g / 255.0, b / 255.0, a / 255.0}));
        const QColor c = *ProseMirrorRenderer::color(hex);
        // An RGB colour: a colour equals its RGB conversion only when it already is one.
        QCOMPARE(c, c.toRgb());
        QCOMPARE(c.red(), r);
        QCOMPARE(c.green(), g);
        QCOMPARE(c.blue(), b);
        QCOMPARE(c.alpha(), a);
    }

    void layoutFormatsFollowTheRuns()
    {
        const QColor red = QColor::fromRgbF(1, 0, 0, 1);
        const StyledText runs = renderer(std::nullopt).render(
            doc({para({text("ab", {PMMark::bold()}), text("c", {PMMark::underline(), PMMark::textColor("#ff0000")})}),
                 para({text("de", {PMMark::strike()})})}));
        // QTextLayout doesn't end a line at a line feed, so the break run becomes U+2028. It is
        // still one character, which keeps the positions of the runs unchanged.
        QCOMPARE(StyledTextLayout::layoutText(runs), QStringLiteral("abc\u2028de"));
        const auto formats = StyledTextLayout::formats(runs);
        // There are four runs, "ab", "c", the break and "de", but the break has no style and gets
        // no format.
        QCOMPARE(formats.size(), 3);
        QCOMPARE(formats[0].start, 0);
        QCOMPARE(formats[0].length, 2);
        QVERIFY(formats[0].format.font().bold());
        // With no colour in the run the property must be absent, not black, so that the text takes
        // the colour of the painter's pen.
        QVERIFY(!formats[0].format.hasProperty(QTextFormat::ForegroundBrush));
        QCOMPARE(formats[1].start, 2);
        QCOMPARE(formats[1].length, 1);
        QVERIFY(formats[1].format.fontUnderline());
        QCOMPARE(formats[1].format.foreground().color(), red);
        QCOMPARE(formats[2].start, 4); // after the line separator
        QCOMPARE(formats[2].length, 2);
        QVERIFY(formats[2].format.fontStrikeOut());

        // A layout breaks its line at the separator.
        QTextLayout layout(StyledTextLayout::layoutText(runs), baseFont());
        layout.setFormats(formats);
        layout.beginLayout();
        int lines = 0;
        // createLine returns an invalid line once the text is used up. No line width is set, so
        // nothing but the separator can end a line early.
        while (layout.createLine().isValid())
            ++lines;
        layout.endLayout();
        QCOMPARE(lines, 2);
    }
};

QTEST_MAIN(TestProseMirrorRenderer)
#include "tst_prosemirrorrenderer.moc"
