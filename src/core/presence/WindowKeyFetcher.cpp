/*
 * Gets the couple's window key in two steps: fetch() makes one authorized GET, and the static
 * answer() sorts the status and body into a Key, a NotConfigured or a thrown failure without using
 * the network.
 */
#include "core/presence/WindowKeyFetcher.h"

#include "core/board/Wire.h"

#include <QNetworkAccessManager>

namespace plinket {

WindowKeyFetcher::WindowKeyFetcher(CoupleEndpoints endpoints, QString authorization, QNetworkAccessManager *session)
    : m_endpoints(std::move(endpoints))
    , m_authorization(std::move(authorization))
    , m_session(session)
{
}

QCoro::Task<WindowKeyFetcher::Answer> WindowKeyFetcher::fetch()
{
    const QUrl address = m_endpoints.windowKey();
    // Tested before the request is built, so the token is never sent to an address that
    // mayCarryToken() refuses.
    if (!address.isValid() || !mayCarryToken(address))
        throw Failure::malformed();
    const HttpAnswer reply = co_await httpGet(m_session, authorizedRequest(address, m_authorization));
    co_return answer(reply.status, reply.body);
}

WindowKeyFetcher::Answer WindowKeyFetcher::answer(int status, const QByteArray &data)
{
    // Must come before the general range check, which would turn a 503 into badResponse.
    if (status == 503)
        return NotConfigured{};
    if (status < 200 || status > 299)
        throw Failure::badResponse(status);
    QString key;
    try {
        const Json json = Wire::parse(std::string_view(data.constData(), std::size_t(data.size())));
        key = Wire::readString(json, "key");
    } catch (const WireError &) {
        throw Failure::malformed();
    }
    if (key.isEmpty())
        throw Failure::malformed();
    return Key{key};
}

} // namespace plinket
