/*
 * Picks a canned answer by the player a script belongs to, without running the script. A run
 * records its player, waits at the gate, and reads the answer last. Each setter replaces the
 * player's whole answer, so a later value also clears an earlier failure.
 */
#include "fakes/FakeScriptRunner.h"

#include "core/presence/MusicScripts.h"
#include "core/sync/PlinketCoreError.h"

namespace plinket::test {

QCoro::Task<ScriptValue> FakeScriptRunner::run(QString source)
{
    const std::optional<MusicSource> player = MusicScripts::player(source);
    // Thrown before the gate, so such a text fails even while other runs are held.
    if (!player)
        throw PlinketCoreError::scriptFailed(QStringLiteral("Could not compile the script"));
    m_calls.append(*player);
    co_await m_gate.pass();
    const Answer answer = m_answers.value(*player);
    // A player with no entry gets a default Answer and so fails with "no answer".
    if (!answer.value)
        throw PlinketCoreError::scriptFailed(answer.failure.isEmpty() ? QStringLiteral("no answer") : answer.failure);
    co_return *answer.value;
}

void FakeScriptRunner::answer(MusicSource player, const ScriptValue &value) { m_answers[player] = Answer{value, {}}; }

void FakeScriptRunner::fail(MusicSource player, const QString &message) { m_answers[player] = Answer{std::nullopt, message}; }

void FakeScriptRunner::track(MusicSource player, const QString &state, const QString &title, const QString &trackKey,
                             double duration, double position)
{
    answer(player, MusicScripts::trackAnswer(state, title, QStringLiteral("Artist"), QStringLiteral("Album"), trackKey,
                                             duration, position));
}

void FakeScriptRunner::stopped(MusicSource player) { answer(player, MusicScripts::stoppedAnswer(QStringLiteral("stopped"))); }

} // namespace plinket::test
