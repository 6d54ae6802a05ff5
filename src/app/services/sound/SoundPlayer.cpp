/*
 * Chooses the player from what the build contains, so callers hold a SoundPlayer and need no check
 * of their own before calling play().
 */
#include "app/services/sound/SoundPlayer.h"

#include "app/services/sound/CanberraSoundPlayer.h"

#include <QLoggingCategory>

namespace plinket {

namespace {
Q_LOGGING_CATEGORY(lcSound, "com.vellumworks.plinket.app")
} // namespace

std::shared_ptr<SoundPlayer> SoundPlayer::make()
{
    if (CanberraSoundPlayer::isAvailable()) {
        qCInfo(lcSound) << "sounds: the desktop's sound theme";
        return std::make_shared<CanberraSoundPlayer>();
    }
    qCInfo(lcSound) << "sounds: this build plays none";
    return std::make_shared<NullSoundPlayer>();
}

} // namespace plinket
