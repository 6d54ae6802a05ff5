/*
 * Keeps at most one weather fetch current: refresh() cancels the one before, and the coroutine
 * emits its result only while its token is live and the lookup exists.
 */
#include "app/model/WeatherLookup.h"

namespace plinket {

WeatherLookup::WeatherLookup(Sources sources, std::function<Date()> now, QObject *parent)
    : QObject(parent), m_sources(std::move(sources)), m_now(std::move(now))
{
}

WeatherLookup::~WeatherLookup()
{
    m_fetch.cancel();
}

void WeatherLookup::refresh(const Here &here)
{
    // Always first: a place that went away stops its fetch too.
    m_fetch.cancel();
    // An age of exactly staleAfter still counts as fresh.
    if (here.weather && m_now().seconds - here.weather->sampledAt.seconds <= Weather::staleAfter)
        return;
    const CancelToken cancel = m_fetch.restart();
    fetch(QPointer(this), m_sources(cancel), here.lat, here.lon, cancel);
}

QCoro::Task<void> WeatherLookup::fetch(QPointer<WeatherLookup> self, std::shared_ptr<WeatherFetching> chain, double lat,
                                       double lon, CancelToken cancel)
{
    std::optional<Weather> weather;
    try {
        weather = co_await chain->weather(lat, lon);
    } catch (...) {
        co_return;
    }
    // The lookup may have been destroyed, or the fetch replaced, during the wait, so both are
    // checked before self is used.
    if (cancel.isCancelled() || !self)
        co_return;
    Q_EMIT self->arrived(lat, lon, *weather);
}

} // namespace plinket
