// bench-needs: plinket_app
// A partner's batch of 100 moves handled by an app model that holds the maximal board: the GUI
// thread's time in the handler, and the time until the snapshot is in place on disk. The floor
// does the same work on one thread: apply, encode, write, fsync, rename.
// Then this computer's own batches of 100 moves, sent through the model's sync client (no room
// answers, so each is stored in the outbox and queued): the GUI thread's time per batch without
// the disk, the wall time of the send call itself, and the time until the batch is durably in
// the outbox.

#include "BenchBoards.h"

#include "app/model/AppModel.h"
#include "app/services/BoardStore.h"
#include "platform/keyring/SecretStore.h"
#include "app/shell/Backends.h"
#include "core/sync/QtWebSocketTransport.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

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

// The CPU time this thread has used. A thread blocked on the disk (fsync) or idle in the event
// loop uses none, so over a send it counts only the work the GUI thread itself does.
double threadCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the task to its end in a blocking event loop, so that the wait for the disk costs this
// thread no CPU time, and returns its value; a failure ends the program.
template <typename T>
T runBlocking(QCoro::Task<T> task)
{
    std::optional<T> value;
    QEventLoop loop;
    [](QCoro::Task<T> t, std::optional<T> *v, QEventLoop *l) -> QCoro::Task<void> {
        try {
            v->emplace(co_await t);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "send: %s\n", e.what());
            std::exit(EXIT_FAILURE);
        }
        l->quit();
    }(std::move(task), &value, &loop);
    if (!value)
        loop.exec();
    return std::move(*value);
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

    // This computer's batches, handed to the model's sync client: each send is run to its end
    // (stored in the outbox and queued, as no room answers) before the next. gui_thread_ms is the
    // GUI thread's CPU time from the call until the send has finished, divided by the number of
    // batches: the work it does itself, without the disk, since a thread blocked in fsync or idle
    // in the event loop uses no CPU time. send_call_ms is the wall time until the call returns,
    // the stretch for which the GUI thread is held at once (by the disk too, when the write is
    // made on it); until_batch_durable_ms the wall time until the batch is on disk and the send
    // has finished.
    const std::shared_ptr<SyncClient> client = model.syncClient();
    if (!client) {
        std::fprintf(stderr, "the model has no sync client\n");
        return EXIT_FAILURE;
    }
    constexpr int sends = 100;
    double sendCpu = 0;
    std::vector<double> callTimes, durableTimes;
    for (int round = 0; round < sends; ++round) {
        std::vector<Op> ops = movingBatch(model.board(), round);
        const QUuid batchId = QUuid::createUuid();
        processEvents();
        const double cpuStart = threadCpuMilliseconds();
        const double start = wallMilliseconds();
        QCoro::Task<SyncClient::SendOutcome> task = client->send(std::move(ops), batchId);
        callTimes.push_back(wallMilliseconds() - start);
        runBlocking(std::move(task));
        durableTimes.push_back(wallMilliseconds() - start);
        sendCpu += threadCpuMilliseconds() - cpuStart;
    }
    if (runBlocking(client->pendingCount()) < sends) {
        std::fprintf(stderr, "the sent batches are not all in the outbox\n");
        return EXIT_FAILURE;
    }

    // The model's teardown ends its waits; let the tasks it woke finish before the program ends.
    owned.reset();
    processEvents();

    bench::figure("gui_thread_in_handler", bestHandler, "ms");
    bench::figure("until_snapshot_in_place", bestSnapshot, "ms");
    bench::figure("floor_apply_encode_write_fsync_rename", bestFloor, "ms");
    bench::figure("gui_thread_ms", sendCpu / sends, "ms");
    bench::figure("send_call_ms", median(callTimes), "ms");
    bench::figure("until_batch_durable_ms", median(durableTimes), "ms");
    // The snapshot against its floor: last, as every bench that has a floor prints it.
    std::printf("ratio: %.3f\n", bestSnapshot / bestFloor);
    return EXIT_SUCCESS;
}
