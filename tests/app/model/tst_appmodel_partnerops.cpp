/*
 * Exercises how an AppModel applies op batches that arrive from the other half of a pair. Each
 * test puts a sample board into a PairedModel, delivers ops through the harness, moves the harness
 * clock by hand and then checks the board, the falling and arriving sets and, in places, the
 * editor's draft. A removal of a note about to expire is held back while the note falls, whereas
 * other changes land at once. Partner upserts that win mark their items as arriving for two
 * seconds.
 */
#include "fakes/app/ModelHarness.h"
#include "app/services/BoardStore.h"
#include "support/BoardSamples.h"

#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

const QString couple = QStringLiteral("c0ffee");
const QUuid noteId = uuidNumber(1);
const QUuid cardId = uuidNumber(2);

// A note (expiring `expiresIn` seconds after the harness's start, or kept) and a countdown card.
Board boardWithNote(std::optional<double> expiresIn)
{
    Board board;
    board.updatedAt = Date(harnessEpoch - 100);
    std::optional<Date> expiresAt;
    if (expiresIn)
        expiresAt = Date(harnessEpoch + *expiresIn);
    BoardItem note = sampleItem(sampleNote(expiresAt), noteId);
    // Both items are stamped 100 s before the epoch, so an op stamped at harnessEpoch is newer and
    // wins, while one at harnessEpoch - 200 is older and is refused.
    note.updatedAt = Date(harnessEpoch - 100);
    board.items.push_back(note);
    BoardItem card = sampleItem(CountdownPayload{Date(harnessEpoch + 86400), QStringLiteral("trip")}, cardId, 1);
    card.updatedAt = Date(harnessEpoch - 100);
    board.items.push_back(card);
    return board;
}

// Builds the item a partner would send: a copy of the board's own item with a new x, stamp and
// author, everything else unchanged. The id must be on the board, because the lookup is
// dereferenced unchecked.
BoardItem moved(const Board &board, const QUuid &id, double x, double at, PartnerID author = PartnerID::b)
{
    BoardItem item = *board.item(id);
    item.center.setX(x);
    item.updatedAt = Date(at);
    item.author = author;
    return item;
}

struct PairedModel {
    ModelHarness h;
    AppModel *m = nullptr;

    explicit PairedModel(const Board &board, PartnerID me = PartnerID::a, std::optional<QUuid> writing = {})
    {
        m = &h.build();
        // This has to precede the welcome: the note must already count as being written when a
        // board holding it past its expiry arrives, or the model would start the fall itself.
        if (writing)
            m->editor()->setWriting(writing);
        h.restoreWith(testToken(couple, me));
        h.welcome(board);
        h.windows->reset();
    }
    void ops(std::vector<Op> ops, PartnerID author = PartnerID::b)
    {
        // A fresh id per call makes each delivery a batch of its own.
        h.deliver(ServerMessage::Ops{QUuid::createUuid(), author, std::move(ops)});
    }
};

} // namespace

class TestAppModelPartnerOps : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the test once per row of the _data slot with the matching name, so the two must
    // be renamed together.
    void deletionsOfNotesDueSoonFall_data();
    void deletionsOfNotesDueSoonFall();
    void marks_data();
    void marks();
    void aSecondBatchKeepsAllMarksUntilTwoSecondsAfterIt();
    void aFallTakesTheNoteOutOfTheDraft();
};

void TestAppModelPartnerOps::deletionsOfNotesDueSoonFall_data()
{
    QTest::addColumn<std::optional<double>>("expiresIn");
    QTest::addColumn<bool>("alreadyFalling");
    QTest::addColumn<bool>("falls");
    // This row and the next pin the limit: 30 s still falls, 31 s is removed at once.
    QTest::newRow("due in exactly 30 s") << std::optional<double>(30) << false << true;
    QTest::newRow("due in 31 s") << std::optional<double>(31) << false << false;
    // Open in the composer, so this computer does not bring it down itself.
    QTest::newRow("already past") << std::optional<double>(-5) << false << true;
    QTest::newRow("a kept note") << std::optional<double>() << false << false;
    QTest::newRow("already falling") << std::optional<double>(-5) << true << false;
}

void TestAppModelPartnerOps::deletionsOfNotesDueSoonFall()
{
    QFETCH(std::optional<double>, expiresIn);
    QFETCH(bool, alreadyFalling);
    QFETCH(bool, falls);

    const bool past = expiresIn && *expiresIn < 0;
    // Only the "already past" row opens the note in the composer. A kept note has no expiry, so
    // past is false without the optional being read.
    PairedModel p(boardWithNote(expiresIn), PartnerID::a, past && !alreadyFalling ? std::optional(noteId) : std::nullopt);
    if (alreadyFalling) {
        // This computer is bringing the note down itself.
        QVERIFY(p.m->falling().contains(noteId));
    }
    // Counted after setup, so the comparison at the end shows that applying the partner's ops
    // sends no batch back.
    const int sentBefore = int(p.h.sentBatchIds().size());
    p.ops({Op::remove(noteId, Date(harnessEpoch)), Op::setBackground(BackgroundID::lilac)});

    // The rest of the batch lands at once either way.
    QCOMPARE(toString(p.m->board().background), toString(BackgroundID::lilac));
    if (falls) {
        // During the fall the note is still on the board; 0.85 s later it must be gone from the
        // board, the falling set, the editor's live items and the stored copy.
        QVERIFY(p.m->board().item(noteId));
        QCOMPARE(p.m->falling(), QSet<QUuid>{noteId});
        p.h.advance(0.85);
        QVERIFY(!p.m->board().item(noteId));
        QVERIFY(p.m->falling().isEmpty());
        QVERIFY(!p.m->editor()->liveItemIds().contains(noteId));
        // The stored board is read back next, so pending snapshots have to be finished first.
        p.m->waitForSnapshots();
        QVERIFY(!BoardStore(AppPaths(p.h.root), couple).load()->item(noteId));
    } else if (!alreadyFalling) {
        QVERIFY(!p.m->board().item(noteId));
        QVERIFY(p.m->falling().isEmpty());
    } else {
        QVERIFY(!p.m->board().item(noteId)); // applied at once, not made to fall twice
    }
    QVERIFY(p.m->arriving().isEmpty());
    QCOMPARE(int(p.h.sentBatchIds().size()), sentBefore);
}

void TestAppModelPartnerOps::marks_data()
{
    QTest::addColumn<PartnerID>("me");
    QTest::addColumn<PartnerID>("author");
    QTest::addColumn<bool>("rejected");
    QTest::addColumn<bool>("marked");
    QTest::newRow("the partner moves a card") << PartnerID::a << PartnerID::b << false << true;
    QTest::newRow("my own batch") << PartnerID::a << PartnerID::a << false << false;
    // Together with the row above, this shows that marking depends on the author differing from
    // this computer's slot, not on a fixed slot.
    QTest::newRow("slot b: a batch of a is the partner's") << PartnerID::b << PartnerID::a << false << true;
    QTest::newRow("every upsert refused") << PartnerID::a << PartnerID::b << true << false;
}

void TestAppModelPartnerOps::marks()
{
    QFETCH(PartnerID, me);
    QFETCH(PartnerID, author);
    QFETCH(bool, rejected);
    QFETCH(bool, marked);

    const Board board = boardWithNote(std::nullopt);
    PairedModel p(board, me);
    // Attached after setup, so the changes caused by the welcome are not counted.
    QSignalSpy boardChanges(p.m, &AppModel::boardChanged);
    // An older stamp loses to the board's copy.
    const double at = rejected ? harnessEpoch - 200 : harnessEpoch;
    p.ops({Op::upsert(moved(board, cardId, 500, at, author))}, author);
    QCOMPARE(p.m->board().item(cardId)->center.x(), rejected ? board.item(cardId)->center.x() : 500.0);
    QCOMPARE(p.m->arriving(), marked ? QSet<QUuid>{cardId} : QSet<QUuid>{});
    QCOMPARE(boardChanges.count(), rejected ? 0 : 1);
    if (marked) {
        p.h.advance(2);
        QVERIFY(p.m->arriving().isEmpty());
    }
}

// The marks share one deadline, which a later batch pushes back. The card arrives at 0 s and the
// note at 1 s; at 2.5 s both are still marked, though the card's own two seconds have passed, and
// at 3 s both clear together.
void TestAppModelPartnerOps::aSecondBatchKeepsAllMarksUntilTwoSecondsAfterIt()
{
    const Board board = boardWithNote(std::nullopt);
    PairedModel p(board);
    p.ops({Op::upsert(moved(board, cardId, 500, harnessEpoch))});
    p.h.advance(1);
    p.ops({Op::upsert(moved(board, noteId, 300, harnessEpoch + 1))});
    QCOMPARE(p.m->arriving(), (QSet<QUuid>{cardId, noteId}));
    p.h.advance(1.5);
    QCOMPARE(p.m->arriving(), (QSet<QUuid>{cardId, noteId}));
    p.h.advance(0.5);
    QVERIFY(p.m->arriving().isEmpty());
}

// The note is due in 10 s, inside the 30 s limit, so its removal becomes a fall. When that ends,
// only the note's staged edit is dropped; the staged background stays in the draft.
void TestAppModelPartnerOps::aFallTakesTheNoteOutOfTheDraft()
{
    const Board board = boardWithNote(10);
    PairedModel p(board);
    p.m->editor()->stageUpsert(moved(board, noteId, 700, harnessEpoch, PartnerID::a), UndoBarrier::push);
    p.m->editor()->stageBackground(BackgroundID::sage);
    p.ops({Op::remove(noteId, Date(harnessEpoch))});
    p.h.advance(0.85);
    QCOMPARE(p.m->editor()->stagedItemIds(), QSet<QUuid>{});
    QCOMPARE(toString(p.m->editor()->projected(p.m->board()).background), toString(BackgroundID::sage));
}

// The Q_OBJECT class is declared in this .cpp, so its moc output has to be included here, below
// the declaration.
QTEST_MAIN(TestAppModelPartnerOps)
#include "tst_appmodel_partnerops.moc"
