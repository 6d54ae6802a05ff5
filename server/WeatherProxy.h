#pragma once

// The couples' weather endpoint: asks a forecast service with the Open-Meteo query and answer
// shape, maps the answer to the apps' weather JSON, and keeps each answer for ten minutes per
// place (coordinates rounded to two decimals), so that both partners at one place and frequent
// location updates cost one upstream request.

#include "RoomClock.h"
#include "core/board/Wire.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace plinket {

class WeatherProxy : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t cacheMs = 10 * 60 * 1000;
    static constexpr int upstreamTimeoutMs = 15'000;
    static constexpr qsizetype maxPlaces = 10'000;

    WeatherProxy(QUrl upstream, RoomClock clock, QObject *parent = nullptr);

    // Calls `done` with the weather JSON, or with nothing when the service failed. It may call
    // back before returning (an answer from the cache).
    using Done = std::function<void(std::optional<Json>)>;
    void fetch(double lat, double lon, Done done);

    // The weather JSON of an Open-Meteo answer, or nothing when it lacks what is required.
    static std::optional<Json> mapAnswer(const QByteArray &body, std::int64_t sampledAt);
    // Two decimals, halves away from zero.
    static double rounded(double coordinate);

private:
    struct Entry {
        Json weather;
        std::int64_t fetchedAt = 0;
    };
    void finish(const QString &key, std::optional<Json> weather);

    QUrl m_upstream;
    RoomClock m_clock;
    QNetworkAccessManager m_network;
    QHash<QString, Entry> m_cache;
    QHash<QString, std::vector<Done>> m_waiting;
};

} // namespace plinket
