/*
 * Fetches a picture over HTTP and decodes it, checking the address before any request is made and
 * the status before any decoding.
 */
#include "app/services/ArtworkLoader.h"

#include "app/services/PictureDecoding.h"
#include "core/sync/HttpExchange.h"
#include "core/sync/WebSocketTransport.h"

namespace plinket::ArtworkLoader {

QCoro::Task<std::optional<QImage>> image(QPointer<QNetworkAccessManager> session, QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;
    // Named first (core/support/Coroutines.h).
    const QNetworkRequest request(url);
    HttpCall get;
    get.maxBodyBytes = maxBodyBytes;
    HttpAnswer answer;
    try {
        // Only the two errors caught below become an empty result; any other exception reaches the
        // awaiting caller.
        answer = co_await httpSend(session, request, get);
    } catch (const NetworkError &) {
        co_return std::nullopt;
    } catch (const HttpBodyTooLarge &) {
        co_return std::nullopt;
    }
    if (answer.status < 200 || answer.status > 299)
        co_return std::nullopt;
    // The body is moved into the decoding task, so answer.body must not be read after this.
    QCoro::Task<std::optional<QImage>> decoding = decodedPictureOffThread(std::move(answer.body));
    co_return co_await std::move(decoding);
}

} // namespace plinket::ArtworkLoader
