#pragma once

// An app model for the gallery's windows: on a folder of its own, touching no network, its clock at
// one fixed moment; unpaired, or on a couple's board with the room's word played in by hand.

#include "app/model/AppModel.h"
#include "app/services/SettingsReader.h"
#include "app/shell/Backends.h"
#include "core/sync/QtWebSocketTransport.h"
#include "platform/keyring/SecretStore.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace plinket::gallery {

// Holds nothing: the gallery's computer is on no board.
class EmptySecrets final : public SecretStore {
public:
    QCoro::Task<SecretRead> read(QString) override { co_return SecretRead::absent(); }
    QCoro::Task<SecretOutcome> write(QString, QByteArray) override { co_return SecretOutcome{}; }
    QCoro::Task<SecretOutcome> remove(QString) override { co_return SecretOutcome{}; }
};

// Holds one couple token: the gallery's computer is a on the couple "c0ffee".
class TokenSecrets final : public SecretStore {
public:
    QCoro::Task<SecretRead> read(QString account) override
    {
        if (account == QLatin1String("joinToken"))
            co_return SecretRead::found(QByteArrayLiteral("pk1.c0ffee.a.s3cretforthegallery"));
        co_return SecretRead::absent();
    }
    QCoro::Task<SecretOutcome> write(QString, QByteArray) override { co_return SecretOutcome{}; }
    QCoro::Task<SecretOutcome> remove(QString) override { co_return SecretOutcome{}; }
};

// An unpaired model on a folder of its own, touching no network.
struct UnpairedModel {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    QNetworkAccessManager network;
    std::unique_ptr<AppModel> model;

    explicit UnpairedModel(std::shared_ptr<SecretStore> secrets = std::make_shared<EmptySecrets>())
    {
        settings.setValue(QStringLiteral("serverURL"), QStringLiteral("http://127.0.0.1:1"));
        AppModelEnvironment env;
        env.root = dir.path();
        env.settings = &settings;
        env.secrets = std::move(secrets);
        env.network = &network;
        env.transport = std::make_shared<QtWebSocketTransport>();
        env.sleeper = std::make_shared<SystemSleeper>();
        env.now = [] { return Date(1'750'000'000); };
        Backends::addDesktopServices(env);
        model = std::make_unique<AppModel>(std::move(env));
    }
};

// A model holding the couple's token, its session restored (the room never answers; what it
// would say is handed to the model with handle()).
struct PairedModel : UnpairedModel {
    PairedModel() : UnpairedModel(std::make_shared<TokenSecrets>())
    {
        bool done = false;
        QEventLoop loop;
        [](AppModel *m, bool *d, QEventLoop *l) -> QCoro::Task<void> {
            co_await m->restoreSession();
            *d = true;
            l->quit();
        }(model.get(), &done, &loop);
        if (!done)
            loop.exec();
    }
};

} // namespace plinket::gallery
