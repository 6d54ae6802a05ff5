#include "core/presence/MusicWatcher.h"

#include "core/presence/MusicSample.h"
#include "core/presence/MusicScripts.h"
#include "core/presence/PlayerEvents.h"

#include <QList>

namespace plinket {

namespace {

constexpr MusicSource playerOrder[] = {MusicSource::spotify, MusicSource::appleMusic};

// Only covers on the web travel to the partner; a player's own file path means nothing there and
// would tell the partner about this computer's folders.
bool isShareable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

// The first playing reading in player order, else the first paused one.
const MusicSample *choose(const QList<MusicSample> &kept)
{
    for (const MusicSample &s : kept) {
        if (s.state == PlaybackState::playing)
            return &s;
    }
    return kept.isEmpty() ? nullptr : &kept.constFirst();
}

} // namespace

MusicWatcher::MusicWatcher(std::shared_ptr<ScriptRunner> scriptRunner, std::shared_ptr<ArtworkFetching> artworkFetcher,
                           double debounceSeconds, std::shared_ptr<Sleeping> sleeper, PlayerEvents *events, Clock now,
                           RunningCheck isPlayerRunning, QObject *parent)
    : QObject(parent)
    , m_scriptRunner(std::move(scriptRunner))
    , m_artworkFetcher(std::move(artworkFetcher))
    , m_sleeper(std::move(sleeper))
    , m_debounceSeconds(debounceSeconds)
    , m_events(events)
    , m_now(now ? std::move(now) : Clock(&Date::now))
    , m_isPlayerRunning(std::move(isPlayerRunning))
{
    if (!m_isPlayerRunning) {
        m_isPlayerRunning = [events = m_events](MusicSource source) { return events && events->isPlayerRunning(source); };
    }
}

MusicWatcher::~MusicWatcher()
{
    m_observers.removeAll();
    m_debounce.cancel();
}

void MusicWatcher::start()
{
    if (m_running)
        return;
    m_running = true;
    // One registration serves both players: the bus reports every player's changes on the same
    // signal, and the announcement's content is never read.
    if (m_events)
        m_observers.add(connect(m_events, &PlayerEvents::playersChanged, this, &MusicWatcher::scheduleRefresh));
    refresh(); // runs on its own; nothing cancels it
}

void MusicWatcher::stop()
{
    m_running = false;
    m_observers.removeAll();
    m_debounce.cancel();
    // A refresh still waiting on a player or on artwork finds itself overtaken and stays silent.
    ++m_generation;
}

void MusicWatcher::shutdown()
{
    stop();
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished();
}

std::optional<QUrl> MusicWatcher::cachedArtwork(const QString &trackKey) const
{
    const auto it = m_artworkCache.constFind(trackKey);
    if (it == m_artworkCache.constEnd())
        return std::nullopt;
    return *it;
}

void MusicWatcher::clearArtworkCache()
{
    m_artworkCache.clear();
    m_artworkMisses.clear();
}

void MusicWatcher::scheduleRefresh()
{
    const CancelToken cancel = m_debounce.restart();
    debounced(cancel);
}

QCoro::Task<void> MusicWatcher::debounced(CancelToken cancel)
{
    QPointer<MusicWatcher> self(this);
    const bool quiet = co_await sleptFully(m_sleeper, m_debounceSeconds, cancel);
    if (!quiet || !self)
        co_return;
    co_await self->refresh();
}

void MusicWatcher::publish(const std::optional<NowPlaying> &value)
{
    m_current = value;
    if (!m_finished)
        Q_EMIT updated(value);
}

QCoro::Task<void> MusicWatcher::refresh()
{
    QPointer<MusicWatcher> self(this);
    const quint64 generation = ++m_generation;
    const std::shared_ptr<ScriptRunner> runner = m_scriptRunner;
    const std::shared_ptr<ArtworkFetching> fetcher = m_artworkFetcher;
    const RunningCheck isPlayerRunning = m_isPlayerRunning;

    // Players are asked one after the other, and only while they run.
    QList<MusicSample> kept;
    for (const MusicSource source : playerOrder) {
        if (!isPlayerRunning(source))
            continue;
        std::optional<MusicSample> sample;
        try {
            const QString script = MusicScripts::source(source);
            const ScriptValue answer = co_await runner->run(script);
            sample = MusicSampleParser::parse(answer, source);
        } catch (...) {
            continue; // a player that cannot be read is left out of this round
        }
        if (sample && sample->state != PlaybackState::stopped)
            kept.append(*sample);
    }
    if (!self || self->m_generation != generation)
        co_return;

    const MusicSample *chosen = choose(kept);
    if (!chosen) {
        self->publish(std::nullopt);
        co_return;
    }
    const MusicSample sample = *chosen;
    const Date sampledAt = self->m_now();
    const std::optional<QUrl> cached = self->cachedArtwork(sample.trackKey);
    self->publish(sample.nowPlaying(sampledAt, cached));
    if (cached || self->m_artworkMisses.contains(sample.trackKey))
        co_return;

    std::optional<QUrl> found;
    try {
        const ArtworkQuery query = sample.artworkQuery();
        found = co_await fetcher->artworkURL(query);
    } catch (...) {
        found.reset(); // a failed lookup is a miss like an empty one
    }
    if (!self || self->m_generation != generation)
        co_return;
    if (found && isShareable(*found)) {
        self->m_artworkCache.insert(sample.trackKey, *found);
        self->m_artworkMisses.remove(sample.trackKey);
        self->publish(sample.nowPlaying(sampledAt, found));
    } else {
        self->m_artworkMisses.insert(sample.trackKey);
    }
}

} // namespace plinket
