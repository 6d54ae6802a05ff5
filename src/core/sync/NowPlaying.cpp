/*
 * Extrapolates a track's position from one sample and carries that sample to and from JSON. The
 * derived figures start from elapsed(), the seconds since sampledAt while playing: progressMsAt()
 * adds it to progressMs and caps the sum, fractionComplete() divides that result by the duration,
 * and diskAngle() works from the uncapped sum. Equality compares the stored sample, so two values
 * that give the same position now can still differ.
 */
#include "core/sync/NowPlaying.h"

#include <cmath>
#include <limits>

namespace plinket {

double NowPlaying::elapsed(Date now) const
{
    // A paused track stands still: its position stays progressMs whatever time is asked for.
    if (!isPlaying)
        return 0;
    const double seconds = now - sampledAt;
    return seconds > 0 ? seconds : 0; // also turns NaN into 0
}

std::int64_t NowPlaying::progressMsAt(Date now) const
{
    double p = elapsed(now) * 1000 + static_cast<double>(progressMs);
    // With progressMs 170000, 20 s elapsed and durationMs 180000, p is 190000 and the result is
    // 180000.
    if (durationMs >= 1 && p > static_cast<double>(durationMs))
        return durationMs;
    p = std::trunc(p);
    // Only an uncapped position near the 64-bit limit gets here; saturate rather than overflow.
    if (p >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    // -2^63 is itself a valid 64-bit value, so only numbers below it saturate, whereas 2^63 is
    // already out of range.
    if (p < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(p);
}

double NowPlaying::fractionComplete(Date now) const
{
    if (durationMs < 1)
        return 0;
    // progressMsAt() caps only the top, so a negative progressMs gives a negative fraction that
    // the clamp lifts to 0.
    const double fraction = static_cast<double>(progressMsAt(now)) / static_cast<double>(durationMs);
    return std::clamp(fraction, 0.0, 1.0);
}

double NowPlaying::diskAngle(Date now) const
{
    // Bypasses progressMsAt() to keep fractions of a millisecond and to run on past durationMs; 12
    // s make one full turn.
    return (elapsed(now) + static_cast<double>(progressMs) / 1000) * 30;
}

double NowPlaying::normalizedDiskAngle(Date now) const
{
    // fmod keeps the sign of its first operand: -30 stays -30 and becomes 330 below.
    const double r = std::fmod(diskAngle(now), 360.0);
    return r < 0 ? r + 360 : r;
}

Json NowPlaying::toJson() const
{
    Json out = Json::object();
    out["isPlaying"] = isPlaying;
    out["progressMs"] = progressMs;
    out["sampledAt"] = Wire::time(sampledAt);
    out["durationMs"] = durationMs;
    out["title"] = Wire::string(title);
    out["artist"] = Wire::string(artist);
    // Without artwork the key is left out altogether, which fromJson() reads back as no URL.
    if (artworkURL)
        out["artworkURL"] = Wire::string(artworkURL->toString(QUrl::FullyEncoded));
    out["source"] = Wire::string(toString(source));
    return out;
}

NowPlaying NowPlaying::fromJson(const Json &json)
{
    Wire::requireObject(json, "nowPlaying");
    NowPlaying n;
    n.isPlaying = Wire::readBool(json, "isPlaying");
    n.progressMs = Wire::readInt64(json, "progressMs");
    n.sampledAt = Wire::readTime(json, "sampledAt");
    n.durationMs = Wire::readInt64(json, "durationMs");
    n.title = Wire::readString(json, "title");
    n.artist = Wire::readString(json, "artist");
    if (const auto text = Wire::readOptionalString(json, "artworkURL")) {
        const QUrl url(*text, QUrl::StrictMode);
        if (text->isEmpty() || !url.isValid())
            throw WireError(WireError::Kind::dataCorrupted, "artworkURL", "Invalid URL string.");
        // Kept as it will be written: Qt keeps a '#' or a space inside a part as it came but writes it
        // escaped, and a value must read back equal to what it wrote.
        n.artworkURL = QUrl(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    n.source = Wire::readEnum<MusicSource>(json, "source", enumFromString<MusicSource>);
    return n;
}

QDebug operator<<(QDebug d, const NowPlaying &n)
{
    QDebugStateSaver saver(d);
    d.nospace() << "NowPlaying(" << n.title << " / " << n.artist << (n.isPlaying ? " playing " : " paused ")
                << n.progressMs << "/" << n.durationMs << " ms at " << n.sampledAt.seconds << " " << n.source << ")";
    return d;
}

} // namespace plinket
