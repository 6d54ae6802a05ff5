#pragma once

// Asks the couple's room server for the key of the map imagery service that photographs the city
// views, and tells a key, a server without one, and a failure apart. The key is a secret of the
// couple: never log it.

#include "core/presence/HttpFetch.h"
#include "core/sync/CoupleEndpoints.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <variant>

class QNetworkAccessManager;

namespace plinket {

class WindowKeyFetcher {
public:
    using Failure = FetchFailure;

    struct Key {
        QString text; // never empty; exactly as received
        bool operator==(const Key &) const = default;
    };
    // The room server has no key for this couple.
    struct NotConfigured {
        bool operator==(const NotConfigured &) const = default;
    };
    using Answer = std::variant<Key, NotConfigured>;

    WindowKeyFetcher(CoupleEndpoints endpoints, QString authorization, QNetworkAccessManager *session);

    // One GET of <server>/couples/<id>/window-key with the "Authorization" header, never from a
    // cache. Throws FetchFailure::malformed when the token may not go to the server's address
    // (only https, or http to this machine), NetworkError when the exchange fails, and what
    // answer() throws.
    QCoro::Task<Answer> fetch();

    // 503: NotConfigured (body unread); another status outside 200–299: badResponse(status); a
    // body that is not an object with a non-empty text "key": malformed.
    static Answer answer(int status, const QByteArray &data);

private:
    CoupleEndpoints m_endpoints;
    QString m_authorization;
    QPointer<QNetworkAccessManager> m_session;
};

} // namespace plinket
