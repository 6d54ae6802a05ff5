/*
 * Recognises invite links by searching for known link forms in the text, and only then parses the
 * text as a URL to read its query. Pasted text is first tried as a bare identifier, then cut into
 * tokens that each go through the same URL check. Join codes take a separate path that just
 * collects digits. The functions keep no state; the room's own link forms come in with the call.
 */
#include "app/services/InviteLink.h"

#include "app/services/WebDomains.h"
#include "core/sync/InviteText.h"
#include "core/sync/TextLimits.h"

namespace plinket::InviteLink {

namespace {

constexpr qsizetype codeLength = 6;
constexpr qsizetype maxCodeTextCharacters = 80;

// The origin carries no scheme, so the markers match http and https links alike.
QStringList markersOf(const QString &origin)
{
    return {origin + QStringLiteral("/for/"), origin + QStringLiteral("/download"), origin + QStringLiteral("/dl/")};
}

// The value of the first query item named exactly "i": none when there is no such item or it
// has no "=" (a name alone), else its percent-decoded value ("+" is not a space here).
std::optional<QString> firstInviteItem(const QUrl &url)
{
    if (!url.hasQuery())
        return std::nullopt;
    // The query stays encoded until it is split, so a "%26" inside a value does not start a new
    // item.
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QString name = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        if (name != QLatin1String("i"))
            continue;
        // A bare "i" ends the search: "i&i=x" gives none, although a later item has a value.
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

bool isTokenEdge(QChar c)
{
    return c == u'"' || c == u'\'' || c == u'(' || c == u')' || c == u'[' || c == u']' || c == u',';
}

QString trimEdges(const QString &token)
{
    qsizetype start = 0;
    qsizetype end = token.size();
    while (start < end && isTokenEdge(token.at(start)))
        ++start;
    while (end > start && isTokenEdge(token.at(end - 1)))
        --end;
    return token.mid(start, end - start);
}

} // namespace

QString slug(const QString &displayName)
{
    return InviteText::slug(displayName);
}

bool isValidInviteId(const QString &text)
{
    return InviteText::isInviteId(text);
}

QStringList roomMarkers(const QUrl &serverURL)
{
    QString host = serverURL.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return {};
    // QUrl gives an IPv6 host without its brackets, but a link spells them: "::1" with port 8080
    // becomes "[::1]:8080".
    if (host.contains(u':'))
        host = u'[' + host + u']';
    if (serverURL.port() != -1)
        host += u':' + QString::number(serverURL.port());
    return markersOf(host);
}

bool looksLikeOurs(const QString &text, const QStringList &roomMarkers)
{
    // Only the text is lowered, so a marker passed in must already be in lower case to match.
    const QString lowered = text.toLower();
    QStringList markers = markersOf(WebDomains::primary) + markersOf(WebDomains::secondary);
    markers.append(QStringLiteral("plinket://join-invite"));
    markers += roomMarkers;
    // Every string contains the empty one, so an empty marker would let any text through.
    for (const QString &marker : std::as_const(markers))
        if (!marker.isEmpty() && lowered.contains(marker))
            return true;
    return false;
}

std::optional<QString> inviteIdFromURLString(const QString &text, const QStringList &roomMarkers)
{
    const QString trimmed = text.trimmed();
    if (!looksLikeOurs(trimmed, roomMarkers))
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const std::optional<QString> value = firstInviteItem(url);
    if (!value || !isValidInviteId(*value))
        return std::nullopt;
    return value;
}

std::optional<QString> inviteIdFromPastedText(const QString &text, const QStringList &roomMarkers)
{
    const QString trimmed = text.trimmed();
    // A bare identifier has to be tried here, since the token path accepts only text with a link
    // marker.
    if (isValidInviteId(trimmed))
        return trimmed;
    QString token;
    const auto tryToken = [&]() -> std::optional<QString> {
        if (token.isEmpty())
            return std::nullopt;
        auto found = inviteIdFromURLString(trimEdges(token), roomMarkers);
        // Emptied whether or not it matched, so the next token starts clean.
        token.clear();
        return found;
    };
    for (const QChar c : trimmed) {
        if (c.isSpace() || c == u'<' || c == u'>') {
            if (auto found = tryToken())
                return found;
        } else {
            token.append(c);
        }
    }
    // The last token has no separator after it, so the loop has not tried it yet.
    return tryToken();
}

std::optional<QString> codeFromPastedText(const QString &text)
{
    // Only the first 81 characters are split, however long the pasted text.
    const QStringList characters = TextLimits::characters(TextLimits::firstCharacters(text, maxCodeTextCharacters + 1));
    // One character beyond the limit was asked for, so 81 here means the text is too long,
    // whatever its real length.
    if (characters.size() > maxCodeTextCharacters)
        return std::nullopt;
    QString code;
    qsizetype count = 0;
    for (const QString &character : characters) {
        if (!TextLimits::isNumericCharacter(character))
            continue;
        // Other characters are skipped, so "12-34 56" gives "123456"; a seventh digit rejects the
        // text instead of being cut off.
        if (++count > codeLength)
            return std::nullopt;
        code += character;
    }
    if (count != codeLength)
        return std::nullopt;
    return code;
}

} // namespace plinket::InviteLink
