/*
 * Turns a stream of location readings into published presences. A usable reading away from the
 * anchor becomes the new anchor, is published at once, starts the periodic republish and asks the
 * namer for facts, which may lead to a second publication. When the stream ends on its own,
 * publishing pauses and the source is reopened after a delay. The coroutines can outlast the
 * watcher, so after each wait they check a QPointer and their cancel token or the running flag
 * before using it.
 */
#include "core/presence/LocationWatcher.h"

#include <QScopedValueRollback>

namespace plinket {

namespace {
// Set while a stream's signal is being handled, so that the stream is not destroyed under it.
thread_local int handlingStream = 0;
} // namespace

LocationWatcher::LocationWatcher(std::shared_ptr<LocationSource> source, std::shared_ptr<PlaceNaming> namer,
                                 PlaceBook placeBook, HerePrecision precision, LocationAccess access,
                                 double refreshInterval, std::shared_ptr<Sleeping> sleeper, Clock now, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_namer(std::move(namer))
    , m_sleeper(std::move(sleeper))
    , m_now(now ? std::move(now) : Clock(&Date::now))
    , m_refreshInterval(refreshInterval)
    , m_access(access)
    , m_precision(precision)
    , m_placeBook(std::move(placeBook))
{
}

LocationWatcher::~LocationWatcher() { teardown(); }

void LocationWatcher::start()
{
    if (m_running)
        return;
    // Set before the stream opens, because onFix() drops readings while the watcher is not
    // running.
    m_running = true;
    openStream();
}

void LocationWatcher::stop()
{
    if (!m_running)
        return;
    // The state is cleared before the signal goes out, so a slot that calls stop() again returns
    // at once and one that reads current() finds it absent.
    teardown();
    m_current.reset();
    if (!m_finished)
        Q_EMIT updated(std::nullopt);
}

void LocationWatcher::shutdown()
{
    teardown();
    if (m_finished)
        return;
    // Set before emitting, so that a slot calling shutdown() again cannot cause a second
    // finished().
    m_finished = true;
    Q_EMIT finished();
}

void LocationWatcher::setAccess(LocationAccess access)
{
    // Stored before stop() emits, so slots already see the new access.
    m_access = access;
    if (access == LocationAccess::denied || access == LocationAccess::restricted)
        stop();
}

void LocationWatcher::rename(const QString &name)
{
    if (!m_anchor)
        return;
    // The label is worked out from the book at each publication, so changing the book is enough.
    // While readings are lost publish() sends nothing, and the new name waits for the reading that
    // confirms the place.
    m_placeBook.rename(m_anchor->lat, m_anchor->lon, name);
    publish(Publish::forced);
}

void LocationWatcher::replacePlaceBook(const PlaceBook &book)
{
    m_placeBook = book;
    if (m_anchor)
        publish(Publish::forced);
}

void LocationWatcher::setPrecision(HerePrecision precision)
{
    const bool changed = precision != m_precision;
    m_precision = precision;
    if (changed && m_anchor)
        publish(Publish::forced);
}

void LocationWatcher::openStream()
{
    // Expects no open stream: the assignment would destroy an old one at once, without the steps
    // closeStream() takes.
    m_stream = m_source->fixes();
    connect(m_stream.get(), &LocationStream::fixed, this, &LocationWatcher::onFix);
    connect(m_stream.get(), &LocationStream::ended, this, &LocationWatcher::onStreamEnded);
}

void LocationWatcher::closeStream()
{
    if (!m_stream)
        return;
    // Disconnected first, so that anything the stream emits while being cancelled cannot reach
    // onStreamEnded() and schedule a reopening.
    m_stream->disconnect(this);
    m_stream->cancel();
    // A slot of updated() may call stop() while the stream is still emitting fixed. Deleting the
    // sender then would return into a destroyed object, so ownership passes to the event loop,
    // which deletes it later.
    if (handlingStream > 0)
        m_stream.release()->deleteLater();
    else
        m_stream.reset();
}

void LocationWatcher::onFix(const LocationFix &reading)
{
    QScopedValueRollback guard(handlingStream, handlingStream + 1);
    if (!m_running || !LocationLogic::isUsable(reading))
        return;
    // Distance is measured from the anchor and not from the previous reading, so slow drift adds
    // up: readings 100 m and then 160 m away are first ignored, then taken as the new anchor.
    if (m_anchor && !LocationLogic::hasMoved(*m_anchor, reading)) {
        // The first reading after the updates came back confirms the place: it is sent again
        // and the republish resumes.
        if (m_lost) {
            // Cleared before publishing, because publish() sends nothing while the place is lost.
            m_lost = false;
            publish(Publish::forced);
            scheduleRefresh();
        }
        return;
    }
    m_lost = false;
    m_anchor = reading;
    // The old facts belong to the previous place. Without them the first publication shows the
    // book's name or "somewhere" until naming() brings an answer.
    m_facts.reset();
    publish(Publish::forced);
    scheduleRefresh();
    name(reading);
}

void LocationWatcher::onStreamEnded()
{
    QScopedValueRollback guard(handlingStream, handlingStream + 1);
    // Without readings the anchor is only where the person was; sending it again as fresh would
    // show the partner a stale place as current. So the republish stops until readings return.
    closeStream();
    // Only an existing anchor can be lost. A naming still under way goes on, and its facts are
    // kept for the publication after the next confirming reading.
    m_lost = m_anchor.has_value();
    m_refresh.cancel();
    const CancelToken cancel = m_reopen.restart();
    reopenLater(cancel);
}

QCoro::Task<void> LocationWatcher::reopenLater(CancelToken cancel)
{
    QPointer<LocationWatcher> self(this);
    const bool waited = co_await sleptFully(m_sleeper, reopenDelay, cancel);
    // self is tested before any member is read, since the watcher may be gone after the wait. A
    // stream that is already open is left in place.
    if (!waited || !self || !self->m_running || self->m_stream)
        co_return;
    self->openStream();
}

void LocationWatcher::publish(Publish force)
{
    if (!m_anchor || m_lost)
        return;
    Here next = LocationLogic::here(*m_anchor, m_facts, m_placeBook, m_precision, m_now());
    // Only a naming answer comes unforced: if it changes nothing that isSameSpot() compares,
    // neither m_current nor the listeners are touched.
    if (force == Publish::unforced && m_current && m_current->isSameSpot(next))
        return;
    m_current = next;
    if (!m_finished)
        Q_EMIT updated(m_current);
}

void LocationWatcher::scheduleRefresh()
{
    const CancelToken cancel = m_refresh.restart();
    refreshRounds(cancel);
}

QCoro::Task<void> LocationWatcher::refreshRounds(CancelToken cancel)
{
    QPointer<LocationWatcher> self(this);
    // Copied into the coroutine, because the watcher may be destroyed while the sleep is still
    // using them.
    const std::shared_ptr<Sleeping> sleeper = m_sleeper;
    const double interval = m_refreshInterval;
    while (self && !cancel.isCancelled()) {
        // An interrupted sleep is not an error; the checks below end the rounds.
        co_await sleptFully(sleeper, interval, cancel);
        // Each round sleeps first, as the callers have just published: with an interval of 240
        // seconds the first repeat comes 240 seconds later.
        if (!self || cancel.isCancelled() || !self->m_running)
            co_return;
        self->publish(Publish::forced);
    }
}

void LocationWatcher::name(const LocationFix &reading)
{
    const CancelToken cancel = m_naming.restart();
    naming(reading, cancel);
}

// The reading is taken by value because the caller's reference need not last until the namer
// answers.
QCoro::Task<void> LocationWatcher::naming(LocationFix reading, CancelToken cancel)
{
    QPointer<LocationWatcher> self(this);
    const std::shared_ptr<PlaceNaming> namer = m_namer;
    std::optional<PlaceFacts> answer;
    try {
        answer = co_await namer->place(reading.lat, reading.lon, cancel);
    } catch (...) {
        answer.reset(); // a failure counts as nothing known
    }
    if (cancel.isCancelled() || !self)
        co_return;
    // The whole reading is compared, its time included, so an answer is used only for the very
    // anchor it was asked for.
    if (self->m_anchor == reading) {
        self->m_facts = answer;
        self->publish(Publish::unforced);
    }
}

// Emits nothing and leaves m_current alone, so the caller decides what listeners learn. Waiting
// coroutines are not destroyed here; they end when they resume and check their state.
void LocationWatcher::teardown()
{
    m_running = false;
    closeStream();
    m_refresh.cancel();
    m_naming.cancel();
    m_reopen.cancel();
    m_anchor.reset();
    m_facts.reset();
    m_lost = false;
}

} // namespace plinket
