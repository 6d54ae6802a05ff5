// The WebSocket room of plinket-room: the upgrade's token check, welcome, heartbeat, batches
// (applied, stored, acknowledged, passed on, never twice), presence, roster, errors, closing on
// a replaced token, and what survives a restart.

#include "RoomTestSupport.h"
#include "RoomBoardLog.h"
#include "SqliteRoomStorage.h"
#include "core/board/BoardSpec.h"
#include "support/BoardSamples.h"
#include "core/sync/Messages.h"

#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Runs a room server and checks, over WebSocket and HTTP, what each partner receives, what is
// stored and how sockets close. All tests but one build a RoomFixture; that one starts its server
// by hand so that FlakyStorage can make commits fail. Many then open TwoSockets, which takes the
// greetings off both sides, so that later checks meet only what the test itself causes. From there
// a frame goes out on one socket, and take or noneOf on both tells who hears of it. The small
// functions build notes and batches and decode frames. Each test has a server of its own, so
// nothing carries over.
QString str(const Json &j, const char *key)
{
    return j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>()) : QString();
}

// The same n gives the same id, so two calls make two versions of one item, and
// Op::remove(uuidNumber(n), ...) hits it. updatedAt is in seconds and decides which version or
// deletion wins.
BoardItem note(int n, double updatedAt, PartnerID author = PartnerID::a)
{
    return sampleItem(sampleNote(std::nullopt), uuidNumber(n), n, Date(updatedAt), author);
}

// The caller picks the batch id, so a test can send the same batch twice. Building the frame
// through ClientMessage keeps the tests on the encoding the program itself uses.
Json opsMessage(const QUuid &batchId, const std::vector<Op> &ops)
{
    return ClientMessage::ops(batchId, ops).toJson();
}

// Frames carry batch ids as text. Comparing needs the wire's own spelling; QUuid::toString() would
// put braces around it by default.
QString batchText(const QUuid &id)
{
    return QString::fromStdString(Wire::uuidText(id));
}

// Asks the room over HTTP with the member's token, so the answer is the board as the room serves
// it now, whatever the sockets have been sent.
Board snapshot(RoomFixture &room, const Member &m)
{
    const HttpResult r = room.http().get(QStringLiteral("/couples/") + m.coupleId + QStringLiteral("/snapshot"), m.token);
    return Board::fromJson(r.json());
}

// The message of that case read from a received frame; none when it is another case.
template <typename T>
std::optional<T> as(const std::optional<Json> &json)
{
    // An empty input gives an empty result, so the outcome of a take can go straight in and one
    // QVERIFY catches both a missing frame and one of another case.
    if (!json)
        return std::nullopt;
    const ServerMessage message = ServerMessage::fromJson(*json);
    if (const T *value = message.as<T>())
        return *value;
    return std::nullopt;
}

// A frame of another case gives an empty list, so a comparison with the expected operations fails
// instead of reading through an empty optional.
std::vector<Op> opsOf(const Json &message)
{
    const auto ops = as<ServerMessage::Ops>(message);
    return ops ? ops->ops : std::vector<Op>{};
}

// Both members connected and greeted.
struct TwoSockets {
    TwoSockets(const QUrl &origin, const Member &a, const Member &b)
        : a(origin, a.coupleId, a.token, QStringLiteral("device-a"))
        , b(origin, b.coupleId, b.token, QStringLiteral("device-b"))
    {
        // this-> picks the sockets; the parameters a and b, which are the members, hide them here.
        // QVERIFY can stand in a constructor because it returns without a value.
        QVERIFY(this->a.waitOpen());
        QVERIFY(this->a.take(QStringLiteral("welcome")));
        QVERIFY(this->b.waitOpen());
        QVERIFY(this->b.take(QStringLiteral("welcome")));
        // b's arrival is announced to a. Were that roster left waiting, a test that later expects
        // the roster after b has gone would read this one, with both online, instead.
        QVERIFY(this->a.take(QStringLiteral("roster")));
    }
    RoomSocket a;
    RoomSocket b;
};

// The room's database, with commits that fail while `failing` is set.
class FlakyStorage final : public RoomStorage {
public:
    // The flag is shared because the server creates and owns the storage through a factory, while
    // the test keeps its own hold on the flag and flips it from outside.
    FlakyStorage(const QString &path, std::shared_ptr<bool> failing) : m_inner(path), m_failing(std::move(failing)) {}

    void transaction(const std::function<void()> &fn) override
    {
        // Throws before fn runs, so a failed transaction leaves nothing behind in the database.
        // The flag is read on each call, so clearing it lets the next commit through.
        if (*m_failing)
            throw RoomStorageError("the disk is full");
        m_inner.transaction(fn);
    }
    // From here on the calls go straight to the SQLite storage, whatever the flag says: reads go
    // on working while commits fail.
    void insertCouple(const RoomCouple &c, const StoredBoard &b) override { m_inner.insertCouple(c, b); }
    std::optional<RoomCouple> couple(const QString &id) override { return m_inner.couple(id); }
    void updateSlot(const QString &id, PartnerID p, const RoomSlot &s) override { m_inner.updateSlot(id, p, s); }
    void insertInvite(const RoomInvite &i) override { m_inner.insertInvite(i); }
    std::optional<RoomInvite> invite(const QByteArray &h) override { return m_inner.invite(h); }
    void markInviteUsed(const QByteArray &h, std::int64_t at) override { m_inner.markInviteUsed(h, at); }
    void revokeInvites(const QString &id) override { m_inner.revokeInvites(id); }
    bool hasLiveCode(const QString &c, std::int64_t now) override { return m_inner.hasLiveCode(c, now); }
    RoomCode insertCode(const RoomCode &c) override { return m_inner.insertCode(c); }
    std::optional<RoomCode> latestCode(const QString &c) override { return m_inner.latestCode(c); }
    void markCodeUsed(std::int64_t row, std::int64_t at) override { m_inner.markCodeUsed(row, at); }
    std::optional<StoredBoard> board(const QString &id) override { return m_inner.board(id); }
    void saveBoard(const QString &id, const std::string &json, std::int64_t forgotten, std::int64_t logAfter) override
    {
        m_inner.saveBoard(id, json, forgotten, logAfter);
    }
    void appendLog(const QString &id, const LoggedBatch &batch) override { m_inner.appendLog(id, batch); }
    void saveTombstones(const QString &id, const TombstoneChanges &c) override { m_inner.saveTombstones(id, c); }
    bool hasBatch(const QString &id, const QUuid &b) override { return m_inner.hasBatch(id, b); }
    void insertBatch(const QString &id, const QUuid &b, std::int64_t at) override { m_inner.insertBatch(id, b, at); }
    void prune(std::int64_t codes, std::int64_t batches) override { m_inner.prune(codes, batches); }
    std::vector<LoggedBatch> loggedBatches(const QString &id, std::int64_t after, bool recent) override
    {
        return m_inner.loggedBatches(id, after, recent);
    }
    std::int64_t lastLogSeq() override { return m_inner.lastLogSeq(); }
    void indexEarlierLog() override { m_inner.indexEarlierLog(); }
    void dropEarlierLog(const QString &id, std::int64_t upTo) override { m_inner.dropEarlierLog(id, upTo); }
    void trimLog(std::int64_t before) override { m_inner.trimLog(before); }

private:
    SqliteRoomStorage m_inner;
    std::shared_ptr<bool> m_failing;
};

} // namespace

class TestRoomWebSocket : public QObject {
    Q_OBJECT
private slots:
    void upgradeWithoutACurrentTokenIsRefusedWith401_data()
    {
        // A name stands in for each token because the tokens exist only once the test has paired a
        // couple; the test builds the real one from the row's name.
        QTest::addColumn<QString>("which");
        QTest::newRow("no token") << QStringLiteral("none");
        QTest::newRow("wrong secret") << QStringLiteral("wrong");
        QTest::newRow("another couple's token") << QStringLiteral("other");
        QTest::newRow("a replaced token") << QStringLiteral("replaced");
    }
    void upgradeWithoutACurrentTokenIsRefusedWith401()
    {
        QFETCH(QString, which);
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        QString token;
        // Everything up to the last dot stays as in a's real token and 32 letters replace the
        // rest, so the form is right and only the secret is wrong. With "none" the token stays
        // empty.
        if (which == u"wrong")
            token = a.token.left(a.token.lastIndexOf(u'.') + 1) + QString(32, u'z');
        else if (which == u"other")
            token = room.createCouple(QStringLiteral("x")).token;
        else if (which == u"replaced") {
            // The old token is kept before the second claim. It worked until then, so the refusal
            // can only come from its having been replaced.
            token = b.token;
            QCOMPARE(room.claimInvite(a.inviteId, QStringLiteral("device-b")).status, 200); // b gets a new one
        }
        RoomSocket socket(room.url(), a.coupleId, token);
        // waitOpen would also fail on a timeout or a lost connection; the check for 401 below
        // makes sure that the room itself refused.
        QVERIFY(!socket.waitOpen());
        QVERIFY2(socket.refusedWith401(), qPrintable(socket.socket().errorString()));
    }

    void openAndClosedSocketsAreLoggedWithoutSecrets()
    {
        // A message handler is a plain function pointer, so its lambda can capture nothing and
        // reaches the list and the earlier handler through these statics.
        static QStringList *lines = nullptr;
        static QtMessageHandler previous = nullptr;
        QStringList captured;
        lines = &captured;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            // Takes only the room's own logging category and hands the rest to the earlier
            // handler, so that the other messages of the run are not swallowed.
            if (lines && context.category && QByteArray(context.category).startsWith("com.vellumworks.plinket.room"))
                lines->append(QString::fromLatin1(type == QtInfoMsg ? "info: " : "other: ") + text);
            else if (previous)
                previous(type, context, text);
        });
        // Declared after the list and before the room. Going out of scope in reverse order, the
        // room shuts down first, with the handler still in place, then the handler is put back,
        // and the list goes last.
        const auto restore = qScopeGuard([] {
            qInstallMessageHandler(previous);
            lines = nullptr;
        });
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        const QString shortId = a.coupleId.left(8);
        {
            RoomSocket sb(room.url(), b.coupleId, b.token);
            QVERIFY(sb.waitOpen());
            QVERIFY(sb.take(QStringLiteral("welcome")));
            // The client picks the code, going away, which is 1001; the closing line must show
            // that same number.
            sb.socket().close(QWebSocketProtocol::CloseCodeGoingAway);
            QVERIFY(sb.waitClosed());
        }
        const QStringList expected{"info: a socket opened: couple " + shortId + ", partner b",
                                   "info: a socket closed: couple " + shortId + ", partner b, code 1001"};
        // The client may see the close before the room has logged it, so the comparison is
        // retried. The filter leaves out other lines the room may write.
        QTRY_COMPARE(captured.filter(QStringLiteral("a socket")), expected);
        // Nothing a caller could use: no token, no secret, not the whole couple id.
        const QString secret = b.token.mid(b.token.lastIndexOf(u'.') + 1);
        // Goes through all captured lines, not only the two about sockets. The secret is looked
        // for on its own as well, in case a line holds just the end of the token.
        for (const QString &line : std::as_const(captured)) {
            QVERIFY2(!line.contains(b.token) && !line.contains(secret) && !line.contains(a.coupleId), qPrintable(line));
        }
        // A refused upgrade opens no socket.
        captured.clear();
        // Names the right couple and partner, so only the secret at the end is wrong. The list was
        // emptied first, or the two earlier lines would count.
        RoomSocket refused(room.url(), a.coupleId, QStringLiteral("pk1.") + a.coupleId + QStringLiteral(".a.wrong"));
        QVERIFY(!refused.waitOpen());
        QVERIFY(captured.filter(QStringLiteral("a socket")).isEmpty());
    }

    void welcomeRosterAndHeartbeat()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        RoomSocket sa(room.url(), a.coupleId, a.token);
        QVERIFY(sa.waitOpen());
        const auto w = as<ServerMessage::Welcome>(sa.take(QStringLiteral("welcome")));
        QVERIFY(w);
        QVERIFY(w->partner == PartnerID::a);
        // The roster says who is connected, paired says who holds a place: b has joined but has no
        // socket yet, so it appears only in the second.
        QVERIFY(w->roster == std::vector<PartnerID>{PartnerID::a});
        QVERIFY((w->paired == std::vector<PartnerID>{PartnerID::a, PartnerID::b}));
        QCOMPARE(w->names.a, std::optional<QString>(QStringLiteral("Ada")));
        QCOMPARE(w->names.b, std::optional<QString>(QStringLiteral("Bo")));
        QVERIFY(w->board == snapshot(room, a));
        QVERIFY(w->board.isThreadTied()); // tied when Bo joined

        // The heartbeat is bare text and not a JSON message, hence takeText instead of take.
        sa.send(QByteArray("hb"));
        QVERIFY(sa.takeText("hb-ack"));

        {
            // The block sets how long b is connected: at its closing brace the socket is
            // destroyed, and that is what brings a the second roster, with itself alone.
            RoomSocket sb(room.url(), b.coupleId, b.token);
            QVERIFY(sb.waitOpen());
            const auto wb = as<ServerMessage::Welcome>(sb.take(QStringLiteral("welcome")));
            QVERIFY(wb);
            QVERIFY(wb->partner == PartnerID::b);
            QVERIFY((wb->roster == std::vector<PartnerID>{PartnerID::a, PartnerID::b}));
            const auto came = as<ServerMessage::Roster>(sa.take(QStringLiteral("roster")));
            QVERIFY(came);
            QVERIFY((came->online == std::vector<PartnerID>{PartnerID::a, PartnerID::b}));
        }
        const auto went = as<ServerMessage::Roster>(sa.take(QStringLiteral("roster")));
        QVERIFY(went);
        QVERIFY(went->online == std::vector<PartnerID>{PartnerID::a});
    }

    void batchesAreAppliedStoredAcknowledgedAndPassedOn()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        TwoSockets s(room.url(), a, b);
        const QUuid batch = QUuid::createUuid();
        const BoardItem item = note(7, 1700000001);
        s.a.send(opsMessage(batch, {Op::upsert(item), Op::setBackground(BackgroundID::sage)}));

        const auto relayed = s.b.take(QStringLiteral("ops"));
        QVERIFY(relayed);
        // The batch was built without naming its sender, so the author here comes from the room,
        // which knows a by its token.
        QCOMPARE(str(*relayed, "author"), QStringLiteral("a"));
        QCOMPARE(str(*relayed, "batchId"), batchText(batch));
        QVERIFY((opsOf(*relayed) == std::vector<Op>{Op::upsert(item), Op::setBackground(BackgroundID::sage)}));
        const auto ack = s.a.take(QStringLiteral("ack"));
        QVERIFY(ack);
        QCOMPARE(str(*ack, "batchId"), batchText(batch));

        // The batch, which makes a resent one harmless, was committed before the acknowledgement.
        SqliteRoomStorage storage(room.dataDir() + QStringLiteral("/room.sqlite"));
        // A second connection to the same SQLite file sees only what has been committed. It is
        // opened after the acknowledgement has been taken, so a batch still waiting for its commit
        // at that point could be missed and fail the test.
        const auto current = RoomBoardLog::read(storage, a.coupleId, true, 10'000);
        QVERIFY(current);
        // Exactly one batch is expected, with its time. The time can be compared exactly because
        // the room takes it from the fixture's clock.
        QVERIFY((current->unfolded == std::vector<RoomBoardLog::Unfolded>{{batch, room.clock().now()}}));
        const Board &stored = current->board;
        QVERIFY(stored.background == BackgroundID::sage);
        QVERIFY(stored.item(item.id) && *stored.item(item.id) == item);

        // The sender gets no copy of its own batch. This check already gives stray frames time to
        // come in, so the next one need not wait.
        QVERIFY(s.a.noneOf(QStringLiteral("ops")));
        QVERIFY(s.b.noneOf(QStringLiteral("ack"), 0));
    }

    void resentBatchIsAcknowledgedButNeitherAppliedNorPassedOn()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        TwoSockets s(room.url(), a, b);
        const BoardItem item = note(3, 1700000001, PartnerID::b);
        s.b.send(opsMessage(QUuid::createUuid(), {Op::upsert(item)}));
        QVERIFY(s.b.take(QStringLiteral("ack")));
        QVERIFY(s.a.take(QStringLiteral("ops")));

        // The id is kept for the second sending. The times climb by a second each: the note at 01,
        // its deletion at 02, the note brought back at 03, so each step beats the one before.
        const QUuid deletion = QUuid::createUuid();
        s.a.send(opsMessage(deletion, {Op::remove(item.id, Date(1700000002))}));
        QVERIFY(s.a.take(QStringLiteral("ack")));
        QVERIFY(s.b.take(QStringLiteral("ops")));
        BoardItem back = item;
        back.updatedAt = Date(1700000003);
        s.b.send(opsMessage(QUuid::createUuid(), {Op::upsert(back)}));
        QVERIFY(s.b.take(QStringLiteral("ack")));
        QVERIFY(s.a.take(QStringLiteral("ops")));

        // a never saw its acknowledgement (say) and sends the deletion again.
        s.a.send(opsMessage(deletion, {Op::remove(item.id, Date(1700000002))}));
        const auto ack = s.a.take(QStringLiteral("ack"));
        QVERIFY(ack);
        QCOMPARE(str(*ack, "batchId"), batchText(deletion));
        // The frames of the first round were taken above, so any "ops" found now would come from
        // the repeat.
        QVERIFY(s.b.noneOf(QStringLiteral("ops")));
        const Board board = snapshot(room, a);
        QVERIFY(board.item(item.id) && *board.item(item.id) == back);

        // Twice in one breath, before the first is stored: one application, two acknowledgements.
        const QUuid twice = QUuid::createUuid();
        // One message object, sent twice without waiting in between, so both frames carry the same
        // batch id.
        const Json message = opsMessage(twice, {Op::upsert(note(9, 1700000010))});
        s.a.send(message);
        s.a.send(message);
        QVERIFY(s.a.take(QStringLiteral("ack")));
        QVERIFY(s.a.take(QStringLiteral("ack")));
        QVERIFY(s.b.take(QStringLiteral("ops")));
        // The take above used up the one frame that was due; a second would mean that the batch
        // was applied twice.
        QVERIFY(s.b.noneOf(QStringLiteral("ops")));
    }

    // A computer back from away lays its unacknowledged batches over the welcome's board, which
    // carries no deletions: an upsert that a deletion beats brings that deletion back to its
    // sender alone, whether the room refuses the batch now or took it before the deletion came.
    void upsertsBeatenByADeletionBringItBackToTheirSender_data()
    {
        // The deletion is always at 1700000002. An upsert at 01 loses, one at 02 loses too, since
        // a tie goes to the deletion, and one at 03 wins. In the third row the batch was accepted
        // before the deletion existed and is then sent again.
        QTest::addColumn<bool>("takenBefore");
        QTest::addColumn<double>("updatedAt");
        QTest::addColumn<bool>("beaten");
        QTest::newRow("refused now") << false << 1700000001.0 << true;
        QTest::newRow("as old as the deletion") << false << 1700000002.0 << true;
        QTest::newRow("taken before, sent again") << true << 1700000001.0 << true;
        QTest::newRow("newer than the deletion") << false << 1700000003.0 << false;
    }
    void upsertsBeatenByADeletionBringItBackToTheirSender()
    {
        QFETCH(bool, takenBefore);
        QFETCH(double, updatedAt);
        QFETCH(bool, beaten);
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        TwoSockets s(room.url(), a, b);
        const BoardItem item = note(4, updatedAt, PartnerID::b);
        // A second note that no deletion touches, in the same batch: it shows that one beaten
        // operation does not take the others down with it.
        const BoardItem other = note(5, 1700000004, PartnerID::b);
        const QUuid batch = QUuid::createUuid();
        const Json edits = opsMessage(batch, {Op::upsert(item), Op::upsert(other)});
        if (takenBefore) {
            s.b.send(edits);
            QVERIFY(s.b.take(QStringLiteral("ack")));
            QVERIFY(s.a.take(QStringLiteral("ops")));
        }
        const Op deletion = Op::remove(item.id, Date(1700000002));
        s.a.send(opsMessage(QUuid::createUuid(), {deletion}));
        QVERIFY(s.a.take(QStringLiteral("ack")));
        // b hears of the deletion in the ordinary way first. Taking that frame here leaves the
        // next "ops" for b to be the one the room sends back.
        const auto relayedDeletion = s.b.take(QStringLiteral("ops"));
        QVERIFY(relayedDeletion && opsOf(*relayedDeletion) == std::vector<Op>{deletion});

        s.b.send(edits);
        if (beaten) {
            const auto back = as<ServerMessage::Ops>(s.b.take(QStringLiteral("ops")));
            QVERIFY(back);
            // The frame sent back names a, who made the deletion, and carries a batch id other
            // than the one b has just sent. It holds the deletion alone, with its first time, and
            // nothing about the second note.
            QVERIFY(back->author == PartnerID::a);
            QVERIFY(back->batchId != batch);
            QVERIFY((back->ops == std::vector<Op>{deletion}));
        } else {
            QVERIFY(s.b.noneOf(QStringLiteral("ops")));
        }
        // Beaten or not, the batch is acknowledged, so its sender need not send it again.
        QVERIFY(s.b.take(QStringLiteral("ack")));
        QCOMPARE(bool(snapshot(room, a).item(item.id)), !beaten);
        // The partner hears only what took effect, and of a batch sent again nothing.
        if (takenBefore) {
            QVERIFY(s.a.noneOf(QStringLiteral("ops")));
        } else {
            const auto relayed = s.a.take(QStringLiteral("ops"));
            QVERIFY(relayed);
            // With the upsert at 01 or 02, a hears only of the second note; at 03 it gets both, in
            // the order they were sent.
            QVERIFY((opsOf(*relayed) == (beaten ? std::vector<Op>{Op::upsert(other)} : std::vector<Op>{Op::upsert(item), Op::upsert(other)})));
        }
    }

    void batchesBeyondTheLimitsAreReported_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<bool>("passedOn");
        QTest::newRow("101 operations") << 101 << 0.0 << false;
        QTest::newRow("turned too far") << 1 << 20.0 << false;
        QTest::newRow("one good, one turned too far") << 2 << 20.0 << true;
    }
    void batchesBeyondTheLimitsAreReported()
    {
        QFETCH(int, count);
        QFETCH(double, rotation);
        QFETCH(bool, passedOn);
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        TwoSockets s(room.url(), a, b);
        std::vector<Op> ops;
        // Only the last note is turned. So 101 notes at 0 degrees break nothing but the count, a
        // single note is itself the bad one, and of two the first is good and must get through
        // alone.
        for (int i = 0; i < count; ++i) {
            BoardItem item = note(100 + i, 1700000001);
            if (i == count - 1)
                item.rotationDegrees = rotation;
            ops.push_back(Op::upsert(item));
        }
        const QUuid batch = QUuid::createUuid();
        s.a.send(opsMessage(batch, ops));
        const auto error = s.a.take(QStringLiteral("error"));
        QVERIFY(error);
        QCOMPARE(str(*error, "code"), QStringLiteral("limit_exceeded"));
        // Still acknowledged: sending it again would be refused the same way, for ever.
        QCOMPARE(str(*s.a.take(QStringLiteral("ack")), "batchId"), batchText(batch));
        // A frame that should come gets up to five seconds. One that should not come costs the
        // whole wait in each run, so that wait is short.
        QCOMPARE(s.b.take(QStringLiteral("ops"), passedOn ? 5000 : 300).has_value(), passedOn);
        // After 101 operations the board is empty: a batch that is too long is refused as a whole,
        // not cut down to the allowed length. After the mixed batch just the good note is there.
        QCOMPARE(snapshot(room, a).items.size(), std::size_t(passedOn ? 1 : 0));
        // Both stay connected.
        s.b.send(QByteArray("hb"));
        QVERIFY(s.b.takeText("hb-ack"));
        s.a.send(QByteArray("hb"));
        QVERIFY(s.a.takeText("hb-ack"));
    }

    void unreadableMessagesAreReportedWithoutClosing_data()
    {
        // The rows fail at different depths: text that is no JSON, a type nobody knows, a known
        // type without its batch id, an item of unknown kind inside a whole batch, and a presence
        // that lacks one field.
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("not json") << QByteArray("{oops");
        QTest::newRow("unknown type") << QByteArray(R"({"v":1,"type":"dance"})");
        QTest::newRow("ops without batch") << QByteArray(R"({"v":1,"type":"ops","ops":[]})");
        QTest::newRow("unknown item kind") << QByteArray(
            R"({"v":1,"type":"ops","batchId":"7d444840-9dc0-11d1-b245-5ffdce74fad2","ops":[{"op":"upsert","item":{"kind":"hologram"}}]})");
        QTest::newRow("presence without activity") << QByteArray(R"({"v":1,"type":"presence","nowPlaying":null,"here":null})");
    }
    void unreadableMessagesAreReportedWithoutClosing()
    {
        QFETCH(QByteArray, frame);
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        TwoSockets s(room.url(), a, b);
        s.a.send(frame);
        const auto error = s.a.take(QStringLiteral("error"));
        QVERIFY(error);
        QCOMPARE(str(*error, "code"), QStringLiteral("bad_message"));
        // Only the sender is told; its partner has nothing to do with a frame that was never
        // passed on.
        QVERIFY(s.b.noneOf(QStringLiteral("error"), 100));
        // An ordinary batch on the same socket shows that the bad frame neither closed it nor left
        // it unable to handle what follows.
        s.a.send(opsMessage(QUuid::createUuid(), {Op::upsert(note(1, 1700000001))}));
        QVERIFY(s.a.take(QStringLiteral("ack")));
        QVERIFY(s.b.take(QStringLiteral("ops")));
    }

    void presenceIsPassedOnNotStored()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        TwoSockets s(room.url(), a, b);
        // Taken before the presence is sent, so that the comparison below shows the board
        // untouched by it.
        const Board before = snapshot(room, a);
        ClientMessage::Presence editing;
        editing.activity = Activity::editing;
        s.a.send(ClientMessage(editing).toJson());
        const auto p = as<ServerMessage::Presence>(s.b.take(QStringLiteral("presence")));
        QVERIFY(p);
        QVERIFY(p->from == PartnerID::a);
        QVERIFY(p->activity == Activity::editing);
        // As with batches, the sender does not get its own presence back.
        QVERIFY(s.a.noneOf(QStringLiteral("presence")));
        QVERIFY(snapshot(room, a) == before);

        // A computer of b that connects now learns a's latest presence at once.
        RoomSocket late(room.url(), b.coupleId, b.token);
        // b's first socket is still open, so this is a second one for the same member. a sends
        // nothing more; the presence must come from what the room remembers.
        QVERIFY(late.waitOpen());
        QVERIFY(late.take(QStringLiteral("welcome")));
        QVERIFY(late.take(QStringLiteral("presence")));
    }

    void replacedTokenClosesItsSocketWith1008_data()
    {
        // Three ways for b to lose its token, through three different requests. Each must reach a
        // socket that is already open, not just the next upgrade.
        QTest::addColumn<QString>("how");
        QTest::newRow("another computer takes the place") << QStringLiteral("takeover");
        QTest::newRow("the partner lets it go") << QStringLiteral("release");
        QTest::newRow("it leaves") << QStringLiteral("leave");
    }
    void replacedTokenClosesItsSocketWith1008()
    {
        QFETCH(QString, how);
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        TwoSockets s(room.url(), a, b);
        const QString base = QStringLiteral("/couples/") + a.coupleId;
        // a asks for a fresh link with its own token, and another computer claims it for place b.
        // The other two cases use DELETE: a's token lets the partner go, b's own token lets b
        // leave.
        if (how == u"takeover") {
            const QString fresh = str(room.http().post(base + QStringLiteral("/links"), Json::object(), a.token).json()["link"], "id");
            QCOMPARE(room.claimInvite(fresh, QStringLiteral("new-laptop"), {}, QStringLiteral("b")).status, 200);
        } else if (how == u"release") {
            QCOMPARE(room.http().send("DELETE", base + QStringLiteral("/partner"), {}, a.token).status, 200);
        } else {
            QCOMPARE(room.http().send("DELETE", base + QStringLiteral("/devices/self"), {}, b.token).status, 200);
        }
        QVERIFY(s.b.waitClosed());
        // A code of its own for a token that no longer counts: failed storage closes with 1011 and
        // an oversized message with 1009 in the tests below.
        QCOMPARE(s.b.closeCode(), 1008);
        // Only the socket of the replaced token goes; the other half of the couple stays
        // connected.
        QVERIFY(s.a.isOpen());
        // a hears who is there now.
        const auto r = as<ServerMessage::Roster>(s.a.take(QStringLiteral("roster")));
        QVERIFY(r);
        QVERIFY(r->online == std::vector<PartnerID>{PartnerID::a});
    }

    void theThreadIsTiedWhenThePartnerJoins()
    {
        RoomFixture room;
        const Member a = room.createCouple(QStringLiteral("device-a"));
        RoomSocket sa(room.url(), a.coupleId, a.token);
        QVERIFY(sa.waitOpen());
        const auto welcome = as<ServerMessage::Welcome>(sa.take(QStringLiteral("welcome")));
        QVERIFY(welcome);
        QVERIFY(!welcome->board.isThreadTied());
        QVERIFY((welcome->paired == std::vector<PartnerID>{PartnerID::a}));

        // Moves the clock on between creating the couple and joining it, so a thread stamped with
        // the time of creation would not pass the comparison below.
        room.clock().advance(5000);
        QCOMPARE(room.claimInvite(a.inviteId, QStringLiteral("device-b")).status, 200);
        const auto thread = as<ServerMessage::Thread>(sa.take(QStringLiteral("thread")));
        QVERIFY(thread);
        QCOMPARE(thread->threadTiedAt, Wire::date(room.clock().now()));
        const auto roster = as<ServerMessage::Roster>(sa.take(QStringLiteral("roster")));
        QVERIFY(roster);
        // b has claimed its place over HTTP and opened no socket, yet a already sees it as paired.
        // The list does not wait for a connection.
        QVERIFY((roster->paired == std::vector<PartnerID>{PartnerID::a, PartnerID::b}));
        // The same moment must be on the board the room serves, not only in the message a was
        // sent.
        QCOMPARE(snapshot(room, a).threadTiedAt, std::optional<Date>(Wire::date(room.clock().now())));
    }

    void boardAndBatchRecordsSurviveARestart()
    {
        RoomFixture room;
        const auto [a, b] = room.pairedCouple();
        const QUuid batch = QUuid::createUuid();
        const BoardItem item = note(5, 1749999001);
        {
            RoomSocket sa(room.url(), a.coupleId, a.token);
            QVERIFY(sa.waitOpen());
            // The deletion names an item that was never on the board. The room must remember it
            // all the same, because an older version may still arrive from the partner.
            sa.send(opsMessage(batch, {Op::upsert(item), Op::remove(uuidNumber(77), Date(1749999002))}));
            QVERIFY(sa.take(QStringLiteral("ack")));
        }
        room.restart();

        // Both sockets use the tokens from before the restart, so this also checks that those are
        // still accepted.
        RoomSocket sa(room.url(), a.coupleId, a.token);
        RoomSocket sb(room.url(), b.coupleId, b.token);
        QVERIFY(sa.waitOpen());
        QVERIFY(sb.waitOpen());
        const auto welcome = as<ServerMessage::Welcome>(sa.take(QStringLiteral("welcome")));
        QVERIFY(welcome);
        QVERIFY(welcome->board.item(item.id) && *welcome->board.item(item.id) == item);
        QVERIFY(sb.take(QStringLiteral("welcome")));

        // The batch is still known: acknowledged again, not passed on.
        sa.send(opsMessage(batch, {Op::upsert(item)}));
        // The batch sent again holds only the upsert, without the deletion it had the first time.
        // It still counts as known, so the id decides and not the content.
        QVERIFY(sa.take(QStringLiteral("ack")));
        QVERIFY(sb.noneOf(QStringLiteral("ops")));
        // The deletion is still known (it is recent; the room forgets deletions after a year): an
        // older version of that item stays down.
        BoardItem older = note(77, 1749999001, PartnerID::b);
        // The note is from 1749999001 and the deletion from 1749999002, so the note loses by a
        // second, although the room has never seen it before and its batch id is new.
        sb.send(opsMessage(QUuid::createUuid(), {Op::upsert(older)}));
        QVERIFY(sb.take(QStringLiteral("ack")));
        QVERIFY(sa.noneOf(QStringLiteral("ops")));
        QVERIFY(!snapshot(room, a).item(uuidNumber(77)));
    }

    void aBatchThatCannotBeStoredIsNotAcknowledged()
    {
        const auto failing = std::make_shared<bool>(false);
        QTemporaryDir dir;
        RoomConfig config;
        // Port 0 lets the system pick a free one, so tests can run side by side; the clients below
        // ask the server for its origin instead of assuming an address.
        config.port = 0;
        config.dataDir = dir.path();
        FakeClock clock;
        // Built by hand to pass in the storage factory. The lambda refers to the directory and the
        // flag, both declared earlier, so they outlive the server, and the directory is removed
        // only after the server has closed its database.
        RoomServer server(config, clock.clock(), [&] {
            return std::make_unique<FlakyStorage>(dir.filePath(QStringLiteral("room.sqlite")), failing);
        });
        // start() returns the error as text, so an empty string means that the server is running.
        QVERIFY(server.start().isEmpty());
        HttpTestClient http(server.origin());
        const Json created = http.post(QStringLiteral("/couples"), Json{{"deviceId", "device-a"}}).json();
        const Member a{str(created, "coupleId"), str(created, "token"), QStringLiteral("a"), {}};
        const Member b = memberFrom(http.post(QStringLiteral("/invites/") + str(created["invite"], "id") + QStringLiteral("/claim"),
                                              Json{{"deviceId", "device-b"}}));
        // Pairing and both greetings need working storage, so they are done before the flag is
        // set. The failure then hits nothing but the batch under test.
        TwoSockets s(server.origin(), a, b);

        *failing = true;
        const QUuid batch = QUuid::createUuid();
        const Json message = opsMessage(batch, {Op::upsert(note(4, 1749999001))});
        s.a.send(message);
        QVERIFY(s.b.take(QStringLiteral("ops"))); // passed on before the commit
        // a learns the reason in a message before its socket goes, and gets no acknowledgement, so
        // it knows that the batch is still its own to send again.
        const auto error = s.a.take(QStringLiteral("error"));
        QVERIFY(error);
        QCOMPARE(str(*error, "code"), QStringLiteral("storage_failed"));
        QVERIFY(s.a.waitClosed());
        // b is closed too, although it did nothing wrong: it has already been given a note that
        // was never stored. Connecting again gets it the board as stored.
        QVERIFY(s.b.waitClosed());
        QCOMPARE(s.a.closeCode(), 1011);
        QVERIFY(s.a.noneOf(QStringLiteral("ack"), 0));

        // Back again: the board is what was stored, and the batch sent again is taken.
        *failing = false;
        // The old sockets are gone, so a connects afresh to the same server, which was not
        // restarted. It must have recovered by itself once commits work again.
        RoomSocket again(server.origin(), a.coupleId, a.token);
        QVERIFY(again.waitOpen());
        const auto welcome = as<ServerMessage::Welcome>(again.take(QStringLiteral("welcome")));
        QVERIFY(welcome);
        // The note lived only in the server's memory when the commit failed. An empty board shows
        // that the room went back to what is stored.
        QVERIFY(welcome->board.items.empty());
        // The very same message with the same batch id, as a client would send it again after
        // losing its connection.
        again.send(message);
        const auto ack = again.take(QStringLiteral("ack"));
        QVERIFY(ack);
        QCOMPARE(str(*ack, "batchId"), batchText(batch));
    }

    void quietAndOversizedSocketsAreClosed()
    {
        RoomFixture room([](RoomConfig &c) {
            // Wide enough that a loaded machine still answers the pings of the polite socket in time,
            // and still sends it the oversized message (whose frame holds back its pongs) in time:
            // a sanitised build among other tests on two cores took over 1.5 s.
            c.pingInterval = std::chrono::milliseconds(250);
            // Twenty pings fit into the idle time, 5000 over 250, so a polite socket may be late
            // with several answers and still stay.
            c.idleTimeout = std::chrono::milliseconds(5000);
        });
        const Member a = room.createCouple(QStringLiteral("device-a"));
        // A socket that answers pings stays.
        RoomSocket polite(room.url(), a.coupleId, a.token);
        // QWebSocket answers pings by itself while the event loop runs, so this socket needs no
        // code to stay alive. It is the counterpart to the mute one: same couple, same token, same
        // time.
        QVERIFY(polite.waitOpen());

        // A raw client that completes the handshake and then never answers anything.
        QTcpSocket mute;
        // A plain TCP socket, because a QWebSocket would send the pongs on its own and could never
        // look dead.
        mute.connectToHost(QHostAddress::LocalHost, room.server().port());
        QVERIFY(mute.waitForConnected(5000));
        // The upgrade is written out by hand with a valid token, so the room accepts it as a real
        // socket. The empty line at the end closes the headers; nothing more is sent after it.
        mute.write("GET /couples/" + a.coupleId.toUtf8() + "/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                   "Authorization: Bearer " + a.token.toUtf8() + "\r\n\r\n");
        // Four times the idle limit, so a slow machine does not fail the test. The wait ends as
        // soon as the room hangs up.
        QVERIFY(waitUntil([&] { return mute.state() == QAbstractSocket::UnconnectedState; }, 20'000));
        // Connected earlier than the mute one and just as silent in messages, it is still open:
        // the answers to pings are what counts.
        QVERIFY(polite.isOpen());

        // A message beyond the room's limit closes the socket that sent it (1009).
        polite.send(QByteArray(RoomHub::maxMessageBytes + 1, 'x'));
        // The text is no JSON either, but an unreadable message is only reported and leaves the
        // socket open, as tested above. A close with 1009 therefore shows that the size was what
        // counted.
        QVERIFY(polite.waitClosed(10'000));
        QCOMPARE(polite.closeCode(), 1009);
    }
};

// Runs under a QCoreApplication: the sockets get the event loop they need, and no display is
// required.
QTEST_GUILESS_MAIN(TestRoomWebSocket)
#include "tst_room_websocket.moc"
