/*
 * Sends one HTTP request on a shared session and suspends the calling coroutine until the reply
 * has finished. A missing session or an already cancelled call throws before anything is sent.
 * Cancellation and the size cap both end the wait by aborting the reply, so the outcome is judged
 * in a fixed order afterwards: size flag, broken exchange, then status and body.
 */
#include "core/sync/HttpExchange.h"

#include "core/sync/WebSocketTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace plinket {

namespace {
// Deletes through the event loop, because the coroutine can resume inside the reply's own finished
// signal, where a direct delete would destroy the object still emitting.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Network, proxy and redirect failures (codes below 200) mean the exchange broke even when a
// status line had arrived; content and server codes only echo the HTTP status.
bool isExchangeFailure(QNetworkReply::NetworkError code)
{
    return code != QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
}

QNetworkReply *start(QNetworkAccessManager &session, const QNetworkRequest &request, const HttpCall &call)
{
    const QByteArray &method = call.method;
    // With a body, even GET, DELETE and HEAD fall through to sendCustomRequest, which can carry
    // it.
    if (!call.body) {
        if (method == "GET")
            return session.get(request);
        if (method == "DELETE")
            return session.deleteResource(request);
        if (method == "HEAD")
            return session.head(request);
    }
    const QByteArray body = call.body.value_or(QByteArray());
    if (method == "POST")
        return session.post(request, body);
    if (method == "PUT")
        return session.put(request, body);
    return session.sendCustomRequest(request, method, body);
}
} // namespace

QCoro::Task<HttpAnswer> httpSend(QPointer<QNetworkAccessManager> session, QNetworkRequest request, HttpCall call)
{
    if (!session)
        throw NetworkError(QNetworkReply::UnknownNetworkError, QStringLiteral("No network session."));
    if (call.cancel.isCancelled())
        throw NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    if (request.transferTimeout() == 0 && session->transferTimeout() == 0)
        request.setTransferTimeout(int(requestTimeout.count()));

    std::unique_ptr<QNetworkReply, DeleteLater> reply(start(*session, request, call));
    QNetworkReply *raw = reply.get();
    // Aborting from the event loop, never from inside cancel(): abort() finishes the reply at
    // once, which would resume this coroutine in the middle of the canceller's call.
    const auto subscription = call.cancel.onCancel([raw] { QTimer::singleShot(0, raw, [raw] { raw->abort(); }); });

    auto tooLarge = std::make_shared<bool>(false);
    if (call.maxBodyBytes >= 0) {
        const qint64 cap = call.maxBodyBytes;
        const auto check = [raw, cap, tooLarge] {
            // A declared length stops the exchange at the headers; the buffered count covers
            // replies that declare none. Nothing is read before the end, so that count is the
            // whole body so far: with a cap of 1000, 1000 bytes pass and 1001 abort.
            const QVariant declared = raw->header(QNetworkRequest::ContentLengthHeader);
            if (raw->bytesAvailable() > cap || (declared.isValid() && declared.toLongLong() > cap)) {
                *tooLarge = true;
                raw->abort();
            }
        };
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, check);
        QObject::connect(raw, &QNetworkReply::readyRead, raw, check);
    }
    co_await raw;

    // Tested before the error, since abort() leaves OperationCanceledError on the reply, which
    // would pass for a cancellation.
    if (*tooLarge)
        throw HttpBodyTooLarge();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    if (isExchangeFailure(error) || (error != QNetworkReply::NoError && !status.isValid()))
        throw NetworkError(error, raw->errorString());
    co_return HttpAnswer{status.isValid() ? status.toInt() : 0, raw->readAll()};
}

} // namespace plinket
