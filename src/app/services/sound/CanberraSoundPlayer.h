#pragma once

// The desktop's event sounds through libcanberra. Its context is made, opened and played on a
// thread of its own: opening connects to the sound server, which may take a while or never
// answer, and the GUI thread must not wait for it.

#include "app/services/sound/SoundPlayer.h"

#include <memory>

namespace plinket {

class SerialWorker;

class CanberraSoundPlayer final : public SoundPlayer {
public:
    // Whether this build was made with libcanberra.
    static bool isAvailable();

    CanberraSoundPlayer();
    // Waits for the sound being handed over, then closes the context on its thread.
    ~CanberraSoundPlayer() override;

    void play(const QString &eventId) override;

private:
    struct Context;
    std::shared_ptr<Context> m_context;
    std::unique_ptr<SerialWorker> m_worker;
};

} // namespace plinket
