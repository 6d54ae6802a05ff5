#pragma once

// The small web page behind an invite link ("/for/<slug>?i=<id>"), and the handoff book: an
// invite opened in a browser is remembered for the address that opened it, so that the app,
// installed and started from the same address within ten minutes, can ask for it once.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace plinket {

namespace InvitePage {

enum class Kind { live, replaced, unknown };

// The whole HTML page for an invite identifier in that state.
QByteArray html(Kind kind, const QString &inviteId);

} // namespace InvitePage

class HandoffBook {
public:
    static constexpr std::int64_t windowMs = 10 * 60 * 1000;
    static constexpr qsizetype maxEntries = 10'000;

    void remember(const QString &address, const QString &inviteId, std::int64_t now);
    // The invite opened from this address within the window; given out once.
    std::optional<QString> take(const QString &address, std::int64_t now);

private:
    struct Entry {
        QString inviteId;
        std::int64_t at = 0;
    };
    void expire(std::int64_t now);

    QHash<QString, Entry> m_entries;
};

} // namespace plinket
