// The loaders the board's image store fills its cache with.

#include "app/model/AppModel.h"

#include "app/services/ArtworkLoader.h"
#include "app/services/MediaStore.h"
#include "platform/keyring/secretservice/SecretServiceStore.h"
#include "app/services/KeychainStore.h"
#include "platform/contacts/accountsservice/AccountsServiceCards.h"
#include "core/sync/QtWebSocketTransport.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace plinket {

AppModel::MediaLoader AppModel::mediaLoader()
{
    return [model = QPointer<AppModel>(this)](QUuid id) { return loadMedia(model, id); };
}

BoardImageStore::MediaLoader AppModel::imageStoreMediaLoader()
{
    return [load = mediaLoader()](const QUuid &id, std::function<void(MediaLoadResult)> done) {
        // A load that ends before it ever waits (the model is gone) answers on the next turn of
        // the event loop: the store expects its answer after the call.
        auto returned = std::make_shared<bool>(false);
        [](QCoro::Task<MediaLoadResult> loading, std::function<void(MediaLoadResult)> done,
           std::shared_ptr<bool> returned) -> QCoro::Task<void> {
            MediaLoadResult result = MediaLoadResult::unavailable();
            try {
                result = co_await loading;
            } catch (...) {
                // Nothing may escape into the event loop, and the store must hear back once.
            }
            if (*returned)
                done(result);
            else
                QTimer::singleShot(0, [done, result] { done(result); });
        }(load(id), std::move(done), returned);
        *returned = true;
    };
}

AppModel::ArtworkLoaderFunction AppModel::artworkLoader() const
{
    return [network = QPointer<QNetworkAccessManager>(m_env.network)](QUrl url) { return ArtworkLoader::image(network, url); };
}

QCoro::Task<MediaLoadResult> AppModel::loadMedia(QPointer<AppModel> model, QUuid id)
{
    if (!model)
        co_return MediaLoadResult::unavailable();
    const AppPaths paths = model->m_paths;
    if (!model->m_token) {
        // Without a couple only the cache can answer; it is read off the GUI thread. A picture
        // not cached may still be at the room, so it is no miss.
        QFuture<std::optional<QImage>> reading = QtConcurrent::run(&MediaStore::cachedImage, paths, id);
        const std::optional<QImage> cached = co_await reading;
        co_return cached ? MediaLoadResult::found(*cached) : MediaLoadResult::unavailable();
    }
    const CoupleToken token = *model->m_token;
    const MediaStore store(CoupleEndpoints{model->serverURL(), token.coupleId()}, token.authorizationHeaderValue(),
                           QPointer<QNetworkAccessManager>(model->m_env.network), paths);
    const MediaStore::Download download = co_await store.download(id);
    if (download.image)
        co_return MediaLoadResult::found(*download.image);
    co_return download.notFound ? MediaLoadResult::notFound() : MediaLoadResult::unavailable();
}

} // namespace plinket
