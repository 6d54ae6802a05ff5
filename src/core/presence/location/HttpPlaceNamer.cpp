/*
 * Turns a coordinate into place facts by asking a reverse geocoder over HTTP. place() waits out
 * the minimum interval, records the start time, sends what request() builds and hands the body to
 * factsFrom(). m_lastRequestAt carries the pacing from one call to the next. The sleeper and the
 * clock are passed in, so both the waiting and the measuring of time can be replaced.
 */
#include "core/presence/location/HttpPlaceNamer.h"

#include "core/board/Wire.h"
#include "core/presence/HttpFetch.h"
#include "core/presence/location/ContinuousClock.h"
#include "core/sync/PlinketCoreError.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>

#include <initializer_list>

namespace plinket {

namespace {

constexpr std::chrono::milliseconds geocoderTimeout{15000};

// The first of the keys that the address holds as text.
std::optional<QString> firstText(const Json &address, std::initializer_list<const char *> keys)
{
    // The order of the keys is the order of preference: an address with both "town" and "village"
    // gives the town. A key whose value is not text is passed over, and an empty text is returned
    // as found.
    for (const char *key : keys) {
        const auto it = address.find(key);
        if (it != address.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return std::nullopt;
}

} // namespace

QUrl HttpPlaceNamer::defaultBase() { return QUrl(QStringLiteral("https://nominatim.openstreetmap.org")); }

QUrl HttpPlaceNamer::baseFromSettings(const QSettings &settings)
{
    return serviceBaseURL(settings, QString::fromLatin1(settingKey), defaultBase());
}

// A null sleeper or an empty clock selects the real one, so place() can use both without checking.
HttpPlaceNamer::HttpPlaceNamer(QNetworkAccessManager *session, QUrl base, std::shared_ptr<Sleeping> sleeper,
                               std::function<double()> clock)
    : m_session(session)
    , m_base(std::move(base))
    , m_sleeper(sleeper ? std::move(sleeper) : std::make_shared<SystemSleeper>())
    , m_clock(clock ? std::move(clock) : std::function<double()>(&continuousSeconds))
{
}

QByteArray HttpPlaceNamer::userAgent()
{
    const QString version = QCoreApplication::applicationVersion();
    return "Plinket/" + (version.isEmpty() ? QByteArray("1") : version.toUtf8()) + " (linux; place names for a shared board)";
}

QNetworkRequest HttpPlaceNamer::request(double lat, double lon) const
{
    // Fixed notation keeps small values out of exponent form: 0.00001 is sent as "0.0000100".
    QNetworkRequest request(serviceURL(m_base, QStringLiteral("/reverse"),
                                       {{QStringLiteral("format"), QStringLiteral("jsonv2")},
                                        {QStringLiteral("lat"), QString::number(lat, 'f', 7)},
                                        {QStringLiteral("lon"), QString::number(lon, 'f', 7)}}));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setRawHeader("Accept", "application/json");
    // Names in the person's own language, as the system's geocoder would give them.
    request.setRawHeader("Accept-Language", QLocale::system().bcp47Name().toUtf8());
    request.setTransferTimeout(int(geocoderTimeout.count()));
    return request;
}

std::optional<PlaceFacts> HttpPlaceNamer::factsFrom(const QByteArray &body)
{
    const Json json = Wire::parse(std::string_view(body.constData(), size_t(body.size())));
    Wire::requireObject(json, "reverse geocoding answer");
    // The presence of the member decides, whatever its value.
    if (json.contains("error"))
        return std::nullopt;
    PlaceFacts facts;
    // A missing or non-object address leaves both localities absent, but the name can still be
    // filled in.
    if (const auto it = json.find("address"); it != json.end() && it->is_object()) {
        facts.locality = firstText(*it, {"city", "town", "village", "municipality"});
        facts.subLocality = firstText(*it, {"suburb", "city_district", "borough", "quarter", "neighbourhood"});
    }
    if (auto name = firstText(json, {"name"}); name && !name->isEmpty())
        facts.name = name;
    // The answer names no time zone; the place then takes this computer's.
    return facts;
}

QCoro::Task<std::optional<PlaceFacts>> HttpPlaceNamer::place(double lat, double lon, CancelToken cancel)
{
    // The local copy keeps the sleeper alive for as long as the sleep is suspended.
    const std::shared_ptr<Sleeping> sleeper = m_sleeper;
    if (m_lastRequestAt) {
        // With the last request at 100 and the clock at 130, the wait is 60 - 30 = 30 seconds;
        // from 160 on it is zero or less and no sleep happens.
        const double wait = minimumInterval - (m_clock() - *m_lastRequestAt);
        if (wait > 0)
            co_await sleeper->sleep(wait, cancel);
    }
    // Also catches a cancellation when no sleep was needed. It stands before the new time is
    // noted, so a cancelled call does not use up the interval.
    cancel.throwIfCancelled();
    m_lastRequestAt = m_clock();
    const QNetworkRequest get = request(lat, lon);
    const HttpAnswer answer = co_await httpGet(m_session, get);
    // A status of 0 is let through, and the body alone then decides the result.
    if (answer.status != 0 && (answer.status < 200 || answer.status > 299))
        throw PlinketCoreError::badServerResponse(answer.status);
    co_return factsFrom(answer.body);
}

} // namespace plinket
