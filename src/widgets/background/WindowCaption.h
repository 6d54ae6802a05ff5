#pragma once

// What each pane of the window says about its person: the state of that person's window, the
// place line ("Sam · Lisbon") and the letter of the face disc. Pure functions, no state.

#include "core/sync/BoardPresence.h"
#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"
#include "core/sync/Here.h"

#include <QDebug>
#include <QString>

#include <optional>

namespace plinket::WindowCaption {

struct State {
    enum class Case {
        closed,       // this computer's person has location sharing closed
        asking,       // this computer's person is being asked, or waits for a first place
        denied,       // the system refused this computer's location
        here,         // the place is known (the partner's sampled less than 600 s ago)
        quiet,        // the partner's place is 600 s old or older
        waiting,      // the partner is paired but shares no place
        notConnected, // the partner's slot is not paired
    };

    Case kind = Case::closed;
    std::optional<Here> place; // set exactly for here and quiet

    static State of(Case kind) { return {kind, std::nullopt}; }
    static State at(const Here &place) { return {Case::here, place}; }
    static State quietAt(const Here &place) { return {Case::quiet, place}; }

    bool operator==(const State &) const = default;
};

// The state of one person's window at `now`. Without presence.me everyone counts as the partner.
State state(PartnerID person, const BoardPresence &presence, Date now);
// The caption line: "your window" while this computer's own place is missing; the place label
// (after the name and " · " for the partner) when known; else the name.
QString place(const QString &name, const State &state, bool isMine);
// The face disc's letter: the first character of the trimmed name, upper-cased; "♥" for no name
// and for the default names "you" and "your person".
QString initial(const QString &name);

size_t qHash(const State &state, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const State &state);

} // namespace plinket::WindowCaption

template <> struct plinket::EnumText<plinket::WindowCaption::State::Case> {
    static constexpr std::array<std::pair<plinket::WindowCaption::State::Case, const char *>, 7> cases{{
        {WindowCaption::State::Case::closed, "closed"}, {WindowCaption::State::Case::asking, "asking"},
        {WindowCaption::State::Case::denied, "denied"}, {WindowCaption::State::Case::here, "here"},
        {WindowCaption::State::Case::quiet, "quiet"}, {WindowCaption::State::Case::waiting, "waiting"},
        {WindowCaption::State::Case::notConnected, "notConnected"}}};
};
