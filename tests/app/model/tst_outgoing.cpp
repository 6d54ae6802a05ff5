// The outgoing part on its own, against a recording host and a room session: every edit is shown
// first; without a connection a token's edits are held, in batches, for its couple only, and
// handed to the next connection ahead of newer ones; the draft's expired notes never go.

#include "app/model/Outgoing.h"

#include "app/model/AppModelEnvironment.h"
#include "app/model/RoomSession.h"
#include "app/services/AppPaths.h"
#include "core/sync/DurableOutbox.h"
#include "core/sync/SerialWorker.h"

#include "fakes/FakeSleeper.h"
#include "fakes/FakeWebSocketTransport.h"
#include "fakes/app/ModelHarness.h" // testToken
#include "fakes/app/SessionEnvironment.h"
#include "support/BoardSamples.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Runs Outgoing with a real RoomSession, while one recording host stands in for the model towards
// both. Edits go in through sendNow() or sendDraft(); the tests then read the host's board, the
// held batches and, once a session is open, its outbox. The host's token decides whether edits are
// held and for which couple, so pair() comes before the sending wherever holding is expected. This
// constant is the fixture's starting time, against which a note's expiry is set.
constexpr double epoch = 1'750'000'000;

// Plays both host roles from one set of fields, so the session and the outgoing part see the same
// token and board. The pointer back to Outgoing must be set before heldBatches() is called.
struct RecordingHost final : RoomSession::Host, Outgoing::Host {
    std::optional<CoupleToken> heldToken;
    Board shown;
    BoardPresence shownPresence = BoardPresence::empty();
    int boardsShown = 0;
    Outgoing *outgoing = nullptr;

    const std::optional<CoupleToken> &token() const override { return heldToken; }
    const Board &board() const override { return shown; }
    void showBoard(Board board) override
    {
        // Counted here but not in replaceBoard(), so boardsShown tells how often a board was
        // shown, not how often it was swapped.
        shown = std::move(board);
        ++boardsShown;
    }
    const BoardPresence &presence() const override { return shownPresence; }
    void setPresence(const BoardPresence &presence) override { shownPresence = presence; }
    void replaceBoard(Board board) override { shown = std::move(board); }
    void apply(const std::vector<Op> &, PartnerID) override {}
    void adoptPaired(const std::vector<PartnerID> &) override {}
    void adoptNames(const SlotNames &) override {}
    void republishPresence() override {}
    std::vector<std::vector<Op>> heldBatches() const override { return outgoing->heldBatches(); }
};

struct Fixture : SessionEnvironment {
    RecordingHost host;
    std::unique_ptr<RoomSession> session;
    std::unique_ptr<Outgoing> outgoing;

    Fixture()
        : SessionEnvironment(Date(epoch))
    {
        // The session comes first because Outgoing takes a reference to it. The host gets its
        // pointer last, when there is an object to point to.
        session = std::make_unique<RoomSession>(host, env, paths);
        outgoing = std::make_unique<Outgoing>(host, *session, env.now);
        host.outgoing = outgoing.get();
    }
    ~Fixture()
    {
        // Taken down in reverse, as Outgoing refers to the session. The worker is then waited for
        // while the base class, with its paths and environment, still exists.
        outgoing.reset();
        session.reset();
        env.outboxWorker->waitForDone();
    }
    // Changes the host's token and notifies nobody, so Outgoing has to look at the token itself.
    void pair(const QString &couple) { host.heldToken = CoupleToken(testToken(couple, PartnerID::a)); }
};

// The ids run upwards from first: upserts(2, 10) makes items 10 and 11. Equal arguments give equal
// operations, which the outbox test uses to recognise its batches.
std::vector<Op> upserts(int count, int first = 1)
{
    std::vector<Op> ops;
    for (int i = 0; i < count; ++i)
        ops.push_back(Op::upsert(sampleItem(sampleNote(std::nullopt), uuidNumber(first + i))));
    return ops;
}

void finish(QCoro::Task<void> task)
{
    // The task is passed to the small coroutine as a parameter and so lives in its frame; a
    // capture would be gone with the temporary lambda. The wait runs the event loop, which lets
    // queued work go on.
    bool done = false;
    [](QCoro::Task<void> t, bool &d) -> QCoro::Task<void> {
        co_await t;
        d = true;
    }(std::move(task), done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
}

} // namespace

class TestOutgoing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutAConnectionATokensEditsAreHeldInBatches_data()
    {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<int>("ops");
        QTest::addColumn<QList<int>>("held");
        QTest::newRow("unpaired: shown, nothing held") << false << 3 << QList<int>{};
        QTest::newRow("paired: one batch") << true << 3 << QList<int>{3};
        // 250 edits are cut at 100: two full batches and a remainder of 50.
        QTest::newRow("paired: at most maxOpsPerSend a batch") << true << 250 << QList<int>{100, 100, 50};
    }
    void withoutAConnectionATokensEditsAreHeldInBatches()
    {
        QFETCH(bool, paired);
        QFETCH(int, ops);
        QFETCH(QList<int>, held);
        Fixture f;
        if (paired)
            f.pair(QStringLiteral("c1"));
        QSignalSpy failed(f.outgoing.get(), &Outgoing::lastSendFailedChanged);
        finish(f.outgoing->sendNow(upserts(ops)));
        // The edits are shown in one go, even when 250 of them are held as three batches.
        QCOMPARE(f.host.boardsShown, 1);
        // Applied here first (the board keeps what its item limit allows).
        QVERIFY(f.host.shown.item(uuidNumber(1)));
        QCOMPARE(f.session->boardChanges(), quint64(1));
        QList<int> sizes;
        for (const std::vector<Op> &batch : f.outgoing->heldBatches())
            sizes << int(batch.size());
        QCOMPARE(sizes, held);
        // Holding a paired computer's edits counts as a failed send. Without a token nothing was
        // to be sent, so the flag stays down and no change is signalled.
        QCOMPARE(f.outgoing->lastSendFailed(), paired);
        QCOMPARE(failed.count(), paired ? 1 : 0);
    }

    // Held edits belong to their couple: another token (or none) drops them.
    void heldEditsNeverReachAnotherCouple()
    {
        Fixture f;
        f.pair(QStringLiteral("c1"));
        finish(f.outgoing->sendNow(upserts(1)));
        QCOMPARE(f.outgoing->heldBatches().size(), std::size_t(1));
        f.pair(QStringLiteral("c2"));
        // The held edits are already hidden by the change of token, before anything is dropped
        // explicitly.
        QVERIFY(f.outgoing->heldBatches().empty());
        f.outgoing->dropHeldBatchesOfOtherCouples();
        QVERIFY(!f.outgoing->lastSendFailed());
        // Going back to the first couple tells dropped from merely hidden: edits kept under c1
        // would show up again here.
        f.pair(QStringLiteral("c1"));
        QVERIFY(f.outgoing->heldBatches().empty());
    }

    void theDraftsExpiredNotesNeverGo()
    {
        Fixture f;
        f.pair(QStringLiteral("c1"));
        // Expired 60 seconds before the fixture's starting time. As it is the whole draft, nothing
        // is left to show or to hold.
        std::vector<Op> draft{Op::upsert(sampleItem(sampleNote(Date(epoch - 60)), uuidNumber(1)))};
        finish(f.outgoing->sendDraft(draft));
        QCOMPARE(f.host.boardsShown, 0);
        QVERIFY(f.outgoing->heldBatches().empty());

        draft.push_back(Op::upsert(sampleItem(sampleNote(std::nullopt), uuidNumber(2))));
        QSignalSpy queued(f.outgoing.get(), &Outgoing::lastSendQueuedChanged);
        // The expired note is still in the draft beside a lasting one. It is left out by itself,
        // and the rest goes ahead.
        finish(f.outgoing->sendDraft(draft));
        QCOMPARE(f.host.boardsShown, 1);
        QVERIFY(!f.host.shown.item(uuidNumber(1)));
        QVERIFY(f.host.shown.item(uuidNumber(2)));
        // Held back for want of a connection: the draft counts as queued.
        QVERIFY(f.outgoing->lastSendQueued());
        QCOMPARE(queued.count(), 1);
    }

    // What was held goes into the next connection's outbox first, in order, ahead of newer edits.
    void theNextConnectionTakesTheHeldEditsFirst()
    {
        Fixture f;
        f.pair(QStringLiteral("c1"));
        finish(f.outgoing->sendNow(upserts(2, 1)));
        finish(f.outgoing->sendNow(upserts(1, 10)));
        QCOMPARE(f.outgoing->heldBatches().size(), std::size_t(2));

        // From here the session has an outbox. No server needs to answer at this address: the test
        // looks at what is waiting, not at what arrives.
        QVERIFY(f.session->open(QUrl(QStringLiteral("http://127.0.0.1:9")), *f.host.heldToken));
        // Called before the newer edit is sent. The other way round, item 20 would enter the
        // outbox ahead of the edits held before it.
        f.outgoing->storeHeld();
        finish(f.outgoing->sendNow(upserts(1, 20)));
        QVERIFY(f.outgoing->heldBatches().empty());
        QVERIFY(!f.outgoing->lastSendFailed());
        // Polled, since the outbox may be filled a little after the calls return.
        QTRY_VERIFY(f.session->outbox()->count() == 3);
        std::vector<OutboxBatch> pending = f.session->outbox()->pending();
        QCOMPARE(pending.size(), std::size_t(3));
        // Held batches keep their bounds: the two edits sent together stay one batch, and the
        // later single edit is not merged into it.
        QCOMPARE(pending.at(0).ops.size(), std::size_t(2));
        QVERIFY(pending.at(1).ops == upserts(1, 10));
        QVERIFY(pending.at(2).ops == upserts(1, 20));
        // The session's own count may lag behind the outbox, so it is waited for separately.
        QTRY_VERIFY(f.session->pendingBatches() == 3);
        f.session->close();
    }
};

QTEST_MAIN(TestOutgoing)
#include "tst_outgoing.moc"
