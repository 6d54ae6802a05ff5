// bench-needs: plinket_app
// A partner's batch of 100 moves handled by an app model that holds the maximal board: the GUI
// thread's time in the handler, and the time until the snapshot is in place on disk. The floor
// does the same work on one thread: apply, encode, write, fsync, rename.

#include "BenchBoards.h"

#include "app/model/AppModel.h"
#include "app/services/BoardStore.h"
#include "platform/keyring/SecretStore.h"
#include "app/shell/Backends.h"
#include "core/sync/QtWebSocketTransport.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdlib>

using namespace plinket;

namespace {

const Date benchNow(1700009999);
const QString coupleId = QStringLiteral("bench-couple");

// Holds the couple token in memory: the benchmark needs no Secret Service.
class MemorySecretStore final : public SecretStore {
public:
    explicit MemorySecretStore(QByteArray token) : m_token(std::move(token)) {}
    QCoro::Task<SecretRead> read(QString account) override
    {
        if (account == QLatin1String("joinToken"))
            co_return SecretRead::found(m_token);
        co_return SecretRead::absent();
    }
    QCoro::Task<SecretOutcome> write(QString, QByteArray) override { co_return SecretOutcome{}; }
    QCoro::Task<SecretOutcome> remove(QString) override { co_return SecretOutcome{}; }

private:
    QByteArray m_token;
};

double wallMilliseconds()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// 100 moves of items on the board, each a newer version, walking the list as bench_apply does.
std::vector<Op> movingBatch(const Board &board, int round)
{
    std::vector<Op> ops;
    std::size_t i = 0;
    while (ops.size() < std::size_t(BoardSpec::maxOpsPerBatch)) {
        BoardItem item = board.items[i % board.items.size()];
        ++i;
        item.center += QPointF(round % 2 ? 3 : -3, -2);
        item.updatedAt = item.updatedAt + 100 + double(i) * 0.001;
        ops.push_back(Op::upsert(std::move(item)));
    }
    return ops;
}

void processEvents()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("serverURL"), QStringLiteral("http://127.0.0.1:9")); // nothing answers
    QNetworkAccessManager network;

    AppModelEnvironment env;
    env.root = dir.path();
    env.settings = &settings;
    env.secrets = std::make_shared<MemorySecretStore>(QStringLiteral("pk1.%1.a.benchsecret").arg(coupleId).toUtf8());
    env.network = &network;
    env.transport = std::make_shared<QtWebSocketTransport>();
    env.sleeper = std::make_shared<SystemSleeper>();
    env.now = [] { return benchNow; };
    env.syncConfiguration.heartbeatInterval = 0;
    Backends::addDesktopServices(env);

    auto owned = std::make_unique<AppModel>(std::move(env));
    AppModel &model = *owned;
    bool restored = false;
    [](AppModel *m, bool *done) -> QCoro::Task<void> {
        co_await m->restoreSession();
        *done = true;
    }(&model, &restored);
    while (!restored)
        processEvents();
    model.handle(ServerMessage::Welcome{PartnerID::a, bench::maximalBoard(), {PartnerID::a}, {}, {PartnerID::a, PartnerID::b}});
    model.waitForSnapshots();
    if (model.board().items.size() != BoardSpec::maxLiveItems) {
        std::fprintf(stderr, "the model does not hold the maximal board\n");
        return EXIT_FAILURE;
    }

    // The model and the floor take turns, so that both meet the disk in the same mood.
    const BoardStore floorStore(AppPaths(dir.path()), QStringLiteral("floor"));
    Board floorBoard = model.board();
    constexpr int rounds = 30;
    double bestHandler = 1e300, bestSnapshot = 1e300, bestFloor = 1e300;
    for (int round = 0; round < rounds; ++round) {
        ServerMessage message = ServerMessage::Ops{QUuid::createUuid(), PartnerID::b, movingBatch(model.board(), round)};
        processEvents();
        double start = wallMilliseconds();
        model.handle(message);
        const double handled = wallMilliseconds();
        model.waitForSnapshots();
        const double saved = wallMilliseconds();
        bestHandler = std::min(bestHandler, handled - start);
        bestSnapshot = std::min(bestSnapshot, saved - start);

        // The floor: the same work on one thread, straight through.
        std::vector<Op> ops = movingBatch(floorBoard, round);
        start = wallMilliseconds();
        floorBoard = BoardLogic::apply(std::move(ops), std::move(floorBoard), benchNow).board;
        floorStore.save(floorBoard);
        bestFloor = std::min(bestFloor, wallMilliseconds() - start);
    }

    // The model's teardown ends its waits; let the tasks it woke finish before the program ends.
    owned.reset();
    processEvents();

    bench::figure("gui_thread_in_handler", bestHandler, "ms");
    bench::figure("until_snapshot_in_place", bestSnapshot, "ms");
    bench::figure("floor_apply_encode_write_fsync_rename", bestFloor, "ms");
    std::printf("ratio: %.3f\n", bestSnapshot / bestFloor);
    return EXIT_SUCCESS;
}
