/*
 * Takes a model through restoreSession and checks whether it ends up paired, what it logs and
 * which board it holds. The outcomes rows script the keychain: a number of failed reads, then a
 * token, nothing or text that does not parse. The other tests put a board on disk or in the
 * snapshot writer's queue first, because the restore is when it is read. A readable snapshot is
 * adopted, a missing or broken one is replaced by the current board, and a save still in the queue
 * wins over the older file.
 */
#include "fakes/TaskRunning.h"
#include "fakes/app/ModelHarness.h"
#include "app/services/BoardStore.h"
#include "app/services/LocalBoard.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

const QString couple = QStringLiteral("c0ffee");

// The model's log lines while it lives.
QStringList *capturedLines = nullptr;
// Qt takes a plain function as handler, which can capture nothing, so the list and the former
// handler are kept in globals.
QtMessageHandler previousHandler = nullptr;

// Takes the lines of the model's own category and passes the rest on, so other warnings still
// reach the handler that was there before. The category may be null and is checked before it is
// compared.
void captureModelLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (capturedLines && context.category && QByteArray(context.category) == "com.vellumworks.plinket.app")
        capturedLines->append(message);
    else if (previousHandler)
        previousHandler(type, context, message);
}

// Use one at a time: a second one would remember captureModelLines as the former handler, and
// passing a line on would then call itself without end.
struct LogCapture {
    QStringList lines;
    LogCapture()
    {
        capturedLines = &lines;
        previousHandler = qInstallMessageHandler(captureModelLines);
    }
    ~LogCapture()
    {
        // The old handler comes back before the pointer is cleared, while the list is still alive.
        qInstallMessageHandler(previousHandler);
        capturedLines = nullptr;
    }
    // The lines that begin with "restoreSession:".
    QStringList restoreLines() const { return lines.filter(QRegularExpression("^restoreSession: ")); }
};

} // namespace

class TestAppModelRestore : public QObject {
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void storedBoardIsAdopted();
    void missingOrBrokenSnapshotIsReplacedByTheCurrentBoard_data();
    void missingOrBrokenSnapshotIsReplacedByTheCurrentBoard();
    void aSaveStillQueuedIsWhatTheRestoreReads();
};

void TestAppModelRestore::outcomes_data()
{
    QTest::addColumn<int>("failures");       // failed reads before the final answer
    QTest::addColumn<QString>("answer");     // "token", "empty", "garbage", or "" when all fail
    QTest::addColumn<bool>("pairedBefore");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QStringList>("log");

    const QString failed = QStringLiteral("restoreSession: keychain read failed (OSStatus -25308), attempt %1");
    const QString connecting = QStringLiteral("restoreSession: token restored, connecting");
    QTest::newRow("token at once") << 0 << "token" << false << false << true << QStringList{connecting};
    // The reads are tried again until one succeeds, and the failures leave no trace but their log
    // lines: the model is paired and not locked.
    QTest::newRow("two failures, then the token")
        << 2 << "token" << true << false << true << QStringList{failed.arg(1), failed.arg(2), connecting};
    // The stored text may end in a line break, which must not keep the token from parsing.
    QTest::newRow("token with a trailing line break") << 0 << "token\n" << false << false << true << QStringList{connecting};
    // The fifth failure is the last: no sixth read follows, and the model stays locked.
    QTest::newRow("five failures") << 5 << "" << false << true << false
                                   << QStringList{failed.arg(1), failed.arg(2), failed.arg(3), failed.arg(4), failed.arg(5),
                                                  "restoreSession: the keychain would not open; waiting to be asked again"};
    QTest::newRow("no token, never paired") << 0 << "empty" << false << false << false
                                            << QStringList{"restoreSession: no token and never paired"};
    // Ends in the same state as the row above; an earlier pairing shows only in the log.
    QTest::newRow("no token, paired before") << 0 << "empty" << true << false << false
                                             << QStringList{"restoreSession: paired before, no token now"};
    QTest::newRow("a token that does not parse") << 0 << "garbage" << false << false << false
                                                  << QStringList{"restoreSession: stored token did not parse"};
}

void TestAppModelRestore::outcomes()
{
    QFETCH(int, failures);
    QFETCH(QString, answer);
    QFETCH(bool, pairedBefore);
    QFETCH(bool, locked);
    QFETCH(bool, paired);
    QFETCH(QStringList, log);

    ModelHarness h;
    if (pairedBefore)
        h.settings->setValue("pairedCoupleId", couple);
    AppModel &m = h.build();
    // What follows the word "token" is appended to the stored one, so "token\n" stores it with a
    // line break. For "empty" and "" nothing is stored.
    if (answer.startsWith("token"))
        h.secrets->items.insert("joinToken", (testToken(couple, PartnerID::b) + answer.mid(5)).toUtf8());
    else if (answer == "garbage")
        h.secrets->items.insert("joinToken", "pk2.nope");
    h.tokenReadFailures = failures;

    QList<bool> lockedSeen;
    // Records the value at each change, since a lock that opens again cannot be seen from the
    // final state.
    connect(&m, &AppModel::keychainLockedChanged, this, [&] { lockedSeen.append(m.keychainLocked()); });
    LogCapture capture;
    h.runAdvancing(m.restoreSession());
    QCOMPARE(capture.restoreLines(), log);

    QCOMPARE(m.keychainLocked(), locked);
    // Every failed read is followed by a 2-second pause, the fifth one too.
    QCOMPARE(h.sleeper->requests(), QList<double>(failures, 2.0));
    // One failed read is enough to signal, even where a later read succeeds and the model ends up
    // unlocked.
    QCOMPARE(lockedSeen.isEmpty(), failures == 0);
    QCOMPARE(m.token().has_value(), paired);
    QCOMPARE(bool(m.syncClient()), paired);
    if (paired) {
        QCOMPARE(m.token()->coupleId(), couple);
        // The token is for b because an unpaired model counts as a, as the branch below shows.
        // With a token for a, a slot that was never set would go unnoticed.
        QCOMPARE(toString(m.mySlot()), toString(PartnerID::b));
        QCOMPARE(toString(m.partner()), toString(PartnerID::a));
        QVERIFY(m.presence().me == PartnerID::b);
        QCOMPARE(toString(m.editor()->author()), toString(PartnerID::b));
        QVERIFY(m.boardStore().has_value());
        QCOMPARE(h.room()->name(), QString("c1"));
    } else {
        QVERIFY(m.presence().me == PartnerID::a);
        // Without a usable token no connection is even begun.
        QVERIFY(h.transport->connections().empty());
    }
    if (answer == "garbage")
        QCOMPARE(h.secrets->items.value("joinToken"), QByteArray("pk2.nope")); // left as it was
}

void TestAppModelRestore::storedBoardIsAdopted()
{
    ModelHarness h;
    h.settings->setValue("myDisplayName", "Ada");
    // Differs from "Ada" by case and by a trailing space, and must still count as the same name.
    h.settings->setValue("partnerDisplayName", "ada ");
    AppModel &first = h.build();
    Q_UNUSED(first);
    Board stored;
    stored.background = BackgroundID::lilac;
    stored.updatedAt = Date(harnessEpoch - 10);
    BoardStore(AppPaths(h.root), couple).save(stored);

    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    QCOMPARE(m.board(), stored);
    // The stored board has no items, so the editor must not go on listing those of the board it
    // replaces.
    QVERIFY(m.editor()->liveItemIds().isEmpty());
    // The partner's remembered name equals mine in another case: only mine is shown.
    QCOMPARE(m.partnerNames(), (std::map<PartnerID, QString>{{PartnerID::a, "Ada"}}));
    QCOMPARE(m.presence().names, m.partnerNames());
}

void TestAppModelRestore::missingOrBrokenSnapshotIsReplacedByTheCurrentBoard_data()
{
    QTest::addColumn<QByteArray>("fileText"); // null: no file
    // A null array stands for no file. An empty but non-null one would write an empty file
    // instead.
    QTest::newRow("missing") << QByteArray();
    // Valid JSON whose items are a number and not a list, so it fails as a board and not as text.
    QTest::newRow("not a board") << QByteArray("{\"v\":1,\"items\":7}");
}

void TestAppModelRestore::missingOrBrokenSnapshotIsReplacedByTheCurrentBoard()
{
    QFETCH(QByteArray, fileText);
    ModelHarness h;
    const QString path = AppPaths(h.root).boardSnapshot(couple);
    if (!fileText.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileText);
    }
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    // The replacement is saved on the writer's thread, so the file is compared only after the
    // queue has run dry.
    m.waitForSnapshots();
    QCOMPARE(BoardStore(AppPaths(h.root), couple).load(), std::optional(LocalBoard::starter(h.now())));
    // A bad snapshot does not keep the model from connecting.
    QVERIFY(m.syncClient());
}

void TestAppModelRestore::aSaveStillQueuedIsWhatTheRestoreReads()
{
    ModelHarness h;
    AppModel &m = h.build();
    Board older;
    older.background = BackgroundID::sky;
    // Gives the disk an older board, so a restore that looks only there would end up with sky.
    BoardStore(AppPaths(h.root), couple).save(older);

    // A save of a newer board is held on the writer's thread while the restore reads.
    std::binary_semaphore started{0}, release{0};
    Board newer;
    newer.background = BackgroundID::blush;
    // The function passed in holds the save until it is released. It uses the local semaphores by
    // reference, so it must have been let go before they leave scope.
    m.snapshotWriter().save(couple, newer, [&](const Board &board) {
        started.release();
        release.acquire();
        BoardStore(AppPaths(h.root), couple).save(board);
    });
    // Waits until the writer is inside the save, so the restore cannot begin before it or after
    // it.
    started.acquire();
    h.restoreWith(testToken(couple, PartnerID::a));
    // Released only after the restore has returned. The restore must therefore take the newer
    // board without waiting for the write, or both would hang here.
    release.release();
    QCOMPARE(toString(m.board().background), toString(BackgroundID::blush));
}

QTEST_MAIN(TestAppModelRestore)
#include "tst_appmodel_restore.moc"
