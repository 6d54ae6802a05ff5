/*
 * Answers weather requests for a place from a short-lived cache or from an upstream forecast
 * service. fetch rounds the coordinates into a key, which both the cache and the list of waiting
 * callbacks use, so requests for one place share a single network call. The reply goes through
 * mapAnswer, which turns it into the program's own weather JSON, and then to finish, which caches
 * a success and answers those waiting.
 */
#include "WeatherProxy.h"

#include "core/sync/Weather.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QUrlQuery>

#include <cmath>

namespace plinket {

Q_LOGGING_CATEGORY(lcWeather, "com.vellumworks.plinket.room.weather")

namespace {

// The shortest text that reads back as the same number, so that equal rounded coordinates give
// equal cache keys.
QString coordinateText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// A number member that passes only when it is finite and within [lo, hi].
std::optional<double> inRange(const Json &object, const char *key, double lo, double hi)
{
    const Json *v = Wire::optional(object, key);
    if (!v || !v->is_number())
        return std::nullopt;
    const double d = v->get<double>();
    // A value out of range is dropped, not clamped: a cloud cover of 101 is left out rather than
    // shown as 100.
    if (!std::isfinite(d) || d < lo || d > hi)
        return std::nullopt;
    return d;
}

std::optional<double> firstOf(const Json *daily, const char *key)
{
    if (!daily)
        return std::nullopt;
    const Json &list = Wire::requireArray(*daily, key);
    if (list.empty())
        return std::nullopt;
    return Wire::asDouble(list.front(), key);
}

} // namespace

WeatherProxy::WeatherProxy(QUrl upstream, RoomClock clock, QObject *parent)
    : QObject(parent)
    , m_upstream(std::move(upstream))
    , m_clock(std::move(clock))
{
}

double WeatherProxy::rounded(double coordinate)
{
    // Two decimals: 52.5163 becomes 5251.63, then 5252, then 52.52. Nearby places thus share one
    // cache entry, and the upstream service sees only the rounded position.
    return std::round(coordinate * 100) / 100;
}

std::optional<Json> WeatherProxy::mapAnswer(const QByteArray &body, std::int64_t sampledAt)
{
    try {
        const Json answer = Wire::parse(body.toStdString());
        const Json &current = Wire::requireObject(Wire::require(answer, "current"), "current");
        const Json *dailyValue = Wire::optional(answer, "daily");
        const Json *daily = dailyValue ? &Wire::requireObject(*dailyValue, "daily") : nullptr;

        Weather w;
        // Temperature, weather code and is_day are required, and a WireError from reading them
        // discards the whole answer. The values read through inRange are simply left out when they
        // do not fit.
        w.tempC = Wire::readDouble(current, "temperature_2m");
        w.feelsC = Wire::readOptionalDouble(current, "apparent_temperature");
        w.code = Wire::readInt64(current, "weather_code");
        w.isDay = Wire::readInt64(current, "is_day") == 1;
        w.hiC = firstOf(daily, "temperature_2m_max");
        w.loC = firstOf(daily, "temperature_2m_min");
        w.cloudLow = inRange(current, "cloud_cover_low", 0, 100);
        w.cloudMid = inRange(current, "cloud_cover_mid", 0, 100);
        w.cloudHigh = inRange(current, "cloud_cover_high", 0, 100);
        w.visibilityM = inRange(current, "visibility", 0, 1'000'000);
        w.windDeg = inRange(current, "wind_direction_10m", 0, 360);
        w.windKmh = inRange(current, "wind_speed_10m", 0, 500);
        w.sampledAt = Wire::date(sampledAt);
        return w.toJson();
    } catch (const WireError &) {
        return std::nullopt;
    }
}

void WeatherProxy::fetch(double lat, double lon, Done done)
{
    lat = rounded(lat);
    lon = rounded(lon);
    const QString key = coordinateText(lat) + u',' + coordinateText(lon);
    const std::int64_t now = m_clock();
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd() && now - it->fetchedAt < cacheMs) {
        // On a cache hit the callback runs before fetch returns, so a caller must be ready for
        // that.
        done(it->weather);
        return;
    }
    auto &waiting = m_waiting[key];
    waiting.push_back(std::move(done));
    // Only the first caller in the list starts a request; finish empties the list, so the next
    // miss starts a new one.
    if (waiting.size() > 1)
        return; // a request for this place is already on its way

    QUrl url = m_upstream;
    // Starts from the query already in the upstream address, so parameters configured there are
    // kept.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("latitude"), coordinateText(lat));
    query.addQueryItem(QStringLiteral("longitude"), coordinateText(lon));
    query.addQueryItem(QStringLiteral("current"),
                       QStringLiteral("temperature_2m,apparent_temperature,is_day,weather_code,cloud_cover_low,"
                                      "cloud_cover_mid,cloud_cover_high,visibility,wind_direction_10m,wind_speed_10m"));
    query.addQueryItem(QStringLiteral("daily"), QStringLiteral("temperature_2m_max,temperature_2m_min"));
    query.addQueryItem(QStringLiteral("timezone"), QStringLiteral("auto"));
    query.addQueryItem(QStringLiteral("forecast_days"), QStringLiteral("1"));
    url.setQuery(query);
    QNetworkRequest request(url);
    // A stalled request is aborted and still ends in finished, so its waiting callbacks get an
    // answer.
    request.setTransferTimeout(upstreamTimeoutMs);
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        std::optional<Json> weather;
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            weather = mapAnswer(reply->readAll(), m_clock());
        if (!weather)
            // Not the error text: it carries the request's address, and with it the place.
            qCWarning(lcWeather) << "the forecast service failed: status" << status << "network error" << reply->error();
        finish(key, std::move(weather));
    });
}

void WeatherProxy::finish(const QString &key, std::optional<Json> weather)
{
    // Failures are not cached, so the next fetch for the place asks again.
    if (weather) {
        const std::int64_t now = m_clock();
        // Entries past their age go first; if the cache is still full, it is emptied, which costs
        // new requests but keeps it within maxPlaces.
        if (m_cache.size() >= maxPlaces) {
            for (auto it = m_cache.begin(); it != m_cache.end();)
                it = (now - it->fetchedAt >= cacheMs) ? m_cache.erase(it) : std::next(it);
            if (m_cache.size() >= maxPlaces)
                m_cache.clear();
        }
        m_cache.insert(key, Entry{*weather, now});
    }
    // Taken out before the callbacks run: one that calls fetch again for this place then starts a
    // new list instead of changing the one being walked.
    const std::vector<Done> waiting = m_waiting.take(key);
    for (const Done &done : waiting)
        done(weather);
}

} // namespace plinket
