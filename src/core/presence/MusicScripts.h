#pragma once

// The fixed scripts with which each player is asked what it plays, and the shape of the answer
// that a runner gives back for them.

#include "core/board/Vocabulary.h"
#include "core/presence/ScriptValue.h"

#include <QString>

#include <optional>

namespace plinket::MusicScripts {

// Six lines joined by "\n", no line feed after the last.
const QString &appleMusic();
const QString &spotify();

const QString &source(MusicSource player);
// Which player a script text asks, for a runner that answers the scripts itself.
std::optional<MusicSource> player(const QString &scriptSource);

// The desktop notification the player posts when its playback changes.
QString notificationName(MusicSource player);

// The answer of a stopped player: a one-item list holding the state word.
ScriptValue stoppedAnswer(const QString &stateText);

// The answer of a player that plays or paused: state word, name, artist, album, track key
// (Music: the track's own identifier; Spotify: the track's URL), duration (Music: seconds;
// Spotify: milliseconds) and position (seconds). An unknown duration or position is missing.
ScriptValue trackAnswer(const QString &stateText, const QString &name, const QString &artist, const QString &album,
                        const QString &trackKey, std::optional<double> duration, std::optional<double> position);

// Item count of trackAnswer.
inline constexpr int trackAnswerItemCount = 7;

} // namespace plinket::MusicScripts
