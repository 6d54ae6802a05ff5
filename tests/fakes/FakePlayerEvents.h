#pragma once

// Player events under the test's control: which players run, and announcements on demand.

#include "core/presence/PlayerEvents.h"

#include <QSet>

namespace plinket::test {

class FakePlayerEvents final : public PlayerEvents {
    Q_OBJECT
public:
    bool isAvailable() const override { return true; }
    bool isPlayerRunning(MusicSource source) const override { return m_running.contains(source); }

    void setRunning(MusicSource source, bool running)
    {
        if (running)
            m_running.insert(source);
        else
            m_running.remove(source);
    }
    void announce() { Q_EMIT playersChanged(); }
    // How many connections listen to the announcements.
    int listeners() const { return receivers(SIGNAL(playersChanged())); }

private:
    QSet<MusicSource> m_running;
};

} // namespace plinket::test
