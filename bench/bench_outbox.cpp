// Appends and acknowledges 1000 batches of 10 operations in a temporary folder and compares the
// median append with the floor: a bare write + fsync + rename + folder fsync of the same bytes.
// Each append and acknowledgement is awaited to its end (the files are handled on the outbox's
// worker thread), so its time includes the hand-over to the worker and back.
// Usage: bench_outbox [folder in which to make the temporary folder; default: the current one]

#include "core/sync/DurableOutbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace plinket;

namespace {

constexpr int batches = 1000;
constexpr int opsPerBatch = 10;

std::vector<Op> makeOps(int batch)
{
    std::vector<Op> ops;
    for (int i = 0; i < opsPerBatch; ++i) {
        if (i % 5 == 4)
            ops.push_back(Op::setBackground(BackgroundID::sky));
        else
            ops.push_back(Op::remove(QUuid::createUuid(), Date(1700000000.0 + batch + i / 1000.0)));
    }
    return ops;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The task's value, once the event loop has run it to its end; a failure ends the program.
template <typename T>
T finished(QCoro::Task<T> task)
{
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    QEventLoop loop;
    [](QCoro::Task<T> t, std::optional<Value> *v, QEventLoop *l) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
                v->emplace(true);
            } else {
                v->emplace(co_await t);
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "outbox: %s\n", e.what());
            std::exit(1);
        }
        l->quit();
    }(std::move(task), &value, &loop);
    if (!value)
        loop.exec();
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

bool check(bool ok, const char *what)
{
    if (!ok)
        std::perror(what);
    return ok;
}

// The least any durable append can do: the same bytes, written, flushed, renamed, folder flushed.
bool floorWrite(int folder, const std::string &bytes, const std::string &tmpName, const std::string &finalName)
{
    const int fd = ::openat(folder, tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (!check(fd >= 0, "open"))
        return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return check(written, "write") && check(::renameat(folder, tmpName.c_str(), folder, finalName.c_str()) == 0, "rename")
        && check(::fsync(folder) == 0, "fsync folder");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir root(base + "/bench_outbox-XXXXXX");
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder in %s\n", qPrintable(base));
        return 1;
    }
    const QString outboxFolder = root.path() + "/outbox";
    const QString floorFolder = root.path() + "/floor";
    QDir().mkpath(floorFolder);
    const int floorFd = ::open(QFile::encodeName(floorFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (floorFd < 0) {
        std::perror("open floor folder");
        return 1;
    }

    DurableOutbox outbox(outboxFolder);
    std::vector<double> appendMs, ackMs, floorMs;
    qint64 bytesWritten = 0;
    QElapsedTimer clock;
    for (int i = 0; i < batches; ++i) {
        const QUuid id = QUuid::createUuid();
        auto ops = makeOps(i);

        // The floor writes exactly the bytes the outbox writes for this batch.
        const std::string bytes = Wire::encode(OutboxBatch{id, ops, Date(1700000000.0 + i), i});
        const std::string tmpName = "." + id.toString(QUuid::WithoutBraces).toUpper().toStdString() + ".tmp";
        const std::string finalName = DurableOutbox::fileName(i, id).toStdString();
        bytesWritten += qint64(bytes.size());

        clock.start();
        const auto stored = finished(outbox.append(std::move(ops), id, Date(1700000000.0 + i)));
        appendMs.push_back(clock.nsecsElapsed() / 1e6);

        clock.start();
        if (!floorWrite(floorFd, bytes, tmpName, finalName))
            return 1;
        floorMs.push_back(clock.nsecsElapsed() / 1e6);

        clock.start();
        finished(outbox.markAcked(stored.batchId));
        ackMs.push_back(clock.nsecsElapsed() / 1e6);
        ::unlinkat(floorFd, finalName.c_str(), 0);
    }
    ::close(floorFd);

    const double append = median(appendMs);
    const double floor = median(floorMs);
    std::printf("batches: %d count\n", batches);
    std::printf("batch size: %lld bytes\n", static_cast<long long>(bytesWritten / batches));
    std::printf("append median: %.4f ms\n", append);
    std::printf("acknowledge median: %.4f ms\n", median(ackMs));
    std::printf("floor median: %.4f ms\n", floor);
    std::printf("ratio: %.3f\n", append / floor);
    return 0;
}
