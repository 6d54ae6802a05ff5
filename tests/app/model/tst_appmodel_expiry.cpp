/*
 * Checks how the model takes expired notes off the board, using the harness's clock so that an
 * hour passes without waiting. The tests pair the model, hand it a board through a welcome,
 * advance the clock and then read the falling set, the board and the schedule flag. A note whose
 * time is up enters falling() while it is still on the board, and 0.85 s later it has left both.
 * Expiry times are offsets from harnessEpoch, so the order matters: the welcome comes before the
 * clock is moved, and the offsets then count as seconds after it.
 */
#include "fakes/app/ModelHarness.h"
#include "support/BoardSamples.h"

#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

const QString couple = QStringLiteral("c0ffee");

// expiresIn counts seconds from harnessEpoch: 20.0 is due 20 s in, -10.0 was due before the test
// began, and nullopt gives a note without an expiry. The number n becomes the id, so tests can
// name the note again as uuidNumber(n).
BoardItem note(int n, std::optional<double> expiresIn)
{
    BoardItem item = sampleItem(sampleNote(expiresIn ? std::optional(Date(harnessEpoch + *expiresIn)) : std::nullopt), uuidNumber(n));
    item.updatedAt = Date(harnessEpoch - 100);
    return item;
}

Board boardOf(std::vector<BoardItem> items)
{
    Board board;
    board.updatedAt = Date(harnessEpoch - 100);
    board.items = std::move(items);
    return board;
}

// Comparing ids as a set leaves out the order and the content of the items, so a check says just
// which notes are up.
QSet<QUuid> ids(const Board &board)
{
    QSet<QUuid> result;
    for (const BoardItem &item : board.items)
        result.insert(item.id);
    return result;
}

} // namespace

class TestAppModelExpiry : public QObject {
    Q_OBJECT

private slots:
    void notesComeDownWhenTheirTimeIsUp_data();
    void notesComeDownWhenTheirTimeIsUp();
    void aNoteOpenInTheComposerStaysUpUntilItCloses();
    void keepingANoteBeforeItExpiresKeepsItUp();
    void anEqualBoardDoesNotReschedule();
    void aNewEarliestExpiryDuringAFallEndsTheWaitNotTheRemoval();
};

void TestAppModelExpiry::notesComeDownWhenTheirTimeIsUp_data()
{
    QTest::addColumn<std::vector<std::optional<double>>>("expiries"); // notes 1, 2, …
    QTest::addColumn<double>("firstFallAt");                        // seconds after the welcome; < 0: never
    QTest::addColumn<QSet<QUuid>>("fallingFirst");

    using E = std::vector<std::optional<double>>;
    QTest::newRow("no note expires: no task") << E{std::nullopt} << -1.0 << QSet<QUuid>{};
    QTest::newRow("already past: falls at once") << E{-10.0, std::nullopt} << 0.0 << QSet<QUuid>{uuidNumber(1)};
    // Note 3, due at 40, shows that a fall takes the notes that are due and leaves later ones: at
    // 20.85 s it is still up.
    QTest::newRow("two at the same time fall together") << E{20.0, 20.0, 40.0} << 20.0 << QSet<QUuid>{uuidNumber(1), uuidNumber(2)};
}

// For {20, 20, 40} the clock stops at 19.999 with nothing falling, at 20 with notes 1 and 2
// falling, and at 20.85 with note 3 left alone on the board.
void TestAppModelExpiry::notesComeDownWhenTheirTimeIsUp()
{
    QFETCH(std::vector<std::optional<double>>, expiries);
    QFETCH(double, firstFallAt);
    QFETCH(QSet<QUuid>, fallingFirst);

    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    std::vector<BoardItem> items;
    for (std::size_t i = 0; i < expiries.size(); ++i)
        items.push_back(note(int(i) + 1, expiries[i]));
    const Board board = boardOf(items);
    h.welcome(board);
    // Counted after the welcome, so that texts sent while connecting do not blur the check that
    // the removal sends nothing.
    const int sentBefore = int(h.room()->sentTexts().size());

    if (firstFallAt < 0) {
        QVERIFY(!m.isExpiryScheduled());
        h.advance(3600);
        QCOMPARE(m.board(), board);
        return;
    }
    // At 0 the clock is not moved at all: a note already past its time has to be falling as soon
    // as the welcome is handled.
    if (firstFallAt > 0) {
        h.advance(firstFallAt - 0.001);
        QVERIFY(m.falling().isEmpty());
        h.advance(0.001);
    }
    QCOMPARE(m.falling(), fallingFirst);
    QCOMPARE(ids(m.board()), ids(board)); // still up while they fall
    h.advance(0.85);
    QVERIFY(m.falling().isEmpty());
    QCOMPARE(ids(m.board()), ids(board) - fallingFirst);
    QCOMPARE(m.editor()->liveItemIds(), ids(board) - fallingFirst);
    // Each computer brings its own copy down: nothing goes to the room.
    QCOMPARE(int(h.room()->sentTexts().size()), sentBefore);
    // The removal must not be queued as an edit of this computer either, or it would reach the
    // room later.
    QCOMPARE(m.pendingBatches(), 0);
}

void TestAppModelExpiry::aNoteOpenInTheComposerStaysUpUntilItCloses()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    // Set before the welcome, because note 1 is already a second past its time and would otherwise
    // start falling on arrival.
    m.editor()->setWriting(uuidNumber(1));
    h.welcome(boardOf({note(1, -1.0)}));
    QVERIFY(m.falling().isEmpty());
    // The overdue note is looked at again after a minute; a wait computed from its expiry would be
    // negative.
    QCOMPARE(h.sleeper->nextDeadline() - h.sleeper->now(), 60.0);
    h.advance(60);
    QVERIFY(m.falling().isEmpty());
    m.editor()->setWriting(std::nullopt);
    // A full minute passes after the composer closes, so the next look at the note is sure to have
    // come.
    h.advance(60);
    QCOMPARE(m.falling(), QSet<QUuid>{uuidNumber(1)});
    h.advance(0.85);
    QVERIFY(m.board().items.empty());
    QVERIFY(!m.isExpiryScheduled());
}

void TestAppModelExpiry::keepingANoteBeforeItExpiresKeepsItUp()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.welcome(boardOf({note(1, 30.0)}));
    QVERIFY(m.isExpiryScheduled());
    m.keep(uuidNumber(1), true);
    h.settle();
    QVERIFY(!m.isExpiryScheduled());
    // Far past the 30 s at which the note was due before it was kept.
    h.advance(120);
    QCOMPARE(m.board().items.size(), std::size_t(1));
    QVERIFY(m.falling().isEmpty());
}

void TestAppModelExpiry::anEqualBoardDoesNotReschedule()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    const Board board = boardOf({note(1, 30.0)});
    h.welcome(board);
    // The sleeps asked for so far. A restarted expiry task would ask for another one, so an
    // unchanged list shows that the running wait was left alone.
    const QList<double> requests = h.sleeper->requests();
    QSignalSpy changed(&m, &AppModel::boardChanged);
    h.welcome(board);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(h.sleeper->requests(), requests);
}

void TestAppModelExpiry::aNewEarliestExpiryDuringAFallEndsTheWaitNotTheRemoval()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.welcome(boardOf({note(1, 20.0), note(2, 60.0)}));
    h.advance(20);
    QCOMPARE(m.falling(), QSet<QUuid>{uuidNumber(1)});
    // While note 1 falls, the partner pins a note whose time is already up: the earliest expiry
    // of the board changes, which ends the running expiry task.
    BoardItem late = note(3, 10.0);
    late.updatedAt = Date(harnessEpoch + 20);
    h.deliver(ServerMessage::Ops{QUuid::createUuid(), PartnerID::b, {Op::upsert(late)}});
    // The fall's wait ended at once and note 1 is gone, long before its 0.85 s; the new note falls.
    QVERIFY(!m.board().item(uuidNumber(1)));
    QCOMPARE(m.falling(), QSet<QUuid>{uuidNumber(3)});
    // The clock now stands at 20.85 s: note 3 has finished its own fall, and note 2 is not due
    // until 60.
    h.advance(0.85);
    QCOMPARE(ids(m.board()), QSet<QUuid>{uuidNumber(2)});
}

QTEST_MAIN(TestAppModelExpiry)
#include "tst_appmodel_expiry.moc"
