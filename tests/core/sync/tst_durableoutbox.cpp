/*
 * Runs the on-disk queue of outgoing operation batches against a real temporary folder and checks
 * both what the object reports and which files remain. init() picks a new, not yet existing folder
 * path before each test function, so a test that plants files first has to create the folder
 * itself. Construction loads the folder, which splits the tests in two kinds: some plant files and
 * then open an outbox, others append through an open outbox and tamper with its files between
 * calls. runTask carries each asynchronous call to its end, giving back its result or letting its
 * exception reach the test.
 */
#include "fakes/SampleOps.h"
#include "fakes/TaskRunning.h"
#include "core/sync/DurableOutbox.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <system_error>

#include <unistd.h>

using namespace plinket;
using namespace plinket::test;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file fails a comparison with
// expected text instead of stopping the test here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The parent folder must already exist. QVERIFY returns only from this helper, so after a failed
// open the calling test still runs on; the failure is recorded all the same. The bytes are flushed
// when the QFile goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Hidden entries and folders are included on purpose: a leftover temporary file with a leading dot
// would otherwise go unnoticed. Sorting by name is case-sensitive, so "CAPS.JSON" comes before
// "folder.json" in the expected lists.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Builds the content of a batch file without going through append(), which lets a test choose the
// sequence number and the file name independently of each other.
QByteArray batchText(const QUuid &id, qint64 sequence)
{
    OutboxBatch batch{id, sampleOps(3), Date(1700000000.5), sequence};
    return QByteArray::fromStdString(Wire::encode(batch));
}

} // namespace

class TestDurableOutbox : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Set again by init() for each test function. m_root is shared by them all, so separation
    // between tests rests on this path being unique.
    QString m_folder;

private slots:
    void init()
    {
        QVERIFY(m_root.isValid());
        // Only the path is made here. In a fresh root "Plinket" and "outbox" are missing too, so
        // the outbox has to create several levels at once.
        m_folder = m_root.path() + "/Plinket/outbox/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void newOutboxCreatesItsFolderAndStartsAtZero()
    {
        QVERIFY(!QDir(m_folder).exists());
        DurableOutbox outbox(m_folder);
        QVERIFY(QDir(m_folder).exists());
        QVERIFY(outbox.isEmpty());
        QCOMPARE(outbox.directory(), m_folder);

        const QUuid id("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}");
        const QUuid itemId("{f0e1d2c3-b4a5-4697-8879-6a5b4c3d2e1f}");
        // Fixed identifiers and times make the file name and the bytes predictable. The name is
        // the sequence padded to twelve digits plus the lower-case batch id, while the JSON holds
        // the batch id in upper case and the item id in lower case. Times become whole
        // milliseconds: 1700000000.123 s is written as 1700000000123.
        const auto stored = runTask(outbox.append({Op::remove(itemId, Date(1700000000)), Op::setBackground(BackgroundID::sage)}, id,
                                          Date(1700000000.123)));
        QCOMPARE(stored.sequence, qint64(0));
        QCOMPARE(outbox.count(), 1);
        QVERIFY(outbox.contains(id));
        QCOMPARE(entries(m_folder), QStringList({"000000000000-0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.json"}));
        QCOMPARE(readAll(m_folder + "/000000000000-0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.json"),
                 QByteArray("{\"batchId\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"ops\":["
                            "{\"op\":\"delete\",\"itemId\":\"f0e1d2c3-b4a5-4697-8879-6a5b4c3d2e1f\",\"deletedAt\":1700000000000},"
                            "{\"op\":\"setBackground\",\"background\":\"sage\"}],"
                            "\"createdAt\":1700000000123,\"sequence\":0}"));
    }

    void batchesSurviveARestartInSendingOrder()
    {
        std::vector<OutboxBatch> stored;
        {
            // The inner scope destroys this outbox before the folder is opened again, so the
            // second one can know the batches only from disk.
            DurableOutbox outbox(m_folder);
            for (int i = 0; i < 3; ++i)
                stored.push_back(runTask(outbox.append(sampleOps(3), QUuid::createUuid(), Date(1700000000 + i))));
        }
        QCOMPARE(stored[0].sequence, qint64(0));
        QCOMPARE(stored[2].sequence, qint64(2));
        DurableOutbox reopened(m_folder);
        QCOMPARE(reopened.pending(), stored);
        // Numbering goes on after the highest loaded sequence: 0, 1 and 2 are on disk, so the next
        // is 3.
        QCOMPARE(runTask(reopened.append(sampleOps(1), QUuid::createUuid(), Date(1700000010))).sequence, qint64(3));
    }

    void batchIdIsReadInEitherCase()
    {
        QDir().mkpath(m_folder);
        const QUuid id = QUuid::createUuid();
        // The encoder writes the batch id in upper case, so it is replaced by its lower-case form
        // to get the other spelling.
        writeFile(m_folder + "/a.json", batchText(id, 4).replace(id.toString(QUuid::WithoutBraces).toUpper().toUtf8(),
                                                                 id.toString(QUuid::WithoutBraces).toLower().toUtf8()));
        DurableOutbox outbox(m_folder);
        QVERIFY(outbox.contains(id));
    }

    void failedAppendUsesUpItsSequence()
    {
        DurableOutbox outbox(m_folder);
        runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000000)));
        // The number is taken before the batch is encoded: the first append gets 0, this one takes
        // 1 and throws, the next gets 2. Neither the pending list nor the folder keeps a trace of
        // the failed batch.
        QVERIFY_THROWS_EXCEPTION(WireError, runTask(outbox.append({unwritableOp()}, QUuid::createUuid(), Date(1700000001))));
        QCOMPARE(outbox.count(), 1);
        QCOMPARE(entries(m_folder).size(), 1);
        QCOMPARE(runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000002))).sequence, qint64(2));
    }

    void failedMoveLeavesNoTemporaryFile()
    {
        DurableOutbox outbox(m_folder);
        const QUuid id = QUuid::createUuid();
        // A folder already holds the final name, so the rename fails.
        QVERIFY(QDir(m_folder).mkpath(DurableOutbox::fileName(0, id) + "/occupied"));
        QVERIFY_THROWS_EXCEPTION(std::system_error, runTask(outbox.append(sampleOps(1), id, Date(1700000000))));
        QCOMPARE(outbox.count(), 0);
        QCOMPARE(entries(m_folder), QStringList({DurableOutbox::fileName(0, id)}));
        QCOMPARE(runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000000))).sequence, qint64(1));
    }

    // Each planted entry stands for one rule of loading. The skipped and rejected batches carry
    // sequences 2 to 6, so the final append getting 2 shows that only good.json, with sequence 1,
    // took part in the numbering.
    void loadingReadsOnlyDecodableBatchFilesAndSetsTheRestAside()
    {
        QDir().mkpath(m_folder + "/rejected");
        QDir().mkpath(m_folder + "/folder.json");
        const QUuid good = QUuid::createUuid();
        writeFile(m_folder + "/good.json", batchText(good, 1));
        writeFile(m_folder + "/CAPS.JSON", batchText(QUuid::createUuid(), 2));
        writeFile(m_folder + "/notes.txt", "hello");
        writeFile(m_folder + "/.hidden.json", batchText(QUuid::createUuid(), 3));
        writeFile(m_folder + "/.5A1B-TEMP.tmp", batchText(QUuid::createUuid(), 4));
        const QByteArray whole = batchText(QUuid::createUuid(), 5);
        writeFile(m_folder + "/cut.json", whole.left(whole.size() / 2));
        QByteArray newer = batchText(QUuid::createUuid(), 6);
        // The searched text has to match what batchText() writes for its sample operations. If it
        // no longer did, nothing would be replaced and the file would load as an ordinary batch.
        newer.replace("\"op\":\"setBackground\",\"background\":\"sage\"", "\"op\":\"tie\",\"string\":\"red\"");
        writeFile(m_folder + "/newer.json", newer);
        // Set aside by an earlier launch: kept, never read, never replaced.
        writeFile(m_folder + "/rejected/cut.json", "earlier");

        // Loading happens in the constructor, so the expected warnings are announced before it. An
        // announced message that never arrives fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("set aside the outbox file cut\\.json"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("set aside the outbox file newer\\.json"));
        DurableOutbox outbox(m_folder);
        QCOMPARE(outbox.count(), 1);
        QVERIFY(outbox.contains(good));
        QCOMPARE(entries(m_folder),
                 QStringList({".5A1B-TEMP.tmp", ".hidden.json", "CAPS.JSON", "folder.json", "good.json", "notes.txt", "rejected"}));
        // "cut.json" was taken in the rejected folder, so the newcomer gets the suffix "-2";
        // "newer.json" was free and keeps its name.
        QCOMPARE(entries(m_folder + "/rejected"), QStringList({"cut-2.json", "cut.json", "newer.json"}));
        QCOMPARE(readAll(m_folder + "/rejected/cut.json"), QByteArray("earlier"));
        QCOMPARE(readAll(m_folder + "/rejected/cut-2.json"), whole.left(whole.size() / 2));
        QCOMPARE(runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000000))).sequence, qint64(2));
    }

    void unreadableFileStaysAndIsSkipped()
    {
        if (::geteuid() == 0)
            QSKIP("file permissions do not stop the root user from reading");
        QDir().mkpath(m_folder);
        writeFile(m_folder + "/locked.json", batchText(QUuid::createUuid(), 1));
        // Empty permissions take away read access. A file that cannot be read is left in place,
        // unlike one that is read but cannot be decoded, and no rejected folder appears.
        QFile::setPermissions(m_folder + "/locked.json", QFileDevice::Permissions());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("skipped the outbox file locked\\.json"));
        DurableOutbox outbox(m_folder);
        QCOMPARE(outbox.count(), 0);
        QVERIFY(QFile::exists(m_folder + "/locked.json"));
        QVERIFY(!QDir(m_folder + "/rejected").exists());
    }

    // The file name plays no part in loading: order and identity come from the content.
    void contentNotNameDecides()
    {
        QDir().mkpath(m_folder);
        const QUuid late = QUuid::createUuid();
        const QUuid early = QUuid::createUuid();
        // The names sort the opposite way to the contents: the first file holds sequence 7, the
        // second 3. pending() must therefore start with the batch from the second file.
        writeFile(m_folder + "/000000000001-x.json", batchText(late, 7));
        writeFile(m_folder + "/000000000002-y.json", batchText(early, 3));
        DurableOutbox outbox(m_folder);
        const auto pending = outbox.pending();
        QCOMPARE(pending.size(), size_t(2));
        QCOMPARE(pending[0].batchId, early);
        QCOMPARE(pending[1].batchId, late);
        // The acknowledgement finds no file under the computed name and succeeds.
        runTask(outbox.markAcked(late));
        QVERIFY(!outbox.contains(late));
        QVERIFY(QFile::exists(m_folder + "/000000000001-x.json"));
        // The acknowledged batch still counts for numbering: the highest sequence loaded was 7, so
        // the next is 8.
        QCOMPARE(runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000000))).sequence, qint64(8));
    }

    void markAcked()
    {
        DurableOutbox outbox(m_folder);
        const auto first = runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000000)));
        const auto second = runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000001)));
        const auto third = runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000002)));

        // An id that is not pending is accepted without an error and changes nothing.
        runTask(outbox.markAcked(QUuid::createUuid()));
        QCOMPARE(outbox.count(), 3);

        runTask(outbox.markAcked(first.batchId));
        QCOMPARE(outbox.pending(), (std::vector<OutboxBatch>{second, third}));
        QVERIFY(!QFile::exists(m_folder + "/" + DurableOutbox::fileName(first.sequence, first.batchId)));

        // A batch file that has already vanished counts as deleted, so the acknowledgement
        // succeeds.
        QVERIFY(QFile::remove(m_folder + "/" + DurableOutbox::fileName(second.sequence, second.batchId)));
        runTask(outbox.markAcked(second.batchId));
        QCOMPARE(outbox.count(), 1);

        // Deleting fails (a folder under the name): the error is thrown, the batch is forgotten,
        // and the next outbox loads what is left on disk.
        const QString thirdPath = m_folder + "/" + DurableOutbox::fileName(third.sequence, third.batchId);
        QVERIFY(QFile::remove(thirdPath));
        // The child folder matters: an empty folder could be removed by a call that deletes files
        // and empty folders alike.
        QVERIFY(QDir().mkpath(thirdPath + "/inside"));
        QVERIFY_THROWS_EXCEPTION(std::system_error, runTask(outbox.markAcked(third.batchId)));
        QVERIFY(outbox.isEmpty());
    }

    void removeAllStopsAtTheFirstFailure()
    {
        DurableOutbox outbox(m_folder);
        const auto first = runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000000)));
        const auto second = runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000001)));
        const auto third = runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000002)));
        writeFile(m_folder + "/stranger.json.bak", "not ours");
        const QString secondPath = m_folder + "/" + DurableOutbox::fileName(second.sequence, second.batchId);
        QVERIFY(QFile::remove(secondPath));
        QVERIFY(QDir().mkpath(secondPath + "/inside"));

        QVERIFY_THROWS_EXCEPTION(std::system_error, runTask(outbox.removeAll()));
        // The first file is gone and the third was not reached, yet all three batches stay
        // pending. The list is cleared only once the whole removal succeeds, which is why the
        // second call below can simply start over and must tolerate missing files.
        QCOMPARE(outbox.pending(), (std::vector<OutboxBatch>{first, second, third}));
        QVERIFY(!QFile::exists(m_folder + "/" + DurableOutbox::fileName(first.sequence, first.batchId)));
        QVERIFY(QFile::exists(m_folder + "/" + DurableOutbox::fileName(third.sequence, third.batchId)));

        QVERIFY(QDir(secondPath).removeRecursively());
        runTask(outbox.removeAll());
        QVERIFY(outbox.isEmpty());
        QCOMPARE(entries(m_folder), QStringList({"stranger.json.bak"}));
        // Emptying the outbox does not restart the numbering: 0 to 2 were used, so the next is 3.
        QCOMPARE(runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000003))).sequence, qint64(3));
    }

    void reloadReadsTheFolderAgain()
    {
        DurableOutbox outbox(m_folder);
        runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000000)));
        runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000001)));
        for (const QString &name : QDir(m_folder).entryList(QDir::Files))
            QVERIFY(QFile::remove(m_folder + "/" + name));
        runTask(outbox.reload());
        QVERIFY(outbox.isEmpty());
        // Unlike removeAll(), a reload works out the next sequence from the folder alone, and an
        // empty folder gives 0.
        QCOMPARE(runTask(outbox.append(sampleOps(1), QUuid::createUuid(), Date(1700000002))).sequence, qint64(0));
    }

    void folderThatCannotBeMadeThrows()
    {
        const QString base = m_root.path() + "/blocked";
        QDir().mkpath(base);
        writeFile(base + "/outbox", "a file where the folder should be");
        // "outbox" is a plain file, so no folder can be created beneath it and the constructor
        // itself throws.
        QVERIFY_THROWS_EXCEPTION(std::system_error, DurableOutbox(base + "/outbox/c1"));
    }
};

// Starts a QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDurableOutbox)
#include "tst_durableoutbox.moc"
