#pragma once

// A paired app model for the benchmarks of the board window: this computer is a on the couple
// "c0ffee", whose room (127.0.0.1:1) never answers, nor do the public services; the session is
// restored from a temporary folder and the room's welcome is played with a board of the bench's.
// BenchBoardWindow is the program's board window over it, with its pictures and stub city views.

#include "BenchBoards.h"
#include "BenchCityViews.h"

#include "app/model/AppModel.h"
#include "app/model/BoardFeed.h"
#include "app/shell/Backends.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/ImageWiring.h"
#include "core/sync/QtWebSocketTransport.h"
#include "fakes/platform/FakeSecretStore.h"
#include "widgets/background/WindowBackdrop.h"
#include "widgets/support/BoardImageStore.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>

namespace plinket::bench {

inline void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool waitUntil(const std::function<bool()> &done, double seconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < seconds * 1000)
        runFor(0.05);
    return done();
}

struct PairedBenchModel {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    QNetworkAccessManager network;
    std::unique_ptr<AppModel> model;

    PairedBenchModel()
    {
        // Nothing leaves the computer: the room and the public services are closed ports.
        for (const char *key : {"serverURL", "openMeteoURL", "geocoderURL"})
            settings.setValue(QLatin1String(key), QStringLiteral("http://127.0.0.1:1"));
        settings.setValue(QStringLiteral("showsBoardOnDesktop"), false);
        AppModelEnvironment env;
        env.root = dir.path();
        env.settings = &settings;
        auto secrets = std::make_shared<test::FakeSecretStore>();
        secrets->items.insert(QStringLiteral("joinToken"), QByteArrayLiteral("pk1.c0ffee.a.s3cretforthebench"));
        env.secrets = secrets;
        env.network = &network;
        env.transport = std::make_shared<QtWebSocketTransport>();
        env.sleeper = std::make_shared<SystemSleeper>();
        Backends::addDesktopServices(env);
        model = std::make_unique<AppModel>(std::move(env));
        bool restored = false;
        [](AppModel *m, bool *done) -> QCoro::Task<void> {
            co_await m->restoreSession();
            *done = true;
        }(model.get(), &restored);
        waitUntil([&] { return restored; }, 20);
        model->setOnboarding(std::nullopt);
    }

    // The room's welcome with `board`, as after a reconnection.
    void welcomeWith(Board board)
    {
        ServerMessage::Welcome welcome;
        welcome.roster = {PartnerID::a, PartnerID::b};
        welcome.names = SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo"));
        welcome.paired = {PartnerID::a, PartnerID::b};
        welcome.board = std::move(board);
        model->handle(ServerMessage(welcome));
    }
};

// The board window at its first size, shown; `up` says whether it came up on the screen.
struct BenchBoardWindow {
    BoardImageStore images;
    std::unique_ptr<CityViewStore> cityViews = stubCityViews();
    std::unique_ptr<BoardFeed> feed;
    std::unique_ptr<BoardWindow> window;
    bool up = false;

    explicit BenchBoardWindow(AppModel &model, const std::function<void(BoardWindow &)> &prepare = {})
    {
        ImageWiring::connect(model, images);
        BoardSurfaceContext context;
        context.images = &images;
        context.cityViews = cityViews.get();
        context.makeBackdrop = [] { return std::make_unique<WindowBackdrop>(); };
        feed = std::make_unique<BoardFeed>(&model, context);
        window = std::make_unique<BoardWindow>(model, *feed, [] {});
        if (prepare)
            prepare(*window);
        window->resize(BoardWindow::firstSize);
        window->present();
        up = waitUntil([this] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 20);
        if (!up)
            std::printf("the window never showed\n");
    }
};

} // namespace plinket::bench
