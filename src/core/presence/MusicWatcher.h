#pragma once

// This computer's now-playing presence: asks the running players what they play whenever they
// announce a change (after a quiet time), picks one reading, publishes it at once and again when
// its album artwork has been found.

#include "core/board/Wire.h"
#include "core/presence/ArtworkLookup.h"
#include "core/presence/ScriptRunner.h"
#include "core/presence/TaskSlot.h"
#include "core/sync/NowPlaying.h"
#include "core/sync/ObserverTokens.h"
#include "core/sync/Sleeping.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace plinket {

class PlayerEvents;
struct MusicSample;

// Lives on the GUI thread; every operation is called there and every signal is emitted there.
class MusicWatcher : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<Date()>;
    using RunningCheck = std::function<bool(MusicSource)>;

    // events: not owned, must outlive the watcher; it announces changes and, unless
    // isPlayerRunning is given, tells which players run. now defaults to the wall clock.
    MusicWatcher(std::shared_ptr<ScriptRunner> scriptRunner, std::shared_ptr<ArtworkFetching> artworkFetcher,
                 double debounceSeconds, std::shared_ptr<Sleeping> sleeper, PlayerEvents *events, Clock now = {},
                 RunningCheck isPlayerRunning = {}, QObject *parent = nullptr);
    // Removes its observer and cancels the pending debounce.
    ~MusicWatcher() override;

    // Registers for the players' announcements and refreshes once at once; nothing when running.
    void start();
    // Stops watching at once: the observer is removed, the pending debounce cancelled, and a
    // refresh already under way publishes nothing more. current, the artwork cache and the misses
    // are kept. updated() is not emitted by stop() itself.
    void stop();
    // stop(), then finished() once; nothing is emitted after it.
    void shutdown();

    bool isRunning() const { return m_running; }
    // The last value published (absent before the first and after a refresh that found nothing).
    const std::optional<NowPlaying> &current() const { return m_current; }
    std::optional<QUrl> cachedArtwork(const QString &trackKey) const;
    // Forgets found artwork and misses, so that every track is looked up again.
    void clearArtworkCache();

    // Refreshes counted so far (wraps around); for tests and diagnostics.
    quint64 generation() const { return m_generation; }

Q_SIGNALS:
    // Emitted after every refresh that is not overtaken, changed or not; absent means that no
    // player plays or is paused. A refresh that finds new artwork emits twice.
    void updated(const std::optional<plinket::NowPlaying> &value);
    // The stream of values has ended (shutdown()).
    void finished();

private:
    void scheduleRefresh();
    QCoro::Task<void> debounced(CancelToken cancel);
    QCoro::Task<void> refresh();
    void publish(const std::optional<NowPlaying> &value);

    std::shared_ptr<ScriptRunner> m_scriptRunner;
    std::shared_ptr<ArtworkFetching> m_artworkFetcher;
    std::shared_ptr<Sleeping> m_sleeper;
    double m_debounceSeconds;
    QPointer<PlayerEvents> m_events;
    Clock m_now;
    RunningCheck m_isPlayerRunning;
    ObserverTokens m_observers;
    TaskSlot m_debounce;
    bool m_running = false;
    bool m_finished = false;
    QHash<QString, QUrl> m_artworkCache;
    QSet<QString> m_artworkMisses;
    quint64 m_generation = 0;
    std::optional<NowPlaying> m_current;
};

} // namespace plinket
