#pragma once

// One typed reading of a music player, parsed from its script answer.

#include "core/board/EnumText.h"
#include "core/board/Vocabulary.h"
#include "core/presence/ArtworkLookup.h"
#include "core/presence/ScriptValue.h"
#include "core/sync/NowPlaying.h"

#include <QDebug>
#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

namespace plinket {

enum class PlaybackState { playing, paused, stopped };

template <> struct EnumText<PlaybackState> {
    static constexpr std::array<std::pair<PlaybackState, const char *>, 3> cases{{
        {PlaybackState::playing, "playing"}, {PlaybackState::paused, "paused"}, {PlaybackState::stopped, "stopped"}}};
};

struct MusicSample {
    PlaybackState state = PlaybackState::stopped;
    QString title;
    QString artist;
    QString album;
    QString trackKey; // the player's own identity of the track; the artwork cache key
    std::int64_t durationMs = 0;
    std::int64_t progressMs = 0; // position when sampled
    MusicSource source = MusicSource::spotify;

    bool operator==(const MusicSample &) const = default;

    // The shared presence: playing exactly when the state is playing; album and track key stay here.
    NowPlaying nowPlaying(Date sampledAt, std::optional<QUrl> artworkURL) const;
    ArtworkQuery artworkQuery() const;
};

inline size_t qHash(const MusicSample &s, size_t seed = 0)
{
    return qHashMulti(seed, int(s.state), s.title, s.artist, s.album, s.trackKey, s.durationMs, s.progressMs,
                      int(s.source));
}

QDebug operator<<(QDebug d, const MusicSample &s);

namespace MusicSampleParser {

// The sample in a player's answer; absent when the answer is not a list, its first item is no
// known state word, or a duration or position cannot be held in whole milliseconds.
std::optional<MusicSample> parse(const ScriptValue &value, MusicSource source);

// A reported duration in whole milliseconds: the other player reports seconds (× 1000),
// Spotify milliseconds (unchanged); truncated toward zero. Absent when not finite or out of range.
std::optional<std::int64_t> durationMs(double value, MusicSource source);

} // namespace MusicSampleParser
} // namespace plinket
