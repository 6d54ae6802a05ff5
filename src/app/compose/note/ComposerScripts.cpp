/*
 * Turns values into the JavaScript text that the composer page evaluates; nothing is run here.
 * Text, numbers and documents first become script literals, and a method call holding them is then
 * wrapped by the guarded prefix. The typography and face scripts stand alone instead: each is a
 * function run on the spot that finds its own style element by id. No state is kept between calls.
 */
#include "app/compose/note/ComposerScripts.h"

#include "design/DesignFonts.h"
#include "design/DesignTokens.h"

#include <charconv>
#include <exception>
#include <string>

namespace plinket::ComposerScripts {

// The argument is a bare method call, put in as it stands: "focus()" gives "window.noteComposer &&
// window.noteComposer.focus()". Text inside it must already have gone through quoted().
QString call(const QString &call)
{
    return QStringLiteral("window.noteComposer && window.noteComposer.") + call;
}

QString quoted(const QString &text)
{
    try {
        const std::string json = Json(text.toStdString()).dump();
        QString literal;
        literal.reserve(qsizetype(json.size()) + 2);
        for (const QChar c : QString::fromStdString(json)) {
            // A script reads "\/" as a plain slash, so the value stays the same while "</b>" is
            // sent as "<\/b>".
            if (c == QLatin1Char('/'))
                literal += QLatin1Char('\\');
            literal += c;
        }
        return literal;
    } catch (const std::exception &) {
        return QStringLiteral("\"\"");
    }
}

QString jsStringLiteral(const QString &text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n': literal += QLatin1String("\\n"); break;
        case u'\r': literal += QLatin1String("\\r"); break;
        case u'"': literal += QLatin1String("\\\""); break;
        case u'\\': literal += QLatin1String("\\\\"); break;
        // Older script engines take these two separators as line ends, which would break off the
        // literal.
        case 0x2028: literal += QLatin1String("\\u2028"); break;
        case 0x2029: literal += QLatin1String("\\u2029"); break;
        default: literal += c;
        }
    }
    literal += QLatin1Char('"');
    return literal;
}

QString number(double value)
{
    char buffer[64];
    // to_chars ignores the locale, so the decimal sign is a point; the shortest form of a double
    // fits well within 64 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // 26 comes out as "26" and becomes "26.0"; 19.5, an exponent form, "nan" and "inf" are left as
    // they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))
        && !text.contains(QLatin1Char('i')))
        text += QLatin1String(".0");
    return text;
}

QString documentArgument(const std::optional<PMNode> &document)
{
    if (!document)
        return QStringLiteral("null");
    try {
        const std::string json = document->toJson().dump();
        // Converting to QString replaces ill-formed bytes, so converting back then yields
        // different bytes and the comparison fails.
        const QString text = QString::fromStdString(json);
        // A lone surrogate or other ill-formed text must not reach the page as half a document.
        if (text.toStdString() != json)
            return QStringLiteral("null");
        return text;
    } catch (const std::exception &) {
        return QStringLiteral("null");
    }
}

QString typographyScript(double scale)
{
    // In a flex column, auto margins share the free room above and below an item and count as zero
    // once it is too tall.
    const QString metrics = QStringLiteral(".note-editor{padding-top:") + number(DS::NoteFace::topPadding * scale)
                            + QStringLiteral("px;margin:auto 0;min-height:0}"
                                             ".note-surface{display:flex;flex-direction:column;overflow-y:auto;"
                                             "scrollbar-width:none}"
                                             ".note-surface::-webkit-scrollbar{display:none}");
    QString script = QStringLiteral("(function () {"
                                    "var root = document.documentElement.style;");
    script += QStringLiteral("root.setProperty('--note-font', '") + QLatin1String(DS::NoteFace::cssFontFamily)
              + QStringLiteral("');");
    script += QStringLiteral("root.setProperty('--note-size', '") + number(DS::NoteFace::size * scale)
              + QStringLiteral("px');");
    // A ratio without a unit, so unlike the sizes it is not multiplied by the scale.
    script += QStringLiteral("root.setProperty('--note-leading', '1.35');");
    script += QStringLiteral("root.setProperty('--pad', '") + number(DS::NoteFace::padding * scale)
              + QStringLiteral("px');");
    script += QStringLiteral("root.setProperty('--ink', '#2b2622');");
    // The style element is made once and its text replaced on each run, so the last scale sent
    // wins and no rules pile up.
    script += QStringLiteral("var metrics = document.getElementById('plinket-note-metrics');"
                             "if (!metrics) {"
                             "metrics = document.createElement('style');"
                             "metrics.id = 'plinket-note-metrics';"
                             "document.head.appendChild(metrics);"
                             "}"
                             "metrics.textContent = ");
    script += jsStringLiteral(metrics);
    script += QStringLiteral(";})();");
    return script;
}

// The test for an installed face runs in the page, so the whole CSS travels with each call, and a
// different face sent later is ignored.
QString faceScript(const QString &fontFaceCSS)
{
    return QStringLiteral("(function () {"
                          "if (!document.getElementById('plinket-note-face')) {"
                          "var face = document.createElement('style');"
                          "face.id = 'plinket-note-face';"
                          "face.textContent = ")
           + jsStringLiteral(fontFaceCSS)
           + QStringLiteral(";"
                            "document.head.appendChild(face);"
                            "}"
                            "})();");
}

QString faceScript()
{
    return faceScript(DS::NoteFace::webFontFaceCSS());
}

} // namespace plinket::ComposerScripts
