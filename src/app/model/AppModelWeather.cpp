// The weather at this computer's place, the window key for the city views, connecting the
// calendar, and opening or closing this computer's window.

#include "app/model/AppModel.h"

#include "core/presence/HttpFetch.h"
#include "core/presence/WeatherSources.h"
#include "core/presence/WindowKeyFetcher.h"
#include "app/services/location/LocationCoordinator.h"
#include "app/services/permissions/Permissions.h"
#include "core/sync/CoupleEndpoints.h"
#include "core/sync/TokenSafety.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimeZone>

namespace plinket {

namespace {
// Forty checks half a second apart let windowKey() wait about 20 seconds for a token before it
// gives up.
constexpr int keyChecks = 40;
constexpr double keyCheckSeconds = 0.5;
// The calendar page's address is a few hundred bytes; anything far larger is not a usable reply.
constexpr qint64 maxCalendarReplyBytes = 64 * 1024;
// A source that is not asked once its fetch was cancelled, so that a cancelled chain does not
// go on to the next source.
class UnlessCancelled final : public WeatherFetching {
public:
    UnlessCancelled(std::shared_ptr<WeatherFetching> inner, CancelToken cancel)
        : m_inner(std::move(inner)), m_cancel(std::move(cancel))
    {
    }
    QCoro::Task<Weather> weather(double lat, double lon) override
    {
        // Thrown inside the coroutine, the cancellation reaches whoever awaits the task, just as a
        // failed fetch would.
        m_cancel.throwIfCancelled();
        // The copy lives in the coroutine's frame, so the inner source outlasts the wait even if
        // this wrapper is destroyed meanwhile.
        std::shared_ptr<WeatherFetching> inner = m_inner;
        co_return co_await inner->weather(lat, lon);
    }

private:
    std::shared_ptr<WeatherFetching> m_inner;
    CancelToken m_cancel;
};

} // namespace

// ---- Weather.

std::shared_ptr<WeatherFetching> AppModel::weatherFetcher(CancelToken cancel) const
{
    // Without a token there is neither a couple to ask for nor an authorization value to send, so
    // callers must expect a null fetcher.
    if (!m_token)
        return nullptr;
    const CoupleEndpoints endpoints(serverURL(), m_token->coupleId());
    std::vector<std::shared_ptr<WeatherFetching>> sources;
    // The room's worker stands first in the list and Open-Meteo second. Each gets its own wrapper
    // around the same cancel token, so a cancel also holds back a source whose turn has not come
    // yet.
    sources.push_back(std::make_shared<UnlessCancelled>(
        std::make_shared<WorkerWeatherFetcher>(endpoints, m_token->authorizationHeaderValue(), m_env.network), cancel));
    sources.push_back(std::make_shared<UnlessCancelled>(
        std::make_shared<OpenMeteoFetcher>(OpenMeteoFetcher::fromSettings(m_env.network, *m_env.settings, m_env.now)),
        cancel));
    return std::make_shared<FirstWorkingWeatherFetcher>(std::move(sources));
}

void AppModel::refreshWeather()
{
    const auto here = m_presence.here.find(mySlot());
    if (here == m_presence.here.end() || !m_token) {
        // A place that went away stops its fetch too.
        m_weather->stop();
        return;
    }
    m_weather->refresh(here->second);
}

// `lat` and `lon` are the place the weather was asked for, not necessarily the place of now. They
// are compared exactly: weather asked for at latitude 52.5 is dropped if the slot now says 52.6,
// or if the slot has no place any more.
void AppModel::takeWeather(double lat, double lon, const Weather &weather)
{
    BoardPresence presence = m_presence;
    const auto here = presence.here.find(mySlot());
    // The place moved while the weather was on its way.
    if (here == presence.here.end() || here->second.lat != lat || here->second.lon != lon)
        return;
    here->second.weather = weather;
    // sendPresence() takes no argument, so the changed copy has to be set before it is called.
    setPresence(presence);
    sendPresence();
}

// ---- Window key.

QCoro::Task<std::optional<QString>> AppModel::windowKey()
{
    // The model can be destroyed while this coroutine is suspended. The guarded pointer is tested
    // after each wait, and the sleeper and the cancel token are held as locals so that the loop
    // needs no member to go on waiting.
    QPointer<AppModel> self(this);
    std::shared_ptr<Sleeping> sleeper = m_env.sleeper;
    const CancelToken gone = m_lifetime.token();
    for (int check = 0; check < keyChecks; ++check) {
        // The test comes before the sleep, so a computer that already holds a token does not wait
        // at all.
        if (!self || self->m_token)
            break;
        co_await sleptFully(sleeper, keyCheckSeconds, gone);
    }
    // This looks once more after the loop: a token that arrived during the fortieth sleep still
    // counts.
    if (!self || !self->m_token)
        co_return std::nullopt;
    // Everything the request needs is read from the model here, before the next suspension; after
    // the fetch `self` is not touched again.
    WindowKeyFetcher fetcher(CoupleEndpoints(self->serverURL(), self->m_token->coupleId()),
                             self->m_token->authorizationHeaderValue(), self->m_env.network);
    // An answer without a key and a failed fetch both end as no value; just the log tells them
    // apart.
    try {
        const WindowKeyFetcher::Answer answer = co_await fetcher.fetch();
        if (const auto *key = std::get_if<WindowKeyFetcher::Key>(&answer))
            co_return key->text;
        qCInfo(lcAppModel) << "window key: the board's room has none";
    } catch (const std::exception &error) {
        qCWarning(lcAppModel, "window key: %s", error.what());
    }
    co_return std::nullopt;
}

// ---- Calendar.

void AppModel::setMyCalendarStatus(CalendarStatus status)
{
    BoardPresence presence = m_presence;
    presence.calendarStatus[mySlot()] = status;
    setPresence(presence);
}

// Shows the status as pending, posts this computer's time zone to the room and opens the page the
// room answers with. Every other outcome puts the status back to notConnected, unless the model
// went away during the request.
QCoro::Task<void> AppModel::connectCalendar()
{
    if (!m_token)
        co_return;
    QPointer<AppModel> self(this);
    // Kept by value because the check of an http page after the wait must be about the server that
    // was asked, even if the setting has changed since.
    const QUrl server = serverURL();
    const QUrl url = CoupleEndpoints(server, m_token->coupleId()).calendarConnect();
    QNetworkRequest request = authorizedRequest(url, m_token->authorizationHeaderValue());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    HttpCall call;
    call.method = "POST";
    call.body = QJsonDocument(QJsonObject{{QStringLiteral("tz"), QString::fromUtf8(QTimeZone::systemTimeZoneId())}})
                    .toJson(QJsonDocument::Compact);
    call.cancel = m_lifetime.token();
    call.maxBodyBytes = maxCalendarReplyBytes;

    setMyCalendarStatus(CalendarStatus::pending);

    HttpAnswer answer;
    std::optional<QString> failure;
    try {
        // Tested before anything is sent. Throwing here takes the same way out as a network
        // failure, so the pending status is taken back in one place.
        if (!mayCarryToken(url))
            throw NetworkError(QNetworkReply::ProtocolUnknownError,
                               QStringLiteral("the room's address may not carry the token"));
        answer = co_await httpSend(m_env.network, request, call);
    } catch (const std::exception &error) {
        // The text is carried out of the handler so that the check for a vanished model comes
        // before the status is touched.
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (failure) {
        qCWarning(lcAppModel, "calendar connect failed: %s", qPrintable(*failure));
        self->setMyCalendarStatus(CalendarStatus::notConnected);
        co_return;
    }
    if (answer.status == 200) {
        const QJsonDocument document = QJsonDocument::fromJson(answer.body);
        // A body that is not a JSON object yields an undefined value here. That is no string, so
        // the reply counts as unusable and falls through to the refusal below.
        const QJsonValue redirect = document.isObject() ? document.object().value(QStringLiteral("redirectUrl")) : QJsonValue();
        const QUrl page(redirect.toString(), QUrl::StrictMode);
        const QString scheme = page.scheme().toLower();
        // Only a web page: any other scheme could start another program, this one included.
        const bool usable = redirect.isString() && page.isValid() && !page.host().isEmpty()
            && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isThisComputer(server.host())));
        if (usable) {
            // The status stays pending on this path: opening the page does not yet mean that the
            // calendar is connected.
            self->m_env.openUrl(page);
            co_return;
        }
    }
    qCWarning(lcAppModel, "calendar connect refused: HTTP %d", answer.status);
    // A 200 without a usable page ends here as well. The unavailable mark is written on each
    // refusal, so 503 sets it and any other status clears it, while a network failure above leaves
    // it as it was. Both fields go into one copy, so the presence is set once.
    BoardPresence presence = self->m_presence;
    presence.calendarStatus[self->mySlot()] = CalendarStatus::notConnected;
    presence.calendarUnavailable = answer.status == 503;
    self->setPresence(presence);
}

// ---- This computer's window.

void AppModel::openMyWindow()
{
    // The sharing state is read back after the call rather than assumed, so the presence shows
    // what the coordinator reports.
    m_location->connect();
    BoardPresence presence = m_presence;
    presence.locationSharing = m_location->sharing();
    setPresence(presence);
}

void AppModel::closeMyWindow()
{
    m_location->disconnect();
    BoardPresence presence = m_presence;
    presence.locationSharing = m_location->sharing();
    setPresence(presence);
}

void AppModel::openLocationPrivacySettings()
{
    // Opening the pane is tried on every call, even after an earlier failure. The flag keeps the
    // signal to the first failure; BoardFeed listens to it and passes the flag on to the boards.
    if (m_permissions->open(SettingsPane::location) || m_locationSettingsUnavailable)
        return;
    m_locationSettingsUnavailable = true;
    Q_EMIT locationSettingsUnavailableChanged();
}

} // namespace plinket
