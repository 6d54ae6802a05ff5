#pragma once

// Place names from an HTTP reverse geocoder that answers like Nominatim ("/reverse" with
// format=jsonv2), at most one request a minute.

#include "core/presence/location/PlaceNaming.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QSettings;

namespace plinket {

class HttpPlaceNamer final : public PlaceNaming {
public:
    // The setting that holds the geocoder's base address, and its public default.
    static constexpr char settingKey[] = "geocoderURL";
    static QUrl defaultBase();
    static QUrl baseFromSettings(const QSettings &settings);

    // Seconds between the starts of two requests.
    static constexpr double minimumInterval = 60;

    // session: the shared manager (not owned). sleeper and clock pace the requests; both must
    // count on the boot-time clock in production (the defaults do).
    HttpPlaceNamer(QNetworkAccessManager *session, QUrl base, std::shared_ptr<Sleeping> sleeper = {},
                   std::function<double()> clock = {});

    // Waits out the rest of the minute since the previous request (a cancellation then throws and
    // leaves the pacing as it was), notes the request's time before sending it, so that a failed
    // request counts too, and asks. An HTTP status outside 200–299 throws
    // PlinketCoreError::badServerResponse; a failed exchange throws TransportError; a body that
    // is not a JSON object throws WireError.
    QCoro::Task<std::optional<PlaceFacts>> place(double lat, double lon, CancelToken cancel = {}) override;

    QNetworkRequest request(double lat, double lon) const;
    // The facts in an answer; absent when the geocoder found no place ("error").
    static std::optional<PlaceFacts> factsFrom(const QByteArray &body);
    static QByteArray userAgent();

    std::optional<double> lastRequestAt() const { return m_lastRequestAt; }

private:
    QPointer<QNetworkAccessManager> m_session;
    QUrl m_base;
    std::shared_ptr<Sleeping> m_sleeper;
    std::function<double()> m_clock;
    std::optional<double> m_lastRequestAt;
};

} // namespace plinket
