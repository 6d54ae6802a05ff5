/*
 * Parses a token of four dot-separated fields (prefix, couple, partner slot and secret) and
 * produces its header value, a redacted form and a hash. The constructor assigns the members after
 * all its checks have passed, so a token parsed from text has four valid fields. The raw text
 * includes the secret, so debug output goes through redacted().
 */
#include "core/sync/CoupleToken.h"

#include "core/sync/PlinketCoreError.h"
#include "core/sync/TextLimits.h"

#include <unicode/uchar.h>

namespace plinket {

namespace {

char32_t firstCodePoint(const QString &character)
{
    // Empty text gives 0, which is not alphabetic, so isLowercaseLetter() answers false for it.
    const QList<uint> points = character.toUcs4();
    return points.isEmpty() ? 0 : points.first();
}

bool isSingleCodePoint(const QString &character)
{
    // A code point above U+FFFF takes two UTF-16 units. A letter with a combining mark can also
    // have size 2, but it does not start with a high surrogate.
    return character.size() == 1 || (character.size() == 2 && character.at(0).isHighSurrogate());
}

// A letter with the Unicode lower-case property. A character made of several code points (a
// letter with combining marks) counts when lower-casing leaves it unchanged and upper-casing
// does not, so that an accented lower-case letter written in decomposed form passes too.
bool isLowercaseLetter(const QString &character)
{
    const auto first = static_cast<UChar32>(firstCodePoint(character));
    if (!u_hasBinaryProperty(first, UCHAR_ALPHABETIC))
        return false;
    if (isSingleCodePoint(character))
        return u_hasBinaryProperty(first, UCHAR_LOWERCASE);
    // For "e" followed by U+0301, lower-casing changes nothing and upper-casing gives "E" with the
    // mark, so it passes.
    return character.toLower() == character && character.toUpper() != character;
}

bool isTokenField(const QString &field, bool allowHyphen)
{
    // Without this test the loop would accept an empty field, having found nothing wrong in it.
    if (field.isEmpty())
        return false;
    for (const QString &character : TextLimits::characters(field)) {
        if (allowHyphen && character == QLatin1String("-"))
            continue;
        if (!isLowercaseLetter(character) && !TextLimits::isNumericCharacter(character))
            return false;
    }
    return true;
}

} // namespace

CoupleToken::CoupleToken(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Empty parts are kept so that a doubled dot spoils the field count or leaves an empty field,
    // instead of vanishing.
    const QStringList fields = trimmed.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // The count is tested first because the later conditions index into the list.
    if (fields.size() != 4 || fields[0] != prefix || !isTokenField(fields[1], true))
        throw PlinketCoreError::invalidToken(trimmed);
    const std::optional<PartnerID> slot = enumFromString<PartnerID>(fields[2]);
    if (!slot || !isTokenField(fields[3], false))
        throw PlinketCoreError::invalidToken(trimmed);
    m_raw = trimmed;
    m_coupleId = fields[1];
    m_partner = *slot;
    m_secret = fields[3];
}

QString CoupleToken::authorizationHeaderValue() const
{
    return QStringLiteral("Bearer ") + m_raw;
}

QString CoupleToken::redacted() const
{
    // Four bullets stand in for a secret of any length, so its length does not show either.
    return prefix + QLatin1Char('.') + m_coupleId + QLatin1Char('.') + toString(m_partner)
        + QStringLiteral(".\u2022\u2022\u2022\u2022");
}

size_t qHash(const CoupleToken &token, size_t seed) noexcept
{
    return qHashMulti(seed, token.raw(), token.coupleId(), static_cast<int>(token.partner()), token.secret());
}

QDebug operator<<(QDebug d, const CoupleToken &token)
{
    QDebugStateSaver saver(d);
    d.nospace().noquote() << "CoupleToken(" << token.redacted() << ")";
    return d;
}

} // namespace plinket
