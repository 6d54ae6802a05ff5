/*
 * Turns a presence snapshot into what a pane says about one person: state() picks a case for the
 * given moment, place() words that case as a caption line, and initial() cuts a name down to a
 * disc letter. In state() the order of the tests decides: pairing, then a known place, then the
 * sharing setting.
 */
#include "widgets/background/WindowCaption.h"

#include "core/sync/BoardPresence.h"
#include "core/sync/PresenceHash.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

namespace plinket::WindowCaption {

State state(PartnerID person, const BoardPresence &presence, Date now)
{
    const bool isMine = presence.me && *presence.me == person;
    if (!isMine && !presence.paired.contains(person))
        return State::of(State::Case::notConnected);
    // A held place wins over the sharing setting: this person's entry gives here even while
    // locationSharing is closed.
    if (const auto found = presence.here.find(person); found != presence.here.end()) {
        const Here &h = found->second;
        // This computer's own place is never quiet, however old.
        if (!isMine && now - h.sampledAt >= Here::quietAfter)
            return State::quietAt(h);
        return State::at(h);
    }
    if (isMine) {
        switch (presence.locationSharing) {
        case LocationSharing::closed: return State::of(State::Case::closed);
        case LocationSharing::denied: return State::of(State::Case::denied);
        case LocationSharing::asking:
        case LocationSharing::sharing: return State::of(State::Case::asking); // on, no place yet
        }
    }
    // A paired partner without a place ends here.
    return State::of(State::Case::waiting);
}

QString place(const QString &name, const State &state, bool isMine)
{
    switch (state.kind) {
    case State::Case::closed:
    case State::Case::asking:
    case State::Case::denied:
        return QCoreApplication::translate("WindowCaption", "your window");
    case State::Case::here:
    case State::Case::quiet:
        // of() can build here or quiet without a place, so the name stands in rather than an empty
        // optional being read.
        if (!state.place)
            return name;
        return isMine ? state.place->label : name + QStringLiteral(" · ") + state.place->label;
    case State::Case::waiting:
    case State::Case::notConnected:
        return name;
    }
    return name;
}

QString initial(const QString &name)
{
    const QString trimmed = name.trimmed();
    // The stand-in names for one not named yet get no initial, in whatever language they show.
    if (trimmed.isEmpty() || trimmed == BoardPresence::tr("you") || trimmed == BoardPresence::tr("your person"))
        return QStringLiteral("♥");
    // A grapheme may span several QChars, so a letter with a combining accent stays whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    // Upper-casing can lengthen the result: "ß" becomes "SS".
    return trimmed.left(end > 0 ? end : trimmed.size()).toUpper();
}

size_t qHash(const State &state, size_t seed) noexcept
{
    // Hashes the same two fields the defaulted equality compares, so equal states hash alike.
    return qHashMulti(seed, int(state.kind), qHashOptional(state.place));
}

QDebug operator<<(QDebug d, const State &state)
{
    QDebugStateSaver saver(d);
    d.nospace() << "State(" << toString(state.kind);
    if (state.place)
        d << " " << state.place->label;
    d << ")";
    return d;
}

} // namespace plinket::WindowCaption
