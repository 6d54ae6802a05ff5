// Send-to-receive latency of one-operation batches from partner a to partner b through
// plinket-room on loopback, next to a bare QWebSocket relay of the same frames in the same run.
// Each batch is sent once the previous one has arrived (and, in the room, been acknowledged).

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
    QList<QByteArray> atA; // message types received by a
    QList<QByteArray> atB;
};

void listen(Ends &ends)
{
    QObject::connect(ends.a.get(), &QWebSocket::textMessageReceived, [&](const QString &t) { ends.atA.append(messageType(t)); });
    QObject::connect(ends.b.get(), &QWebSocket::textMessageReceived, [&](const QString &t) { ends.atB.append(messageType(t)); });
}

// Latencies in microseconds of `frames` sent from a to b; `acknowledged` waits for a's ack too.
std::vector<double> measure(Ends &ends, const std::vector<QByteArray> &frames, bool acknowledged)
{
    std::vector<double> latencies;
    QElapsedTimer clock;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ends.atA.clear();
        ends.atB.clear();
        clock.start();
        ends.a->sendTextMessage(QString::fromUtf8(frames[i]));
        ends.a->flush();
        waitFor([&] { return ends.atB.contains("ops"); }, 10'000, "the batch to arrive");
        const double us = double(clock.nsecsElapsed()) / 1000;
        if (acknowledged)
            waitFor([&] { return ends.atA.contains("ack"); }, 10'000, "the acknowledgement");
        if (i >= std::size_t(kWarmUp))
            latencies.push_back(us);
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
    waitFor([&] { return roomEnds.atA.contains("welcome") && roomEnds.atB.contains("welcome"); }, 10'000, "the welcomes");
    const std::vector<double> ours = measure(roomEnds, frames, true);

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
    const std::vector<double> floor = measure(bareEnds, frames, false);
    bareEnds.a->close();
    relay.waitForFinished(5000);

    print("batches", static_cast<long long>(ours.size()), "batches");
    print("room_p50", percentile(ours, 50), "us");
    print("room_p99", percentile(ours, 99), "us");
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
