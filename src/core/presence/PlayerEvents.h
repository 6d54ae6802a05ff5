#pragma once

// What the music watcher learns from the system about the players: whether a player runs, and
// that something about the players changed.

#include "core/board/Vocabulary.h"

#include <QObject>

namespace plinket {

class PlayerEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PlayerEvents() override = default;

    // False when the system service behind the players is missing; then no player runs and
    // nothing is ever announced.
    virtual bool isAvailable() const = 0;
    // Answers at once, without waiting on anything.
    virtual bool isPlayerRunning(MusicSource source) const = 0;

Q_SIGNALS:
    // A player's playback changed, or a player started or quit. Emitted on the object's thread;
    // it carries nothing, since listeners read the players afresh.
    void playersChanged();
};

} // namespace plinket
