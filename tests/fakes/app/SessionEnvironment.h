#pragma once

// What a room session needs around it in a test: a folder and settings of its own, a fake socket
// and sleeper, the outbox's worker, and a clock stopped at `now`.

#include "app/model/AppModelEnvironment.h"
#include "app/services/AppPaths.h"
#include "core/sync/SerialWorker.h"

#include "fakes/FakeSleeper.h"
#include "fakes/FakeWebSocketTransport.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace plinket::test {

struct SessionEnvironment {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    QNetworkAccessManager network;
    AppModelEnvironment env;
    AppPaths paths{dir.filePath(QStringLiteral("root"))};

    explicit SessionEnvironment(Date now)
    {
        env.root = paths.root();
        env.settings = &settings;
        env.network = &network;
        env.transport = std::make_shared<FakeWebSocketTransport>(std::make_shared<FakeEventLog>());
        env.sleeper = std::make_shared<FakeSleeper>();
        env.outboxWorker = std::make_shared<SerialWorker>();
        env.now = [now] { return now; };
    }
};

} // namespace plinket::test
