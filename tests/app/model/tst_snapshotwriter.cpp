/*
 * Checks a writer that runs board saves one after another on its own thread, each under a key. A
 * newer save replaces one of the same key that is still waiting, latest() shows the board not yet
 * finished for a key, and the destructor runs what is left. The tests hold a save open with two
 * semaphores, so that what is running and what is waiting is certain rather than a matter of
 * timing.
 */
#include "app/model/SnapshotWriter.h"

#include <QTest>

#include <mutex>
#include <semaphore>

using namespace plinket;

namespace {

// The background doubles as the mark by which a save is recognised in the log.
Board boardWithBackground(BackgroundID background, double updatedAt = 1)
{
    Board board;
    board.background = background;
    board.updatedAt = Date(updatedAt);
    return board;
}

// Records what each save was given, in the order the writer ran them.
struct SaveLog {
    // Entries are added from the writer's thread.
    std::mutex mutex;
    QStringList entries;

    SnapshotWriter::SaveFunction saver(const QString &key)
    {
        // Captures the log by pointer, so the log must outlive the writer; the tests declare it
        // first for that reason.
        return [this, key](const Board &board) {
            std::lock_guard lock(mutex);
            entries.append(QStringLiteral("%1:%2").arg(key, toString(board.background)));
        };
    }
};

} // namespace

class TestSnapshotWriter : public QObject {
    Q_OBJECT

private slots:
    void savesInOrderAndKeepsOnlyTheNewestWaitingSaveOfAKey();
    void latestSeesWaitingAndRunningSaves();
    void destructorFinishesEverySaveAskedFor();
    void aThrowingSaveDoesNotStopTheWriter();
};

void TestSnapshotWriter::savesInOrderAndKeepsOnlyTheNewestWaitingSaveOfAKey()
{
    SaveLog log;
    std::binary_semaphore started{0}, release{0};
    SnapshotWriter writer;
    // The first save holds the writer, so the next ones wait in the queue.
    writer.save(QStringLiteral("c1"), boardWithBackground(BackgroundID::butter), [&](const Board &board) {
        log.saver(QStringLiteral("c1"))(board);
        started.release();
        release.acquire();
    });
    // Waits until butter is running. If it were still in the queue, the blush save of the same key
    // would replace it.
    started.acquire();
    writer.save(QStringLiteral("c1"), boardWithBackground(BackgroundID::blush), log.saver(QStringLiteral("c1")));
    writer.save(QStringLiteral("c2"), boardWithBackground(BackgroundID::sage), log.saver(QStringLiteral("c2")));
    writer.save(QStringLiteral("c1"), boardWithBackground(BackgroundID::sky), log.saver(QStringLiteral("c1")));
    release.release();
    writer.waitIdle();

    // The waiting blush save of c1 gave way to sky, in blush's place before c2.
    QCOMPARE(log.entries, (QStringList{"c1:butter", "c1:sky", "c2:sage"}));
    // Butter, sky and sage; the replaced blush save does not count.
    QCOMPARE(writer.finishedCount(), quint64(3));
}

void TestSnapshotWriter::latestSeesWaitingAndRunningSaves()
{
    std::binary_semaphore started{0}, release{0};
    SnapshotWriter writer;
    QVERIFY(!writer.latest(QStringLiteral("c1")));
    writer.save(QStringLiteral("c1"), boardWithBackground(BackgroundID::butter), [&](const Board &) {
        started.release();
        release.acquire();
    });
    started.acquire();
    QVERIFY(writer.latest(QStringLiteral("c1"))->background == BackgroundID::butter); // running
    writer.save(QStringLiteral("c1"), boardWithBackground(BackgroundID::lilac), [](const Board &) {});
    QVERIFY(writer.latest(QStringLiteral("c1"))->background == BackgroundID::lilac); // waiting wins
    QVERIFY(!writer.latest(QStringLiteral("c2")));
    release.release();
    writer.waitIdle();
    // A finished save is forgotten, so the writer answers for unfinished work only.
    QVERIFY(!writer.latest(QStringLiteral("c1")));
}

void TestSnapshotWriter::destructorFinishesEverySaveAskedFor()
{
    SaveLog log;
    {
        SnapshotWriter writer;
        // Two different keys, kbutter and koat, so neither save replaces the other.
        for (BackgroundID background : {BackgroundID::butter, BackgroundID::oat})
            writer.save(QStringLiteral("k") + toString(background), boardWithBackground(background), log.saver(QStringLiteral("k")));
    }
    QCOMPARE(log.entries, (QStringList{"k:butter", "k:oat"}));
}

void TestSnapshotWriter::aThrowingSaveDoesNotStopTheWriter()
{
    SaveLog log;
    SnapshotWriter writer;
    writer.save(QStringLiteral("a"), Board(), [](const Board &) { throw std::runtime_error("disk full"); });
    writer.save(QStringLiteral("b"), boardWithBackground(BackgroundID::sky), log.saver(QStringLiteral("b")));
    // Must return although the first save threw, and the save after it must still run.
    writer.waitIdle();
    QCOMPARE(log.entries, QStringList{"b:sky"});
}

QTEST_GUILESS_MAIN(TestSnapshotWriter)
#include "tst_snapshotwriter.moc"
