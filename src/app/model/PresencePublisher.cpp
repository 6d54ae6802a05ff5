/*
 * Hands presence values to the room's client, after a pause or at once. Delayed sends share the
 * slot m_waiting, while publishNow() bypasses it. Both paths ask m_client only when about to send,
 * so a connection replaced during the pause is not used.
 */
#include "app/model/PresencePublisher.h"

#include "core/sync/SyncClient.h"

namespace plinket {

PresencePublisher::PresencePublisher(std::shared_ptr<Sleeping> sleeper,
                                     std::function<std::shared_ptr<SyncClient>()> client, QObject *parent)
    : QObject(parent), m_sleeper(std::move(sleeper)), m_client(std::move(client))
{
}

PresencePublisher::~PresencePublisher()
{
    m_waiting.cancel();
}

void PresencePublisher::publishSoon(std::optional<NowPlaying> nowPlaying, std::optional<Here> here)
{
    // Calls at 0 s and 0.1 s lead to one send at about 0.35 s, with the second call's values.
    sendLater(QPointer(this), std::move(nowPlaying), std::move(here), m_waiting.restart());
}

QCoro::Task<void> PresencePublisher::sendLater(QPointer<PresencePublisher> self, std::optional<NowPlaying> nowPlaying,
                                               std::optional<Here> here, CancelToken cancel)
{
    if (!self)
        co_return;
    if (!co_await sleptFully(self->m_sleeper, coalesceSeconds, cancel))
        co_return;
    if (!self)
        co_return;
    std::shared_ptr<SyncClient> client = self->m_client();
    if (!client)
        co_return;
    co_await client->sendPresence(std::move(nowPlaying), std::move(here), Activity::idle);
}

void PresencePublisher::publishNow(std::optional<NowPlaying> nowPlaying, std::optional<Here> here)
{
    std::shared_ptr<SyncClient> client = m_client();
    if (!client)
        return;
    // The lambda captures nothing because its closure is gone after this statement, while the
    // coroutine may still be suspended; parameters live on in the coroutine's frame.
    [](std::shared_ptr<SyncClient> client, std::optional<NowPlaying> nowPlaying,
       std::optional<Here> here) -> QCoro::Task<void> {
        co_await client->sendPresence(std::move(nowPlaying), std::move(here), Activity::idle);
    }(std::move(client), std::move(nowPlaying), std::move(here));
}

} // namespace plinket
