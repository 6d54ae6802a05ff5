#pragma once

// The weather at a coordinate, from the couple's room server or from the public Open-Meteo
// forecast service, and a fetcher that tries several in turn.

#include "core/presence/HttpFetch.h"
#include "core/sync/CoupleEndpoints.h"
#include "core/sync/Weather.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QSettings;

namespace plinket {

class WeatherFetching {
public:
    virtual ~WeatherFetching() = default;
    // The weather at the coordinate. Each fetcher documents what it throws.
    virtual QCoro::Task<Weather> weather(double lat, double lon) = 0;
};

// A coordinate as the weather queries send it: rounded to two decimals (halves away from zero),
// shortest text with ".0" for whole numbers: 48.85661 → "48.86", 2 → "2.0", −0.004 → "-0.0".
QString weatherCoordinate(double degrees);

// Asks the couple's room server: GET <server>/couples/<id>/weather?lat=…&lon=… with the
// "Authorization" header. Throws FetchFailure::malformed when no address can be formed that the
// token may go to (https, or http only to this machine), NetworkError when the exchange fails,
// FetchFailure::badResponse for a status outside 200–299, and WireError when a success body is
// not a weather value.
class WorkerWeatherFetcher : public WeatherFetching {
public:
    using Failure = FetchFailure;

    WorkerWeatherFetcher(CoupleEndpoints endpoints, QString authorization, QNetworkAccessManager *session);

    std::optional<QUrl> url(double lat, double lon) const;
    QCoro::Task<Weather> weather(double lat, double lon) override;

private:
    CoupleEndpoints m_endpoints;
    QString m_authorization;
    QPointer<QNetworkAccessManager> m_session;
};

// Asks the public forecast service directly and maps its answer. Throws NetworkError when the
// exchange fails, FetchFailure::badResponse for a status outside 200–299 and
// FetchFailure::malformed for an answer that does not read.
class OpenMeteoFetcher : public WeatherFetching {
public:
    using Failure = FetchFailure;
    using Clock = std::function<Date()>;

    // The setting that holds the service's base address, and its public default.
    static constexpr char settingKey[] = "openMeteoURL";
    static QUrl defaultBase();

    explicit OpenMeteoFetcher(QNetworkAccessManager *session, Clock now = &Date::now, QUrl base = defaultBase());
    static OpenMeteoFetcher fromSettings(QNetworkAccessManager *session, const QSettings &settings,
                                         Clock now = &Date::now);

    // <base>/v1/forecast with latitude, longitude, current, daily, timezone and forecast_days.
    std::optional<QUrl> url(double lat, double lon) const;
    QCoro::Task<Weather> weather(double lat, double lon) override;

    // Maps an answer's body; out-of-range cloud, visibility and wind values are left out, a null
    // first daily value leaves that high or low out. Throws FetchFailure::malformed.
    static Weather weatherFrom(const QByteArray &body, Date sampledAt);

private:
    QPointer<QNetworkAccessManager> m_session;
    Clock m_now;
    QUrl m_base;
};

// Thrown when no fetcher gave the weather.
class NobodyAnswered : public std::exception {
public:
    const char *what() const noexcept override { return "nobody answered"; }
};

// Asks its fetchers one at a time, in order, and gives the first weather that arrives; every
// failure (cancellation too) moves on to the next. Throws NobodyAnswered when none answered.
class FirstWorkingWeatherFetcher : public WeatherFetching {
public:
    explicit FirstWorkingWeatherFetcher(std::vector<std::shared_ptr<WeatherFetching>> fetchers);

    QCoro::Task<Weather> weather(double lat, double lon) override;

private:
    std::vector<std::shared_ptr<WeatherFetching>> m_fetchers;
};

} // namespace plinket
