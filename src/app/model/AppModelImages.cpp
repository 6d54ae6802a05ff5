// The loaders the board's image store fills its cache with, and the program's environment.

#include "model/AppModel.h"

#include "services/ArtworkLoader.h"
#include "services/MediaStore.h"
#include "services/secretservice/SecretServiceStore.h"
#include "services/KeychainStore.h"
#include "services/contacts/AccountsServiceCards.h"
#include "sync/QtWebSocketTransport.h"

#include <QDBusConnection>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

#include <qcoro/qcorofuture.h>

namespace plinket {

AppModel::MediaLoader AppModel::mediaLoader()
{
    return [model = QPointer<AppModel>(this)](QUuid id) { return loadMedia(model, id); };
}

AppModel::ArtworkLoaderFunction AppModel::artworkLoader() const
{
    return [network = QPointer<QNetworkAccessManager>(m_env.network)](QUrl url) { return ArtworkLoader::image(network, url); };
}

QCoro::Task<std::optional<QImage>> AppModel::loadMedia(QPointer<AppModel> model, QUuid id)
{
    if (!model)
        co_return std::nullopt;
    const AppPaths paths = model->m_paths;
    if (!model->m_token) {
        // Without a couple only the cache can answer; it is read off the GUI thread.
        QFuture<std::optional<QImage>> reading = QtConcurrent::run(&MediaStore::cachedImage, paths, id);
        std::optional<QImage> cached = co_await reading;
        co_return cached;
    }
    const CoupleToken token = *model->m_token;
    const MediaStore store(CoupleEndpoints{model->serverURL(), token.coupleId()}, token.authorizationHeaderValue(),
                           QPointer<QNetworkAccessManager>(model->m_env.network), paths);
    std::optional<QImage> image = co_await store.image(id);
    co_return image;
}

AppModelEnvironment AppModelEnvironment::standard(QSettings *settings, QNetworkAccessManager *network)
{
    AppModelEnvironment env;
    env.root = AppPaths::standardRoot();
    env.settings = settings;
    env.secrets = std::make_shared<SecretServiceStore>(KeychainStore::service);
    env.network = network;
    env.transport = std::make_shared<QtWebSocketTransport>();
    env.sleeper = std::make_shared<SystemSleeper>();
    env.contacts = std::make_shared<AccountsServiceCards>(QDBusConnection::systemBus(), ::getuid(), QDir::homePath());
    return env;
}

} // namespace plinket
