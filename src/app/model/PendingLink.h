#pragma once

// A link from outside that would move this computer to a board while it is on one: it waits
// for the person's yes (AppModel::confirmPendingLink) and is never claimed or installed before.

#include <QString>

namespace plinket {

struct PendingLink {
    enum class Kind { deepLink, universalLink };
    Kind kind = Kind::deepLink;
    QString text; // as it arrived; may hold a token or an invite: never log or show it

    bool operator==(const PendingLink &) const = default;
};

} // namespace plinket
