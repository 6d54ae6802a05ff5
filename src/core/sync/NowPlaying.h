#pragma once

// One person's music presence: the track a player is playing or has paused, the position at a
// sample time and where its artwork lies. Readers extrapolate the position at any later time.

#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"

#include <QDebug>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace plinket {

struct NowPlaying {
    bool isPlaying = false;
    std::int64_t progressMs = 0; // position at sampledAt
    Date sampledAt;
    std::int64_t durationMs = 0; // 0 or less: no known length
    QString title;
    QString artist;
    std::optional<QUrl> artworkURL;
    MusicSource source = MusicSource::spotify;

    // Position in milliseconds at `now`: playing values move on from sampledAt (never backwards),
    // capped at a known duration; the fraction of a millisecond is dropped.
    std::int64_t progressMsAt(Date now) const;
    // How much of the track has played, 0 to 1; 0 without a known duration.
    double fractionComplete(Date now) const;
    // The record disk's turn in degrees (30 per second of track position), not capped or wrapped.
    double diskAngle(Date now) const;
    // The same turn brought into [0, 360).
    double normalizedDiskAngle(Date now) const;

    bool operator==(const NowPlaying &) const = default;

    Json toJson() const;
    static NowPlaying fromJson(const Json &json);

private:
    double elapsed(Date now) const;
};

QDebug operator<<(QDebug d, const NowPlaying &nowPlaying);

} // namespace plinket
