// This computer's presence: its now playing and place kept under its own slot, drawn at once and
// handed to the presence publisher.

#include "app/model/AppModel.h"

#include "core/presence/MusicWatcher.h"
#include "app/services/location/LocationCoordinator.h"
#include "app/services/permissions/Permissions.h"

namespace plinket {

void AppModel::wirePresence()
{
    QPointer<AppModel> self(this);
    m_location->setOnChange([self](const std::optional<Here> &here) {
        if (self)
            self->publishHere(here);
    });
    // The authorisation arrives after the model is built on this system, so the drawn sharing
    // state follows the coordinator's rather than waiting for the next place.
    QObject::connect(m_location.get(), &LocationCoordinator::sharingChanged, this, [this] {
        BoardPresence presence = m_presence;
        presence.locationSharing = m_location->sharing();
        setPresence(presence);
    });
    m_permissions->setOnMusicChange([self](bool on) {
        if (!self)
            return;
        if (on) {
            self->startMusic();
        } else {
            self->m_musicWatcher->stop();
            self->publishNowPlaying(std::nullopt);
        }
    });
}

void AppModel::startMusic()
{
    if (m_shutDown)
        return;
    m_musicWatcher->start();
    if (!m_musicConnection)
        m_musicConnection = QObject::connect(m_musicWatcher.get(), &MusicWatcher::updated, this,
                                             [this](const std::optional<NowPlaying> &value) { publishNowPlaying(value); });
}

void AppModel::publishNowPlaying(const std::optional<NowPlaying> &value)
{
    BoardPresence presence = m_presence;
    if (value)
        presence.nowPlaying[mySlot()] = *value;
    else
        presence.nowPlaying.erase(mySlot());
    setPresence(presence);
    sendPresence();
}

void AppModel::publishHere(const std::optional<Here> &value)
{
    BoardPresence presence = m_presence;
    if (value)
        presence.here[mySlot()] = *value;
    else
        presence.here.erase(mySlot());
    presence.locationSharing = m_location->sharing();
    setPresence(presence);
    sendPresence();
    refreshWeather();
}

namespace {
template <typename T>
std::optional<T> entry(const std::map<PartnerID, T> &map, PartnerID slot)
{
    const auto it = map.find(slot);
    return it == map.end() ? std::nullopt : std::optional<T>(it->second);
}
} // namespace

void AppModel::sendPresence()
{
    // The state of this moment goes out, not the state when the wait ends.
    m_publisher->publishSoon(entry(m_presence.nowPlaying, mySlot()), entry(m_presence.here, mySlot()));
}

void AppModel::republishPresence()
{
    m_publisher->publishNow(entry(m_presence.nowPlaying, mySlot()), entry(m_presence.here, mySlot()));
}

} // namespace plinket
