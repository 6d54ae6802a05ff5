#pragma once

// Reading links from outside as they were written: the "plinket:" scheme's action and query
// items, and the invite identifier of an invite web link. QUrl lower-cases the host, but actions
// are case-sensitive, so the action is read from the text itself.

#include <QString>
#include <QUrl>

#include <optional>

namespace plinket {

struct DeepLink {
    enum class Action { none, joinCode, joinToken, joinInvite, note };
    Action action = Action::none;
    QString value;                   // the code, the token or the invite identifier
    std::optional<QString> noteText; // note: the "text" item, when it has a value

    bool operator==(const DeepLink &) const = default;

    // What a "plinket:" link asks for; none for another scheme or action, or a missing item.
    static DeepLink parse(const QString &text);
};

// The invite identifier of a web link "/for/…?i=…" whose host ends with a product domain (as
// written) or is the configured room's host; none for any other link.
std::optional<QString> inviteIdOfWebLink(const QString &text, const QUrl &serverURL);

} // namespace plinket
