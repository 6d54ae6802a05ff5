#pragma once

// Records the sounds asked for, in order.

#include "app/services/sound/SoundPlayer.h"

#include <QStringList>

namespace plinket::test {

class FakeSoundPlayer final : public SoundPlayer {
public:
    QStringList played;
    void play(const QString &eventId) override { played.append(eventId); }
};

} // namespace plinket::test
