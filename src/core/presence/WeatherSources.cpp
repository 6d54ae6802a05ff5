/*
 * Gets the weather for a coordinate from the room server or from Open-Meteo, or from the first of
 * several fetchers that answers. Both network fetchers follow the same path: build an address,
 * fail as malformed without a request when there is none, refuse an unsuccessful status, then
 * decode the body. The room server's answer is already in the form Weather reads, while
 * Open-Meteo's JSON is translated field by field in weatherFrom().
 */
#include "core/presence/WeatherSources.h"

#include "core/board/Wire.h"
#include "core/presence/DecimalText.h"

#include <QNetworkAccessManager>
#include <QSettings>

#include <cmath>

namespace plinket {

namespace {

bool isSuccess(int status)
{
    // Redirect codes count as failures too: 304 is refused just like 404.
    return status >= 200 && status <= 299;
}

std::string_view view(const QByteArray &bytes)
{
    // The view borrows the bytes, so the array must outlive its use.
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// A JSON integer (not a float that happens to be whole) that fits 64 bits.
std::int64_t readInteger(const Json &object, std::string_view key)
{
    const Json &value = Wire::require(object, key);
    // The type is tested as well as the range, so 1.0 is refused where 1 is accepted.
    if (!value.is_number_integer() || !Wire::isWholeInt64(value))
        throw FetchFailure::malformed();
    return Wire::asInt64(value, key);
}

// The value when it is present and a finite number within [low, high]; absent otherwise.
std::optional<double> readInRange(const Json &object, std::string_view key, double low, double high)
{
    const auto value = Wire::readOptionalDouble(object, key);
    // Both bounds are included, and a value outside them is dropped, not clamped: a wind direction
    // of 360 is kept, 400 becomes absent. The rest of the reading is unaffected.
    if (value && std::isfinite(*value) && *value >= low && *value <= high)
        return value;
    return std::nullopt;
}

// The first value of a daily series: absent for an empty series or a null first value.
std::optional<double> firstOfSeries(const Json &daily, std::string_view key)
{
    const Json &series = Wire::requireArray(daily, key);
    // Every element is checked although only the first is used, so a text anywhere in the series
    // refuses the whole answer.
    for (const Json &element : series) {
        if (!element.is_null() && !element.is_number())
            throw FetchFailure::malformed();
    }
    // A null in front is not skipped: [null, 5] gives absent, not 5.
    if (series.empty() || series.front().is_null())
        return std::nullopt;
    return series.front().get<double>();
}

} // namespace

// Used for both services' addresses, so they see a position only to two decimals: 48.8566 is sent
// as "48.86" and 48 as "48.0".
QString weatherCoordinate(double degrees)
{
    return DecimalText::shortest(DecimalText::rounded(degrees, 2));
}

// ---- Room server

WorkerWeatherFetcher::WorkerWeatherFetcher(CoupleEndpoints endpoints, QString authorization,
                                           QNetworkAccessManager *session)
    : m_endpoints(std::move(endpoints))
    , m_authorization(std::move(authorization))
    , m_session(session)
{
}

std::optional<QUrl> WorkerWeatherFetcher::url(double lat, double lon) const
{
    const QUrl url = withQuery(m_endpoints.weather(),
                               {{QStringLiteral("lat"), weatherCoordinate(lat)}, {QStringLiteral("lon"), weatherCoordinate(lon)}});
    // The request built from this address carries the authorization, so an address that may not
    // carry the token is given up here, before any request exists.
    if (!url.isValid() || !mayCarryToken(url))
        return std::nullopt;
    return url;
}

QCoro::Task<Weather> WorkerWeatherFetcher::weather(double lat, double lon)
{
    const auto address = url(lat, lon);
    if (!address)
        throw Failure::malformed();
    // The members are read before the wait starts; what follows works on the answer alone.
    const HttpAnswer answer = co_await httpGet(m_session, authorizedRequest(*address, m_authorization));
    if (!isSuccess(answer.status))
        throw Failure::badResponse(answer.status);
    co_return Weather::fromJson(Wire::parse(view(answer.body)));
}

// ---- Open-Meteo

QUrl OpenMeteoFetcher::defaultBase()
{
    return QUrl(QStringLiteral("https://api.open-meteo.com"));
}

OpenMeteoFetcher::OpenMeteoFetcher(QNetworkAccessManager *session, Clock now, QUrl base)
    : m_session(session)
    , m_now(std::move(now))
    , m_base(std::move(base))
{
}

OpenMeteoFetcher OpenMeteoFetcher::fromSettings(QNetworkAccessManager *session, const QSettings &settings, Clock now)
{
    return OpenMeteoFetcher(session, std::move(now), serviceBaseURL(settings, QLatin1String(settingKey), defaultBase()));
}

std::optional<QUrl> OpenMeteoFetcher::url(double lat, double lon) const
{
    // The names asked for here must match those weatherFrom() reads. No units are requested, so
    // the service's defaults (°C, km/h, metres) have to suit the fields of Weather. With the
    // automatic time zone and one forecast day, the daily series cover the current day at the
    // place itself.
    const QUrl url = serviceURL(
        m_base, QStringLiteral("/v1/forecast"),
        {{QStringLiteral("latitude"), weatherCoordinate(lat)},
         {QStringLiteral("longitude"), weatherCoordinate(lon)},
         {QStringLiteral("current"),
          QStringLiteral("temperature_2m,apparent_temperature,is_day,weather_code,cloud_cover_low,cloud_cover_mid,"
                         "cloud_cover_high,visibility,wind_direction_10m,wind_speed_10m")},
         {QStringLiteral("daily"), QStringLiteral("temperature_2m_max,temperature_2m_min")},
         {QStringLiteral("timezone"), QStringLiteral("auto")},
         {QStringLiteral("forecast_days"), QStringLiteral("1")}});
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QCoro::Task<Weather> OpenMeteoFetcher::weather(double lat, double lon)
{
    const auto address = url(lat, lon);
    if (!address)
        throw Failure::malformed();
    const Clock now = m_now; // this fetcher may be gone when the answer arrives
    const HttpAnswer answer = co_await httpGet(m_session, QNetworkRequest(*address));
    if (!isSuccess(answer.status))
        throw Failure::badResponse(answer.status);
    // The clock is read only now, so the sample time is when the answer arrived, not when it was
    // asked for.
    co_return weatherFrom(answer.body, now());
}

Weather OpenMeteoFetcher::weatherFrom(const QByteArray &body, Date sampledAt)
{
    try {
        const Json json = Wire::parse(view(body));
        const Json &current = Wire::requireObject(Wire::require(json, "current"), "current");

        Weather w;
        // Temperature, day flag and weather code are required, and the answer is refused without
        // them; the other readings may be absent.
        w.tempC = Wire::readDouble(current, "temperature_2m");
        w.feelsC = Wire::readOptionalDouble(current, "apparent_temperature");
        // Integers other than 1 count as night.
        w.isDay = readInteger(current, "is_day") == 1;
        w.code = readInteger(current, "weather_code");
        w.cloudLow = readInRange(current, "cloud_cover_low", 0, 100);
        w.cloudMid = readInRange(current, "cloud_cover_mid", 0, 100);
        w.cloudHigh = readInRange(current, "cloud_cover_high", 0, 100);
        w.visibilityM = readInRange(current, "visibility", 0, 1000000);
        w.windDeg = readInRange(current, "wind_direction_10m", 0, 360);
        w.windKmh = readInRange(current, "wind_speed_10m", 0, 500);
        // The whole daily block may be missing, leaving high and low unset, but once present it
        // must be an object whose two series are arrays.
        if (const Json *daily = Wire::optional(json, "daily")) {
            Wire::requireObject(*daily, "daily");
            w.hiC = firstOfSeries(*daily, "temperature_2m_max");
            w.loC = firstOfSeries(*daily, "temperature_2m_min");
        }
        w.sampledAt = sampledAt;
        return w;
    } catch (const WireError &) {
        // Callers thus see one kind of failure for a body that is not JSON and for one with the
        // wrong shape.
        throw FetchFailure::malformed();
    }
}

// ---- First working

FirstWorkingWeatherFetcher::FirstWorkingWeatherFetcher(std::vector<std::shared_ptr<WeatherFetching>> fetchers)
    : m_fetchers(std::move(fetchers))
{
}

QCoro::Task<Weather> FirstWorkingWeatherFetcher::weather(double lat, double lon)
{
    const auto fetchers = m_fetchers; // kept alive here for the whole round
    for (const auto &fetcher : fetchers) {
        if (!fetcher)
            continue;
        // Declared outside the try, so that an empty value after it marks a fetcher that threw,
        // whatever the exception was.
        std::optional<Weather> answer;
        try {
            answer = co_await fetcher->weather(lat, lon);
        } catch (...) {
            // Dropped: the next fetcher is asked.
        }
        if (answer)
            co_return *answer;
    }
    // Reached when the list is empty, holds only null entries, or each fetcher in it threw; the
    // single failures are not passed on.
    throw NobodyAnswered();
}

} // namespace plinket
