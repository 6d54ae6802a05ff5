/*
 * Flattens a tree of rich-text nodes into a list of styled runs, then turns such a list into the
 * string and format ranges a QTextLayout takes. The block walk and the inline walk both end in
 * appendText(), where runFor() builds a run from the node's marks and append() joins it to the
 * list. One break flag is passed by reference through the whole block walk, so nested blocks share
 * it. The string from layoutText() and the ranges from formats() belong together only when made
 * from the same runs.
 */
#include "widgets/support/ProseMirrorRenderer.h"

#include "design/DesignFonts.h"

#include <QGuiApplication>
#include <QPen>
#include <QTextCharFormat>

#include <algorithm>

namespace plinket {

namespace {
const QString kBreak = QStringLiteral("\n");

// Compares code units itself because QChar's digit tests also accept digits of other scripts.
bool isAsciiHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Joins a run onto the last one when all their attributes agree.
void append(StyledText &out, TextRun run)
{
    if (!out.empty()) {
        TextRun &last = out.back();
        // thickened needs no comparison: under one base font it follows from the bold mark, which
        // intents already records.
        if (last.font == run.font && last.underline == run.underline && last.strikethrough == run.strikethrough
            && last.intents == run.intents && last.color == run.color) {
            last.text += run.text;
            return;
        }
    }
    out.push_back(std::move(run));
}

const std::vector<PMNode> &childrenOf(const PMNode &node)
{
    // The static empty vector outlives the call, so a reference can be returned for a node without
    // content.
    static const std::vector<PMNode> none;
    return node.content ? *node.content : none;
}
} // namespace

ProseMirrorRenderer::Style ProseMirrorRenderer::Style::defaultStyle()
{
    return {QGuiApplication::font(), std::nullopt};
}

StyledText ProseMirrorRenderer::render(const PMNode &node) const
{
    StyledText out;
    bool needsBreak = false;
    // Any other node is walked as a list of one, so a lone paragraph gets no break before it.
    if (node.kind() == PMNode::Kind::doc)
        appendBlocks(childrenOf(node), out, needsBreak);
    else
        appendBlocks({node}, out, needsBreak);
    return out;
}

void ProseMirrorRenderer::appendBlocks(const std::vector<PMNode> &blocks, StyledText &out, bool &needsBreak) const
{
    for (const PMNode &node : blocks) {
        const auto kind = node.kind();
        if (kind == PMNode::Kind::doc) {
            appendBlocks(childrenOf(node), out, needsBreak);
        } else if (kind == PMNode::Kind::paragraph) {
            // The break goes before a paragraph, never after, so the text has no trailing one.
            // Paragraphs "a", "" and "b" give "a\n\nb", and append() joins the two breaks into a
            // single run.
            if (needsBreak)
                append(out, TextRun{kBreak});
            for (const PMNode &child : childrenOf(node))
                appendInline(child, out);
            needsBreak = true;
        } else {
            appendText(node, out);
            // A text node's children are ignored; any other type's are blocks of the same walk.
            if (kind != PMNode::Kind::text)
                appendBlocks(childrenOf(node), out, needsBreak);
        }
    }
}

// Depth first, the node's own text before its children's. A child is styled by its own marks
// alone; the parent's are not handed down.
void ProseMirrorRenderer::appendInline(const PMNode &node, StyledText &out) const
{
    appendText(node, out);
    for (const PMNode &child : childrenOf(node))
        appendInline(child, out);
}

void ProseMirrorRenderer::appendText(const PMNode &node, StyledText &out) const
{
    // Empty text makes no run, which keeps zero-length ranges out of formats().
    if (!node.text || node.text->isEmpty())
        return;
    static const std::vector<PMMark> noMarks;
    append(out, runFor(*node.text, node.marks ? *node.marks : noMarks));
}

TextRun ProseMirrorRenderer::runFor(const QString &text, const std::vector<PMMark> &marks) const
{
    TextRun run{text};
    run.color = m_style.defaultColor;
    bool bold = false;
    bool italic = false;
    for (const PMMark &mark : marks) {
        const auto kind = mark.kind();
        // A mark without a known kind is skipped, but its text stays.
        if (!kind)
            continue;
        switch (*kind) {
        case PMMark::Kind::bold:
            run.intents |= int(InlineIntent::stronglyEmphasized);
            bold = true;
            break;
        case PMMark::Kind::italic:
            run.intents |= int(InlineIntent::emphasized);
            italic = true;
            break;
        case PMMark::Kind::underline:
            run.underline = true;
            break;
        case PMMark::Kind::strike:
            run.strikethrough = true;
            run.intents |= int(InlineIntent::strikethrough);
            break;
        case PMMark::Kind::textColor:
            // An empty attribute map holds no colour; colorHex() already wants a string "color".
            if (mark.attrs && !mark.attrs->empty())
                if (const auto hex = mark.colorHex())
                    if (const auto parsed = color(*hex))
                        run.color = parsed;
            break;
        }
    }
    // The font is built after the loop, so the order of the marks does not affect it. For colours,
    // the last valid one wins.
    QFont font = m_style.baseFont;
    if (bold) {
        // Must be read before setBold(true), which would make it true for every bold run.
        run.thickened = font.bold();
        font.setBold(true);
    }
    if (italic)
        font.setItalic(true);
    run.font = font;
    return run;
}

std::optional<ProseMirrorRenderer::Rgba> ProseMirrorRenderer::rgba(const QString &hex)
{
    QString digits = hex.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    // A short form such as "#fff" fails here, and the run keeps the style's default colour.
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    // Checked first: the number readers also take "0x", a sign and spaces.
    if (!std::all_of(digits.begin(), digits.end(), isAsciiHexDigit))
        return std::nullopt;
    bool ok = false;
    const quint32 value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // "#FF8000" reads as 0xFF8000: shift 16 gives 255 / 255 = 1, shift 8 gives 128 / 255, about
    // 0.5, and shift 0 gives 0.
    auto byte = [value](int shift) { return double((value >> shift) & 0xFF) / 255.0; };
    if (digits.size() == 6)
        return Rgba{byte(16), byte(8), byte(0), 1.0};
    // With eight digits the alpha takes the lowest byte, so each colour sits 8 bits higher than in
    // the six-digit form.
    return Rgba{byte(24), byte(16), byte(8), byte(0)};
}

std::optional<QColor> ProseMirrorRenderer::color(const QString &hex)
{
    const auto c = rgba(hex);
    if (!c)
        return std::nullopt;
    return QColor::fromRgbF(float(c->red), float(c->green), float(c->blue), float(c->alpha));
}

QDebug operator<<(QDebug d, const TextRun &run)
{
    // Restores the caller's spacing on return, since nospace() changes the stream itself.
    QDebugStateSaver saver(d);
    d.nospace() << "TextRun(" << run.text;
    if (run.font)
        d << ", " << run.font->family() << " " << run.font->pointSizeF() << (run.font->bold() ? " bold" : "")
          << (run.font->italic() ? " italic" : "");
    if (run.thickened)
        d << ", thickened";
    if (run.underline)
        d << ", underline";
    if (run.strikethrough)
        d << ", strike";
    if (run.intents)
        d << ", intents " << run.intents;
    if (run.color)
        d << ", " << run.color->name(QColor::HexArgb);
    d << ")";
    return d;
}

namespace StyledTextLayout {

QString text(const StyledText &runs)
{
    QString out;
    for (const TextRun &run : runs)
        out += run.text;
    return out;
}

QString layoutText(const StyledText &runs)
{
    QString out = text(runs);
    // One character replaces one character, so the offsets counted in formats() still fit.
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return out;
}

QList<QTextLayout::FormatRange> formats(const StyledText &runs)
{
    QList<QTextLayout::FormatRange> out;
    qsizetype at = 0;
    for (const TextRun &run : runs) {
        if (run.font) {
            QTextLayout::FormatRange range;
            range.start = int(at);
            range.length = int(run.text.size());
            range.format.setFont(*run.font);
            // Set after setFont(), which also writes the font's own underline and strike-out into
            // the format.
            range.format.setFontUnderline(run.underline);
            range.format.setFontStrikeOut(run.strikethrough);
            if (run.color)
                range.format.setForeground(*run.color);
            if (run.thickened) {
                // The pen is 6 % of the font size, 1.2 for size 20, and half of it falls outside
                // the letter's edge.
                range.format.setTextOutline(QPen(run.color.value_or(QColor(Qt::black)), 0.06 * DS::logicalSize(*run.font), Qt::SolidLine,
                                                 Qt::RoundCap, Qt::RoundJoin));
            }
            out.push_back(range);
        }
        // Breaks get no range but still count: "ab", "\n", "cd" give ranges at 0 and 3, both 2
        // long.
        at += run.text.size();
    }
    return out;
}

} // namespace StyledTextLayout
} // namespace plinket
