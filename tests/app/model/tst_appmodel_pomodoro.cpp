// The pomodoro card's actions: which ones change the card and go to the room at once, what the
// sent card carries, and the end sound heard once per block end by those in the block.

#include "fakes/app/FakeSettingsReader.h"
#include "fakes/app/ModelHarness.h"
#include "support/BoardSamples.h"

#include "app/shell/MenuBarMenu.h"

#include <QAction>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

const QString couple = QStringLiteral("c0ffee");
const QUuid cardId = uuidNumber(7);

// Times in the payloads below are seconds from the moment of the action.
PomodoroPayload card(std::int64_t minutes, PomodoroPhase phase, std::optional<double> startedAt = {},
                     std::optional<PartnerID> by = {}, std::optional<double> joinedAt = {})
{
    // A time that is not given stays unset instead of becoming second 0, which would read as a
    // real start or join.
    auto at = [](std::optional<double> t) { return t ? std::optional(Date(*t)) : std::nullopt; };
    return PomodoroPayload{minutes, phase, at(startedAt), by, at(joinedAt)};
}

// Turns the relative times into real ones: -600 becomes ten minutes before now, and unset times
// stay unset. The test rows can thus be written before a harness and its clock exist.
PomodoroPayload shifted(PomodoroPayload p, Date now)
{
    if (p.startedAt)
        p.startedAt = Date(now.seconds + p.startedAt->seconds);
    if (p.joinedAt)
        p.joinedAt = Date(now.seconds + p.joinedAt->seconds);
    return p;
}

// A paired model (this computer is a) whose board holds the card.
struct Paired {
    // The harness holds the model that m points to, so m is good only as long as h is.
    ModelHarness h;
    AppModel *m = nullptr;

    // The order matters: the model is built, then paired, and only then does the welcome bring the
    // board with the card.
    explicit Paired(const PomodoroPayload &payload)
    {
        m = &h.build();
        h.restoreWith(testToken(couple, PartnerID::a));
        Board board;
        board.updatedAt = Date(harnessEpoch - 100);
        // The partner is the author and the stamp lies 100 seconds back, so a card that an action
        // has changed can be told by both.
        board.items.push_back(sampleItem(payload, cardId, 3, Date(harnessEpoch - 100), PartnerID::b));
        h.welcome(board);
    }
    // Expects the card to be on the board and does not check. The reference leads into the model's
    // board, so take a copy to compare across an action.
    const BoardItem &live() const { return *m->board().item(cardId); }
};

using Action = BlockCard::Action;

} // namespace

// Must stand at global scope and before the first QFETCH or addColumn that uses the type;
// otherwise the test table cannot hold an Action.
Q_DECLARE_METATYPE(Action)

class TestAppModelPomodoro : public QObject {
    Q_OBJECT

private slots:
    void actions_data();
    void actions();
    void aStagedMoveIsCarriedAndLeavesTheDraft();
    void notACardDoesNothing();
    void theRingIsHeardOncePerBlockEnd();
    void aBlockThisComputerIsNotInIsRecordedSilently();
    void theTrayReachesTheModel();
};

void TestAppModelPomodoro::actions_data()
{
    QTest::addColumn<PomodoroPayload>("before");
    QTest::addColumn<Action>("action");
    QTest::addColumn<std::optional<PomodoroPayload>>("after"); // none: nothing changes or goes out

    using P = PomodoroPhase;
    const auto a = PartnerID::a;
    const auto b = PartnerID::b;
    // Minutes are held between 1 and 180: 0 becomes 1 here and 500 becomes 180 in the next row.
    // The start is 0.0, the moment of the action.
    QTest::newRow("start 0 minutes runs 1") << card(25, P::resting) << Action(BlockCard::Start{0})
                                            << std::optional(card(1, P::block, 0.0, a));
    QTest::newRow("start 500 minutes runs 180") << card(25, P::resting) << Action(BlockCard::Start{500})
                                                << std::optional(card(180, P::block, 0.0, a));
    // Starting replaces the whole block: the partner's start and the join time are gone, and this
    // computer is the starter.
    QTest::newRow("start over a running shared block") << card(60, P::block, -600.0, b, -500.0)
                                                       << Action(BlockCard::Start{25}) << std::optional(card(25, P::block, 0.0, a));
    // Joining only adds the join time. Start, length and starter stay, so the block's end does not
    // move for the partner.
    QTest::newRow("join the partner's running block") << card(60, P::block, -600.0, b) << Action(BlockCard::Join{})
                                                      << std::optional(card(60, P::block, -600.0, b, 0.0));
    // The starter is in the block already, so there is nothing to join. The next rows are quiet
    // for like reasons: joined before, or no block running.
    QTest::newRow("join my own block") << card(60, P::block, -600.0, a) << Action(BlockCard::Join{})
                                       << std::optional<PomodoroPayload>();
    QTest::newRow("join twice") << card(60, P::block, -600.0, b, -300.0) << Action(BlockCard::Join{})
                                << std::optional<PomodoroPayload>();
    QTest::newRow("join a resting card") << card(25, P::resting) << Action(BlockCard::Join{})
                                         << std::optional<PomodoroPayload>();
    QTest::newRow("done on a resting card") << card(25, P::resting) << Action(BlockCard::Rest{})
                                            << std::optional<PomodoroPayload>();
    // The 15 minutes belong to the cool-down and not to a block, so the card goes back to 25.
    // After a block, as in the next row, its own length is kept.
    QTest::newRow("done during a cool-down") << card(15, P::coolDown, -60.0, b) << Action(BlockCard::Rest{})
                                             << std::optional(card(25, P::resting));
    // 40 minutes are 2400 seconds, so this block ended 100 seconds ago and still waits for someone
    // to end it.
    QTest::newRow("done after a 40-minute block rang") << card(40, P::block, -2500.0, a) << Action(BlockCard::Rest{})
                                                       << std::optional(card(40, P::resting));
    // Unlike a second join or rest, a cool-down over a cool-down goes out and starts again from
    // now.
    QTest::newRow("cool down is always sent") << card(15, P::coolDown, -60.0, a) << Action(BlockCard::CoolDown{})
                                              << std::optional(card(15, P::coolDown, 0.0, a));
    // 25 minutes are 1500 seconds, so the block has been over for 100. The cool-down takes neither
    // its starter nor its join time.
    QTest::newRow("cool down after a block") << card(25, P::block, -1600.0, b, -1500.0) << Action(BlockCard::CoolDown{})
                                             << std::optional(card(15, P::coolDown, 0.0, a));
}

void TestAppModelPomodoro::actions()
{
    QFETCH(PomodoroPayload, before);
    QFETCH(Action, action);
    QFETCH(std::optional<PomodoroPayload>, after);
    Paired p(card(25, PomodoroPhase::resting));
    const Date now = p.h.now();
    // The card as the caller saw it; the live one differs, so the action reads what it is given.
    BoardItem given = p.live();
    given.payload = Payload(shifted(before, now));
    const BoardItem liveBefore = p.live();
    // Counted after the welcome, so only batches caused by the action make a difference.
    const int sentBefore = int(p.h.sentBatchIds().size());

    p.m->block(action, given);
    p.h.settle();

    if (!after) {
        QCOMPARE(int(p.h.sentBatchIds().size()), sentBefore);
        // The whole item is compared, so a changed stamp or author alone would fail the row.
        QCOMPARE(p.live(), liveBefore);
        return;
    }
    QCOMPARE(int(p.h.sentBatchIds().size()), sentBefore + 1);
    // Read from the live board, which shows that the action went past the draft.
    const BoardItem &sent = p.live();
    QCOMPARE(*sent.payload.pomodoro(), shifted(*after, now));
    QVERIFY(sent.author == PartnerID::a);
    // Compared at wire precision: the clock's time is cut to milliseconds first.
    QCOMPARE(sent.updatedAt, Wire::date(Wire::milliseconds(now)));
    // Everything else is the given card's.
    QCOMPARE(sent.center, given.center);
    QCOMPARE(sent.z, given.z);
    QCOMPARE(sent.rotationDegrees, given.rotationDegrees);
    QCOMPARE(sent.createdAt, given.createdAt);
}

void TestAppModelPomodoro::aStagedMoveIsCarriedAndLeavesTheDraft()
{
    Paired p(card(25, PomodoroPhase::resting));
    BoardItem moved = p.live();
    moved.center = QPointF(300, 200);
    p.m->editor()->stageUpsert(moved, UndoBarrier::push);
    // The card is looked up with the draft applied, so a caller passes on the moved position and
    // not the live one.
    const std::optional<BoardItem> shown = BlockCard::card(*p.m);
    QVERIFY(shown);
    QCOMPARE(shown->center, QPointF(300, 200));

    p.m->block(BlockCard::Start{25}, *shown);
    // Checked before settling: the card leaves the draft within the call itself, not once the
    // batch has gone out.
    QVERIFY(!p.m->editor()->stagedItemIds().contains(cardId));
    p.h.settle();
    QCOMPARE(p.live().center, QPointF(300, 200));
    QVERIFY(p.live().payload.pomodoro()->phase == PomodoroPhase::block);
    // Sending the draft now sends no stale copy of the card.
    const int sent = int(p.h.sentBatchIds().size());
    // The staged copy still says resting. Had it stayed in the draft, this send would put it over
    // the block that has just started.
    p.h.runAdvancing(p.m->sendDraft());
    QCOMPARE(int(p.h.sentBatchIds().size()), sent);
}

void TestAppModelPomodoro::notACardDoesNothing()
{
    Paired p(card(25, PomodoroPhase::resting));
    // Both entry points take any board item, so they have to look at the payload before acting on
    // it.
    const BoardItem note = sampleItem(sampleNote(std::nullopt), uuidNumber(8));
    const int sent = int(p.h.sentBatchIds().size());
    p.m->block(BlockCard::Start{25}, note);
    p.m->blockRang(note);
    p.h.settle();
    QCOMPARE(int(p.h.sentBatchIds().size()), sent);
    QVERIFY(p.h.sounds->played.isEmpty());
    QVERIFY(!p.m->lastBlockRang());
}

void TestAppModelPomodoro::theRingIsHeardOncePerBlockEnd()
{
    Paired p(card(25, PomodoroPhase::resting));
    const Date now = p.h.now();
    BoardItem item = p.live();
    // 25 minutes are 1500 seconds, so a block started 1500 seconds ago ends exactly now, the time
    // expected from lastBlockRang() below.
    item.payload = Payload(shifted(card(25, PomodoroPhase::block, -1500.0, PartnerID::a), now));
    QSignalSpy changed(p.m, &AppModel::lastBlockRangChanged);

    p.m->blockRang(item);
    // The end is the same as the one recorded, so the second call neither plays nor signals.
    p.m->blockRang(item);
    QCOMPARE(p.h.sounds->played, QStringList{QStringLiteral("complete")});
    QCOMPARE(p.m->lastBlockRang(), std::optional(now));
    QCOMPARE(changed.count(), 1);

    // A later block, which the partner started and this computer joined, rings again.
    item.payload = Payload(shifted(card(25, PomodoroPhase::block, 60.0, PartnerID::b, 90.0), now));
    // Started at 60, this block ends at 1560 and not at 0. The new end makes it count, and having
    // joined lets this computer hear it.
    p.m->blockRang(item);
    QCOMPARE(int(p.h.sounds->played.size()), 2);

    // A resting card has no end: nothing.
    item.payload = Payload(card(25, PomodoroPhase::resting));
    p.m->blockRang(item);
    QCOMPARE(int(p.h.sounds->played.size()), 2);
    // Two ends, two signals: the resting card has left the recorded end alone.
    QCOMPARE(changed.count(), 2);
}

void TestAppModelPomodoro::aBlockThisComputerIsNotInIsRecordedSilently()
{
    Paired p(card(25, PomodoroPhase::resting));
    const Date now = p.h.now();
    BoardItem item = p.live();
    // Started by the partner and not joined, so this computer is not in the block, although it
    // ends now like the one in the test above.
    item.payload = Payload(shifted(card(25, PomodoroPhase::block, -1500.0, PartnerID::b), now));
    p.m->blockRang(item);
    QVERIFY(p.h.sounds->played.isEmpty());
    // The end is recorded even without a sound. That is what keeps the next call quiet: joining
    // leaves the start alone, so the end is still the same.
    QCOMPARE(p.m->lastBlockRang(), std::optional(now));
    // Joined since: the same end is handled already.
    item.payload = Payload(shifted(card(25, PomodoroPhase::block, -1500.0, PartnerID::b, -1000.0), now));
    p.m->blockRang(item);
    QVERIFY(p.h.sounds->played.isEmpty());
}

void TestAppModelPomodoro::theTrayReachesTheModel()
{
    Paired p(card(25, PomodoroPhase::resting));
    FakeSettingsReader settings;
    MenuBarMenu::Hooks hooks; // no timer hook: the model's
    MenuBarMenu menu(*p.m, settings, hooks);
    // The action runs within trigger(); settling lets the card go out before the board is read.
    menu.action(MenuBarMenu::Item::timer60)->trigger();
    p.h.settle();
    const PomodoroPayload *running = p.live().payload.pomodoro();
    QVERIFY(running->phase == PomodoroPhase::block);
    QCOMPARE(running->minutes, std::int64_t(60));
    QCOMPARE(running->startedBy, std::optional(PartnerID::a));
}

QTEST_MAIN(TestAppModelPomodoro)
#include "tst_appmodel_pomodoro.moc"
