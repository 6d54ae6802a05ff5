/*
 * Checks what becomes of an edit once an app model sends it, with a fake transport in place of the
 * room and virtual time in place of real waits. A test stages operations in the model's editor,
 * runs sendDraft() to its end and then compares the board, the flags for a queued or failed send,
 * the count of pending batches and the texts the transport recorded. Failures have to be set up
 * before restoreWith(), because that call starts the connection. advance() then lets the client
 * try again, welcome() delivers the room's board, and an acknowledgement takes a batch off the
 * pending count.
 */
#include "fakes/app/ModelHarness.h"
#include "core/sync/PlinketCoreError.h"
#include "app/services/BoardStore.h"
#include "support/BoardSamples.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Also names the couple's folder under outbox, which one test below replaces with a file.
const QString couple = QStringLiteral("c0ffee");
const QUuid noteId = uuidNumber(1);
const QUuid cardId = uuidNumber(2);

// Its stamps lie 100 seconds before the harness epoch, so edits made during a test are newer than
// the room's board. The note has an hour left and the countdown a day, so neither runs out in
// these tests.
Board startBoard()
{
    Board board;
    board.updatedAt = Date(harnessEpoch - 100);
    BoardItem note = sampleItem(sampleNote(Date(harnessEpoch + 3600)), noteId);
    note.updatedAt = Date(harnessEpoch - 100);
    board.items.push_back(note);
    BoardItem card = sampleItem(CountdownPayload{Date(harnessEpoch + 86400), QStringLiteral("trip")}, cardId, 1);
    card.updatedAt = Date(harnessEpoch - 100);
    board.items.push_back(card);
    return board;
}

// Stamped at the epoch itself, even when the given expiry lies before it; std::nullopt makes a
// note without an expiry.
BoardItem noteExpiring(const QUuid &id, std::optional<Date> expiresAt)
{
    BoardItem note = sampleItem(sampleNote(expiresAt), id);
    note.updatedAt = Date(harnessEpoch);
    return note;
}

// The operations of every "ops" message sent so far, batch by batch.
QList<int> sentBatchSizes(const ModelHarness &h)
{
    QList<int> sizes;
    // Goes through all connections, not just the latest, so a batch sent on two of them counts
    // twice.
    for (const auto &connection : h.transport->connections()) {
        for (const QString &text : connection->sentTexts()) {
            const Json json = Wire::parse(text.toStdString());
            if (json.value("type", "") == "ops")
                sizes.append(int(json.at("ops").size()));
        }
    }
    return sizes;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. Tests share only the constants above, since each builds its own harness.
class TestAppModelSending : public QObject {
    Q_OBJECT

private slots:
    void draftsThatSendNothing_data();
    void draftsThatSendNothing();
    void withoutAClientTheEditStaysHere();
    void queuedThenTransmitted();
    void aQueuedSendIsOverOnceTheOutboxEmpties_data();
    void aQueuedSendIsOverOnceTheOutboxEmpties();
    void aLongDraftGoesInBatchesOfAHundred();
    void aBatchTheOutboxCannotStoreIsKeptAndStoredLater();
    void editsHeldWithoutAClient_data();
    void editsHeldWithoutAClient();
    void unacknowledgedEditsSurviveAWelcome();
    void keep_data();
    void keep();
};

void TestAppModelSending::draftsThatSendNothing_data()
{
    QTest::addColumn<bool>("expiredNote");
    QTest::newRow("an empty draft") << false;
    QTest::newRow("only a note that has expired") << true;
}

// A draft with nothing worth sending must still be used up: draft and undo steps are gone
// afterwards, while board, signals and transport stay untouched.
void TestAppModelSending::draftsThatSendNothing()
{
    QFETCH(bool, expiredNote);
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.welcome(startBoard());
    if (expiredNote)
        m.editor()->stageUpsert(noteExpiring(uuidNumber(9), Date(harnessEpoch - 1)), UndoBarrier::push);
    // Gives the empty draft an undo step as well, so the empty stack expected below differs from
    // the state before the send.
    m.editor()->pushUndo();
    const Board before = m.board();
    // The spies start after the welcome, whose own board change would otherwise be counted.
    QSignalSpy boardChanges(&m, &AppModel::boardChanged);
    QSignalSpy queued(&m, &AppModel::lastSendQueuedChanged);
    h.runAdvancing(m.sendDraft());
    QCOMPARE(m.board(), before);
    // takeDraft() hands out the draft and raises the send generation too, so it has to come before
    // the comparison with 2.
    QVERIFY(m.editor()->takeDraft().empty());
    QVERIFY(m.editor()->undoStack().empty());
    QCOMPARE(m.editor()->sendGeneration(), std::int64_t(2)); // the send and the take above
    QCOMPARE(boardChanges.count(), 0); // the boards hear of nothing
    QCOMPARE(queued.count(), 0);
    QVERIFY(h.sentBatchIds().isEmpty());
}

// The model was never given a token. The edit still lands on the board and reads as queued, but no
// batch is counted as pending and the send doesn't read as failed.
void TestAppModelSending::withoutAClientTheEditStaysHere()
{
    ModelHarness h;
    AppModel &m = h.build();
    m.editor()->stageBackground(BackgroundID::blush);
    QSignalSpy pending(&m, &AppModel::pendingBatchesChanged);
    QSignalSpy boardChanges(&m, &AppModel::boardChanged);
    h.runAdvancing(m.sendDraft());
    QCOMPARE(toString(m.board().background), toString(BackgroundID::blush));
    QCOMPARE(boardChanges.count(), 1);
    QVERIFY(m.lastSendQueued());
    // No token: nothing is held for later either.
    QVERIFY(!m.lastSendFailed());
    QCOMPARE(pending.count(), 0);
}

void TestAppModelSending::queuedThenTransmitted()
{
    ModelHarness h;
    AppModel &m = h.build();
    // Has to precede restoreWith(), whose first attempt to connect uses up this failure.
    h.transport->queueFailureOf(PlinketCoreError::transportClosed()); // no connection at first
    h.restoreWith(testToken(couple, PartnerID::a));
    m.editor()->stageBackground(BackgroundID::blush);
    h.runAdvancing(m.sendDraft());
    QVERIFY(m.lastSendQueued());
    QCOMPARE(m.pendingBatches(), 1);

    h.advance(1); // the client connects and sends the pending batch again
    h.welcome(m.board());
    m.editor()->stageBackground(BackgroundID::sage);
    h.runAdvancing(m.sendDraft());
    QVERIFY(!m.lastSendQueued());
    // Nothing has been acknowledged, so the batch sent again and the new one both still count,
    // although the second send was not queued.
    QCOMPARE(m.pendingBatches(), 2);
    QCOMPARE(sentBatchSizes(h), (QList<int>{1, 1}));
}

void TestAppModelSending::aQueuedSendIsOverOnceTheOutboxEmpties_data()
{
    QTest::addColumn<int>("drafts");
    QTest::addColumn<int>("acknowledged");
    QTest::addColumn<bool>("queued");
    QTest::newRow("its one batch acknowledged: nothing waits") << 1 << 1 << false;
    QTest::newRow("one of two acknowledged: the other still waits") << 2 << 1 << true;
    QTest::newRow("both acknowledged: nothing waits") << 2 << 2 << false;
}

// The queued flag follows the whole outbox and not a single batch: with two drafts and one
// acknowledgement, 2 - 1 = 1 batch waits and the flag stays set.
void TestAppModelSending::aQueuedSendIsOverOnceTheOutboxEmpties()
{
    QFETCH(int, drafts);
    QFETCH(int, acknowledged);
    QFETCH(bool, queued);
    ModelHarness h;
    AppModel &m = h.build();
    h.transport->queueFailureOf(PlinketCoreError::transportClosed()); // the room is down at first
    h.restoreWith(testToken(couple, PartnerID::a));
    // Two different colours make the second draft a change of its own; the array also limits the
    // drafts column to 2.
    const BackgroundID backgrounds[] = {BackgroundID::blush, BackgroundID::sage};
    for (int i = 0; i < drafts; ++i) {
        m.editor()->stageBackground(backgrounds[i]);
        h.runAdvancing(m.sendDraft());
    }
    QVERIFY(m.lastSendQueued());
    QCOMPARE(m.pendingBatches(), drafts);

    // The room is back: the client sends the outbox again and the room acknowledges what it took.
    h.advance(1);
    h.welcome(m.board());
    const QStringList sent = h.sentBatchIds();
    // One id per draft shows that each stored batch went out once after the reconnect. The loop
    // below acknowledges them from the front of this list.
    QCOMPARE(sent.size(), drafts);
    QSignalSpy changes(&m, &AppModel::lastSendQueuedChanged);
    for (int i = 0; i < acknowledged; ++i)
        h.deliver(ServerMessage::Ack{QUuid(sent[i])});
    QCOMPARE(m.pendingBatches(), drafts - acknowledged);
    QCOMPARE(m.lastSendQueued(), queued);
    // The flag falls once, with the acknowledgement that empties the outbox. In the row with two,
    // the first one therefore emits nothing.
    QCOMPARE(changes.count(), queued ? 0 : 1);
}

void TestAppModelSending::aLongDraftGoesInBatchesOfAHundred()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    // A full board cleared and 50 new notes pinned: 110 operations, more than one batch holds.
    Board full;
    for (int i = 0; i < 60; ++i)
        full.items.push_back(noteExpiring(uuidNumber(100 + i), std::nullopt));
    h.welcome(full);
    // Ids 100 to 159 are deleted and 300 to 349 added. The ranges don't overlap, so no operation
    // replaces another in the draft and the count stays 60 + 50 = 110.
    for (int i = 0; i < 60; ++i)
        m.editor()->stageDelete(uuidNumber(100 + i), UndoBarrier::none);
    for (int i = 0; i < 50; ++i)
        m.editor()->stageUpsert(noteExpiring(uuidNumber(300 + i), std::nullopt), UndoBarrier::none);
    h.runAdvancing(m.sendDraft());
    // The split is 100 and the remaining 10, in that order. Both parts are applied here at once,
    // so the board holds the 50 new notes, up to id 349.
    QCOMPARE(sentBatchSizes(h), (QList<int>{100, 10}));
    QCOMPARE(int(m.board().items.size()), 50);
    QVERIFY(m.board().item(uuidNumber(349)));
    QCOMPARE(m.pendingBatches(), 2);
    QVERIFY(!m.lastSendQueued());
}

// A failed write to disk must not lose the edit: it stays on the board, outlasts a welcome and
// goes out before later edits once storage works again.
void TestAppModelSending::aBatchTheOutboxCannotStoreIsKeptAndStoredLater()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.welcome(startBoard());
    const QString outbox = h.root + "/outbox/" + couple;

    // The outbox folder vanishes under the client: nothing can be stored.
    QVERIFY(QDir(outbox).removeRecursively());
    // A plain file under the folder's name keeps the client from simply creating the folder again.
    QFile blocker(outbox);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy failed(&m, &AppModel::lastSendFailedChanged);
    m.editor()->stageBackground(BackgroundID::blush);
    // Has to be announced before the send. QTest also fails the test if the message never comes.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("send: a batch could not be stored.*"));
    h.runAdvancing(m.sendDraft());
    QVERIFY(m.lastSendFailed());
    QVERIFY(m.lastSendQueued());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(toString(m.board().background), toString(BackgroundID::blush));
    // What could not be stored is not sent either, even though the connection is up.
    QVERIFY(h.sentBatchIds().isEmpty());

    // The room's next board keeps the edit here.
    h.welcome(startBoard());
    QCOMPARE(toString(m.board().background), toString(BackgroundID::blush));

    // The disk is back: the held batch goes first, then the new one.
    QVERIFY(QFile::remove(outbox));
    m.connect(); // a fresh client opens the folder again
    h.settle();
    QVERIFY(!m.lastSendFailed());
    m.editor()->stageBackground(BackgroundID::sage);
    h.runAdvancing(m.sendDraft());
    QCOMPARE(sentBatchSizes(h), (QList<int>{1, 1}));
    const QStringList sent = h.room()->sentTexts();
    // Order matters because both batches set the same background: were blush to arrive last, it
    // would undo sage.
    QVERIFY(sent.join('\n').indexOf("blush") < sent.join('\n').indexOf("sage"));
    QCOMPARE(m.pendingBatches(), 2);
}

// The sent column serves twice, as the number of pending batches and as the number of batches on
// the wire.
void TestAppModelSending::editsHeldWithoutAClient_data()
{
    QTest::addColumn<QString>("nextCouple");
    QTest::addColumn<int>("sent");
    QTest::newRow("the same couple connects: they go out") << couple << 1;
    QTest::newRow("another couple's token: they are dropped") << QStringLiteral("beef") << 0;
}

void TestAppModelSending::editsHeldWithoutAClient()
{
    QFETCH(QString, nextCouple);
    QFETCH(int, sent);
    ModelHarness h;
    h.settings->setValue("serverURL", "http://room.example"); // refused: no client
    AppModel &m = h.build();
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("connect: SyncClient init failed.*"));
    h.restoreWith(testToken(couple, PartnerID::a));
    QVERIFY(!m.syncClient());
    m.editor()->stageBackground(BackgroundID::blush);
    h.runAdvancing(m.sendDraft());
    QVERIFY(m.lastSendQueued());
    // Unlike the case without a token, the couple is known here, so the edit is held for a later
    // client and the send reads as failed.
    QVERIFY(m.lastSendFailed());

    h.settings->setValue("serverURL", h.snapshots.url().toString());
    // connect() goes on with the token already restored, while restoreWith() brings in another
    // couple's, for whose room the held edit was not meant.
    if (nextCouple == couple)
        m.connect();
    else
        h.restoreWith(testToken(nextCouple, PartnerID::a));
    h.settle();
    QVERIFY(!m.lastSendFailed());
    QCOMPARE(m.pendingBatches(), sent);
    // The round brackets matter: QList<int>(sent, 1) is a list of that many ones, so it is empty
    // for 0, whereas braces would list the two numbers.
    QCOMPARE(sentBatchSizes(h), QList<int>(sent, 1));
}

void TestAppModelSending::unacknowledgedEditsSurviveAWelcome()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.transport->queueFailureOf(PlinketCoreError::transportClosed());
    h.restoreWith(testToken(couple, PartnerID::a));
    m.editor()->stageBackground(BackgroundID::blush);
    m.editor()->stageDelete(cardId, UndoBarrier::push);
    h.runAdvancing(m.sendDraft());
    h.advance(1);
    // The room greets with its board before it has the batch the client sends again.
    h.welcome(startBoard());
    QCOMPARE(toString(m.board().background), toString(BackgroundID::blush));
    QVERIFY(m.board().item(noteId));
    // The snapshot has to be on disk before a second BoardStore reads it below. It must hold the
    // edit too, not just the board the room sent.
    m.waitForSnapshots();
    QCOMPARE(toString(BoardStore(AppPaths(h.root), couple).load()->background), toString(BackgroundID::blush));
}

// live means the note is on the room's board, staged that the draft holds a copy, and kept is the
// answer passed to keep().
void TestAppModelSending::keep_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("staged");
    QTest::addColumn<bool>("kept");
    QTest::newRow("keep a live note") << true << false << true;
    QTest::newRow("let a live note come down") << true << false << false;
    QTest::newRow("let a live note that is also drafted come down") << true << true << false;
    QTest::newRow("keep a note only in the draft") << false << true << true;
    QTest::newRow("neither live nor drafted") << false << false << true;
}

void TestAppModelSending::keep()
{
    QFETCH(bool, live);
    QFETCH(bool, staged);
    QFETCH(bool, kept);

    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::b));
    // Without this fraction the stamps would match even if keep() forgot to cut them to whole
    // milliseconds.
    h.advance(0.0004); // a time off the millisecond grid
    const Board board = startBoard();
    h.welcome(board);
    const QUuid id = live ? noteId : uuidNumber(50);
    if (staged) {
        BoardItem drafted = live ? *board.item(noteId) : noteExpiring(id, Date(harnessEpoch + 600));
        // Moves the drafted copy, so the checks below can tell that keep() changes its expiry and
        // leaves its position alone.
        drafted.center = QPointF(640, 320);
        m.editor()->stageUpsert(drafted, UndoBarrier::none);
    }
    const int undoBefore = int(m.editor()->undoStack().size());
    m.keep(id, kept);
    const Date stamp = Wire::truncatedToMilliseconds(h.now());
    // Keeping a note removes its expiry; letting it come down sets one 86400 seconds, a day, after
    // the stamp.
    const std::optional<Date> expiry = kept ? std::nullopt : std::optional(Wire::truncatedToMilliseconds(stamp + 86400));
    h.settle();

    if (live) {
        const BoardItem *now = m.board().item(id);
        QCOMPARE(now->payload.note()->expiresAt, expiry);
        QCOMPARE(now->updatedAt, stamp);
        QCOMPARE(toString(now->author), toString(PartnerID::b));
        // A live note's change goes out by itself as one batch of one operation, without
        // sendDraft(). A note that is only drafted sends nothing.
        QCOMPARE(sentBatchSizes(h), QList<int>{1});
    } else {
        QVERIFY(h.sentBatchIds().isEmpty());
    }
    const Board projected = m.editor()->projected(m.board());
    if (staged) {
        const BoardItem *drafted = projected.item(id);
        QCOMPARE(drafted->payload.note()->expiresAt, expiry);
        QCOMPARE(drafted->center, QPointF(640, 320));
        if (live) {
            // The draft's copy is stamped one millisecond after the live one, so it stays the
            // newer of the two when laid over the board.
            QCOMPARE(drafted->updatedAt, stamp + 0.001);
            QCOMPARE(int(m.editor()->undoStack().size()), undoBefore);
        } else {
            // With no live note the change exists in the draft alone, and there it is an undo step
            // of its own.
            QCOMPARE(int(m.editor()->undoStack().size()), undoBefore + 1);
        }
    } else if (!live) {
        // An unknown id is ignored: no note appears and no undo step is added.
        QVERIFY(!projected.item(id));
        QCOMPARE(int(m.editor()->undoStack().size()), undoBefore);
    }
}

QTEST_MAIN(TestAppModelSending)
#include "tst_appmodel_sending.moc"
