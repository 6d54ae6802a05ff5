/*
 * Takes apart links that come from outside. DeepLink::parse() handles the "plinket:" scheme and
 * inviteIdOfWebLink() the web form. Both let QUrl judge whether the text is valid, take the host
 * from the raw text to keep its case, and read their values through queryValue().
 */
#include "app/model/DeepLink.h"

#include "app/services/WebDomains.h"

#include <QRegularExpression>
#include <QStringList>

namespace plinket {

namespace {

// The value of the first query item named exactly `key`: none when that item has no "=", when
// no item has the name, or when there is no query. Values are fully decoded.
std::optional<QString> queryValue(const QUrl &url, const QString &key)
{
    if (!url.hasQuery())
        return std::nullopt;
    // The query is split while still encoded, so an encoded "&" stays inside its value:
    // "text=a%26b" gives "a&b".
    const QStringList items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString &item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding((eq < 0 ? item : item.left(eq)).toUtf8());
        if (name != key)
            continue;
        // The first item of that name decides, even if a later one has a value: "code&code=7"
        // gives none.
        if (eq < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
    }
    return std::nullopt;
}

// The host as written: QUrl lower-cases it.
QString hostAsWritten(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0 || text.mid(colon + 1, 2) != QLatin1String("//"))
        return {};
    QString authority = text.mid(colon + 3);
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    // Anything up to the last "@" is user information and not part of the host.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);
    // A bracketed IPv6 address contains colons itself, so it is cut at the bracket before the port
    // is looked for. Without a closing bracket the result is empty.
    if (authority.startsWith(QLatin1Char('[')))
        return authority.left(authority.indexOf(QLatin1Char(']')) + 1);
    const qsizetype port = authority.lastIndexOf(QLatin1Char(':'));
    return port >= 0 ? authority.left(port) : authority;
}

} // namespace

DeepLink DeepLink::parse(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // The scheme is compared with case, so "Plinket:" is not accepted.
    if (colon < 0 || text.left(colon) != QLatin1String("plinket"))
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {};

    QString action = hostAsWritten(text);
    if (action.isEmpty()) {
        // No host: the first path component after a leading "/".
        const QString path = url.path(QUrl::FullyDecoded);
        if (path.startsWith(QLatin1Char('/')))
            action = path.mid(1).section(QLatin1Char('/'), 0, 0);
    }

    DeepLink link;
    if (action == QLatin1String("join")) {
        // A code wins over a token when both are present. "code=" still counts as a code, with an
        // empty value.
        if (const std::optional<QString> code = queryValue(url, QStringLiteral("code"))) {
            link.action = Action::joinCode;
            link.value = *code;
        } else if (const std::optional<QString> token = queryValue(url, QStringLiteral("token"))) {
            link.action = Action::joinToken;
            link.value = *token;
        }
    } else if (action == QLatin1String("join-invite")) {
        if (const std::optional<QString> invite = queryValue(url, QStringLiteral("i"))) {
            link.action = Action::joinInvite;
            link.value = *invite;
        }
    } else if (action == QLatin1String("note")) {
        // A note link is accepted without a text, unlike the join links, which need their item.
        link.action = Action::note;
        link.noteText = queryValue(url, QStringLiteral("text"));
    }
    return link;
}

std::optional<QString> inviteIdOfWebLink(const QString &text, const QUrl &serverURL)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString host = hostAsWritten(text);
    if (host.isEmpty())
        return std::nullopt;
    // Both sides come from QUrl and are already in lower case, whereas the product domains are
    // tested against the host as written. An unset server address matches nothing.
    const bool roomHost = !serverURL.host().isEmpty() && url.host() == serverURL.host();
    if (!WebDomains::isOurHost(host) && !roomHost)
        return std::nullopt;
    if (!url.path(QUrl::FullyEncoded).startsWith(QLatin1String("/for/")))
        return std::nullopt;
    return queryValue(url, QStringLiteral("i"));
}

} // namespace plinket
