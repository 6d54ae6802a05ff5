/*
 * Drives an AppModel through ModelHarness with messages from a fake room and checks what it makes
 * of them: board, presence, names, connection state, waiting batches and the snapshot on disk. A
 * test builds the model, restores a token for slot a, which makes b the partner, then delivers
 * messages and compares. Settings and server behaviour are prepared before the step that reads
 * them. Signal spies are attached after the setup, so they count what the message under test
 * causes. Time moves through the harness clock, while QTRY checks let the event loop run until a
 * result shows.
 */
#include "fakes/app/ModelHarness.h"
#include "core/sync/PlinketCoreError.h"
#include "app/services/BoardStore.h"
#include "support/BoardSamples.h"

#include <QDir>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// The pair's id goes into the token, and the same id names the outbox folder and the BoardStore
// that the tests look into on disk.
const QString couple = QStringLiteral("c0ffee");

// The values are fixed, so two calls with the same background give equal boards and a test can
// build its expected board afresh. The item id, number 7, is what welcome() looks for in the
// editor.
Board roomBoard(BackgroundID background = BackgroundID::sky)
{
    Board board;
    board.background = background;
    board.updatedAt = Date(harnessEpoch - 100);
    board.items.push_back(sampleItem(CountdownPayload{Date(harnessEpoch + 86400), QStringLiteral("trip")}, uuidNumber(7)));
    return board;
}

// A null pointer gives nullopt, while "" gives an optional holding an empty string, so an absent
// name and an empty one stay distinct.
std::optional<QString> opt(const char *text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

} // namespace

// Qt Test runs the private slots as tests; one ending in _data fills the table for its namesake,
// which then runs once per row with a harness of its own.
class TestAppModelConnection : public QObject {
    Q_OBJECT

private slots:
    void refusedServerAddressBuildsNoClient();
    void connectingAgainReplacesTheClient();
    void welcome();
    void aSecondWelcomeKeepsTheConnectionQuiet();
    void roster_data();
    void roster();
    void presenceAndCalendar();
    void threadSavesTheSnapshot();
    void theRoomRefusingTheTokenOnlyMarksIt();
    void aLostSocketIsNoLongerConnected();
    void aSilentRoomIsLeftAndWhatWasSentWaits();
    void otherErrorsChangeNothing_data();
    void otherErrorsChangeNothing();
    void adoptPaired_data();
    void adoptPaired();
    void adoptNames_data();
    void adoptNames();
    void ackRefreshesThePendingCount();
    void fetchedSnapshot_data();
    void fetchedSnapshot();
};

// A refused address costs the model its client but not its token: the pairing survives, no
// connection is opened and nothing is left on disk.
void TestAppModelConnection::refusedServerAddressBuildsNoClient()
{
    ModelHarness h;
    // Stored before restoreWith(), because restoring the token is what makes the model connect and
    // use the address.
    h.settings->setValue("serverURL", "http://room.example");
    AppModel &m = h.build();
    // The expectation has to stand before the call that logs. Qt Test also fails the test if the
    // message does not come, so this checks the log line as well as hiding it.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("connect: SyncClient init failed: .*room\\.example"));
    h.restoreWith(testToken(couple, PartnerID::a));
    QVERIFY(m.token());
    QVERIFY(!m.syncClient());
    QVERIFY(h.transport->connections().empty());
    QVERIFY(!QDir(h.root + "/outbox/" + couple).exists());
}

// Covers a reconnect made from inside the handling of a message. What the old client still holds
// must not reach the board once the new client has taken over.
void TestAppModelConnection::connectingAgainReplacesTheClient()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    const auto first = h.room();
    // Kept so that the old client can still be asked for its state after the model has moved on to
    // another.
    const auto firstClient = m.syncClient();
    QSignalSpy clients(&m, &AppModel::syncClientChanged);
    // Two messages reach the old client; while the model handles the first it connects again,
    // so the second is still in the old client's queue.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&m, &AppModel::boardChanged, &m, [&m, once] {
        // The handle exists only once QObject::connect has returned, hence the shared pointer in
        // the lambda. Disconnecting before connect() limits this to one reconnect; the thread at
        // +3 changes the board too and would otherwise start another.
        QObject::disconnect(*once);
        m.connect();
    });
    // Both texts go straight to the first connection before settle(), so the one at +2 is already
    // on its way when the one at +1 triggers the reconnect.
    for (double at : {1.0, 2.0})
        first->deliverText(QString::fromStdString(Wire::dump(ServerMessage(ServerMessage::Thread{Date(harnessEpoch + at)}).toJson())));
    h.settle();
    // The thread at +1 was applied before the reconnect. Had the old client's second message still
    // come through, this would read +2.
    QCOMPARE(m.board().threadTiedAt, Date(harnessEpoch + 1));
    QVERIFY(m.syncClient() != firstClient);
    QCOMPARE(firstClient->connectionState(), SyncClient::ConnectionState::stopped());
    QVERIFY(first->isClosed());
    QCOMPARE(clients.count(), 2); // cleared, then the new one
    // Shows that the model listens to the new client: the date moves from +1 to +3.
    h.deliver(ServerMessage::Thread{Date(harnessEpoch + 3)});
    QCOMPARE(m.board().threadTiedAt, Date(harnessEpoch + 3));
}

// One welcome fills board, editor, presence, names and connection state together. The token is for
// slot a, so Ada becomes this computer's own name and Bo the partner's.
void TestAppModelConnection::welcome()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    QSignalSpy connection(&m, &AppModel::connectionChanged);
    QSignalSpy boardChanges(&m, &AppModel::boardChanged);
    QSignalSpy presenceChanges(&m, &AppModel::presenceChanged);
    ServerMessage::Welcome w;
    w.board = roomBoard();
    w.roster = {PartnerID::a, PartnerID::b};
    w.names = SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo"));
    h.deliver(w);
    QCOMPARE(m.board(), roomBoard());
    QCOMPARE(m.editor()->liveItemIds(), QSet<QUuid>{uuidNumber(7)});
    QCOMPARE(m.presence().online, (std::set<PartnerID>{PartnerID::a, PartnerID::b}));
    QCOMPARE(m.connection(), SyncClient::ConnectionState::connected());
    // The spy started after restoreWith(), so the single change counted here is the step to
    // connected.
    QCOMPARE(connection.count(), 1);
    QCOMPARE(m.myDisplayName(), QString("Ada"));
    QCOMPARE(m.partnerDisplayName(), QString("Bo"));
    QCOMPARE(m.presence().names, (std::map<PartnerID, QString>{{PartnerID::a, "Ada"}, {PartnerID::b, "Bo"}}));
    // Only a lower bound: one welcome may notify more than once while it applies its parts, and
    // that number is not part of the rule.
    QVERIFY(boardChanges.count() >= 1 && presenceChanges.count() >= 1);
    // Wait for the save to finish before reading. The separate BoardStore then loads from disk,
    // not from the model's memory.
    m.waitForSnapshots();
    QCOMPARE(BoardStore(AppPaths(h.root), couple).load(), std::optional(roomBoard()));
}

// The spy is attached between the two welcomes. The second one replaces the board, sky to sage,
// but the state was connected already, so nothing is announced.
void TestAppModelConnection::aSecondWelcomeKeepsTheConnectionQuiet()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.welcome(roomBoard(BackgroundID::sky));
    QSignalSpy connection(&m, &AppModel::connectionChanged);
    h.welcome(roomBoard(BackgroundID::sage));
    QCOMPARE(connection.count(), 0);
    QCOMPARE(toString(m.board().background), toString(BackgroundID::sage));
}

// onlineBefore arrives with the welcome and onlineNow with the roster. The last row repeats the
// same set, which must not notify.
void TestAppModelConnection::roster_data()
{
    QTest::addColumn<std::vector<PartnerID>>("onlineBefore");
    QTest::addColumn<std::vector<PartnerID>>("onlineNow");
    QTest::addColumn<bool>("presenceNotifies");
    QTest::newRow("the partner comes online") << std::vector{PartnerID::a} << std::vector{PartnerID::a, PartnerID::b} << true;
    QTest::newRow("the partner goes offline") << std::vector{PartnerID::a, PartnerID::b} << std::vector{PartnerID::a} << true;
    QTest::newRow("the same again") << std::vector{PartnerID::a, PartnerID::b} << std::vector{PartnerID::a, PartnerID::b} << false;
}

// The roster here sets neither names nor a paired set, so a partner who merely goes offline must
// not cause a change of names.
void TestAppModelConnection::roster()
{
    QFETCH(std::vector<PartnerID>, onlineBefore);
    QFETCH(std::vector<PartnerID>, onlineNow);
    QFETCH(bool, presenceNotifies);
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.welcome(roomBoard(), onlineBefore);
    QSignalSpy presence(&m, &AppModel::presenceChanged);
    QSignalSpy names(&m, &AppModel::partnerNamesChanged);
    ServerMessage::Roster r;
    r.online = onlineNow;
    h.deliver(r);
    QCOMPARE(m.presence().online, std::set<PartnerID>(onlineNow.begin(), onlineNow.end()));
    // Compares whether presence notified, not how often.
    QCOMPARE(presence.count() > 0, presenceNotifies);
    QCOMPARE(names.count(), 0);
}

// Presence and calendar messages replace what is stored for the sender's slot, so a value left out
// removes the old one instead of keeping it.
void TestAppModelConnection::presenceAndCalendar()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    NowPlaying playing;
    playing.title = QStringLiteral("song");
    Here here;
    here.label = QStringLiteral("lisbon");
    h.deliver(ServerMessage::Presence{PartnerID::b, playing, here, Activity::idle});
    QVERIFY(m.presence().nowPlaying.at(PartnerID::b) == playing);
    QVERIFY(m.presence().here.at(PartnerID::b) == here);
    // A presence without values takes both entries of that slot away.
    h.deliver(ServerMessage::Presence{PartnerID::b, std::nullopt, std::nullopt, Activity::editing});
    QVERIFY(m.presence().nowPlaying.empty() && m.presence().here.empty());

    CalendarDay day;
    h.deliver(ServerMessage::Calendar{PartnerID::b, CalendarStatus::connected, day});
    QVERIFY(m.presence().calendar.at(PartnerID::b) == day);
    // No day: the day goes, the status stays as sent.
    QSignalSpy presenceChanges(&m, &AppModel::presenceChanged);
    h.deliver(ServerMessage::Calendar{PartnerID::b, CalendarStatus::failed, std::nullopt});
    QVERIFY(!m.presence().calendar.contains(PartnerID::b));
    QCOMPARE(toString(m.presence().calendarStatus.at(PartnerID::b)), toString(CalendarStatus::failed));
    // The day disappears and the status turns from connected to failed, yet one message gives one
    // notification.
    QCOMPARE(presenceChanges.count(), 1);
}

// A thread message changes a single date and comes here without a welcome before it; it must still
// be written to disk.
void TestAppModelConnection::threadSavesTheSnapshot()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.deliver(ServerMessage::Thread{Date(harnessEpoch + 5)});
    m.waitForSnapshots();
    QCOMPARE(BoardStore(AppPaths(h.root), couple).load()->threadTiedAt, Date(harnessEpoch + 5));
}

// A refused token sets connectionRejected() and empties the online set, but token and board stay,
// so a refusal does not throw away the pair's data.
void TestAppModelConnection::theRoomRefusingTheTokenOnlyMarksIt()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.welcome(roomBoard());
    const Board board = m.board();
    // The next connection is refused: the client itself hands the model the error.
    h.transport->queueFailureOf(PlinketCoreError::unauthorized());
    // Losing the socket makes the client reconnect, and that attempt meets the failure queued
    // above, so the failure has to be queued first.
    h.room()->fail(PlinketCoreError::transportClosed());
    QTest::ignoreMessage(QtCriticalMsg, "the room no longer knows this computer's token");
    // The client backs off for a second, then tries again and is refused.
    for (int i = 0; i < 5 && !m.connectionRejected(); ++i)
        h.advance(1);
    // The loop stops after five one-second steps at the latest, so the exact back-off does not
    // matter and a refusal that never comes fails here instead of hanging.
    QVERIFY(m.connectionRejected());
    QVERIFY(m.presence().online.empty());
    QVERIFY(m.token());
    QCOMPARE(m.board(), board);
    // Off the room now: the connection says so (not "connected" from the old welcome).
    QCOMPARE(m.connection(), m.syncClient()->connectionState());
    QVERIFY(m.connection() != SyncClient::ConnectionState::connected());
}

// Follows the model's state from connected, through a lost socket, to the next welcome. An open
// socket alone does not count as connected.
void TestAppModelConnection::aLostSocketIsNoLongerConnected()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.welcome(roomBoard());
    QCOMPARE(m.connection(), SyncClient::ConnectionState::connected());
    h.room()->fail(PlinketCoreError::transportClosed());
    // The loss reaches the model through the event loop, so this waits for it instead of checking
    // at once.
    QTRY_VERIFY(m.connection() != SyncClient::ConnectionState::connected());
    QCOMPARE(m.connection(), m.syncClient()->connectionState());
    // Back: connected only once the room has welcomed this computer again.
    for (int i = 0; i < 5 && m.syncClient()->connectionState() != SyncClient::ConnectionState::connected(); ++i)
        h.advance(1);
    // However the loop above ended, by its condition or after five steps, the model must not
    // report connected before the welcome.
    QVERIFY(m.connection() != SyncClient::ConnectionState::connected());
    h.welcome(roomBoard());
    QCOMPARE(m.connection(), SyncClient::ConnectionState::connected());
}

// With a heartbeat of 30, a room last heard at time t is still connected at t + 59 and given up at
// t + 60. An edit sent into the silence stays pending and goes out again on the next connection.
void TestAppModelConnection::aSilentRoomIsLeftAndWhatWasSentWaits()
{
    ModelHarness h;
    h.heartbeatInterval = 30;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.welcome(roomBoard());
    const double heard = h.sleeper->now();
    // The room freezes: the socket takes the edit, and nothing comes back, not even to a heartbeat.
    m.editor()->stageBackground(BackgroundID::blush);
    h.runAdvancing(m.sendDraft());
    // The socket accepted the edit, so it does not count as queued. It still has no ack, which is
    // why the next edit brings the pending count to 2.
    QVERIFY(!m.lastSendQueued());
    // Measured from the welcome, since sending the draft may have moved the clock: if that took 2,
    // this advances 57 and lands on 59.
    h.advance(heard + 59 - h.sleeper->now());
    QCOMPARE(m.connection(), SyncClient::ConnectionState::connected());

    // Two heartbeats unanswered: the link is taken for lost, and the pill will say so.
    h.advance(1);
    QCOMPARE(m.connection(), m.syncClient()->connectionState());
    QCOMPARE(m.connection().kind, SyncClient::ConnectionState::Kind::waiting);
    // Who was here stays as the room last said, until it says otherwise.
    QCOMPARE(m.presence().online, (std::set<PartnerID>{PartnerID::a, PartnerID::b}));
    m.editor()->stageBackground(BackgroundID::sage);
    h.runAdvancing(m.sendDraft());
    // No socket is open now, so this second edit is queued, unlike the first.
    QVERIFY(m.lastSendQueued());
    QCOMPARE(m.pendingBatches(), 2);

    // The next connection carries both again, and once the room has them nothing waits.
    h.advance(1);
    QCOMPARE(h.transport->connections().size(), size_t(2));
    const QStringList sent = h.sentBatchIds(); // the first socket's, then the second's
    // Three ids for two batches: the first socket carried the first edit, the second carried it
    // again and then the new one. The repeat keeps its id, so sent[1] equals sent[0] and sent[2]
    // is the later edit.
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent[1], sent[0]);
    // Welcomes with the model's own board, so the reply does not undo the two edits.
    h.welcome(m.board());
    QCOMPARE(m.connection(), SyncClient::ConnectionState::connected());
    // One ack settles the first edit although it was sent twice, because both sends share the id.
    h.deliver(ServerMessage::Ack{QUuid(sent[1])});
    h.deliver(ServerMessage::Ack{QUuid(sent[2])});
    QCOMPARE(m.pendingBatches(), 0);
    QVERIFY(!m.lastSendQueued());
}

// The bad_message code has its own log wording; the other two share one form that contains the
// code. Each line ends with the text the room sent, "nope".
void TestAppModelConnection::otherErrorsChangeNothing_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("logged");
    QTest::newRow("bad message") << "bad_message" << "the room could not read a frame: nope";
    QTest::newRow("limit") << "limit_exceeded" << "room error limit_exceeded: nope";
    QTest::newRow("other") << "teapot" << "room error teapot: nope";
}

// Errors other than a refused token are logged and otherwise leave presence alone, without marking
// the connection as rejected.
void TestAppModelConnection::otherErrorsChangeNothing()
{
    QFETCH(QString, code);
    QFETCH(QString, logged);
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.welcome(roomBoard());
    const BoardPresence presence = m.presence();
    QTest::ignoreMessage(QtCriticalMsg, qPrintable(logged));
    h.deliver(ServerMessage::Error{ServerErrorCode(code), QStringLiteral("nope")});
    QCOMPARE(m.presence(), presence);
    QVERIFY(!m.connectionRejected());
}

// The partner counts as joined when b is in pairedNow but not in pairedBefore, and as gone in the
// reverse case. Joining moves onboarding on only from bringThemOver, to makeItYours; the welcome
// step stays put.
void TestAppModelConnection::adoptPaired_data()
{
    QTest::addColumn<std::vector<PartnerID>>("pairedBefore");
    QTest::addColumn<std::vector<PartnerID>>("pairedNow");
    QTest::addColumn<QString>("onboardingBefore");
    QTest::addColumn<bool>("presenceNotifies");
    QTest::addColumn<bool>("arrival");
    QTest::addColumn<bool>("partnerKept"); // their presence entries and name
    QTest::addColumn<QString>("onboardingAfter");

    using V = std::vector<PartnerID>;
    QTest::newRow("the same set") << V{PartnerID::a, PartnerID::b} << V{PartnerID::a, PartnerID::b} << "" << false << false << true << "";
    QTest::newRow("the partner left") << V{PartnerID::a, PartnerID::b} << V{PartnerID::a} << "" << true << false << false << "";
    QTest::newRow("the partner joined, bring them over") << V{PartnerID::a} << V{PartnerID::a, PartnerID::b} << "bringThemOver" << true << true << true << "makeItYours";
    QTest::newRow("the partner joined, welcome stays") << V{PartnerID::a} << V{PartnerID::a, PartnerID::b} << "welcome" << true << true << true << "welcome";
}

// Both slots stay online throughout, so any change seen comes from the paired set. The partner's
// entries are filled beforehand to show whether they survive.
void TestAppModelConnection::adoptPaired()
{
    QFETCH(std::vector<PartnerID>, pairedBefore);
    QFETCH(std::vector<PartnerID>, pairedNow);
    QFETCH(QString, onboardingBefore);
    QFETCH(bool, presenceNotifies);
    QFETCH(bool, arrival);
    QFETCH(bool, partnerKept);
    QFETCH(QString, onboardingAfter);

    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    ServerMessage::Welcome w;
    w.board = roomBoard();
    w.roster = {PartnerID::a, PartnerID::b};
    w.paired = pairedBefore;
    w.names = SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo"));
    h.deliver(w);
    h.deliver(ServerMessage::Presence{PartnerID::b, NowPlaying{}, Here{}, Activity::idle});
    h.deliver(ServerMessage::Calendar{PartnerID::b, CalendarStatus::connected, CalendarDay{}});
    // An empty string in the table means that no onboarding step is set, and the last check maps a
    // missing step back to the same empty string.
    if (!onboardingBefore.isEmpty())
        m.setOnboarding(enumFromString<OnboardingStep>(onboardingBefore));
    QSignalSpy presenceChanges(&m, &AppModel::presenceChanged);

    ServerMessage::Roster r;
    r.online = {PartnerID::a, PartnerID::b};
    r.paired = pairedNow;
    h.deliver(r);

    QCOMPARE(presenceChanges.count() > 0, presenceNotifies);
    QCOMPARE(m.arrival().has_value(), arrival);
    if (arrival) {
        // The arrival holds an empty name although the welcome named slot b Bo, so a reader of it
        // cannot count on a name being there.
        QCOMPARE(m.arrival()->partnerName, QString());
        QCOMPARE(m.arrival()->status, PairingClient::Joined::Status::joined);
        // The arrival is a passing notice: after six seconds on the harness clock it has cleared
        // itself.
        h.advance(6);
        QVERIFY(!m.arrival());
    }
    const BoardPresence &p = m.presence();
    QCOMPARE(p.nowPlaying.contains(PartnerID::b), partnerKept);
    QCOMPARE(p.here.contains(PartnerID::b), partnerKept);
    QCOMPARE(p.calendar.contains(PartnerID::b), partnerKept);
    QCOMPARE(p.calendarStatus.contains(PartnerID::b), partnerKept);
    // When the partner leaves, the remembered name goes together with the presence entries, so
    // nothing of them is shown for an empty slot.
    QCOMPARE(m.partnerDisplayName(), partnerKept ? QString("Bo") : QString());
    QCOMPARE(m.partnerNames().contains(PartnerID::b), partnerKept);
    QCOMPARE(m.onboarding() ? toString(*m.onboarding()) : QString(), onboardingAfter);
}

// The room's name fills an own name only if that is empty. For the partner, a name from the room
// is taken, an absent one keeps the remembered name, and one equal to the own name is dropped;
// "ADA" against "Ada" shows that case is ignored.
void TestAppModelConnection::adoptNames_data()
{
    QTest::addColumn<QString>("myNameBefore");
    QTest::addColumn<QString>("partnerNameBefore");
    QTest::addColumn<SlotNames>("room");
    QTest::addColumn<QString>("myNameAfter");
    QTest::addColumn<QString>("partnerNameAfter");
    QTest::addColumn<QString>("shownPartner"); // "" for no entry

    QTest::newRow("both absent: nothing") << "" << "Bo" << SlotNames() << "" << "Bo" << "Bo";
    QTest::newRow("the room fills an empty own name") << "" << "" << SlotNames(opt("Ada"), opt("Bo")) << "Ada" << "Bo" << "Bo";
    QTest::newRow("an own name is never replaced") << "Ada L." << "" << SlotNames(opt("Ada"), opt("Bo")) << "Ada L." << "Bo" << "Bo";
    QTest::newRow("no partner name from the room: the remembered one") << "Ada" << "Bo" << SlotNames(opt("Ada"), std::nullopt) << "Ada" << "Bo" << "Bo";
    QTest::newRow("a partner name equal to mine is not remembered") << "Ada" << "" << SlotNames(opt("Ada"), opt("ADA")) << "Ada" << "" << "";
}

void TestAppModelConnection::adoptNames()
{
    QFETCH(QString, myNameBefore);
    QFETCH(QString, partnerNameBefore);
    QFETCH(SlotNames, room);
    QFETCH(QString, myNameAfter);
    QFETCH(QString, partnerNameAfter);
    QFETCH(QString, shownPartner);

    ModelHarness h;
    // Both names are stored before build(), so the model starts out with them as remembered from
    // an earlier run.
    h.settings->setValue("myDisplayName", myNameBefore);
    h.settings->setValue("partnerDisplayName", partnerNameBefore);
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    ServerMessage::Roster r;
    // Only a is online, yet the partner's name is still expected: names do not depend on who is
    // present.
    r.online = {PartnerID::a};
    r.names = room;
    h.deliver(r);
    QCOMPARE(m.myDisplayName(), myNameAfter);
    QCOMPARE(m.partnerDisplayName(), partnerNameAfter);
    // The adopted name must also reach the settings, not just the model's memory.
    QCOMPARE(h.settings->value("partnerDisplayName").toString(), partnerNameAfter);
    // Asks contains() first because at() throws for a missing key; no entry then compares as the
    // empty string of the table.
    QCOMPARE(m.partnerNames().contains(PartnerID::b) ? m.partnerNames().at(PartnerID::b) : QString(), shownPartner);
    QCOMPARE(m.presence().names, m.partnerNames());
}

// A batch counts as pending from sending until an ack with its own id arrives. An ack with a
// foreign id leaves the count at 1.
void TestAppModelConnection::ackRefreshesThePendingCount()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    h.welcome(roomBoard());
    m.editor()->stageBackground(BackgroundID::blush);
    h.runAdvancing(m.sendDraft());
    QCOMPARE(m.pendingBatches(), 1);
    // The id is read from what went over the wire, since the test does not choose it.
    const QStringList sent = h.sentBatchIds();
    QCOMPARE(sent.size(), 1);
    h.deliver(ServerMessage::Ack{QUuid::createUuid()}); // names no pending batch
    QCOMPARE(m.pendingBatches(), 1);
    h.deliver(ServerMessage::Ack{QUuid(sent.first())});
    QCOMPARE(m.pendingBatches(), 0);
}

// Tells by colour which board won: lilac comes from the fetch, sky from the welcome, and oat is
// what the model shows when neither was adopted.
void TestAppModelConnection::fetchedSnapshot_data()
{
    QTest::addColumn<bool>("welcomeFirst");
    QTest::addColumn<int>("status");
    QTest::addColumn<BackgroundID>("expected");
    QTest::newRow("nothing newer: adopted") << false << 200 << BackgroundID::lilac;
    QTest::newRow("a welcome came meanwhile: dropped") << true << 200 << BackgroundID::sky;
    QTest::newRow("a failed fetch is ignored") << false << 503 << BackgroundID::oat;
}

// Races the fetched snapshot against a welcome. The welcome is the newer word from the room, so a
// fetch that ends after it must not overwrite the board.
void TestAppModelConnection::fetchedSnapshot()
{
    QFETCH(bool, welcomeFirst);
    QFETCH(int, status);
    QFETCH(BackgroundID, expected);
    ModelHarness h;
    // Held before the token is restored, so the reply stays open and a welcome can be delivered
    // while the fetch is still running.
    h.snapshots.setHolding(true);
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    QTRY_COMPARE(h.snapshots.held(), 1);
    QVERIFY(h.snapshots.requestLines().first().contains("/snapshot"));
    if (welcomeFirst)
        h.welcome(roomBoard(BackgroundID::sky));
    // The failing row gets the same valid lilac board with its 503, so staying at oat proves that
    // the status decides, not an unreadable body.
    h.snapshots.answerAll(status, QByteArray::fromStdString(Wire::dump(roomBoard(BackgroundID::lilac).toJson())));
    // The fetch has ended once its reply is gone from the network manager.
    QTRY_VERIFY(h.network.findChildren<QNetworkReply *>().isEmpty());
    // Lets work still queued after the reply run first; otherwise the rows that expect no change
    // could pass before the model had handled the answer.
    h.settle();
    QCOMPARE(toString(m.board().background), toString(expected));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestAppModelConnection)
#include "tst_appmodel_connection.moc"
