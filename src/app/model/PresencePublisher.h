#pragma once

// Sends this computer's presence (its now playing and place) to the room: a change goes a quarter
// second after the last change of a burst, with the state of the moment it was asked for; a
// welcome has it sent at once. Never queued: without a client nothing goes. Part of the app model.
// Main thread.

#include "core/presence/TaskSlot.h"
#include "core/sync/Messages.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace plinket {

class Sleeping;
class SyncClient;

class PresencePublisher final : public QObject {
    Q_OBJECT
public:
    static constexpr double coalesceSeconds = 0.25;

    // `client` gives the room connection of the moment, or null.
    PresencePublisher(std::shared_ptr<Sleeping> sleeper, std::function<std::shared_ptr<SyncClient>()> client,
                      QObject *parent = nullptr);
    ~PresencePublisher() override;

    // Sends these values once no newer ones came for coalesceSeconds.
    void publishSoon(std::optional<NowPlaying> nowPlaying, std::optional<Here> here);
    // Sends these values now; a delayed send still goes out.
    void publishNow(std::optional<NowPlaying> nowPlaying, std::optional<Here> here);
    // Whether a delayed send waits.
    bool isWaiting() const { return m_waiting.isActive(); }
    void cancel() { m_waiting.cancel(); }

private:
    static QCoro::Task<void> sendLater(QPointer<PresencePublisher> self, std::optional<NowPlaying> nowPlaying,
                                       std::optional<Here> here, CancelToken cancel);

    std::shared_ptr<Sleeping> m_sleeper;
    std::function<std::shared_ptr<SyncClient>()> m_client;
    TaskSlot m_waiting;
};

} // namespace plinket
