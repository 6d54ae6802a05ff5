// Writing and reading the couple's board snapshot.

#include "app/services/BoardStore.h"
#include "support/BoardSamples.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <limits>
#include <sys/resource.h>

using namespace plinket;
using namespace plinket::test;

namespace {

// The number of notes sets the size of the encoded board, which the failed-write test relies on.
// Identifiers start at uuidNumber(1).
Board boardWith(int notes, BackgroundID background)
{
    Board board;
    board.background = background;
    // A fixed time makes the encoded bytes the same on each run. The quarter second is exact in
    // binary, so a board read back can be compared for equality.
    board.updatedAt = Date(1700000000.25);
    for (int i = 0; i < notes; ++i)
        board.items.push_back(sampleItem(sampleNote(), uuidNumber(i + 1), i));
    return board;
}

// Gives an empty array for a file that cannot be opened as well as for an empty one, so a caller
// that compares contents should first check that there are any.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every name in the folder, hidden ones included.
QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// While alive, no file of this process may grow beyond `bytes`: a write past it fails with EFBIG
// (SIGXFSZ is ignored). Tests run as root, so a read-only folder would not stop a write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // Must come before the limit is lowered: the default action of SIGXFSZ ends the process,
        // and only with the signal ignored does write() return an error.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        // Only the soft limit changes. The hard one stays, so the destructor may raise the soft
        // limit again without any privilege.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undoes the constructor in reverse order. With the handler restored first, a write in between
    // could still kill the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    // The limits found at construction, put back by the destructor.
    rlimit m_saved{};
    // The handler that std::signal() returned, so a handler set elsewhere survives this object.
    void (*m_handler)(int) = SIG_DFL;
};

} // namespace

// Each test has a temporary folder of its own, so a folder listing shows exactly what the store
// left behind.
class TestBoardStore : public QObject {
    Q_OBJECT

private slots:
    void firstSaveMovesIntoPlaceAndASecondReplaces()
    {
        QTemporaryDir dir;
        // The root folder does not exist yet; the first save has to create it.
        const BoardStore store(AppPaths(dir.path() + QStringLiteral("/Plinket")), QStringLiteral("k3x"));
        const Board first = boardWith(1, BackgroundID::sage);
        const Board second = boardWith(3, BackgroundID::lilac);

        store.save(first);
        QCOMPARE(store.path(), dir.path() + QStringLiteral("/Plinket/board-k3x.json"));
        // Compares raw bytes, so the file must hold the wire encoding and nothing else.
        QCOMPARE(fileBytes(store.path()).toStdString(), Wire::encode(first));
        QVERIFY(QFileInfo(store.paths().mediaDirectory()).isDir());

        store.save(second);
        QCOMPARE(fileBytes(store.path()).toStdString(), Wire::encode(second));
        // The exact list proves that no temporary file stays behind. folderEntries() sorts by name
        // and includes hidden files, so a leftover dot file would show too.
        QCOMPARE(folderEntries(store.paths().root()), QStringList({QStringLiteral("board-k3x.json"), QStringLiteral("media")}));
        QCOMPARE(store.load(), std::optional<Board>(second));
    }

    void aFailedWriteKeepsTheOldSnapshotAndRemovesTheTemporaryFile()
    {
        QTemporaryDir dir;
        const BoardStore store(AppPaths(dir.path()), QStringLiteral("k3x"));
        const Board old = boardWith(1, BackgroundID::sage);
        store.save(old);
        const QByteArray before = fileBytes(store.path());
        // Without this check the comparison after the failed save could pass with two empty
        // arrays.
        QVERIFY(!before.isEmpty());
        {
            // Room for the old board but not for the new, much larger one.
            const FileSizeLimit limit(static_cast<rlim_t>(before.size()) + 16);
            // Twenty notes against room for one note and 16 bytes, so the write fails part way.
            // save() reports nothing; the folder has to show the outcome.
            store.save(boardWith(20, BackgroundID::blush));
        }
        // The inner block has ended and with it the limit, so nothing from here on runs under it.
        QCOMPARE(fileBytes(store.path()), before);
        QCOMPARE(folderEntries(dir.path()), QStringList({QStringLiteral("board-k3x.json"), QStringLiteral("media")}));
    }

    void aBoardThatCannotBeWrittenLeavesTheOldSnapshot()
    {
        QTemporaryDir dir;
        const BoardStore store(AppPaths(dir.path()), QStringLiteral("k3x"));
        const Board old = boardWith(1, BackgroundID::sage);
        store.save(old);
        Board broken = boardWith(1, BackgroundID::sky);
        // JSON has no number for NaN, so this board fails while being encoded and not while being
        // written to disk.
        broken.items[0].center = QPointF(std::numeric_limits<double>::quiet_NaN(), 0);
        store.save(broken);
        QCOMPARE(store.load(), std::optional<Board>(old));
        // The board file and the media folder, both from the first save.
        QCOMPARE(folderEntries(dir.path()).size(), 2);
    }

    // A plain file sits where the root folder should be, so no folder can be made there. The save
    // must return quietly and leave that file alone.
    void aRootThatIsAFileSavesNothing()
    {
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/Plinket");
        QFile file(root);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const BoardStore store{AppPaths(root), QStringLiteral("k3x")};
        store.save(boardWith(1, BackgroundID::sage));
        QCOMPARE(folderEntries(dir.path()), QStringList({QStringLiteral("Plinket")}));
        QCOMPARE(store.load(), std::nullopt);
    }

    void loadGivesNothingForAMissingOrBrokenFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The rows fail at different depths: text cut off in the middle, valid JSON of the wrong
        // shape, and no text at all.
        QTest::newRow("not json") << QByteArray("{\"v\":1,");
        QTest::newRow("json but no board") << QByteArray("[1,2]");
        QTest::newRow("empty") << QByteArray();
    }
    void loadGivesNothingForAMissingOrBrokenFile()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const BoardStore store(AppPaths(dir.path()), QStringLiteral("k3x"));
        // Nothing has been saved yet, so this covers the missing file; the second load below
        // covers the broken one.
        QCOMPARE(store.load(), std::nullopt);
        QFile file(store.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(store.load(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestBoardStore)
#include "tst_boardstore.moc"
