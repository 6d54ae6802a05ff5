#pragma once

// The weather at this computer's place: fetched when the place has none or only a stale one, one
// fetch at a time (a new place or a stop ends the one under way), and handed over with the place
// it was fetched for, so that the model can drop it when the place has moved since. Part of the
// app model. Main thread.

#include "core/presence/TaskSlot.h"
#include "core/presence/WeatherSources.h"
#include "core/sync/Here.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace plinket {

class WeatherLookup final : public QObject {
    Q_OBJECT
public:
    // `sources` gives the sources one fetch asks, made to stop once `cancel` is; `now` is the clock
    // the weather's age is read on.
    using Sources = std::function<std::shared_ptr<WeatherFetching>(CancelToken cancel)>;
    WeatherLookup(Sources sources, std::function<Date()> now, QObject *parent = nullptr);
    ~WeatherLookup() override;

    // Ends the fetch under way, then fetches the weather at `here` unless it has a fresh one.
    void refresh(const Here &here);
    // Ends the fetch under way.
    void stop() { m_fetch.cancel(); }
    // Whether a fetch was started since the last stop (it may have ended since).
    bool isFetching() const { return m_fetch.isActive(); }

Q_SIGNALS:
    // The weather fetched for the place at lat, lon. A failed fetch says nothing.
    void arrived(double lat, double lon, const plinket::Weather &weather);

private:
    static QCoro::Task<void> fetch(QPointer<WeatherLookup> self, std::shared_ptr<WeatherFetching> chain, double lat,
                                   double lon, CancelToken cancel);

    Sources m_sources;
    std::function<Date()> m_now;
    TaskSlot m_fetch;
};

} // namespace plinket
