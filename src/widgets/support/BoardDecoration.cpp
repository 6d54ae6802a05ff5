/*
 * Picks out one doodle's strokes under the eraser, and hashes and prints the whole decoration.
 */
#include "widgets/support/BoardDecoration.h"

#include "core/sync/PresenceHash.h"

#include <limits>

namespace plinket {

QSet<int> BoardDecoration::erasingStrokes(const QUuid &doodle) const
{
    QSet<int> out;
    // Negative indexes and those above int's maximum are skipped, so the cast below cannot turn
    // one into another stroke's number.
    for (const InkRef &ref : erasing)
        if (ref.doodle == doodle && ref.index >= 0 && ref.index <= std::numeric_limits<int>::max())
            out.insert(int(ref.index));
    return out;
}

// Each result seeds the next step. A field hashed here must also count in operator==, or equal
// decorations could hash differently.
size_t qHash(const BoardDecoration &d, size_t seed) noexcept
{
    // QSet's own hash is independent of the order its elements were inserted in.
    seed = qHashOptional(d.selection, seed);
    seed = qHashMulti(seed, d.staged, d.arriving);
    seed = qHashOptional(d.dragging, seed);
    seed = qHashMulti(seed, d.sendGeneration);
    seed = qHashOptional(d.captionEditing, seed);
    return qHashMulti(seed, d.hidden, d.falling, d.landing, d.erasing);
}

QDebug operator<<(QDebug d, const BoardDecoration &dec)
{
    QDebugStateSaver saver(d);
    // Sets print as sizes only, and dragging and captionEditing are left out, so unequal
    // decorations can print alike.
    d.nospace() << "BoardDecoration(selection " << (dec.selection ? dec.selection->toString() : QStringLiteral("none"))
                << ", staged " << dec.staged.size() << ", arriving " << dec.arriving.size() << ", send "
                << dec.sendGeneration << ", hidden " << dec.hidden.size() << ", falling " << dec.falling.size()
                << ", landing " << dec.landing.size() << ", erasing " << dec.erasing.size() << ")";
    return d;
}

} // namespace plinket
