#pragma once

// An app model for the gallery's windows: on a folder of its own, touching no network, its clock at
// one fixed moment; unpaired, or on a couple's board with the room's word played in by hand over a
// line to the room that stays open until the picture drops it.

#include "app/model/AppModel.h"
#include "app/services/SettingsReader.h"
#include "app/shell/Backends.h"
#include "core/sync/PlinketCoreError.h"
#include "core/sync/QtWebSocketTransport.h"
#include "fakes/FakeWebSocketTransport.h"
#include "platform/keyring/SecretStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

    explicit UnpairedModel(std::shared_ptr<SecretStore> secrets = std::make_shared<EmptySecrets>(),
                           std::shared_ptr<WebSocketTransport> transport = std::make_shared<QtWebSocketTransport>())
    {
        settings.setValue(QStringLiteral("serverURL"), QStringLiteral("http://127.0.0.1:1"));
        AppModelEnvironment env;
        env.root = dir.path();
        env.settings = &settings;
        env.secrets = std::move(secrets);
        env.network = &network;
        env.transport = std::move(transport);
        env.sleeper = std::make_shared<SystemSleeper>();
        env.now = [] { return Date(1'750'000'000); };
        Backends::addDesktopServices(env);
        model = std::make_unique<AppModel>(std::move(env));
    }
};

// A model holding the couple's token, its session restored and its line to the room open: the room
// never speaks on it (what it would say is handed to the model with handle()), and it drops only
// when a picture drops it, so that each picture shows the connection it means to.
struct PairedModel : UnpairedModel {
    std::shared_ptr<test::FakeWebSocketTransport> room;

    PairedModel() : PairedModel(std::make_shared<test::FakeWebSocketTransport>()) {}

    // The line goes quiet for good: the model is reconnecting.
    void dropLine()
    {
        if (const auto line = room->lastConnection())
            line->fail(PlinketCoreError::transportClosed());
        settleUntil([this] { return model->connection() != SyncClient::ConnectionState::connected(); });
    }

private:
    explicit PairedModel(std::shared_ptr<test::FakeWebSocketTransport> transport)
        : UnpairedModel(std::make_shared<TokenSecrets>(), transport), room(std::move(transport))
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
        // The line is open before the room's word is played in, so that nothing after it says
        // "connecting".
        settleUntil([this] { return room->lastConnection() != nullptr; });
    }

    template <typename Done>
    static void settleUntil(Done done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
};

} // namespace plinket::gallery
