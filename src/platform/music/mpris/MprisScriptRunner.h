#pragma once

// The player scripts answered over MPRIS: the runner recognises which player a script asks,
// reads that player on the session bus and gives back the list the script would have given.

#include "core/presence/ScriptRunner.h"

#include <QPointer>

namespace plinket {

class MprisPlayers;

class MprisScriptRunner final : public ScriptRunner {
public:
    // players: not owned; a runner whose players are gone fails every run.
    explicit MprisScriptRunner(MprisPlayers *players);

    // Never blocks. A text that is not one of the player scripts fails with "Could not compile the
    // script"; a player that cannot be read fails with the bus's own message.
    QCoro::Task<ScriptValue> run(QString source) override;

private:
    QPointer<MprisPlayers> m_players;
};

} // namespace plinket
