#pragma once

// What the board's views know of both people right now: music, place and weather, calendar,
// who is paired and online, their names, which slot this computer is and whether it shares its
// location. A plain value, built by the app model and read by every surface that words a person.

#include "core/board/EnumText.h"
#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"
#include "core/sync/CalendarDay.h"
#include "core/sync/Here.h"
#include "core/sync/NowPlaying.h"
#include "core/sync/PresenceHash.h"

#include <QCoreApplication>
#include <QDebug>
#include <QString>

#include <map>
#include <optional>
#include <set>

namespace plinket {

// This computer's location-permission state.
enum class LocationSharing { closed, asking, denied, sharing };

template <> struct EnumText<LocationSharing> {
    static constexpr std::array<std::pair<LocationSharing, const char *>, 4> cases{{
        {LocationSharing::closed, "closed"}, {LocationSharing::asking, "asking"},
        {LocationSharing::denied, "denied"}, {LocationSharing::sharing, "sharing"}}};
};

size_t qHash(LocationSharing s, size_t seed = 0) noexcept;

struct BoardPresence {
    // Ordered containers: two presences with the same entries compare and hash alike whatever
    // order the entries were put in.
    std::map<PartnerID, NowPlaying> nowPlaying;
    std::map<PartnerID, Here> here;
    std::map<PartnerID, CalendarDay> calendar;
    std::map<PartnerID, CalendarStatus> calendarStatus;
    bool calendarUnavailable = false;
    std::set<PartnerID> paired;
    std::set<PartnerID> online;
    std::map<PartnerID, QString> names; // exactly as received; trimmed only when shown
    std::optional<PartnerID> me;
    LocationSharing locationSharing = LocationSharing::closed;

    bool operator==(const BoardPresence &) const = default;

    // Before anything is known: both slots paired, nobody online, nothing else.
    static BoardPresence empty();

    // The stored name trimmed of white space and line breaks; else "you" for this computer's own
    // slot; else "your person".
    QString name(PartnerID p) const;
    // The trimmed name with "'s" (also after a final s); else "your"; else "their".
    QString possessive(PartnerID p) const;
    bool isNamed(PartnerID p) const;
    bool isOnline(PartnerID p) const { return online.contains(p); }
    bool isPaired(PartnerID p) const { return paired.contains(p); }
    // Both places known, both sampled less than Here::quietAfter before t (a sample from the
    // future counts as fresh) and at most Here::togetherWithin apart.
    bool isTogether(Date t) const;

    Q_DECLARE_TR_FUNCTIONS(BoardPresence)

private:
    std::optional<QString> shownName(PartnerID p) const;
};

size_t qHash(const BoardPresence &presence, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const BoardPresence &presence);

} // namespace plinket
