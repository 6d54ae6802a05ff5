#pragma once

// An app model for the gallery's windows: on a folder of its own, holding no token, touching no
// network, its clock at one fixed moment.

#include "app/model/AppModel.h"
#include "app/services/SettingsReader.h"
#include "app/shell/Backends.h"
#include "core/sync/QtWebSocketTransport.h"
#include "platform/keyring/SecretStore.h"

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

// An unpaired model on a folder of its own, touching no network.
struct UnpairedModel {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    QNetworkAccessManager network;
    std::unique_ptr<AppModel> model;

    UnpairedModel()
    {
        settings.setValue(QStringLiteral("serverURL"), QStringLiteral("http://127.0.0.1:1"));
        AppModelEnvironment env;
        env.root = dir.path();
        env.settings = &settings;
        env.secrets = std::make_shared<EmptySecrets>();
        env.network = &network;
        env.transport = std::make_shared<QtWebSocketTransport>();
        env.sleeper = std::make_shared<SystemSleeper>();
        env.now = [] { return Date(1'750'000'000); };
        Backends::addDesktopServices(env);
        model = std::make_unique<AppModel>(std::move(env));
    }
};

} // namespace plinket::gallery
