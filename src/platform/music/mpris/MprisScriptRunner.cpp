/*
 * Answers a player script without executing it: the text only selects which player is read over
 * D-Bus, and the reading is put into the shape of that script's answer.
 */
#include "platform/music/mpris/MprisScriptRunner.h"

#include "core/presence/MusicScripts.h"
#include "platform/music/mpris/MprisPlayers.h"
#include "core/sync/PlinketCoreError.h"

namespace plinket {

MprisScriptRunner::MprisScriptRunner(MprisPlayers *players)
    : m_players(players)
{
}

QCoro::Task<ScriptValue> MprisScriptRunner::run(QString source)
{
    const std::optional<MusicSource> player = MusicScripts::player(source);
    if (!player)
        throw PlinketCoreError::scriptFailed(QStringLiteral("Could not compile the script"));
    if (!m_players)
        throw PlinketCoreError::scriptFailed(QStringLiteral("No session bus"));
    const MprisReading r = co_await m_players->read(*player);
    // A stopped player answers with its state alone, so this test comes before a track list is
    // built.
    if (r.isStopped())
        co_return MusicScripts::stoppedAnswer(r.state);
    co_return MusicScripts::trackAnswer(r.state, r.title, r.artist, r.album, r.trackKey, r.duration, r.position);
}

} // namespace plinket
