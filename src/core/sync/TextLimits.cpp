/*
 * Cuts text at the grapheme boundaries QTextBoundaryFinder reports and asks ICU for a character's
 * numeric type. The functions share no state; a string returned by characters() is what
 * isNumericCharacter() expects.
 */
#include "core/sync/TextLimits.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace plinket::TextLimits {

QStringList characters(QStringView text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            out.append(text.mid(start, end - start).toString());
        start = end;
    }
    return out;
}

QString firstCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // `end` is an offset in UTF-16 units, not a count of characters. For "e", a combining
        // accent and "x" with count 1, the first boundary is 2, so left(2) keeps the accent.
        if (end > 0 && ++seen == count)
            return text.left(end);
    }
    return text;
}

bool isNumericCharacter(QStringView character)
{
    if (character.isEmpty())
        return false;
    // A code point above U+FFFF takes two UTF-16 units and must be joined before the lookup; an
    // unpaired surrogate is looked up as it stands.
    const char32_t first = character.size() > 1 && character.at(0).isHighSurrogate() && character.at(1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                               : character.at(0).unicode();
    return u_getIntPropertyValue(static_cast<UChar32>(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

} // namespace plinket::TextLimits
