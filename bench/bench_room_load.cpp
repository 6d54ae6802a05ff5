// Many couples on plinket-room over loopback, both partners connected, clients spread over
// loopback source addresses (a few couples to each) so that the room's per-address limits stay
// out of the way. Two modes:
//
//   (default) paced: every couple's board starts lived-in (BenchBoards' livedInBoard, sent as one
//   batch), then partner a of every couple sends one edit of one of its notes a second for a
//   fixed time, while b receives the relay. Prints, for each number of couples, how long pairing,
//   greeting and making the boards took, the acknowledgement latency p50/p99, the relay p99, the
//   disk's own fsync times meanwhile (a probe writes beside the room every 20 ms), the server's
//   memory and CPU (in all and per batch) and the load clients' own CPU, the bytes the server
//   wrote per acknowledged batch beside the batches' own size, searching upward, and last
//   `couples_held:` the largest number whose acknowledgement p99 stayed under 50 ms with nothing
//   missing.
//   Options: --from N (1000) --step N (1000) --to N (8000) --seconds S (10) --clients T (4);
//   --empty-boards leaves the boards empty and moves one small note (as before lived-in boards).
//
//   --restart: --couples N (4000) couples with lived-in boards, each of which then sends --log L
//   (254) edits as fast as they are acknowledged, so that every couple's log is full; the room
//   is killed (SIGKILL) and started again: `restart_s:` until it listens, and the time until
//   every couple is greeted again.
//
//   --burst: 1000 couples, every partner sends 10 batches, each once the previous one was
//   acknowledged, all at once: throughput, receive latency and the server's peak memory.
//
//   Every mode takes --data DIR, the folder in which the room's data folder is made (the
//   system's temporary folder by default), and first prints the file system it is on and the
//   time one 4 KiB write and fsync takes there (`fsync_floor_ms:`, the median of 200, and
//   `fsync_p99_ms:`).

#include "BenchBoards.h"
#include "EpollEventDispatcher.h"
#include "LoopbackClients.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace plinket;
using namespace plinket::bench;

namespace {

constexpr int kCouplesPerAddress = 4;

// The load clients hold thousands of sockets each, as the room's threads do: they wait alike, or
// their own polling of every socket on every wakeup would be part of what the latencies measure.
std::unique_ptr<QThread> clientThread()
{
    auto thread = std::make_unique<QThread>();
    EpollEventDispatcher::installOn(*thread);
    return thread;
}

void raiseDescriptorLimit()
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
}

QByteArray batchIdOf(const QByteArray &text)
{
    const qsizetype at = text.indexOf("\"batchId\":\"");
    return at < 0 ? QByteArray() : text.mid(at + 11, 36);
}

// CPU time this process (the load clients) has used so far, in seconds.
double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The mount that holds `path`: its file system type and device.
QString fileSystemOf(const QString &path)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QString best;
    QString described = QStringLiteral("unknown");
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3)
            continue;
        const QString point = QString::fromUtf8(fields[1]);
        const bool holds = canonical == point || canonical.startsWith(point.endsWith(u'/') ? point : point + u'/');
        if (holds && point.size() >= best.size()) {
            best = point;
            described = QString::fromUtf8(fields[2] + ' ' + fields[0]) + QStringLiteral(" on ") + point;
        }
    }
    return described;
}

// Times of writing 4 KiB and waiting for fsync in `dir`, in milliseconds, 200 of them: what one
// commit costs at the least there (the median), and how long the disk keeps it waiting at worst
// while others write to it (the 99th percentile).
std::vector<double> fsyncTimesMs(const QString &dir)
{
    const QByteArray file = QFile::encodeName(dir + QStringLiteral("/fsync-probe"));
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    const QByteArray page(4096, 'x');
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        if (::pwrite(fd, page.constData(), std::size_t(page.size()), off_t(i % 64) * 4096) != page.size() || ::fsync(fd) != 0)
            break;
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    ::close(fd);
    ::unlink(file.constData());
    return times;
}

// Writes 4 KiB and waits for fsync in `dir` every 20 ms on a thread of its own while it lives, so
// that a level's figures stand beside what the disk itself did meanwhile.
class FsyncProbe {
public:
    explicit FsyncProbe(const QString &dir)
        : m_file(QFile::encodeName(dir + QStringLiteral("/fsync-probe-run")))
    {
        m_thread = std::thread([this] {
            const int fd = ::open(m_file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            const QByteArray page(4096, 'x');
            for (int i = 0; !m_stop; ++i) {
                QElapsedTimer t;
                t.start();
                if (::pwrite(fd, page.constData(), std::size_t(page.size()), off_t(i % 64) * 4096) != page.size()
                    || ::fsync(fd) != 0)
                    break;
                const double ms = double(t.nsecsElapsed()) / 1e6;
                {
                    QMutexLocker lock(&m_mutex);
                    m_times.push_back(ms);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::close(fd);
            ::unlink(m_file.constData());
        });
    }
    ~FsyncProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    std::vector<double> times()
    {
        QMutexLocker lock(&m_mutex);
        return m_times;
    }

private:
    QByteArray m_file;
    std::atomic<bool> m_stop = false;
    QMutex m_mutex;
    std::vector<double> m_times;
    std::thread m_thread;
};

QString dataOption()
{
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--data"));
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

void describeDisk(const RoomProcess &room)
{
    std::printf("data: %s (%s)\n", qPrintable(room.dataDir()), qPrintable(fileSystemOf(room.dataDir())));
    const std::vector<double> fsyncs = fsyncTimesMs(room.dataDir());
    print("fsync_floor_ms", percentile(fsyncs, 50), "ms");
    print("fsync_p99_ms", percentile(fsyncs, 99), "ms");
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("machine_load: %.1f %.1f %.1f (1, 5, 15 min) on %d processors\n", load[0], load[1], load[2],
                    QThread::idealThreadCount());
}

// The lived-in board every couple starts with; each couple's copy has items of its own.
const Board &templateBoard()
{
    static const Board board = livedInBoard(20260601);
    return board;
}

// ---- paced ----

// The couples of one client thread: opens their sockets, sends for a while, records latencies.
class PacedWorker : public QObject {
public:
    struct Couple {
        std::unique_ptr<LoopbackWebSocket> a;
        std::unique_ptr<LoopbackWebSocket> b;
        QUuid item = QUuid::createUuid();
        int sent = 0;
        QHash<QByteArray, qint64> waitingAck;   // batch → sent at (ns on the worker's clock)
        QHash<QByteArray, qint64> waitingRelay;
        double phase = 0; // of the second, when this couple sends
        qint64 nextAt = 0;
        std::vector<BoardItem> notes; // of its board, which its edits change
        QByteArray seedId;            // the batch that made its board
        int fillLeft = 0;             // edits still to send, each on the last one's acknowledgement
    };

    std::atomic<int> welcomed = 0;
    std::atomic<int> closed = 0;
    std::atomic<int> seeded = 0;
    std::atomic<int> filled = 0;

    PacedWorker()
        : m_tick(this)
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] { tick(); });
    }

    void add(const std::vector<Pair> &pairs, quint16 port, int firstIndex)
    {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const Pair &pair = pairs[i];
            const QString source = loopbackSource((firstIndex + int(i)) / kCouplesPerAddress);
            const QString path = QStringLiteral("/couples/") + pair.coupleId + QStringLiteral("/ws");
            auto couple = std::make_unique<Couple>();
            Couple *c = couple.get();
            c->a = std::make_unique<LoopbackWebSocket>(source, port, path, pair.tokenA);
            c->b = std::make_unique<LoopbackWebSocket>(source, port, path, pair.tokenB);
            for (LoopbackWebSocket *s : {c->a.get(), c->b.get()}) {
                s->onClosed = [this] { ++closed; };
            }
            c->a->onText = [this, c](const QByteArray &text) {
                const QByteArray type = messageType(QString::fromUtf8(text.left(64)));
                if (type == "welcome") {
                    ++welcomed;
                } else if (type == "ack") {
                    const QByteArray id = batchIdOf(text);
                    if (id == c->seedId)
                        ++seeded;
                    if (c->fillLeft > 0) {
                        if (--c->fillLeft == 0)
                            ++filled;
                        else
                            c->a->sendText(edit(*c));
                    }
                    done(c->waitingAck, text, m_ack);
                }
            };
            c->b->onText = [this, c](const QByteArray &text) {
                const QByteArray type = messageType(QString::fromUtf8(text.left(64)));
                if (type == "welcome")
                    ++welcomed;
                else if (type == "ops")
                    done(c->waitingRelay, text, m_relay);
            };
            m_couples.push_back(std::move(couple));
        }
    }

    // Every couple not yet given its lived-in board sends it.
    void seed()
    {
        for (const auto &c : m_couples) {
            if (!c->seedId.isEmpty())
                continue;
            Board board = templateBoard();
            std::vector<Op> ops;
            for (BoardItem &item : board.items) {
                item.id = QUuid::createUuid();
                if (item.kind() == ItemKind::note)
                    c->notes.push_back(item);
                ops.push_back(Op::upsert(item));
            }
            const QByteArray text = QByteArray::fromStdString(Wire::dump(ClientMessage::ops(QUuid::createUuid(), ops).toJson()));
            c->seedId = batchIdOf(text);
            c->a->sendText(text);
        }
    }
    // Every couple sends `edits` edits, each as soon as the last one is acknowledged.
    void fill(int edits)
    {
        for (const auto &c : m_couples) {
            c->fillLeft = edits;
            c->a->sendText(edit(*c));
        }
    }

    // Every couple sends once a second, at its own moment of the second, until `ms` have passed.
    void start(int ms)
    {
        m_ack.clear();
        m_relay.clear();
        m_sent = 0;
        m_sentBytes = 0;
        m_clock.start();
        m_until = qint64(ms) * 1'000'000;
        for (std::size_t i = 0; i < m_couples.size(); ++i) {
            m_couples[i]->phase = double(i) / double(m_couples.size());
            m_couples[i]->nextAt = qint64(m_couples[i]->phase * 1e9);
            m_couples[i]->waitingAck.clear();
            m_couples[i]->waitingRelay.clear();
        }
        m_tick.start(2);
    }

    struct Result {
        std::vector<double> ack;
        std::vector<double> relay;
        long long sent = 0;
        long long missing = 0;
        long long sentBytes = 0;
    };
    Result result()
    {
        Result out{m_ack, m_relay, m_sent, 0, m_sentBytes};
        for (const auto &c : m_couples)
            out.missing += c->waitingAck.size() + c->waitingRelay.size();
        return out;
    }
    bool sending() const { return m_tick.isActive(); }

private:
    void done(QHash<QByteArray, qint64> &waiting, const QByteArray &text, std::vector<double> &into)
    {
        const auto it = waiting.find(batchIdOf(text));
        if (it == waiting.end())
            return;
        into.push_back(double(m_clock.nsecsElapsed() - it.value()) / 1000);
        waiting.erase(it);
    }

    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (now >= m_until) {
            m_tick.stop();
            return;
        }
        for (const auto &c : m_couples) {
            if (c->nextAt > now || !c->a->isOpen())
                continue;
            const QByteArray text = c->notes.empty() ? oneOpBatch(c->sent++, PartnerID::a, c->item) : edit(*c);
            const QByteArray id = batchIdOf(text);
            const qint64 at = m_clock.nsecsElapsed();
            c->waitingAck.insert(id, at);
            c->waitingRelay.insert(id, at);
            c->a->sendText(text);
            ++m_sent;
            m_sentBytes += text.size();
            c->nextAt += 1'000'000'000;
        }
    }

    // An edit of one of the couple's notes: moved, and later than any edit before it.
    static QByteArray edit(Couple &c)
    {
        const int n = c.sent++;
        BoardItem item = c.notes[std::size_t(n) % c.notes.size()];
        item.center = QPointF(100 + n % 1400, 80 + (n * 7) % 840);
        item.updatedAt = Date(1750000000 + n * 0.001);
        return QByteArray::fromStdString(Wire::dump(ClientMessage::ops(QUuid::createUuid(), {Op::upsert(item)}).toJson()));
    }

    std::vector<std::unique_ptr<Couple>> m_couples;
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_until = 0;
    long long m_sent = 0;
    long long m_sentBytes = 0;
    std::vector<double> m_ack;
    std::vector<double> m_relay;
};

// Runs fn on the worker's thread and waits.
template <typename Fn>
void onWorker(PacedWorker *worker, Fn fn)
{
    QMetaObject::invokeMethod(worker, fn, Qt::BlockingQueuedConnection);
}

QStringList argumentsOf()
{
    return QCoreApplication::arguments();
}

int option(const char *name, int fallback)
{
    const QStringList args = argumentsOf();
    const qsizetype at = args.indexOf(QString::fromLatin1(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

int runPaced()
{
    const int from = option("--from", 1000);
    const int step = option("--step", 1000);
    const int to = option("--to", 8000);
    const int seconds = option("--seconds", 10);
    const int clients = option("--clients", 4);

    RoomProcess room(dataOption());
    describeDisk(room);
    print("board_bytes", static_cast<long long>(Wire::dump(templateBoard().toJson()).size()), "bytes of JSON");
    const quint16 port = quint16(room.url().port());
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<PacedWorker *> workers;
    for (int i = 0; i < clients; ++i) {
        auto thread = clientThread();
        auto *worker = new PacedWorker;
        worker->moveToThread(thread.get());
        thread->start();
        workers.push_back(worker);
        threads.push_back(std::move(thread));
    }
    const auto cleanUp = qScopeGuard([&] {
        for (std::size_t i = 0; i < workers.size(); ++i) {
            PacedWorker *w = workers[i];
            QMetaObject::invokeMethod(w, [w] { delete w; }, Qt::BlockingQueuedConnection);
            threads[i]->quit();
            threads[i]->wait();
        }
    });

    int couples = 0;
    int held = 0;
    // The workers count on their own threads: look at the counts now and then.
    QTimer poll;
    poll.start(20);
    for (int target = from; target <= to; target += step) {
        // Pair and connect the couples that this level adds, spread over the client threads.
        QElapsedTimer phase;
        phase.start();
        const std::vector<Pair> pairs = makePairsFromLoopback(port, target - couples, kCouplesPerAddress,
                                                              couples / kCouplesPerAddress);
        for (std::size_t w = 0; w < workers.size(); ++w) {
            // Each couple's sockets come from the source address it was paired from.
            PacedWorker *worker = workers[w];
            const int base = couples;
            onWorker(worker, [worker, port, base, w, &pairs, n = workers.size()] {
                for (std::size_t i = w; i < pairs.size(); i += n)
                    worker->add({pairs[i]}, port, base + int(i));
            });
        }
        couples = target;
        const double paired = double(phase.restart()) / 1000;
        waitFor([&] {
            int welcomed = 0;
            for (PacedWorker *w : workers)
                welcomed += w->welcomed;
            return welcomed == 2 * couples;
        }, 120'000, "the sockets to be welcomed");
        const double welcomed = double(phase.restart()) / 1000;
        if (!argumentsOf().contains(QStringLiteral("--empty-boards"))) {
            for (PacedWorker *w : workers)
                onWorker(w, [w] { w->seed(); });
            waitFor([&] {
                int seeded = 0;
                for (PacedWorker *w : workers)
                    seeded += w->seeded;
                return seeded == couples;
            }, 600'000, "the boards to be made");
        }
        const double seeded = double(phase.restart()) / 1000;

        const double cpuBefore = room.cpuSeconds();
        const double ownCpuBefore = ownCpuSeconds();
        const qint64 writtenBefore = room.writtenBytes();
        std::optional<FsyncProbe> probe(std::in_place, room.dataDir());
        // On stderr, unbuffered, so that a profiler can be started on the room for the run alone.
        std::fprintf(stderr, "run: %d couples for %d s from now\n", couples, seconds);
        QElapsedTimer wall;
        wall.start();
        for (PacedWorker *w : workers)
            onWorker(w, [w, seconds] { w->start(seconds * 1000); });
        waitFor([&] { return wall.elapsed() >= seconds * 1000 + 2000; }, seconds * 1000 + 10'000, "the paced run");
        const double cpu = (room.cpuSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000);
        const double ownCpu = (ownCpuSeconds() - ownCpuBefore) / (double(wall.elapsed()) / 1000);
        const qint64 written = room.writtenBytes() - writtenBefore;
        const std::vector<double> fsyncs = probe->times();
        probe.reset();

        std::vector<double> ack;
        std::vector<double> relay;
        long long sent = 0;
        long long missing = 0;
        long long sentBytes = 0;
        int closed = 0;
        for (PacedWorker *w : workers) {
            PacedWorker::Result r;
            onWorker(w, [w, &r] { r = w->result(); });
            ack.insert(ack.end(), r.ack.begin(), r.ack.end());
            relay.insert(relay.end(), r.relay.begin(), r.relay.end());
            sent += r.sent;
            sentBytes += r.sentBytes;
            missing += r.missing;
            closed += w->closed;
        }
        const double ackP99 = percentile(ack, 99) / 1000;
        double load[3] = {0, 0, 0};
        getloadavg(load, 3);
        std::printf("-- %d couples (machine load %.1f)\n", couples, load[0]);
        print("couples", static_cast<long long>(couples), "couples");
        std::printf("setup: %.1f s pairing, %.1f s until welcomed, %.1f s until the boards were made\n", paired,
                    welcomed, seeded);
        print("batches", sent, "batches");
        print("missing", missing + closed, "batches or sockets");
        print("ack_p50", percentile(ack, 50) / 1000, "ms");
        print("ack_p99", ackP99, "ms");
        print("relay_p50", percentile(relay, 50) / 1000, "ms");
        print("relay_p99", percentile(relay, 99) / 1000, "ms");
        print("run_fsync_p50", percentile(fsyncs, 50), "ms (the disk meanwhile)");
        print("run_fsync_p99", percentile(fsyncs, 99), "ms");
        print("server_rss", double(room.memoryKiB("VmRSS:")) / 1024, "MiB");
        print("server_cpu", cpu * 100, "% of one core");
        print("server_cpu_per_batch", sent > 0 ? cpu * double(wall.elapsed()) / 1000 / double(sent) * 1e6 : 0, "us");
        print("clients_cpu", ownCpu * 100, "% of one core");
        const double batchBytes = sent > 0 ? double(sentBytes) / double(sent) : 0;
        const double perBatch = ack.empty() ? 0 : double(written) / double(ack.size());
        print("batch_bytes", batchBytes, "bytes (a batch's own encoded size, on average)");
        print("bytes_per_batch", perBatch, "bytes written per acknowledged batch");
        print("bytes_per_batch_ratio", batchBytes > 0 ? perBatch / batchBytes : 0, "x the batch's size");
        if (ackP99 >= 50 || missing > 0 || closed > 0 || sent == 0)
            break;
        held = couples;
    }
    print("server_peak_rss", double(room.peakMemoryKiB()) / 1024, "MiB");
    print("couples_held", static_cast<long long>(held), "couples");
    return 0;
}

// ---- restart ----

int runRestart()
{
    const int couples = option("--couples", 4000);
    // With the board's own batch, one short of the room's checkpoint every 256 batches.
    const int edits = option("--log", 254);
    const int clients = option("--clients", 4);

    RoomProcess room(dataOption());
    describeDisk(room);
    // The workers count on their own threads: look at the counts now and then.
    QTimer poll;
    poll.start(20);
    const auto greetAll = [&](quint16 port, const std::vector<Pair> &pairs, std::vector<PacedWorker *> &workers,
                             std::vector<std::unique_ptr<QThread>> &threads) {
        for (int i = 0; i < clients; ++i) {
            auto thread = clientThread();
            auto *worker = new PacedWorker;
            worker->moveToThread(thread.get());
            thread->start();
            onWorker(worker, [worker, port, i, &pairs, clients] {
                for (std::size_t k = std::size_t(i); k < pairs.size(); k += std::size_t(clients))
                    worker->add({pairs[k]}, port, int(k));
            });
            workers.push_back(worker);
            threads.push_back(std::move(thread));
        }
        QElapsedTimer wall;
        wall.start();
        waitFor([&] {
            int welcomed = 0;
            for (PacedWorker *w : workers)
                welcomed += w->welcomed;
            return welcomed == 2 * int(pairs.size());
        }, 600'000, "the sockets to be welcomed");
        return double(wall.nsecsElapsed()) / 1e9;
    };
    const auto end = [](std::vector<PacedWorker *> &workers, std::vector<std::unique_ptr<QThread>> &threads) {
        for (std::size_t i = 0; i < workers.size(); ++i) {
            PacedWorker *w = workers[i];
            QMetaObject::invokeMethod(w, [w] { delete w; }, Qt::BlockingQueuedConnection);
            threads[i]->quit();
            threads[i]->wait();
        }
        workers.clear();
        threads.clear();
    };
    const std::vector<Pair> pairs = makePairsFromLoopback(quint16(room.url().port()), couples, kCouplesPerAddress);
    std::vector<PacedWorker *> workers;
    std::vector<std::unique_ptr<QThread>> threads;
    greetAll(quint16(room.url().port()), pairs, workers, threads);
    for (PacedWorker *w : workers)
        onWorker(w, [w] { w->seed(); });
    const auto count = [&](std::atomic<int> PacedWorker::*what) {
        int n = 0;
        for (PacedWorker *w : workers)
            n += w->*what;
        return n;
    };
    waitFor([&] { return count(&PacedWorker::seeded) == couples; }, 600'000, "the boards to be made");
    QElapsedTimer filling;
    filling.start();
    if (edits > 0) {
        for (PacedWorker *w : workers)
            onWorker(w, [w, edits] { w->fill(edits); });
        waitFor([&] { return count(&PacedWorker::filled) == couples; }, 3'600'000, "the logs to fill");
    }
    print("logged", static_cast<long long>(couples) * (edits + 1), "batches");
    print("fill_throughput", double(couples) * edits / (double(filling.nsecsElapsed()) / 1e9), "batches/s");
    qint64 stored = 0;
    for (const QFileInfo &file : QDir(room.dataDir()).entryInfoList(QDir::Files))
        stored += file.size();
    print("data_bytes", double(stored) / 1024 / 1024, "MiB");

    // Killed with every socket open: no room closes, so nothing is stored whole on the way out.
    room.kill();
    end(workers, threads);
    print("restart_s", room.start(), "s (until it listens)");
    print("restart_welcomed_s", greetAll(quint16(room.url().port()), pairs, workers, threads),
          "s (until every couple is greeted again, after it listens)");
    end(workers, threads);
    return 0;
}

// ---- burst ----

constexpr int kBurstCouples = 1000;
constexpr int kBatchesEach = 10;

struct Partner {
    std::unique_ptr<LoopbackWebSocket> socket;
    PartnerID slot = PartnerID::a;
    Partner *other = nullptr;
    QUuid item = QUuid::createUuid();
    int sent = 0;
    int received = 0;
    bool welcomed = false;
    QElapsedTimer sentAt; // of the batch on its way
};

int runBurst()
{
    RoomProcess room(dataOption());
    describeDisk(room);
    const quint16 port = quint16(room.url().port());
    const std::vector<Pair> pairs = makePairsFromLoopback(port, kBurstCouples, kCouplesPerAddress);
    const qint64 idleMemory = room.peakMemoryKiB();

    std::vector<std::unique_ptr<Partner>> partners;
    std::vector<double> latencies;
    latencies.reserve(std::size_t(kBurstCouples) * kBatchesEach * 2);
    int welcomed = 0;
    int finished = 0;
    const auto send = [](Partner &p) {
        p.sentAt.start();
        p.socket->sendText(oneOpBatch(p.sent, p.slot, p.item));
        ++p.sent;
    };
    for (int i = 0; i < kBurstCouples; ++i) {
        const Pair &pair = pairs[std::size_t(i)];
        const QString source = loopbackSource(i / kCouplesPerAddress);
        const QString path = QStringLiteral("/couples/") + pair.coupleId + QStringLiteral("/ws");
        auto a = std::make_unique<Partner>();
        auto b = std::make_unique<Partner>();
        a->slot = PartnerID::a;
        b->slot = PartnerID::b;
        a->other = b.get();
        b->other = a.get();
        a->socket = std::make_unique<LoopbackWebSocket>(source, port, path, pair.tokenA);
        b->socket = std::make_unique<LoopbackWebSocket>(source, port, path, pair.tokenB);
        for (Partner *p : {a.get(), b.get()}) {
            p->socket->onText = [&, p, send](const QByteArray &text) {
                const QByteArray type = messageType(QString::fromUtf8(text.left(64)));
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
            };
        }
        partners.push_back(std::move(a));
        partners.push_back(std::move(b));
    }
    waitFor([&] { return welcomed == int(partners.size()); }, 120'000, "the sockets to be welcomed");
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
    print("couples", static_cast<long long>(kBurstCouples), "couples");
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
    // Thousands of sockets per client thread: the GLib event loop looks them up in lists.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    raiseDescriptorLimit();
    try {
        if (app.arguments().contains(QStringLiteral("--restart")))
            return runRestart();
        return app.arguments().contains(QStringLiteral("--burst")) ? runBurst() : runPaced();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_room_load: %s\n", e.what());
        return 1;
    }
}
