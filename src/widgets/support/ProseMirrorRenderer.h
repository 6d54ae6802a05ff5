#pragma once

// A note's rich text as styled runs: paragraphs separated by line breaks, each text run in the
// base font made bold and then italic by its own marks, with underline, strike-through, the
// emphasis flags and a colour. A pure function of the document and the style; any thread.
//
// The document comes from the partner: its text is only ever laid out as plain characters,
// never read as markup.

#include "core/board/Payloads.h"
#include "core/board/RichText.h"

#include <QColor>
#include <QDebug>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <optional>
#include <vector>

namespace plinket {

// The emphasis flags a run carries, with the values a styled-text reader expects.
enum class InlineIntent : int {
    emphasized = 1,         // "italic"
    stronglyEmphasized = 2, // "bold"
    strikethrough = 32,     // "strike"
};

struct TextRun {
    QString text;
    // Every text run has a font; the line-break run "\n" carries no attribute at all.
    std::optional<QFont> font;
    bool underline = false;
    bool strikethrough = false;
    int intents = 0; // InlineIntent bits
    std::optional<QColor> color;
    // Bold asked of a base face that is already bold (the note's hand): no heavier face exists, so
    // the letters are drawn with an outline of their own colour.
    bool thickened = false;

    bool operator==(const TextRun &) const = default;

    bool hasIntent(InlineIntent i) const { return intents & int(i); }
    // True for the attribute-free run between paragraphs.
    bool isBreak() const { return !font; }
};

using StyledText = std::vector<TextRun>;

QDebug operator<<(QDebug d, const TextRun &run);

class ProseMirrorRenderer {
public:
    struct Style {
        QFont baseFont;                     // before bold and italic
        std::optional<QColor> defaultColor; // for runs without a valid colour of their own

        bool operator==(const Style &) const = default;

        // The system's general text font at its body size and no colour.
        static Style defaultStyle();
    };

    struct Rgba {
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 1;

        bool operator==(const Rgba &) const = default;
    };

    explicit ProseMirrorRenderer(Style style) : m_style(std::move(style)) { }

    const Style &style() const { return m_style; }
    void setStyle(Style style) { m_style = std::move(style); }

    // The runs of a document or of any single node. Adjacent runs with the same attributes are
    // joined, as a styled string would hold them.
    StyledText render(const PMNode &node) const;
    StyledText render(const NotePayload &payload) const { return render(payload.pm); }

    // The node's characters without formatting, as the board model joins them.
    static QString plainText(const PMNode &node) { return node.plainText(); }

    // "#RRGGBB" or "#RRGGBBAA" (the "#" optional, white space around it ignored): components
    // from 0 to 1. Exactly six or eight ASCII hexadecimal digits, nothing else.
    static std::optional<Rgba> rgba(const QString &hex);
    // The same as an sRGB colour.
    static std::optional<QColor> color(const QString &hex);

private:
    void appendBlocks(const std::vector<PMNode> &blocks, StyledText &out, bool &needsBreak) const;
    void appendInline(const PMNode &node, StyledText &out) const;
    void appendText(const PMNode &node, StyledText &out) const;
    TextRun runFor(const QString &text, const std::vector<PMMark> &marks) const;

    Style m_style;
};

namespace StyledTextLayout {

// The runs' characters for a QTextLayout: each line break becomes QChar::LineSeparator, since a
// layout only breaks a line there.
QString layoutText(const StyledText &runs);
// The runs' characters as written, line feeds included.
QString text(const StyledText &runs);
// One format range per text run, with its font, underline, strike-through and colour. Runs
// without a colour get no foreground: they draw in the painter's pen.
QList<QTextLayout::FormatRange> formats(const StyledText &runs);

} // namespace StyledTextLayout
} // namespace plinket
