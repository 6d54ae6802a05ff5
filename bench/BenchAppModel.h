/*
 * Builds an AppModel over throwaway services and returns from the constructor once the staged
 * items show up in the model's board or the wait runs out. The wait pumps the event loop itself,
 * so an application object must exist first.
 */
#pragma once

// An app model for the editor benchmarks: a temporary folder and settings, no secrets, a room
// that never answers, and the maximal board put up and sent (applied here, with no room).

#include "BenchBoards.h"

#include "app/model/AppModel.h"
#include "app/model/EditorModel.h"
#include "app/shell/Backends.h"
#include "core/sync/QtWebSocketTransport.h"
#include "platform/keyring/SecretStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace plinket::bench {

// Written values are dropped, so a read after a write still comes back absent.
class NoSecrets final : public SecretStore {
public:
    QCoro::Task<SecretRead> read(QString) override { co_return SecretRead::absent(); }
    QCoro::Task<SecretOutcome> write(QString, QByteArray) override { co_return SecretOutcome{}; }
    QCoro::Task<SecretOutcome> remove(QString) override { co_return SecretOutcome{}; }
};

struct BenchAppModel {
    // Order matters: settings takes its path from dir, and model comes last so that it is
    // destroyed while the settings and network its environment points to still exist.
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    QNetworkAccessManager network;
    std::unique_ptr<AppModel> model;

    BenchAppModel()
    {
        settings.setValue(QStringLiteral("serverURL"), QStringLiteral("http://127.0.0.1:1"));
        AppModelEnvironment env;
        env.root = dir.path();
        env.settings = &settings;
        env.secrets = std::make_shared<NoSecrets>();
        env.network = &network;
        env.transport = std::make_shared<QtWebSocketTransport>();
        env.sleeper = std::make_shared<SystemSleeper>();
        Backends::addDesktopServices(env);
        model = std::make_unique<AppModel>(std::move(env));

        const Board board = maximalBoard();
        for (const BoardItem &item : board.items)
            model->editor()->stageUpsert(item, UndoBarrier::none);
        model->sendDraft();
        QElapsedTimer settling;
        settling.start();
        // Each pass handles pending events for about 20 ms at most; after ten seconds the
        // constructor returns with whatever has been applied.
        while (model->board().items.size() < board.items.size() && settling.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

} // namespace plinket::bench
