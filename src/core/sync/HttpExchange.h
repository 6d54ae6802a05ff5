#pragma once

// One HTTP exchange through a shared QNetworkAccessManager, for every client of the room and of
// the public services: an answered status of any value (404, 503 …) is an answer; only a broken
// exchange (refused, reset, timed out, cancelled, a refused redirect) is an error.

#include "core/sync/Sleeping.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace plinket {

// A request's own time-out where the caller gives one; the default that every request gets
// when neither it nor its manager has one, like a URL session's.
inline constexpr std::chrono::milliseconds requestTimeout{60000};

struct HttpAnswer {
    int status = 0; // 0 when the answer did not come over HTTP
    QByteArray body;
};

struct HttpCall {
    QByteArray method = "GET";
    // Sent as the request body when present (an empty one too).
    std::optional<QByteArray> body;
    // Cancelling aborts the exchange; it then fails like a broken one.
    CancelToken cancel;
    // A reply body longer than this aborts the exchange with HttpBodyTooLarge; negative: no cap.
    qint64 maxBodyBytes = -1;
};

// Thrown when a reply body passed HttpCall::maxBodyBytes; the rest was never read.
class HttpBodyTooLarge : public std::runtime_error {
public:
    HttpBodyTooLarge() : std::runtime_error("the reply body is too large") {}
};

// Sends the request with the call's method and body on the session and waits for the whole
// answer. Throws NetworkError (with the QNetworkReply::NetworkError code) when the exchange
// breaks, whatever status had arrived: no session, a transport failure, the time-out, a
// cancellation (OperationCanceledError, also when cancelled before the start: nothing is sent).
// Runs on the session's thread.
QCoro::Task<HttpAnswer> httpSend(QPointer<QNetworkAccessManager> session, QNetworkRequest request, HttpCall call = {});

} // namespace plinket
