#pragma once

// The text rules of invite links and join codes: the slug of a name for the share link, the
// grammar of an invite identifier, and finding an identifier or a six-digit code in whatever a
// person pastes (a link, a message holding one, or the identifier itself). Pure functions.
//
// `roomMarkers` are the link forms of the room this computer is configured to use (its invite
// links are served on its own origin); they count for recognising links only.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace plinket::InviteLink {

// The slug of a display name; never empty ("someone" when nothing is left).
QString slug(const QString &displayName);

// Whether the text is exactly one valid invite identifier ("<slug>~<key>").
bool isValidInviteId(const QString &text);

// The markers of a room's own invite links: "<host>[:<port>]" followed by "/for/", "/download"
// and "/dl/", in lower case; none for a URL without a host.
QStringList roomMarkers(const QUrl &serverURL);

// Whether the lower-cased text contains any of the app's link forms anywhere: each web domain
// followed by "/for/", "/download" or "/dl/", "plinket://join-invite", or a room marker.
bool looksLikeOurs(const QString &text, const QStringList &roomMarkers = {});

// The identifier carried in the "i" query item of one of the app's links; the first item named
// exactly "i" decides, and its value must be valid as it is.
std::optional<QString> inviteIdFromURLString(const QString &text, const QStringList &roomMarkers = {});

// The whole trimmed text when it is a valid identifier; else the identifier of the first token
// (split at white space, "<" and ">", with quotes, parentheses, brackets and commas trimmed off)
// that is one of the app's links. A bare identifier inside a sentence is not found.
std::optional<QString> inviteIdFromPastedText(const QString &text, const QStringList &roomMarkers = {});

// The six numeric characters of the text (digits of any script), in order, when there are
// exactly six and the whole untrimmed text is shorter than 81 user-perceived characters.
std::optional<QString> codeFromPastedText(const QString &text);

} // namespace plinket::InviteLink
