#include "core/sync/InviteText.h"

#include "core/sync/TextLimits.h"

namespace plinket::InviteText {

namespace {

bool isLowerAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Decomposes and drops the non-spacing marks, so that an accented letter becomes its base
// letter. Compatibility forms ("ﬁ", "①", full-width letters) are not folded: they are other
// characters, not letters with diacritics.
QString withoutDiacritics(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        if (c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate()) {
            const char32_t point = QChar::surrogateToUcs4(c, decomposed.at(i + 1));
            if (QChar::category(point) != QChar::Mark_NonSpacing)
                out.append(decomposed.mid(i, 2));
            ++i;
        } else if (c.category() != QChar::Mark_NonSpacing) {
            out.append(c);
        }
    }
    return out;
}

} // namespace

QString slug(const QString &name)
{
    const QString folded = withoutDiacritics(name).toLower();
    QString out;
    bool separatorPending = false;
    // Whole characters: one that is more than a single "a"–"z" or "0"–"9" (say, a digit with an
    // enclosing keycap) separates like any other.
    for (const QString &character : TextLimits::characters(folded)) {
        if (character.size() == 1 && isLowerAlnum(character.front())) {
            if (separatorPending && !out.isEmpty())
                out.append(u'-');
            out.append(character);
            separatorPending = false;
        } else {
            separatorPending = true;
        }
    }
    out.truncate(maxSlugLength);
    while (out.startsWith(u'-'))
        out.remove(0, 1);
    while (out.endsWith(u'-'))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("someone") : out;
}

bool isInviteId(const QString &text)
{
    const qsizetype tilde = text.lastIndexOf(u'~');
    if (tilde < 0)
        return false;
    const QStringView slugPart = QStringView(text).left(tilde);
    const QStringView key = QStringView(text).mid(tilde + 1);
    if (slugPart.isEmpty() || slugPart.size() > maxIdSlugLength || key.size() != keyLength || !isLowerAlnum(slugPart.front()))
        return false;
    for (const QChar c : slugPart)
        if (!isLowerAlnum(c) && c != u'-')
            return false;
    for (const QChar c : key)
        if (!isLowerAlnum(c))
            return false;
    return true;
}

} // namespace plinket::InviteText
