// The outbox's files are written on its worker thread: the caller is never held by the disk, a
// batch reaches the wire only once its file is in place, and the order of the sends is kept.

#include "fakes/FakeSleeper.h"
#include "fakes/FakeWebSocketTransport.h"
#include "fakes/SampleOps.h"
#include "fakes/TaskRunning.h"
#include "core/sync/DurableOutbox.h"
#include "core/sync/SerialWorker.h"
#include "core/sync/SyncClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

using namespace plinket;
using namespace plinket::test;

namespace {

// The outbox's worker, recording the thread of every job and holding jobs while it is held.
class HeldWorker final : public SerialWorker {
public:
    // Jobs posted here capture this object, so they have to finish while the lock, the condition
    // and the thread list still exist. Releasing comes first because waitForDone() would otherwise
    // wait for a job that is itself waiting to be released.
    ~HeldWorker() override
    {
        release();
        waitForDone();
    }

    // Holds a job that reaches its wait from now on. A job already past the wait runs on to its
    // end.
    void hold()
    {
        const std::lock_guard lock(m_lock);
        m_held = true;
    }
    void release()
    {
        {
            const std::lock_guard lock(m_lock);
            m_held = false;
        }
        // Notified after the lock is dropped, so that a woken job can take the mutex at once.
        m_released.notify_all();
    }
    // The threads of the jobs begun so far (a held job has begun).
    QList<Qt::HANDLE> threads() const
    {
        const std::lock_guard lock(m_lock);
        return m_threads;
    }

    // Wraps the job so that its thread is recorded before it can block. A test can therefore wait
    // for threads() to grow and know that the job has begun while none of its own work has run.
    void post(std::function<void()> job) override
    {
        SerialWorker::post([this, job = std::move(job)] {
            {
                std::unique_lock lock(m_lock);
                m_threads.append(QThread::currentThreadId());
                // The wait gives up m_lock while it blocks, which is what lets release() and
                // threads() be called meanwhile. The condition is checked first, so a job passes
                // straight through when nothing is held.
                m_released.wait(lock, [this] { return !m_held; });
            }
            // Runs outside the lock, so hold(), release() and threads() do not wait for the disk
            // work.
            job();
        });
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    bool m_held = false;
    QList<Qt::HANDLE> m_threads;
};

// Turns an exception into a word that a data row can compare; a null pointer, meaning no failure,
// gives "none".
QString failureKind(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("none");
    try {
        std::rethrow_exception(error);
    } catch (const WireError &) {
        return QStringLiteral("WireError");
    } catch (const std::system_error &) {
        return QStringLiteral("system_error");
    } catch (...) {
        return QStringLiteral("other");
    }
}

// A client over a fake transport whose outbox works through a held worker. The log names each
// "ops" frame by its label, and says whether the batch's file was in place as it was sent.
struct ClientHarness {
    ClientHarness()
    {
        // Called for a frame as it is logged, so the folder is listed at that moment and not when
        // the test looks at the log. It reads outbox and batches through this, which is why it can
        // be set before the outbox exists. An id that did not go through send() is shown as "?".
        log->describe = [this](const WebSocketFrame &frame) {
            const Json json = Wire::parse(frame.textValue().value_or(QString()).toStdString());
            const QUuid id = *Wire::parseUuid(json.at("batchId").get<std::string>());
            const auto batch = std::find_if(batches.begin(), batches.end(), [&](const auto &b) { return b.first == id; });
            // Looks for the id anywhere in the joined file names, so it depends on the name
            // holding the batch id without braces.
            const bool onDisk = QDir(outbox->directory()).entryList({QStringLiteral("*.json")}).join(' ').contains(id.toString(QUuid::WithoutBraces));
            return QStringLiteral("ops ") + (batch == batches.end() ? QStringLiteral("?") : batch->second)
                 + (onDisk ? QStringLiteral(" on disk") : QStringLiteral(" not on disk"));
        };
        // The harness keeps its own pointer to the worker, so a test can hold the very worker that
        // the outbox writes on.
        outbox = std::make_shared<DurableOutbox>(dir.path() + "/outbox", worker);
        SyncClient::Configuration configuration;
        configuration.heartbeatInterval = 0;
        client = SyncClient::create(QUrl(QStringLiteral("http://127.0.0.1:8787")), CoupleToken(QStringLiteral("pk1.c1.a.s3cret")),
                                    std::nullopt, nullptr, transport, outbox, configuration, sleeper);
    }
    // A check that fails returns from the test early and may leave the worker held. Releasing it
    // first lets queued writes finish before the client is shut down, and settling lets what is
    // left in the event loop run while the members still exist.
    ~ClientHarness()
    {
        worker->release();
        client->shutdown();
        settleEvents();
    }

    std::shared_ptr<FakeWebSocketConnection> open()
    {
        client->connect();
        settleEvents();
        return transport->lastConnection();
    }
    QCoro::Task<SyncClient::SendOutcome> send(const QString &label, std::vector<Op> ops = sampleOps(1))
    {
        const QUuid id = QUuid::createUuid();
        // Recorded before the client is called, since the log looks the label up when the frame
        // goes out.
        batches.emplace_back(id, label);
        return client->send(std::move(ops), id);
    }
    // The "ops" frames sent, as logged.
    QStringList sentOps() const
    {
        QStringList out;
        for (const QString &event : log->events()) {
            // Keeps the part from "ops " on, so an event ending in " send ops A on disk" becomes
            // "ops A on disk".
            if (event.contains(QLatin1String(" send ops ")))
                out.append(event.mid(event.indexOf(QLatin1String("ops "))));
        }
        return out;
    }

    QTemporaryDir dir;
    std::shared_ptr<HeldWorker> worker = std::make_shared<HeldWorker>();
    std::shared_ptr<FakeEventLog> log = std::make_shared<FakeEventLog>();
    std::shared_ptr<FakeWebSocketTransport> transport = std::make_shared<FakeWebSocketTransport>(log);
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>();
    std::shared_ptr<DurableOutbox> outbox;
    std::shared_ptr<SyncClient> client;
    // Ids and labels in the order of the send() calls. overlappingSendsKeepTheirOrder() uses a
    // batch's sequence as an index into it.
    std::vector<std::pair<QUuid, QString>> batches;
};

} // namespace

class TestOutboxWorker : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // A new path for each test function and data row, so sequences start from 0 and no files are
    // left over from another row. init() only picks the name; the folder itself is not made there.
    QString m_folder;

    QString fileOf(const OutboxBatch &batch) const { return m_folder + "/" + DurableOutbox::fileName(batch.sequence, batch.batchId); }

private slots:
    void init()
    {
        QVERIFY(m_root.isValid());
        m_folder = m_root.path() + "/outbox/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void fileCallsRunOffTheCallingThread_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("append") << "append";
        QTest::newRow("acknowledgement") << "markAcked";
        QTest::newRow("remove all") << "removeAll";
        QTest::newRow("reload") << "reload";
    }
    void fileCallsRunOffTheCallingThread()
    {
        QFETCH(QString, call);
        auto worker = std::make_shared<HeldWorker>();
        DurableOutbox outbox(m_folder, worker);
        const OutboxBatch first = runTask(outbox.append(sampleOps(2), QUuid::createUuid(), Date(1700000000)));
        // The first append has already used the worker, so the call under test is measured from
        // this count.
        const qsizetype before = worker->threads().size();

        if (call == "append") {
            const OutboxBatch second = runTask(outbox.append(sampleOps(2), QUuid::createUuid(), Date(1700000001)));
            QVERIFY(QFile::exists(fileOf(second)));
        } else if (call == "markAcked") {
            runTask(outbox.markAcked(first.batchId));
            QVERIFY(!QFile::exists(fileOf(first)));
        } else if (call == "removeAll") {
            runTask(outbox.removeAll());
            QVERIFY(!QFile::exists(fileOf(first)));
        } else {
            // The file is removed behind the outbox's back, so an empty outbox after reload()
            // shows that the folder was read again.
            QVERIFY(QFile::remove(fileOf(first)));
            runTask(outbox.reload());
            QVERIFY(outbox.isEmpty());
        }
        const QList<Qt::HANDLE> threads = worker->threads();
        // Each of the four calls is expected to cost exactly one job. The loop below also covers
        // the job of the first append.
        QCOMPARE(threads.size(), before + 1);
        for (const Qt::HANDLE thread : threads)
            QVERIFY(thread != QThread::currentThreadId());
    }

    void anAppendReturnsToTheCallerBeforeItsFileIsWritten()
    {
        auto worker = std::make_shared<HeldWorker>();
        DurableOutbox outbox(m_folder, worker);
        worker->hold();
        const QUuid id = QUuid::createUuid();
        QCoro::Task<OutboxBatch> appending = outbox.append(sampleOps(2), id, Date(1700000000));
        QTRY_COMPARE(worker->threads().size(), 1); // the write waits on the worker
        settleEvents();
        QVERIFY(!appending.isReady());
        // Pending while it is written, not yet stored, so a new connection does not send it.
        QVERIFY(outbox.contains(id));
        QCOMPARE(outbox.count(), 1);
        QCOMPARE(outbox.pending().size(), size_t(1));
        QVERIFY(outbox.stored().empty());
        // Hidden files are listed too, so a temporary file with a leading dot would also fail
        // this.
        QVERIFY(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).isEmpty());

        worker->release();
        const OutboxBatch stored = runTask(std::move(appending));
        QCOMPARE(outbox.stored(), std::vector<OutboxBatch>{stored});
        QVERIFY(QFile::exists(fileOf(stored)));
    }

    void aSendGoesOnTheWireOnlyOnceItsFileIsInPlace()
    {
        ClientHarness h;
        auto connection = h.open();
        QVERIFY(connection);
        h.worker->hold();
        QCoro::Task<SyncClient::SendOutcome> sending = h.send("A");
        // The size is 1 and not more because opening the connection has put no job on the worker;
        // the one begun is the write of A.
        QTRY_COMPARE(h.worker->threads().size(), 1);
        settleEvents();
        QVERIFY(!sending.isReady());
        QVERIFY(connection->sent().isEmpty());

        h.worker->release();
        const SyncClient::SendOutcome outcome = runTask(std::move(sending));
        QCOMPARE(outcome.kind, SyncClient::SendOutcome::Kind::transmitted);
        // The words "on disk" were fixed when the frame was logged, so they prove the order of
        // write and send, which a look at the folder now could not.
        QCOMPARE(h.sentOps(), QStringList({"ops A on disk"}));
    }

    void overlappingSendsKeepTheirOrder_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("written one after another") << false;
        QTest::newRow("held, then let go together") << true;
    }
    void overlappingSendsKeepTheirOrder()
    {
        QFETCH(bool, held);
        ClientHarness h;
        auto connection = h.open();
        QVERIFY(connection);
        if (held)
            h.worker->hold();
        // In both rows all four sends are begun before the first is awaited. The rows differ only
        // in whether the worker may start writing in the meantime.
        std::vector<QCoro::Task<SyncClient::SendOutcome>> sends;
        for (const QString label : {"A", "B", "C", "D"})
            sends.push_back(h.send(label));
        if (held) {
            settleEvents();
            QVERIFY(connection->sent().isEmpty());
            h.worker->release();
        }
        std::vector<std::int64_t> sequences;
        for (auto &send : sends)
            sequences.push_back(runTask(std::move(send)).batch.sequence);
        QCOMPARE(sequences, (std::vector<std::int64_t>{0, 1, 2, 3}));
        QCOMPARE(h.sentOps(), QStringList({"ops A on disk", "ops B on disk", "ops C on disk", "ops D on disk"}));
        QStringList onDisk;
        // Using the sequence as an index works because labels were recorded in call order and a
        // fresh folder numbers its batches from 0.
        for (const OutboxBatch &batch : h.outbox->stored())
            onDisk.append(QString::number(batch.sequence) + " " + h.batches[std::size_t(batch.sequence)].second);
        QCOMPARE(onDisk, QStringList({"0 A", "1 B", "2 C", "3 D"}));
    }

    void aFailedWriteIsReportedByTheSend_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("failure");
        QTest::newRow("a batch that cannot be encoded") << "unencodable" << "WireError";
        QTest::newRow("the outbox folder is gone") << "folder gone" << "system_error";
    }
    // The two causes fail at different points: one when the batch is encoded, the other when its
    // file is to be made in a folder that was removed after the client had opened.
    void aFailedWriteIsReportedByTheSend()
    {
        QFETCH(QString, cause);
        QFETCH(QString, failure);
        ClientHarness h;
        auto connection = h.open();
        QVERIFY(connection);
        std::vector<Op> ops = sampleOps(1);
        if (cause == "unencodable")
            ops = {unwritableOp()};
        else
            QVERIFY(QDir(h.outbox->directory()).removeRecursively());
        QCOMPARE(failureKind(taskError(h.send("A", ops))), failure);
        QVERIFY(connection->sent().isEmpty());
        // The failed batch must not stay pending either, or it would count as work that is still
        // to be sent.
        QCOMPARE(runTask(h.client->pendingCount()), qsizetype(0));
    }

    // Nothing reaches the disk ahead of an earlier batch that could not be stored; once the queue
    // has run dry the next batch is written again.
    void appendsQueuedBehindAFailedOneFailWithIt()
    {
        auto worker = std::make_shared<HeldWorker>();
        DurableOutbox outbox(m_folder, worker);
        worker->hold();
        QCoro::Task<OutboxBatch> failing = outbox.append({unwritableOp()}, QUuid::createUuid(), Date(1700000000));
        QCoro::Task<OutboxBatch> behind = outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000001));
        QCOMPARE(outbox.count(), 2);
        worker->release();
        QCOMPARE(failureKind(taskError(std::move(failing))), QStringLiteral("WireError"));
        // The second batch could be encoded on its own; it gets the WireError of the batch ahead
        // of it.
        QCOMPARE(failureKind(taskError(std::move(behind))), QStringLiteral("WireError"));
        QVERIFY(outbox.isEmpty());
        QVERIFY(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).isEmpty());

        const OutboxBatch later = runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000002)));
        // The failed appends had taken sequences 0 and 1, and those are not given out again, so
        // the next batch gets 2.
        QCOMPARE(later.sequence, qint64(2));
        QVERIFY(QFile::exists(fileOf(later)));
    }

    // The destructor waits for the write still queued, and the task awaiting it has its answer
    // before the outbox is gone.
    void theOutboxGoesOnlyOnceItsWritesAreDone()
    {
        auto worker = std::make_shared<HeldWorker>();
        auto outbox = std::make_unique<DurableOutbox>(m_folder, worker);
        worker->hold();
        std::optional<OutboxBatch> stored;
        // The lambda captures nothing and takes what it needs as parameters, because those are
        // kept in the coroutine's frame. The lambda object is gone at the end of this statement,
        // and captures would go with it.
        auto awaiting = [](QCoro::Task<OutboxBatch> task, std::optional<OutboxBatch> *result) -> QCoro::Task<void> {
            *result = co_await task;
        }(outbox->append(sampleOps(1), QUuid::createUuid(), Date(1700000000)), &stored);
        // Makes sure the write has begun and is held before the outbox is destroyed.
        QTRY_COMPARE(worker->threads().size(), 1);
        // The release has to come from another thread, since reset() blocks this one until the
        // write is done. The pause gives the destructor time to be waiting by then.
        std::thread letGo([worker] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            worker->release();
        });
        outbox.reset();
        letGo.join();
        // The event loop is not run between reset() and this check, so the answer must have been
        // delivered by the destructor itself.
        QVERIFY(awaiting.isReady());
        QVERIFY(stored);
        QVERIFY(QFile::exists(fileOf(*stored)));
    }
};

QTEST_GUILESS_MAIN(TestOutboxWorker)
#include "tst_outboxworker.moc"
