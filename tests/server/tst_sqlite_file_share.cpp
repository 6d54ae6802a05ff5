// What the connections to one room database share: writers take turns in the order they came, so
// that one that keeps writing cannot starve another; the write-ahead log is copied into the
// database beside the writers and starts again instead of growing; and the log of batches is
// stored packed while the text an earlier version logged still reads.

#include "SqliteRoomStorage.h"
#include "core/board/Wire.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <thread>

using namespace plinket;

namespace {

constexpr std::int64_t kNow = 1'750'000'000'000;

RoomCouple coupleNamed(const QString &id)
{
    RoomCouple couple;
    couple.id = id;
    couple.createdAt = kNow;
    return couple;
}

StoredBoard emptyBoard()
{
    return StoredBoard{"{\"v\":1,\"background\":\"butter\",\"updatedAt\":0,\"items\":[]}", {}, 0, 0};
}

RoomCode codeNumber(const QString &coupleId, int n)
{
    RoomCode code;
    code.code = QStringLiteral("digest-%1").arg(n);
    code.coupleId = coupleId;
    code.createdAt = kNow;
    code.expiresAt = kNow + 600'000;
    return code;
}

qint64 sizeOf(const QString &file)
{
    return QFileInfo(file).size();
}

} // namespace

class TestSqliteFileShare : public QObject {
    Q_OBJECT
private slots:
    // One connection writes without pause (as a stream of pairing requests does) while another,
    // on another thread, wants to write once: it gets its turn after the write under way, not
    // whenever a sleeping retry happens to find the database free.
    void aWriterIsNotStarvedByOneThatKeepsWriting()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/room.sqlite");
        SqliteRoomStorage storage(file);
        storage.insertCouple(coupleNamed(QStringLiteral("c1")), emptyBoard());

        std::atomic<bool> stop = false;
        std::atomic<int> written = 0;
        std::thread busy([&] {
            SqliteRoomStorage other(file);
            for (int n = 0; !stop; ++n) {
                other.transaction([&] { other.insertCode(codeNumber(QStringLiteral("c1"), n)); });
                ++written;
            }
        });
        QTRY_VERIFY(written > 10);
        QElapsedTimer waited;
        waited.start();
        bool stored = false;
        try {
            storage.transaction([&] { storage.insertCode(codeNumber(QStringLiteral("c1"), -1)); });
            stored = true;
        } catch (const RoomStorageError &) {
        }
        const qint64 ms = waited.elapsed();
        stop = true;
        busy.join();
        QVERIFY(stored);
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("waited %1 ms").arg(ms)));
    }

    // Far more is written than the log holds before it is copied: it is copied into the database
    // and starts again from its beginning, so it does not grow with what was written.
    void theLogIsCopiedAndStartsAgain()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/room.sqlite");
        SqliteRoomStorage storage(file);
        storage.insertCouple(coupleNamed(QStringLiteral("c1")), emptyBoard());
        // Random bytes, so that packing them leaves their size.
        std::string ops(256 * 1024, ' ');
        quint32 x = 2463534242u;
        for (char &c : ops) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x & 0xff);
        }
        constexpr int kTransactions = 96; // 24 MiB of log, twice
        std::int64_t seq = 0;
        const auto write = [&] {
            for (int t = 0; t < kTransactions; ++t)
                storage.transaction([&] { storage.appendLog(QStringLiteral("c1"), LoggedBatch{++seq, QUuid::createUuid(), kNow, ops}); });
        };
        write();
        QTRY_VERIFY_WITH_TIMEOUT(sizeOf(file) > 20LL * 1024 * 1024, 20'000);
        const qint64 logAfterFirst = sizeOf(file + QStringLiteral("-wal"));
        write();
        QTRY_VERIFY_WITH_TIMEOUT(sizeOf(file) > 44LL * 1024 * 1024, 20'000);
        // Written again from its beginning: not twice as long.
        const qint64 logAfterBoth = sizeOf(file + QStringLiteral("-wal"));
        QVERIFY2(logAfterBoth < logAfterFirst + 12LL * 1024 * 1024,
                 qPrintable(QStringLiteral("the log grew from %1 to %2 bytes").arg(logAfterFirst).arg(logAfterBoth)));
        QCOMPARE(storage.loggedBatches(QStringLiteral("c1"), 0, true).size(), std::size_t(2 * kTransactions));
    }

    // A batch is logged packed; a batch an earlier version logged as text reads as before.
    void theLogIsPackedAndItsTextStillReads()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/room.sqlite");
        const std::string ops = "[{\"op\":\"upsert\",\"item\":{\"text\":\"" + std::string(400, 'x') + "\"}}]";
        const QUuid first = QUuid::createUuid();
        const QUuid second = QUuid::createUuid();
        {
            SqliteRoomStorage storage(file);
            storage.insertCouple(coupleNamed(QStringLiteral("c1")), emptyBoard());
            storage.transaction([&] { storage.appendLog(QStringLiteral("c1"), LoggedBatch{1, first, kNow, ops}); });
        }
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        sqlite3_stmt *q = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT typeof(ops), length(ops) FROM board_log WHERE seq = 1", -1, &q, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(q), SQLITE_ROW);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(q, 0))), QByteArray("blob"));
        QVERIFY(sqlite3_column_int64(q, 1) < std::int64_t(ops.size()) / 2);
        sqlite3_finalize(q);
        QCOMPARE(sqlite3_prepare_v2(db, "INSERT INTO board_log (seq, couple_id, batch_id, at, ops) VALUES (2, 'c1', ?1, ?2, ?3)",
                                    -1, &q, nullptr),
                 SQLITE_OK);
        const QByteArray id = second.toRfc4122();
        sqlite3_bind_blob(q, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(q, 2, kNow + 1);
        sqlite3_bind_text(q, 3, ops.data(), int(ops.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(q), SQLITE_DONE);
        sqlite3_finalize(q);
        sqlite3_close(db);

        SqliteRoomStorage storage(file);
        storage.indexEarlierLog();
        const std::vector<LoggedBatch> logged = storage.loggedBatches(QStringLiteral("c1"), 0, true);
        QCOMPARE(logged.size(), std::size_t(2));
        QCOMPARE(logged[0], (LoggedBatch{1, first, kNow, ops}));
        QCOMPARE(logged[1], (LoggedBatch{2, second, kNow + 1, ops}));
    }
};

QTEST_GUILESS_MAIN(TestSqliteFileShare)
#include "tst_sqlite_file_share.moc"
