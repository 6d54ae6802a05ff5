// Send-to-receive latency of one-operation batches from partner a to partner b through
// plinket-room on loopback, next to a bare QWebSocket relay of the same frames in the same run.
// Both are paced alike: each batch is sent once the previous one has arrived. The room's
// acknowledgements (sent once a batch is stored) come in meanwhile; the run waits for all of them.

#include "RoomBenchSupport.h"

#include <QTextStream>
#include <QWebSocketServer>

using namespace plinket;
using namespace plinket::bench;

namespace {

constexpr int kBatches = 1000;
constexpr int kWarmUp = 20;

// The floor: a process that passes every text frame from the socket at "/a" to the one at "/b".
int runBareRelay()
{
    QWebSocketServer server(QStringLiteral("bare"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QWebSocket *a = nullptr;
    QWebSocket *b = nullptr;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        while (QWebSocket *socket = server.nextPendingConnection()) {
            if (socket->requestUrl().path() == u"/a") {
                a = socket;
                QObject::connect(a, &QWebSocket::textMessageReceived, [&](const QString &text) {
                    if (b) {
                        b->sendTextMessage(text);
                        b->flush();
                    }
                });
            } else {
                b = socket;
            }
            QObject::connect(socket, &QWebSocket::disconnected, &QCoreApplication::quit);
        }
    });
    QTextStream(stdout) << server.serverPort() << Qt::endl;
    return QCoreApplication::exec();
}

struct Ends {
    std::unique_ptr<QWebSocket> a;
    std::unique_ptr<QWebSocket> b;
    int acks = 0;     // received by a
    int arrived = 0;  // batches received by b
};

void listen(Ends &ends)
{
    QObject::connect(ends.a.get(), &QWebSocket::textMessageReceived, [&](const QString &t) {
        if (messageType(t) == "ack")
            ++ends.acks;
    });
    QObject::connect(ends.b.get(), &QWebSocket::textMessageReceived, [&](const QString &t) {
        if (messageType(t) == "ops")
            ++ends.arrived;
    });
}

// Latencies in microseconds of `frames` sent from a to b, one after the other.
std::vector<double> measure(Ends &ends, const std::vector<QByteArray> &frames)
{
    std::vector<double> latencies;
    QElapsedTimer clock;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int before = ends.arrived;
        clock.start();
        ends.a->sendTextMessage(QString::fromUtf8(frames[i]));
        ends.a->flush();
        waitFor([&] { return ends.arrived > before; }, 10'000, "the batch to arrive");
        if (i >= std::size_t(kWarmUp))
            latencies.push_back(double(clock.nsecsElapsed()) / 1000);
    }
    return latencies;
}

int run()
{
    std::vector<QByteArray> frames;
    const QUuid item = QUuid::createUuid();
    for (int i = 0; i < kBatches + kWarmUp; ++i)
        frames.push_back(oneOpBatch(i, PartnerID::a, item));

    RoomProcess room;
    const Pair pair = makePairs(room.url(), 1).front();
    Ends roomEnds{openRoomSocket(room.url(), pair.coupleId, pair.tokenA),
                  openRoomSocket(room.url(), pair.coupleId, pair.tokenB), {}, {}};
    listen(roomEnds);
    waitFor([&] {
        return roomEnds.a->state() == QAbstractSocket::ConnectedState && roomEnds.b->state() == QAbstractSocket::ConnectedState;
    }, 10'000, "the room's sockets");
    QElapsedTimer wall;
    wall.start();
    const std::vector<double> ours = measure(roomEnds, frames);
    waitFor([&] { return roomEnds.acks == int(frames.size()); }, 60'000, "every acknowledgement");
    const double storedSeconds = double(wall.nsecsElapsed()) / 1e9;

    QProcess relay;
    relay.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-relay")});
    waitFor([&] { return relay.canReadLine(); }, 10'000, "the bare relay");
    const QString port = QString::fromUtf8(relay.readLine()).trimmed();
    Ends bareEnds;
    bareEnds.b = std::make_unique<QWebSocket>();
    bareEnds.b->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/b").arg(port)));
    waitFor([&] { return bareEnds.b->state() == QAbstractSocket::ConnectedState; }, 10'000, "the relay's b");
    bareEnds.a = std::make_unique<QWebSocket>();
    bareEnds.a->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/a").arg(port)));
    waitFor([&] { return bareEnds.a->state() == QAbstractSocket::ConnectedState; }, 10'000, "the relay's a");
    listen(bareEnds);
    const std::vector<double> floor = measure(bareEnds, frames);
    bareEnds.a->close();
    relay.waitForFinished(5000);

    print("batches", static_cast<long long>(ours.size()), "batches");
    print("room_p50", percentile(ours, 50), "us");
    print("room_p99", percentile(ours, 99), "us");
    print("room_all_stored_after", storedSeconds, "s");
    print("bare_relay_p50", percentile(floor, 50), "us");
    print("bare_relay_p99", percentile(floor, 99), "us");
    std::printf("ratio: %.2f\n", percentile(ours, 50) / percentile(floor, 50));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--bare-relay")))
        return runBareRelay();
    try {
        return run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_room_latency: %s\n", e.what());
        return 1;
    }
}
