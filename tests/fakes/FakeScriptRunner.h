#pragma once

// A script runner with canned answers per player; records which player each run asked.

#include "core/board/Vocabulary.h"
#include "fakes/Gate.h"
#include "core/presence/ScriptRunner.h"

#include <QHash>
#include <QList>

#include <optional>

namespace plinket::test {

class FakeScriptRunner final : public ScriptRunner {
public:
    // The answer is read when the run ends, so a held run sees changes made meanwhile.
    QCoro::Task<ScriptValue> run(QString source) override;

    void answer(MusicSource player, const ScriptValue &value);
    void fail(MusicSource player, const QString &message = QStringLiteral("not reachable"));
    // Answers for a player that plays or pauses, and for one that is stopped.
    void track(MusicSource player, const QString &state, const QString &title, const QString &trackKey,
               double duration = 200, double position = 1.5);
    void stopped(MusicSource player);

    // The player asked by each run, in order (a text that is no player script is not recorded).
    const QList<MusicSource> &calls() const { return m_calls; }
    Gate &gate() { return m_gate; }

private:
    struct Answer {
        std::optional<ScriptValue> value;
        QString failure;
    };
    QHash<MusicSource, Answer> m_answers;
    QList<MusicSource> m_calls;
    Gate m_gate;
};

} // namespace plinket::test
