#pragma once

// Short event sounds from the desktop's sound theme. Playing never blocks the GUI thread and never
// fails loudly: without a sound device, a sound server or the named sound, nothing plays.

#include <QString>

#include <memory>

namespace plinket {

class SoundPlayer {
public:
    // The freedesktop theme's sound for a finished task: the end of a focus block.
    static inline const QString complete = QStringLiteral("complete");

    virtual ~SoundPlayer() = default;
    // Plays the theme's sound for the event once; returns at once. GUI thread.
    virtual void play(const QString &eventId) = 0;

    // libcanberra when this build has it, else a player that plays nothing; says which, once.
    static std::shared_ptr<SoundPlayer> make();
};

// Plays nothing.
class NullSoundPlayer final : public SoundPlayer {
public:
    void play(const QString &) override {}
};

} // namespace plinket
