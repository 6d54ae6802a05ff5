// 1000 couples with both partners connected to plinket-room on loopback; every partner sends 10
// one-operation batches, each once its previous one was acknowledged, all couples at once.
// Reports throughput, the partner's receive latency and the server's peak memory.

#include "RoomBenchSupport.h"

#include <sys/resource.h>

using namespace plinket;
using namespace plinket::bench;

namespace {

constexpr int kCouples = 1000;
constexpr int kBatchesEach = 10;
constexpr int kConnectWave = 100;

struct Partner {
    std::unique_ptr<QWebSocket> socket;
    PartnerID slot = PartnerID::a;
    Partner *other = nullptr;
    QUuid item = QUuid::createUuid();
    int sent = 0;
    int received = 0;
    bool welcomed = false;
    QElapsedTimer sentAt; // of the batch on its way
};

int run()
{
    // Two sockets per partner pair on each side of loopback: make room for the descriptors.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    RoomProcess room;
    const std::vector<Pair> pairs = makePairs(room.url(), kCouples);
    const qint64 idleMemory = room.peakMemoryKiB();

    std::vector<std::unique_ptr<Partner>> partners;
    std::vector<double> latencies;
    latencies.reserve(std::size_t(kCouples) * kBatchesEach * 2);
    int welcomed = 0;
    int finished = 0;

    const auto send = [](Partner &p) {
        p.sentAt.start();
        p.socket->sendTextMessage(QString::fromUtf8(oneOpBatch(p.sent, p.slot, p.item)));
        ++p.sent;
    };
    for (int wave = 0; wave < kCouples; wave += kConnectWave) {
        for (int i = wave; i < std::min(kCouples, wave + kConnectWave); ++i) {
            const Pair &pair = pairs[std::size_t(i)];
            auto a = std::make_unique<Partner>();
            auto b = std::make_unique<Partner>();
            a->slot = PartnerID::a;
            b->slot = PartnerID::b;
            a->other = b.get();
            b->other = a.get();
            a->socket = openRoomSocket(room.url(), pair.coupleId, pair.tokenA);
            b->socket = openRoomSocket(room.url(), pair.coupleId, pair.tokenB);
            for (Partner *p : {a.get(), b.get()}) {
                QObject::connect(p->socket.get(), &QWebSocket::textMessageReceived, [&, p, send](const QString &text) {
                    const QByteArray type = messageType(text);
                    if (type == "welcome" && !p->welcomed) {
                        p->welcomed = true;
                        ++welcomed;
                    } else if (type == "ops") {
                        latencies.push_back(double(p->other->sentAt.nsecsElapsed()) / 1000);
                        ++p->received;
                    } else if (type == "ack") {
                        if (p->sent < kBatchesEach)
                            send(*p);
                        else
                            ++finished;
                    }
                });
            }
            partners.push_back(std::move(a));
            partners.push_back(std::move(b));
        }
        waitFor([&] { return welcomed == int(partners.size()); }, 60'000, "the sockets to be welcomed");
    }
    const qint64 connectedMemory = room.peakMemoryKiB();

    const double cpuBefore = room.cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (auto &p : partners)
        send(*p);
    waitFor([&] { return finished == int(partners.size()); }, 600'000, "every batch to be acknowledged");
    waitFor([&] {
        int received = 0;
        for (const auto &p : partners)
            received += p->received;
        return received == int(partners.size()) * kBatchesEach;
    }, 60'000, "every batch to arrive");
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double serverCpu = room.cpuSeconds() - cpuBefore;

    const long long batches = static_cast<long long>(partners.size()) * kBatchesEach;
    print("couples", static_cast<long long>(kCouples), "couples");
    print("sockets", static_cast<long long>(partners.size()), "sockets");
    print("batches", batches, "batches");
    print("elapsed", seconds, "s");
    print("throughput", double(batches) / seconds, "batches/s");
    print("server_cpu_per_batch", serverCpu / double(batches) * 1e6, "us");
    print("latency_p50", percentile(latencies, 50), "us");
    print("latency_p99", percentile(latencies, 99), "us");
    print("server_peak_memory_paired", double(idleMemory) / 1024, "MiB");
    print("server_peak_memory_connected", double(connectedMemory) / 1024, "MiB");
    print("server_peak_memory", double(room.peakMemoryKiB()) / 1024, "MiB");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        return run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_room_load: %s\n", e.what());
        return 1;
    }
}
