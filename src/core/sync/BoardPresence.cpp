/*
 * Words, compares, hashes and prints what is known about the two partners. name(), possessive()
 * and isNamed() go through shownName(), so they agree on when a stored name counts as blank. The
 * functions read a presence and leave it unchanged.
 */
#include "core/sync/BoardPresence.h"

namespace plinket {

size_t qHash(LocationSharing s, size_t seed) noexcept { return ::qHash(int(s), seed); }

BoardPresence BoardPresence::empty()
{
    BoardPresence p;
    p.paired = {PartnerID::a, PartnerID::b};
    return p;
}

std::optional<QString> BoardPresence::shownName(PartnerID p) const
{
    const auto found = names.find(p);
    if (found == names.end())
        return std::nullopt;
    // QString::trimmed takes every Unicode white space, line breaks included.
    QString trimmed = found->second.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString BoardPresence::name(PartnerID p) const
{
    if (auto shown = shownName(p))
        return *shown;
    // While me is unset the comparison is false for both slots, so an unnamed partner reads "your
    // person" in either one.
    return me == p ? tr("you") : tr("your person");
}

QString BoardPresence::possessive(PartnerID p) const
{
    if (auto shown = shownName(p))
        return tr("%1's").arg(*shown);
    return me == p ? tr("your") : tr("their");
}

bool BoardPresence::isNamed(PartnerID p) const { return shownName(p).has_value(); }

bool BoardPresence::isTogether(Date t) const
{
    const auto a = here.find(PartnerID::a);
    const auto b = here.find(PartnerID::b);
    if (a == here.end() || b == here.end())
        return false;
    // An age equal to quietAfter is already too old. The negated comparison also rejects an age
    // that is not a number, which a plain "too old" test would let through.
    for (const Here *sample : {&a->second, &b->second})
        if (!(t - sample->sampledAt < Here::quietAfter))
            return false;
    return a->second.distance(b->second) <= Here::togetherWithin;
}

namespace {
template <typename Map>
size_t hashMap(const Map &map, size_t seed)
{
    // The size marks where each container starts: one person in paired and none in online feeds in
    // 1, a, 0, while the reverse feeds in 0, 1, a.
    seed = ::qHash(map.size(), seed);
    for (const auto &[key, value] : map)
        seed = qHashMulti(seed, key, value);
    return seed;
}

size_t hashSet(const std::set<PartnerID> &set, size_t seed)
{
    return qHashRange(set.begin(), set.end(), ::qHash(set.size(), seed));
}
} // namespace

// Covers the same members as the defaulted operator==. A member added to the struct joins the
// comparison by itself but has to be added here by hand.
size_t qHash(const BoardPresence &p, size_t seed) noexcept
{
    seed = hashMap(p.nowPlaying, seed);
    seed = hashMap(p.here, seed);
    seed = hashMap(p.calendar, seed);
    seed = hashMap(p.calendarStatus, seed);
    seed = qHashMulti(seed, p.calendarUnavailable);
    seed = hashSet(p.paired, seed);
    seed = hashSet(p.online, seed);
    seed = hashMap(p.names, seed);
    seed = qHashOptional(p.me, seed);
    return qHash(p.locationSharing, seed);
}

QDebug operator<<(QDebug d, const BoardPresence &p)
{
    QDebugStateSaver saver(d);
    d.nospace() << "BoardPresence(me " << (p.me ? toString(*p.me) : QStringLiteral("?")) << ", names";
    for (const auto &[slot, name] : p.names)
        d << " " << toString(slot) << "=" << name;
    d << ", paired";
    for (PartnerID slot : p.paired)
        d << " " << toString(slot);
    d << ", online";
    for (PartnerID slot : p.online)
        d << " " << toString(slot);
    // Places, music and calendars appear as counts, so coordinates and event titles stay out of
    // the output.
    d << ", here " << p.here.size() << ", playing " << p.nowPlaying.size() << ", calendars " << p.calendar.size()
      << ", " << toString(p.locationSharing) << ")";
    return d;
}

} // namespace plinket
