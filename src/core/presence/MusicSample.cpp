/*
 * Reads a player's script answer into a typed sample and passes it on as a shared presence or an
 * artwork query. parse() checks the state word first, then the length, then the numbers, so a
 * sample is either complete, plainly stopped or absent.
 */
#include "core/presence/MusicSample.h"

#include "core/presence/DecimalText.h"
#include "core/presence/MusicScripts.h"

namespace plinket {

NowPlaying MusicSample::nowPlaying(Date sampledAt, std::optional<QUrl> artworkURL) const
{
    return NowPlaying{state == PlaybackState::playing, progressMs, sampledAt, durationMs, title, artist,
                      std::move(artworkURL), source};
}

ArtworkQuery MusicSample::artworkQuery() const
{
    return ArtworkQuery{source, trackKey, title, artist};
}

QDebug operator<<(QDebug d, const MusicSample &s)
{
    QDebugStateSaver saver(d);
    d.nospace() << "MusicSample(" << s.state << ", " << s.title << ", " << s.artist << ", " << s.album << ", "
                << s.trackKey << ", " << s.durationMs << " ms, at " << s.progressMs << " ms, " << s.source << ")";
    return d;
}

namespace MusicSampleParser {

std::optional<std::int64_t> durationMs(double value, MusicSource source)
{
    // A duration of 200.5 from Apple Music becomes 200500, while 200500 from Spotify stays as it
    // is.
    return DecimalText::truncatedInt64(value, source == MusicSource::appleMusic ? 1000.0 : 1.0);
}

std::optional<MusicSample> parse(const ScriptValue &value, MusicSource source)
{
    const auto items = value.listValue();
    if (!items || items->isEmpty())
        return std::nullopt;
    const auto word = items->first().stringValue();
    if (!word)
        return std::nullopt;
    // Lower-cased first, so "Playing" matches the stored word "playing".
    const auto state = enumFromString<PlaybackState>(word->toLower());
    if (!state)
        return std::nullopt;

    MusicSample sample;
    sample.source = source;
    // A short answer gives a stopped sample with empty fields, even if its word is "playing". The
    // reads below go up to index 6, so trackAnswerItemCount must be at least 7.
    if (items->size() < MusicScripts::trackAnswerItemCount || *state == PlaybackState::stopped)
        return sample;

    const auto text = [&](int i) { return items->at(i).stringValue().value_or(QString()); };
    const auto duration = durationMs(items->at(5).doubleValue().value_or(0.0), source);
    // The position is taken as seconds for both players; only the duration's unit depends on the
    // source.
    const auto progress = DecimalText::truncatedInt64(items->at(6).doubleValue().value_or(0.0), 1000.0);
    // A missing number has already become 0, so this rejects only values that are not finite or
    // too large.
    if (!duration || !progress)
        return std::nullopt;

    sample.state = *state;
    sample.title = text(1);
    sample.artist = text(2);
    sample.album = text(3);
    sample.trackKey = text(4);
    sample.durationMs = *duration;
    sample.progressMs = *progress;
    return sample;
}

} // namespace MusicSampleParser
} // namespace plinket
