/*
 * Hashes presence values field by field, each step passing its result on as the next seed. Enums
 * hash as their int value and Date as its seconds; the compound types build on these overloads,
 * and Here takes in its Weather. Leaving a compared field out would only cost extra collisions,
 * but hashing one that operator== ignores would break lookups of equal keys.
 */
#include "core/sync/PresenceHash.h"

#include <QUrl>

namespace plinket {

size_t qHash(PartnerID p, size_t seed) noexcept { return ::qHash(int(p), seed); }
size_t qHash(MusicSource s, size_t seed) noexcept { return ::qHash(int(s), seed); }
size_t qHash(HerePrecision p, size_t seed) noexcept { return ::qHash(int(p), seed); }
size_t qHash(CalendarStatus s, size_t seed) noexcept { return ::qHash(int(s), seed); }
size_t qHash(Date d, size_t seed) noexcept { return ::qHash(d.seconds, seed); }

size_t qHash(const Weather &w, size_t seed) noexcept
{
    seed = qHashMulti(seed, w.tempC, w.code, w.isDay, w.sampledAt);
    // The braced list needs one common type for its fields. The chained seed makes position count,
    // so swapping hiC and loC generally changes the hash.
    for (const auto &field : {w.feelsC, w.hiC, w.loC, w.cloudLow, w.cloudMid, w.cloudHigh, w.visibilityM, w.windDeg,
                              w.windKmh})
        seed = qHashOptional(field, seed);
    return seed;
}

size_t qHash(const Here &h, size_t seed) noexcept
{
    seed = qHashMulti(seed, h.lat, h.lon, h.label, h.tz, h.precision, h.since, h.sampledAt);
    seed = qHashOptional(h.city, seed);
    return qHashOptional(h.weather, seed);
}

size_t qHash(const NowPlaying &n, size_t seed) noexcept
{
    seed = qHashMulti(seed, n.isPlaying, n.progressMs, n.sampledAt, n.durationMs, n.title, n.artist, n.source);
    return qHashOptional(n.artworkURL, seed);
}

size_t qHash(const CalendarEvent &e, size_t seed) noexcept
{
    return qHashMulti(seed, e.title, e.start, e.end, e.allDay);
}

size_t qHash(const CalendarDay &d, size_t seed) noexcept
{
    seed = qHashMulti(seed, d.date, d.tz, d.fetchedAt);
    // The sequence counts here: the same events in another order generally hash differently.
    return qHashRange(d.events.begin(), d.events.end(), seed);
}

} // namespace plinket
