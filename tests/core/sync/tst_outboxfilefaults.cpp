// The outbox when one of the file calls a durable write rests on fails: the failing append is
// reported to its caller, nothing torn or half-stored stays in the folder, and an outbox opened
// afterwards on the folder reads back exactly the batches whose appends succeeded.

#include "fakes/SampleOps.h"
#include "fakes/TaskRunning.h"
#include "core/sync/DurableOutbox.h"
#include "core/sync/OutboxFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <system_error>

#include <unistd.h>

using namespace plinket;
using namespace plinket::test;

namespace {

enum class Call { write, syncFile, rename, syncFolder };

QString name(Call call)
{
    switch (call) {
    case Call::write: return QStringLiteral("write");
    case Call::syncFile: return QStringLiteral("file fsync");
    case Call::rename: return QStringLiteral("rename");
    case Call::syncFolder: return QStringLiteral("folder fsync");
    }
    return {};
}

// The system's calls, except that call number `failing` (from 0) of one kind fails with EIO. The
// failing write first puts half of its bytes in the file, as a disk that gives out midway would.
class FailingFiles final : public OutboxFiles {
public:
    FailingFiles(Call call, int failing) : m_call(call), m_failing(failing) {}

    ssize_t write(int fd, const char *data, std::size_t size) override
    {
        if (fails(Call::write)) {
            [[maybe_unused]] const ssize_t half = ::write(fd, data, size / 2);
            errno = EIO;
            return -1;
        }
        return OutboxFiles::write(fd, data, size);
    }
    int syncFile(int fd) override { return fails(Call::syncFile) ? failure() : OutboxFiles::syncFile(fd); }
    int rename(int folder, const char *from, const char *to) override
    {
        return fails(Call::rename) ? failure() : OutboxFiles::rename(folder, from, to);
    }
    int syncFolder(int folder) override { return fails(Call::syncFolder) ? failure() : OutboxFiles::syncFolder(folder); }

    int failures() const { return m_failures; }

private:
    bool fails(Call call)
    {
        if (call != m_call)
            return false;
        if (m_seen++ != m_failing)
            return false;
        ++m_failures;
        return true;
    }
    static int failure()
    {
        errno = EIO;
        return -1;
    }

    const Call m_call;
    const int m_failing;
    // Calls come from the outbox's worker thread.
    std::atomic<int> m_seen = 0;
    std::atomic<int> m_failures = 0;
};

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList fileNames(const std::vector<OutboxBatch> &batches)
{
    QStringList out;
    for (const auto &batch : batches)
        out.append(DurableOutbox::fileName(batch.sequence, batch.batchId));
    out.sort();
    return out;
}

// The error number an append failed with, or 0 when it succeeded.
int errorOf(const std::exception_ptr &failure)
{
    if (!failure)
        return 0;
    try {
        std::rethrow_exception(failure);
    } catch (const std::system_error &e) {
        return e.code().value();
    } catch (...) {
        return -1;
    }
}

} // namespace

Q_DECLARE_METATYPE(Call)

class TestOutboxFileFaults : public QObject {
    Q_OBJECT

private slots:
    // Three appends, one after the other or all three under way at once; one file call of one
    // kind fails. Appends queued behind the failed one fail with it (none may reach the disk
    // ahead of an earlier batch); appends made once it has finished are stored.
    void eachFailingCallIsReportedAndLeavesOnlyWholeBatches_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("overlapping");
        for (const Call call : {Call::write, Call::syncFile, Call::rename, Call::syncFolder})
            for (int failing = 0; failing < 3; ++failing)
                for (const bool overlapping : {false, true})
                    QTest::addRow("%s #%d %s", qPrintable(name(call)), failing, overlapping ? "overlapping" : "one by one")
                        << call << failing << overlapping;
    }
    void eachFailingCallIsReportedAndLeavesOnlyWholeBatches()
    {
        QFETCH(Call, call);
        QFETCH(int, failing);
        QFETCH(bool, overlapping);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("outbox"));
        auto files = std::make_shared<FailingFiles>(call, failing);
        std::vector<OutboxBatch> expected;
        {
            DurableOutbox outbox(folder, {}, files);
            std::vector<OutboxBatch> batches;
            for (int i = 0; i < 3; ++i)
                batches.push_back(OutboxBatch{QUuid::createUuid(), sampleOps(3), Date(1700000000 + i), 0});

            std::vector<std::exception_ptr> failures;
            if (overlapping) {
                std::vector<QCoro::Task<OutboxBatch>> appends;
                for (const auto &batch : batches)
                    appends.push_back(outbox.append(batch));
                for (auto &append : appends)
                    failures.push_back(taskError(std::move(append)));
            } else {
                for (const auto &batch : batches)
                    failures.push_back(taskError(outbox.append(batch)));
            }

            QCOMPARE(files->failures(), 1);
            for (int i = 0; i < 3; ++i) {
                const bool fails = i == failing || (overlapping && i > failing);
                QCOMPARE(errorOf(failures[std::size_t(i)]), fails ? EIO : 0);
                if (!fails) {
                    batches[std::size_t(i)].sequence = i;
                    expected.push_back(batches[std::size_t(i)]);
                }
            }
            QCOMPARE(outbox.pending(), expected);
            QCOMPARE(outbox.count(), qsizetype(expected.size()));
            // Nothing torn, nothing temporary, nothing of a failed batch.
            QCOMPARE(entries(folder), fileNames(expected));

            // The failure does not stick: the next append is stored.
            OutboxBatch later{QUuid::createUuid(), sampleOps(2), Date(1700000100), 0};
            later.sequence = runTask(outbox.append(later)).sequence;
            QCOMPARE(later.sequence, std::int64_t(3));
            expected.push_back(later);
        }
        // What a restart finds is exactly what was reported stored.
        DurableOutbox reopened(folder);
        QCOMPARE(reopened.pending(), expected);
        QCOMPARE(entries(folder), fileNames(expected));
    }
};

QTEST_GUILESS_MAIN(TestOutboxFileFaults)
#include "tst_outboxfilefaults.moc"
