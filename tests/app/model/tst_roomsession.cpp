// The room session on its own, against a recording host: what each message from the room changes
// and in which order, the edits laid over a board from the room, the refusal of the token, and
// opening and closing a connection.

#include "app/model/RoomSession.h"

#include "app/model/AppModelEnvironment.h"
#include "app/services/AppPaths.h"
#include "core/sync/SerialWorker.h"

#include "fakes/FakeSleeper.h"
#include "fakes/FakeWebSocketTransport.h"
#include "fakes/app/ModelHarness.h" // testToken
#include "fakes/app/SessionEnvironment.h"
#include "support/BoardSamples.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Keeps what the session hands it and writes each call into a log.
struct RecordingHost final : RoomSession::Host {
    // No test here sets it, so token() gives the session an empty optional.
    std::optional<CoupleToken> heldToken;
    Board shown;
    BoardPresence shownPresence = BoardPresence::empty();
    // Stands for the edits this computer still holds; a test fills it before the welcome, and the
    // session reads it through heldBatches.
    std::vector<std::vector<Op>> held;
    QStringList log;

    const std::optional<CoupleToken> &token() const override { return heldToken; }
    const Board &board() const override { return shown; }
    const BoardPresence &presence() const override { return shownPresence; }
    void setPresence(const BoardPresence &presence) override
    {
        shownPresence = presence;
        log << QStringLiteral("presence");
    }
    void showBoard(Board board) override
    {
        // Stored before the log line is written, so the logged number is that of the new board,
        // with held edits already laid over it.
        shown = std::move(board);
        log << QStringLiteral("show board of %1").arg(shown.items.size());
    }
    void replaceBoard(Board board) override
    {
        shown = std::move(board);
        log << QStringLiteral("replace board");
    }
    // Logs the call but leaves `shown` alone, so an Ops message can be checked here by its count
    // and author, not by the resulting board.
    void apply(const std::vector<Op> &ops, PartnerID author) override
    {
        log << QStringLiteral("apply %1 from %2").arg(ops.size()).arg(toString(author));
    }
    void adoptPaired(const std::vector<PartnerID> &paired) override
    {
        log << QStringLiteral("paired %1").arg(paired.size());
    }
    void adoptNames(const SlotNames &) override { log << QStringLiteral("names"); }
    void republishPresence() override { log << QStringLiteral("republish"); }
    std::vector<std::vector<Op>> heldBatches() const override { return held; }
};

struct Fixture : SessionEnvironment {
    RecordingHost host;
    // Declared after the host, so it is destroyed first: the session keeps calling the host it was
    // built with and must not outlive it.
    std::unique_ptr<RoomSession> session;

    Fixture()
        : SessionEnvironment(Date(1'750'000'000))
    {
        // Made in the body, when the base class has already set up the environment and the paths
        // that the session needs.
        session = std::make_unique<RoomSession>(host, env, paths);
    }
};

Board boardOf(int items)
{
    Board board;
    // Ids count up from 100, so boardOf(2) holds 100 and 101. They stay clear of id 7, which the
    // held edit uses further down.
    for (int i = 0; i < items; ++i)
        board.items.push_back(sampleItem(sampleNote(std::nullopt), uuidNumber(100 + i)));
    return board;
}

} // namespace

class TestRoomSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void messages_data()
    {
        // Position in the list of messages built in messages(); rows and list must keep the same
        // order. The log column fixes which host calls are made and in what order.
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("boardChange");
        QTest::addColumn<bool>("connected");
        // The log has five entries for the six steps named, because becoming connected is not a
        // call on the host; messages() checks it through connectionChanged.
        QTest::newRow("welcome: board, who is online, connected, paired, names, presence sent")
            << 0 << QStringList{"show board of 2", "presence", "paired 2", "names", "republish"} << true << true;
        QTest::newRow("roster: who is online, paired, names") << 1 << QStringList{"presence", "paired 1", "names"}
                                                               << false << false;
        QTest::newRow("ops: applied as its author's") << 2 << QStringList{"apply 1 from b"} << true << false;
        QTest::newRow("ack: nothing of the model") << 3 << QStringList{} << false << false;
        QTest::newRow("presence") << 4 << QStringList{"presence"} << false << false;
        QTest::newRow("calendar") << 5 << QStringList{"presence"} << false << false;
        // Goes through replaceBoard rather than showBoard, yet still counts as one change of the
        // board, as a welcome or an Ops message does.
        QTest::newRow("thread: the board changed in place") << 6 << QStringList{"replace board"} << true << false;
        QTest::newRow("a frame the room could not read: logged only") << 7 << QStringList{} << false << false;
    }
    void messages()
    {
        QFETCH(int, index);
        QFETCH(QStringList, log);
        QFETCH(bool, boardChange);
        QFETCH(bool, connected);
        ServerMessage::Welcome welcome;
        welcome.board = boardOf(2);
        // One partner online, while the row expects two paired: the paired count does not come
        // from the roster.
        welcome.roster = {PartnerID::a};
        // Built anew for each row, in the order of the index column: 0 is the welcome and 7 the
        // error.
        const std::vector<ServerMessage> messages{
            welcome,
            ServerMessage::Roster{{PartnerID::b}, {}, {PartnerID::a}},
            ServerMessage::Ops{QUuid::createUuid(), PartnerID::b, {Op::upsert(sampleItem(sampleNote(std::nullopt)))}},
            ServerMessage::Ack{QUuid::createUuid()},
            ServerMessage::Presence{PartnerID::b, std::nullopt, std::nullopt},
            ServerMessage::Calendar{PartnerID::b, CalendarStatus::notConnected, std::nullopt},
            ServerMessage::Thread{Date(1'750'000'100)},
            ServerMessage::Error{ServerErrorCode::badMessage(), QStringLiteral("?")},
        };
        Fixture f;
        // Attached before the message is handled, or the one signal of the welcome would be
        // missed.
        QSignalSpy connection(f.session.get(), &RoomSession::connectionChanged);
        f.session->handle(messages.at(std::size_t(index)));
        QCOMPARE(f.host.log, log);
        // A new session counts from zero, so this is the number of board changes made by this
        // single message.
        QCOMPARE(f.session->boardChanges(), quint64(boardChange ? 1 : 0));
        // No client was opened: the message is handed straight to the session. The welcome alone
        // therefore makes it connected, and the other seven must leave the state and its signal
        // untouched.
        QCOMPARE(f.session->connection() == SyncClient::ConnectionState::connected(), connected);
        QCOMPARE(connection.count(), connected ? 1 : 0);
        QVERIFY(!f.session->isRejected());
    }

    void presenceAndCalendarReachThePresence()
    {
        Fixture f;
        Here here;
        here.label = QStringLiteral("lisbon");
        f.session->handle(ServerMessage::Presence{PartnerID::b, std::nullopt, here});
        QCOMPARE(f.host.shownPresence.here.at(PartnerID::b).label, QStringLiteral("lisbon"));
        // An absent place is not "unchanged": a presence message replaces what was known of its
        // sender, so the entry for b has to go.
        f.session->handle(ServerMessage::Presence{PartnerID::b, std::nullopt, std::nullopt});
        QVERIFY(!f.host.shownPresence.here.contains(PartnerID::b));

        // Set by hand so that the calendar message has something to clear: a status from the room
        // ends the unavailable state.
        f.host.shownPresence.calendarUnavailable = true;
        f.session->handle(ServerMessage::Calendar{PartnerID::a, CalendarStatus::connected, std::nullopt});
        QVERIFY(!f.host.shownPresence.calendarUnavailable);
        QVERIFY(f.host.shownPresence.calendarStatus.at(PartnerID::a) == CalendarStatus::connected);

        // The date in the message is what ends up on the board, handed back through replaceBoard.
        f.session->handle(ServerMessage::Thread{Date(1'750'000'100)});
        QCOMPARE(f.host.shown.threadTiedAt, std::optional<Date>(Date(1'750'000'100)));
    }

    // The room's board comes before the batches this computer sends again: those kept here are
    // laid over it, or they would vanish until the partner's next change.
    void heldEditsAreLaidOverTheRoomsBoard()
    {
        Fixture f;
        // One held batch with one new item, id 7. The room's board brings one item, id 100, so the
        // merged board must have two; a plain replacement would leave one.
        f.host.held = {{Op::upsert(sampleItem(sampleNote(std::nullopt), uuidNumber(7)))}};
        ServerMessage::Welcome welcome;
        welcome.board = boardOf(1);
        f.session->handle(welcome);
        QCOMPARE(f.host.shown.items.size(), std::size_t(2));
        QVERIFY(f.host.shown.item(uuidNumber(7)));
    }

    void theRoomRefusingTheTokenTakesEveryoneOffline()
    {
        Fixture f;
        // Both start online, so the empty set afterwards shows that this computer's own slot is
        // taken out too.
        f.host.shownPresence.online = {PartnerID::a, PartnerID::b};
        QSignalSpy rejected(f.session.get(), &RoomSession::rejectedChanged);
        f.session->handle(ServerMessage::Error{ServerErrorCode::unauthorized(), QString()});
        QVERIFY(f.session->isRejected());
        QVERIFY(f.host.shownPresence.online.empty());
        QCOMPARE(rejected.count(), 1);
        // The same refusal again changes nothing, so the signal count stays at 1. Clearing the
        // flag below is a real change and makes it 2.
        f.session->handle(ServerMessage::Error{ServerErrorCode::unauthorized(), QString()});
        QCOMPARE(rejected.count(), 1);
        f.session->setRejected(false);
        QCOMPARE(rejected.count(), 2);
    }

    void openingAndClosing()
    {
        Fixture f;
        const CoupleToken token(testToken(QStringLiteral("c1"), PartnerID::a));
        QSignalSpy clients(f.session.get(), &RoomSession::clientChanged);

        // A refused address: no client and nothing on disk.
        QVERIFY(!f.session->open(QUrl(QStringLiteral("ftp://room.example")), token));
        // A failed open returns false and leaves the session as it was, with no clientChanged for
        // listeners to act on.
        QVERIFY(!f.session->client());
        QVERIFY(!QDir(f.paths.outboxDirectory(token.coupleId())).exists());
        QCOMPARE(clients.count(), 0);

        QVERIFY(f.session->open(QUrl(QStringLiteral("http://127.0.0.1:9")), token));
        QVERIFY(f.session->client());
        QVERIFY(f.session->outbox());
        QVERIFY(f.session->client()->token() == token);
        QCOMPARE(clients.count(), 1);
        // The outbox was just created and nothing was put in it, so the count read back is zero.
        f.session->refreshPendingCount();
        QCOMPARE(f.session->pendingBatches(), 0);

        // Opening again replaces the client: the old one goes first.
        const std::shared_ptr<SyncClient> first = f.session->client();
        QVERIFY(f.session->open(QUrl(QStringLiteral("http://127.0.0.1:9")), token));
        // Holding `first` keeps the old client alive, so the new one cannot be given the same
        // address and the comparison means something.
        QVERIFY(f.session->client() != first);
        // Two more signals for one call: one when the old client is dropped and one when the new
        // client is in place, taking the count from 1 to 3.
        QCOMPARE(clients.count(), 3);

        f.session->close();
        QVERIFY(!f.session->client());
        QVERIFY(!f.session->outbox());
        // Closing drops client and outbox together and puts the connection back to idle, with a
        // single clientChanged, the fourth.
        QVERIFY(f.session->connection() == SyncClient::ConnectionState::idle());
        QCOMPARE(clients.count(), 4);
    }
};

QTEST_MAIN(TestRoomSession)
#include "tst_roomsession.moc"
