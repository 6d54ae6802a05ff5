// The pairing client against a real room on 127.0.0.1 (every operation once, every refusal the
// room sends), and against a scripted server for the replies the room never sends, the exact
// request heads, cancellation, redirects, refused server addresses and what the log may hold.

#include "app/services/PairingClient.h"

#include "server/RoomTestSupport.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/TaskRunning.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>

using namespace plinket;
using namespace plinket::test;

namespace {
using Failure = PairingClient::Failure;
using Kind = Failure::Kind;
using Joined = PairingClient::Joined;

// The `client()` helper below uses this id unless a test passes another. The three ids differ so
// that one test can play three computers against the same room: the one that creates the couple,
// the one that takes the second place, and a third that finds both places taken.
const QString kDevice = QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");
const QString kOtherDevice = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString kThirdDevice = QStringLiteral("99999999-8888-4777-8666-555555555555");
// Built like the tokens the room issues: `pk1`, the couple id, the slot letter and the secret,
// joined by dots. Its couple id `c0ffee` is the one `runOperation` passes, so the scripted
// requests are consistent in themselves, though a scripted server checks none of it.
const QString kToken = QStringLiteral("pk1.c0ffee.a.s3cr3tvalue");
const QString kInviteId = QStringLiteral("ada~abcdefghijklmnop");

// "ok", or the failure as its debug text ("server(status: 404)"), for comparing in tables.
template <typename T>
QString outcomeOf(QCoro::Task<T> task)
{
    // A null pointer means the task ended without throwing, and its value is dropped. Anything
    // thrown that is not a `Failure` still becomes text through `describeError`, so an unexpected
    // exception shows up as a readable mismatch in the comparison.
    const std::exception_ptr error = taskError(std::move(task));
    if (!error)
        return QStringLiteral("ok");
    if (const auto failure = thrownAs<Failure>(error))
        return QDebug::toString(*failure);
    return describeError(error);
}

// Every operation by name, with fixed arguments, its result dropped.
QCoro::Task<void> runOperation(PairingClient client, QString operation, CancelToken cancel = {})
{
    // The parameters are taken by value because this is a coroutine: it outlives the call
    // expression when it suspends, and references to the temporaries that tests pass in would
    // dangle by then. The strings must match the names in the data tables exactly; a misspelt one
    // reaches `qFatal`, which aborts the whole run.
    if (operation == u"createCouple")
        co_await client.createCouple(QStringLiteral("Ada"), cancel);
    else if (operation == u"mintLink")
        co_await client.mintLink(QStringLiteral("c0ffee"), kToken, QStringLiteral("Ada"), cancel);
    else if (operation == u"resetLinks")
        co_await client.resetLinks(QStringLiteral("c0ffee"), kToken, cancel);
    else if (operation == u"createCode")
        co_await client.createCode(QStringLiteral("c0ffee"), kToken, {}, cancel);
    else if (operation == u"setName")
        co_await client.setName(QStringLiteral("Ada"), QStringLiteral("c0ffee"), kToken, cancel);
    else if (operation == u"leave")
        co_await client.leave(QStringLiteral("c0ffee"), kToken, cancel);
    else if (operation == u"releasePartner")
        co_await client.releasePartner(QStringLiteral("c0ffee"), kToken, cancel);
    else if (operation == u"claimInvite")
        co_await client.claimInvite(kInviteId, QStringLiteral("Bo"), {}, {}, cancel);
    else if (operation == u"claimCode")
        co_await client.claimCode(QStringLiteral("123456"), QStringLiteral("Bo"), {}, {}, cancel);
    else if (operation == u"inviteBoard")
        co_await client.inviteBoard(kInviteId, cancel);
    else if (operation == u"codeState")
        co_await client.codeState(QStringLiteral("123456"), QStringLiteral("c0ffee"), kToken, cancel);
    else if (operation == u"handoff")
        co_await client.handoff(cancel);
    else
        qFatal("unknown operation");
}

// The operations that report failure by throwing. `handoff` is left out because it answers
// `std::nullopt` for a failure, so a table expecting `offline` would see `ok` from it. Tests that
// also cover `handoff` add it themselves and branch on its name.
const QStringList kThrowingOperations{"createCouple", "mintLink",  "resetLinks", "createCode",  "setName", "leave",
                                      "releasePartner", "inviteBoard", "claimInvite", "claimCode", "codeState"};

// Collects every log line while it lives.
class LogCapture {
public:
    // Qt's message handler is a plain function pointer with no user data, so the current list is
    // reached through a static pointer. That allows one live capture at a time. The pointer is set
    // before the handler is installed, so the first message already has somewhere to go.
    LogCapture() { s_lines = &m_lines; m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture()
    {
        // The earlier handler goes back first and the pointer is cleared after it, so in this
        // thread no message is routed here once the list is on its way out.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // The category goes in front of the text so that tests can match on both together. Nothing
        // is passed on to the previous handler, so captured lines do not reach the test output.
        if (s_lines)
            s_lines->append(QString::fromLatin1(context.category) + QStringLiteral(": ") + message);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Accepts connections and never answers, so a request stays open until it is aborted.
class SilentServer {
public:
    SilentServer()
    {
        // Port 0 lets the system choose a free port, which `url()` then reads back. Listening
        // happens in the constructor, so the address is valid as soon as the object exists.
        m_server.listen(QHostAddress::LocalHost, 0);
        // The loop drains the queue because one signal may stand for several waiting connections.
        // The sockets are children of `m_server` and go away with it; the list holds plain
        // pointers and is never shortened, so `connections()` counts every connection taken so
        // far, including those the client has since aborted.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_sockets.append(socket);
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    qsizetype connections() const { return m_sockets.size(); }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;
};

// JSON written with single quotes, which read better inside C++ strings (moc cannot read every
// raw string literal).
QByteArray jsonText(const char *text)
{
    // Every single quote is replaced, including one inside a value, so text with an apostrophe
    // cannot be written this way. Example: `{'code':7}` becomes `{"code":7}`.
    return QByteArray(text).replace('\'', '"');
}

Json bodyOf(const HttpRequest &request)
{
    return Wire::parse(request.body.toStdString());
}
} // namespace

// Qt Test runs the private slots as test functions, and a slot whose name ends in `_data` fills
// the table for the slot of the same name. Apart from the proxy test, which needs its own
// settings, the clients share one network manager, so whatever is set on it would carry over into
// later tests.
class TstPairingClient : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;

    PairingClient client(const QUrl &url, const QString &device = kDevice) { return PairingClient(url, device, &m_network); }

private slots:
    // Runs before each test function and each data row. The application version is process-wide
    // and ends up in the `x-plk-client` header, so without this reset the value set by
    // `clientHeaderCarriesTheVersion` would stay in place for the tests that follow it.
    void init() { QCoreApplication::setApplicationVersion(QString()); }

    // MARK: Against the room

    void everyOperationSucceedsAgainstTheRoom()
    {
        // One long story whose order matters: the rename must come before the claim that reads the
        // partner's name, the claims need the link before it is reset, and `leave` comes last
        // because it ends the token the other steps use.
        RoomFixture room;
        const PairingClient ada = client(room.url());
        const PairingClient bo = client(room.url(), kOtherDevice);

        const auto created = runTask(ada.createCouple(QStringLiteral("Ada")));
        QVERIFY(!created.coupleId.isEmpty());
        QVERIFY(created.token.startsWith(QStringLiteral("pk1.") + created.coupleId + QStringLiteral(".a.")));
        QVERIFY(created.invite.id.startsWith(QStringLiteral("ada~")));
        // The part of the id before the tilde is also the path segment. For an id `ada~…` the
        // address is the room's own, then `/for/ada?i=ada~…`.
        QCOMPARE(created.invite.url, room.url().toString() + QStringLiteral("/for/ada?i=") + created.invite.id);

        const auto link = runTask(ada.mintLink(created.coupleId, created.token, QStringLiteral("Ada L")));
        // The name becomes a lower-case prefix with the space turned into a hyphen: `Ada L` gives
        // `ada-l`. The name given here decides the prefix, not the `Ada` used when the couple was
        // created.
        QVERIFY(link.id.startsWith(QStringLiteral("ada-l~")));
        QVERIFY(link.id != created.invite.id);
        QVERIFY(link.expiresAt > 0);

        const auto code = runTask(ada.createCode(created.coupleId, created.token, {}));
        QCOMPARE(code.code.size(), 6);
        QCOMPARE(PairingClient::normalizeCode(code.code), code.code);
        QCOMPARE(code.slot, QStringLiteral("b")); // the place the code fills
        // Ten minutes in milliseconds, 600000, counted from the fixture's clock. Exact equality
        // works because that clock moves when a test advances it, not with real time. The cast is
        // there because `expiresAt` is a double.
        QCOMPARE(code.expiresAt, double(room.clock().now() + 10 * 60 * 1000));

        runTask(ada.setName(QStringLiteral("Ada Lovelace"), created.coupleId, created.token));

        // Typed with a space and a hyphen, as people do.
        const QString typed = code.code.left(3) + QStringLiteral(" -") + code.code.mid(3);
        // For the code 123456 the typed text is `123 -456`. The client has to strip it down to the
        // six digits before building the path, or the room would not find the code.
        const Joined joined = runTask(bo.claimCode(typed, QStringLiteral("Bo"), {}, {}));
        QCOMPARE(joined.coupleId, created.coupleId);
        QCOMPARE(toString(joined.slot), QStringLiteral("b"));
        QCOMPARE(joined.status, Joined::Status::joined);
        QCOMPARE(joined.partnerName, QStringLiteral("Ada Lovelace"));
        QVERIFY(joined.token.startsWith(QStringLiteral("pk1.") + created.coupleId + QStringLiteral(".b.")));

        // The couple's own token comes along with the claim, so the room recognises a member
        // instead of filling a place. The answer keeps slot a and hands the same token back, and
        // the link can still be claimed afterwards, as the next step does.
        const Joined already = runTask(ada.claimInvite(link.id, {}, {}, created.token));
        QCOMPARE(already.status, Joined::Status::already);
        QCOMPARE(toString(already.slot), QStringLiteral("a"));
        QCOMPARE(already.token, created.token);

        // The same device claiming its own place again.
        const Joined rejoined = runTask(bo.claimInvite(link.id, {}, PartnerID::b, {}));
        QCOMPARE(rejoined.status, Joined::Status::rejoined);
        QCOMPARE(toString(rejoined.slot), QStringLiteral("b"));

        // After the release, the partner's newest token is refused with 401 while the creator's
        // still works for `leave`. Once `leave` has run, the creator's token is refused in the
        // same way.
        runTask(ada.resetLinks(created.coupleId, created.token));
        runTask(ada.releasePartner(created.coupleId, created.token));
        QCOMPARE(outcomeOf(bo.setName(QStringLiteral("Bo"), created.coupleId, rejoined.token)), QStringLiteral("server(status: 401)"));
        runTask(ada.leave(created.coupleId, created.token));
        QCOMPARE(outcomeOf(ada.createCode(created.coupleId, created.token, {})), QStringLiteral("server(status: 401)"));
    }

    void inviteRefusalsFromTheRoom()
    {
        RoomFixture room;
        const PairingClient ada = client(room.url());
        const auto created = runTask(ada.createCouple(QStringLiteral("Ada")));
        // Fills the second place. Without this claim the third computer below would simply join as
        // b and would not be asked which person it is.
        runTask(client(room.url(), kOtherDevice).claimInvite(created.invite.id, {}, {}, {}));

        // The link stays the couple's: which board it is of, and a third computer is asked whose it is.
        QCOMPARE(runTask(ada.inviteBoard(created.invite.id)), created.coupleId);
        // Compares the beginning alone, because the debug text goes on with the names and the
        // suggestion. `thirdDeviceChoosesWhoItIs` checks those in full.
        QVERIFY(outcomeOf(client(room.url(), kThirdDevice).claimInvite(created.invite.id, {}, {}, {})).startsWith(QStringLiteral("choosePerson")));
        // From here the two refusals can be told apart: an id the room once issued is reported as
        // expired, an id it never issued as not found. Both the lookup and the claim have to keep
        // that distinction.
        runTask(ada.resetLinks(created.coupleId, created.token));
        QCOMPARE(outcomeOf(ada.inviteBoard(created.invite.id)), QStringLiteral("linkExpired"));
        QCOMPARE(outcomeOf(ada.inviteBoard(QStringLiteral("nobody~0000000000000000"))), QStringLiteral("linkNotFound"));
        QCOMPARE(outcomeOf(client(room.url(), kThirdDevice).claimInvite(created.invite.id, {}, {}, {})), QStringLiteral("linkExpired"));
        QCOMPARE(outcomeOf(client(room.url(), kThirdDevice).claimInvite(QStringLiteral("nobody~0000000000000000"), {}, {}, {})),
                 QStringLiteral("linkNotFound"));
    }

    void codeRefusalsFromTheRoom()
    {
        RoomFixture room;
        const PairingClient ada = client(room.url());
        const auto created = runTask(ada.createCouple(QStringLiteral("Ada")));

        const auto first = runTask(ada.createCode(created.coupleId, created.token, {}));
        // While a code is unclaimed, `codeState` returns the same code, expiry and slot that
        // `createCode` gave. After the claim in the next step the same question ends in
        // `codeUsed`, for its owner as well as for a stranger.
        QCOMPARE(runTask(ada.codeState(first.code, created.coupleId, created.token)), first);
        runTask(client(room.url(), kOtherDevice).claimCode(first.code, {}, {}, {}));
        QCOMPARE(outcomeOf(client(room.url(), kThirdDevice).claimCode(first.code, {}, {}, {})), QStringLiteral("codeUsed"));
        QCOMPARE(outcomeOf(ada.codeState(first.code, created.coupleId, created.token)), QStringLiteral("codeUsed"));

        const auto second = runTask(ada.createCode(created.coupleId, created.token, {}));
        // Moves the room's clock to 600001 ms after the code was made, one millisecond past its
        // ten minutes. Both places are already taken at this point, so the claim also shows that
        // expiry is reported before the question of who the computer belongs to.
        room.clock().advance(10 * 60 * 1000 + 1);
        QCOMPARE(outcomeOf(client(room.url(), kThirdDevice).claimCode(second.code, {}, {}, {})), QStringLiteral("codeExpired"));
        QCOMPARE(outcomeOf(ada.codeState(second.code, created.coupleId, created.token)), QStringLiteral("codeExpired"));
        // Fewer than six digits never leave this computer.
        QCOMPARE(outcomeOf(ada.codeState(QStringLiteral("12345"), created.coupleId, created.token)), QStringLiteral("codeNotFound"));

        // Digits the room never handed out (it makes codes from random digits; one at the edge
        // that it has not made here).
        QString unknown = QStringLiteral("000000");
        if (unknown == first.code || unknown == second.code)
            unknown = QStringLiteral("999999");
        QCOMPARE(outcomeOf(client(room.url(), kThirdDevice).claimCode(unknown, {}, {}, {})), QStringLiteral("codeNotFound"));
    }

    void eleventhWrongCodeWithinAMinuteIsRateLimited()
    {
        // No code is made in this room, so the tries 000000 to 000009 are certain to be wrong and
        // each is answered `codeNotFound`. The eleventh, 000010, is just as wrong but gets the
        // limit instead. The fixture's clock is not advanced, so all eleven fall within the same
        // minute.
        RoomFixture room; // its own room: every refused claim counts
        runTask(client(room.url()).createCouple({}));
        const PairingClient stranger = client(room.url(), kThirdDevice);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(outcomeOf(stranger.claimCode(QStringLiteral("00000%1").arg(i), {}, {}, {})), QStringLiteral("codeNotFound"));
        QCOMPARE(outcomeOf(stranger.claimCode(QStringLiteral("000010"), {}, {}, {})), QStringLiteral("rateLimited"));
    }

    void thirdDeviceChoosesWhoItIs()
    {
        RoomFixture room;
        const PairingClient ada = client(room.url());
        const auto created = runTask(ada.createCouple(QStringLiteral("Ada")));
        runTask(client(room.url(), kOtherDevice).claimInvite(created.invite.id, QStringLiteral("Bo"), {}, {}));
        const auto code = runTask(ada.createCode(created.coupleId, created.token, {}));

        // Keeps the exception itself instead of its text, because this test needs the `Failure`
        // object for its people and its description.
        const auto error = taskError(client(room.url(), kThirdDevice).claimCode(code.code, {}, {}, {}));
        const auto failure = thrownAs<Failure>(error);
        QVERIFY(failure);
        // The names come from two different calls: Ada from `createCouple`, Bo from the invite
        // claim. The suggestion is b, the place the code was made for.
        const PairingClient::People expected{{{PartnerID::a, QStringLiteral("Ada")}, {PartnerID::b, QStringLiteral("Bo")}}, PartnerID::b};
        QCOMPARE(*failure, Failure::choosePerson(expected));
        QCOMPARE(failure->errorDescription(), QStringLiteral("which of you is this computer?"));

        // Saying who it is takes that place.
        const Joined joined = runTask(client(room.url(), kThirdDevice).claimCode(code.code, {}, PartnerID::a, {}));
        // The refused claim did not use up the code: the same digits work again once the person is
        // given. The partner's name is that of the other slot, so whoever takes a is told Bo.
        QCOMPARE(toString(joined.slot), QStringLiteral("a"));
        QCOMPARE(joined.partnerName, QStringLiteral("Bo"));
    }

    void handoffGivesAnOpenedInviteOnce()
    {
        RoomFixture room;
        const PairingClient ada = client(room.url());
        const auto created = runTask(ada.createCouple(QStringLiteral("Ada")));
        QCOMPARE(runTask(ada.handoff()), std::nullopt);

        // Plays the browser opening the invite page. That request is what makes the invite
        // available to `handoff`; before it there was nothing to hand over. The first `handoff`
        // after it takes the invite and the next one finds nothing, so the order of these calls is
        // the test.
        QCOMPARE(room.http().get(QStringLiteral("/for/ada?i=") + created.invite.id).status, 200);
        QCOMPARE(runTask(ada.handoff()), std::optional(created.invite.id));
        QCOMPARE(runTask(ada.handoff()), std::nullopt);
    }

    void wrongTokenOnACoupleOperationIsUnauthorized()
    {
        RoomFixture room;
        const auto created = runTask(client(room.url()).createCouple({}));
        // Right prefix, right couple and right slot, with a different secret, so the refusal rests
        // on the secret and not on a token that fails to parse. A 401 has no failure kind of its
        // own and arrives as `server` with its status.
        const QString wrong = QStringLiteral("pk1.") + created.coupleId + QStringLiteral(".a.notthesecret");
        QCOMPARE(outcomeOf(client(room.url()).mintLink(created.coupleId, wrong, {})), QStringLiteral("server(status: 401)"));
        QCOMPARE(outcomeOf(client(room.url()).setName(QStringLiteral("x"), created.coupleId, wrong)), QStringLiteral("server(status: 401)"));

        // A claim with a token the room does not know is an ordinary claim.
        const Joined joined = runTask(client(room.url(), kOtherDevice).claimInvite(created.invite.id, {}, {}, wrong));
        // With a valid token this claim would have come back as `already`, as in the test against
        // the room above. Here the unknown token neither blocks the claim nor identifies anyone,
        // so the second place is filled as usual.
        QCOMPARE(joined.status, Joined::Status::joined);
        QCOMPARE(toString(joined.slot), QStringLiteral("b"));
    }

    void closedPortIsOffline_data()
    {
        // One row per throwing operation. `droppedConnectionIsOffline_data` calls this same
        // function, so a column added here must also be fetched there.
        QTest::addColumn<QString>("operation");
        for (const QString &operation : kThrowingOperations)
            QTest::newRow(qPrintable(operation)) << operation;
    }
    void closedPortIsOffline()
    {
        QFETCH(QString, operation);
        QCOMPARE(outcomeOf(runOperation(client(ScriptedHttpServer::closedURL()), operation)), QStringLiteral("offline"));
    }

    void handoffWithoutTheRoomIsNothing()
    {
        QCOMPARE(runTask(client(ScriptedHttpServer::closedURL()).handoff()), std::nullopt);
    }

    // MARK: Replies the room never sends

    void unusualReplies_data()
    {
        // A row gives the operation, the scripted status and body, and the expected text from
        // `outcomeOf`. The arguments are the fixed ones in `runOperation`, so a row varies nothing
        // but the reply.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");

        // What `not_found` means depends on who asked: a couple operation turns it into `server`
        // with 404, whatever the real status was, an invite claim into `linkNotFound` and a code
        // claim into `codeNotFound`. Hence this row sends 410 and expects 404.
        QTest::newRow("410 not_found to mintLink is the operation's 404") << "mintLink" << 410 << QByteArray(jsonText("{'code':'not_found'}")) << "server(status: 404)";
        QTest::newRow("404 not_found to setName") << "setName" << 404 << QByteArray(jsonText("{'code':'not_found'}")) << "server(status: 404)";
        QTest::newRow("404 not_found to claimInvite") << "claimInvite" << 404 << QByteArray(jsonText("{'code':'not_found'}")) << "linkNotFound";
        QTest::newRow("404 not_found to claimCode") << "claimCode" << 404 << QByteArray(jsonText("{'code':'not_found'}")) << "codeNotFound";
        QTest::newRow("HTML 500") << "createCouple" << 500 << QByteArray("<html><body>oops</body></html>") << "server(status: 500)";
        QTest::newRow("empty error body") << "leave" << 503 << QByteArray() << "server(status: 503)";
        // When the code is not known exactly as written, or is not text, the client falls back to
        // the HTTP status. The next two rows reach the same fallback through different letter case
        // and through a number.
        QTest::newRow("unknown code") << "mintLink" << 409 << QByteArray(jsonText("{'code':'teapot'}")) << "server(status: 409)";
        QTest::newRow("codes compare case-sensitively") << "claimInvite" << 410 << QByteArray(jsonText("{'code':'INVITE_USED'}")) << "server(status: 410)";
        QTest::newRow("code that is not text") << "claimInvite" << 410 << QByteArray(jsonText("{'code':7}")) << "server(status: 410)";
        QTest::newRow("mapping ignores the status") << "createCouple" << 400 << QByteArray(jsonText("{'code':'code_expired'}")) << "codeExpired";
        QTest::newRow("rate_limited with any message") << "claimCode" << 429 << QByteArray(jsonText("{'code':'rate_limited','message':'slow down'}")) << "rateLimited";
        // The error body is decoded as a whole. `rate_limited` alone would be recognised, as the
        // row above shows, but the numeric `message` makes the decoding fail, and what is left is
        // the status, 429.
        QTest::newRow("message of another type spoils the body") << "claimCode" << 429 << QByteArray(jsonText("{'code':'rate_limited','message':1}")) << "server(status: 429)";
        // Names are kept for a and b alone. The suggestion is compared case-sensitively and
        // anything other than `a` counts as b, so `A` ends up as b. A missing suggestion does the
        // same, while missing names give an empty list instead of a failure.
        QTest::newRow("choose_person: third key dropped, suggested A is b")
            << "claimCode" << 409 << QByteArray(jsonText("{'code':'choose_person','names':{'a':'Ada','b':'Bo','c':'Cy'},'suggested':'A'}"))
            << "choosePerson(People(names: {a: \"Ada\", b: \"Bo\"}, suggested: b))";
        QTest::newRow("choose_person: no suggestion is b") << "claimInvite" << 409 << QByteArray(jsonText("{'code':'choose_person','names':{'a':'Ada'}}"))
                                                            << "choosePerson(People(names: {a: \"Ada\"}, suggested: b))";
        QTest::newRow("choose_person: suggested a") << "claimInvite" << 409 << QByteArray(jsonText("{'code':'choose_person','suggested':'a'}"))
                                                    << "choosePerson(People(names: {}, suggested: a))";
        QTest::newRow("choose_person: a name that is not text spoils the body")
            << "claimInvite" << 409 << QByteArray(jsonText("{'code':'choose_person','names':{'a':1}}")) << "server(status: 409)";

        // These four return nothing, yet a success still has to carry parseable JSON. Which JSON
        // does not matter: an object or an array is accepted, while an empty or cut-off body is
        // reported as `server` with its 2xx status.
        for (const char *operation : {"resetLinks", "setName", "leave", "releasePartner"}) {
            QTest::addRow("%s: 2xx with an empty body", operation) << operation << 200 << QByteArray() << "server(status: 200)";
            QTest::addRow("%s: 2xx with {}", operation) << operation << 200 << QByteArray("{}") << "ok";
            QTest::addRow("%s: 2xx with any JSON text", operation) << operation << 202 << QByteArray(jsonText("['x', 1]")) << "ok";
            QTest::addRow("%s: 2xx with malformed JSON", operation) << operation << 200 << QByteArray("{") << "server(status: 200)";
        }
        // The status says success, but a reply that cannot be decoded completely counts as a
        // failure. An unknown status word or slot letter, a missing object or a number sent as
        // text each reject the whole reply instead of being filled with a default.
        QTest::newRow("joined with an unknown status") << "claimInvite" << 200
            << QByteArray(jsonText("{'token':'t','coupleId':'c','partnerName':'Ada','slot':'b','status':'welcomed'}")) << "server(status: 200)";
        QTest::newRow("joined with an unknown slot") << "claimCode" << 200
            << QByteArray(jsonText("{'token':'t','coupleId':'c','partnerName':'Ada','slot':'c','status':'joined'}")) << "server(status: 200)";
        QTest::newRow("created couple without an invite") << "createCouple" << 201 << QByteArray(jsonText("{'coupleId':'c','token':'t'}")) << "server(status: 201)";
        QTest::newRow("share code with expiresAt as text") << "createCode" << 200
            << QByteArray(jsonText("{'code':'123456','expiresAt':'soon','slot':'a'}")) << "server(status: 200)";
        QTest::newRow("link minted without its link") << "mintLink" << 200 << QByteArray(jsonText("{'id':'a~0000000000000000'}")) << "server(status: 200)";
    }
    void unusualReplies()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        ScriptedHttpServer server;
        server.respond(status, body);
        QCOMPARE(outcomeOf(runOperation(client(server.url()), operation)), outcome);
        // Exactly one request: neither an error status nor an undecodable body makes the client
        // try again.
        QCOMPARE(server.requests().size(), 1);
    }

    void decodedReplies()
    {
        ScriptedHttpServer server;
        const PairingClient c = client(server.url());

        // The unknown key `extra` is ignored, so the room can add fields without breaking this
        // client. Compare the rows above, where a known key with an unknown value is refused.
        server.respond(200, jsonText("{'token':'t','coupleId':'c','partnerName':'Ada','slot':'b','status':'rejoined','extra':true}"));
        QCOMPARE(runTask(c.claimInvite(kInviteId, {}, {}, {})),
                 (Joined{QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("Ada"), PartnerID::b, Joined::Status::rejoined}));

        // The code is text, so its leading zero survives; as a number, 012345 would shrink to five
        // digits. The expiry does not fit into 32 bits but is represented exactly in a double.
        server.respond(200, jsonText("{'code':'012345','expiresAt':1750000600000,'slot':'b'}"));
        QCOMPARE(runTask(c.createCode(QStringLiteral("c"), kToken, {})),
                 (PairingClient::ShareCode{QStringLiteral("012345"), 1750000600000.0, QStringLiteral("b")}));

        server.respond(200, jsonText("{'link':{'id':'ada~0123456789abcdef','url':'https://x/for/ada?i=ada~0123456789abcdef','expiresAt':1.5}}"));
        QCOMPARE(runTask(c.mintLink(QStringLiteral("c"), kToken, {})),
                 (PairingClient::Invite{QStringLiteral("ada~0123456789abcdef"), QStringLiteral("https://x/for/ada?i=ada~0123456789abcdef"), 1.5}));

        server.respond(200, jsonText("{'inviteId':'ada~0123456789abcdef'}"));
        QCOMPARE(runTask(c.handoff()), std::optional(QStringLiteral("ada~0123456789abcdef")));
        // `handoff` has no way to report a failure to its caller. An id of the wrong type and an
        // error status both look the same as having no invite to hand over.
        server.respond(200, jsonText("{'inviteId':7}"));
        QCOMPARE(runTask(c.handoff()), std::nullopt);
        server.respond(404, jsonText("{'code':'not_found'}"));
        QCOMPARE(runTask(c.handoff()), std::nullopt);
    }

    void droppedConnectionIsOffline_data() { closedPortIsOffline_data(); }
    void droppedConnectionIsOffline()
    {
        QFETCH(QString, operation);
        // The `true` in the last field makes the server drop the connection instead of answering.
        // The 200 in front of it must not be taken for a success.
        ScriptedHttpServer server([](const HttpRequest &) { return HttpResponse{200, {}, {}, true}; });
        QCOMPARE(outcomeOf(runOperation(client(server.url()), operation)), QStringLiteral("offline"));
        // Shows that the request did arrive, which separates this case from the closed port, where
        // the connection itself fails. Both end as `offline`.
        QVERIFY(!server.requests().isEmpty());
    }

    // MARK: Request heads

    void requestHeads_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("bearer");
        QTest::addColumn<QByteArray>("body"); // JSON compared by value; empty: no body

        // The device id goes into the body of `createCouple` and of the two claims, and into no
        // other row's. The claims also carry the member `v`. Both claims have `bearer` false
        // because `runOperation` passes them no token; `bodiesFollowTheGivenArguments` covers a
        // claim with one.
        const QByteArray device = kDevice.toUtf8();
        QTest::newRow("createCouple") << "createCouple" << QByteArray("POST") << QByteArray("/room/couples") << false
                                      << jsonText("{'deviceId':'") + device + jsonText("','name':'Ada'}");
        QTest::newRow("mintLink") << "mintLink" << QByteArray("POST") << QByteArray("/room/couples/c0ffee/links") << true << QByteArray(jsonText("{'name':'Ada'}"));
        QTest::newRow("resetLinks") << "resetLinks" << QByteArray("DELETE") << QByteArray("/room/couples/c0ffee/links") << true << QByteArray();
        // With no name to send, the body is an empty JSON object and not an empty body. The DELETE
        // and GET rows, and `handoff`, send no body at all.
        QTest::newRow("createCode") << "createCode" << QByteArray("POST") << QByteArray("/room/couples/c0ffee/codes") << true << QByteArray("{}");
        QTest::newRow("setName") << "setName" << QByteArray("PUT") << QByteArray("/room/couples/c0ffee/names/self") << true << QByteArray(jsonText("{'name':'Ada'}"));
        QTest::newRow("leave") << "leave" << QByteArray("DELETE") << QByteArray("/room/couples/c0ffee/devices/self") << true << QByteArray();
        QTest::newRow("releasePartner") << "releasePartner" << QByteArray("DELETE") << QByteArray("/room/couples/c0ffee/partner") << true << QByteArray();
        QTest::newRow("handoff") << "handoff" << QByteArray("POST") << QByteArray("/room/handoff") << false << QByteArray();
        QTest::newRow("inviteBoard") << "inviteBoard" << QByteArray("GET") << "/room/invites/" + kInviteId.toUtf8() << false << QByteArray();
        QTest::newRow("codeState") << "codeState" << QByteArray("GET") << QByteArray("/room/couples/c0ffee/codes/123456") << true << QByteArray();
        QTest::newRow("claimInvite") << "claimInvite" << QByteArray("POST") << "/room/invites/" + kInviteId.toUtf8() + "/claim" << false
                                     << jsonText("{'v':2,'deviceId':'") + device + jsonText("','name':'Bo'}");
        QTest::newRow("claimCode") << "claimCode" << QByteArray("POST") << QByteArray("/room/codes/123456/claim") << false
                                   << jsonText("{'v':2,'deviceId':'") + device + jsonText("','name':'Bo'}");
    }
    void requestHeads()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(bool, bearer);
        QFETCH(QByteArray, body);
        ScriptedHttpServer server;
        // The test looks at the request alone, so the reply is an error with no body, and whatever
        // the operation makes of it is dropped by `taskError`.
        server.respond(599, {});
        // A base path with a trailing slash keeps its segment.
        taskError(runOperation(client(server.url(QStringLiteral("/room/"))), operation));

        QCOMPARE(server.requests().size(), 1);
        const HttpRequest &request = server.requests().first();
        QCOMPARE(request.method, method);
        QCOMPARE(request.target, target);
        QCOMPARE(request.headers.value("x-plk-client"), QByteArray("linux/1.0"));
        // Expected for all rows, including those that send no body.
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // A missing header reads as an empty array here, so this line alone could not tell an
        // absent header from an empty one. The `contains` check after it does.
        QCOMPARE(request.headers.value("authorization"), bearer ? "Bearer " + kToken.toUtf8() : QByteArray());
        QCOMPARE(request.headers.contains("authorization"), bearer);
        // Header names go out in lower case as written.
        QVERIFY(request.head.contains("\r\nx-plk-client: "));
        QVERIFY(request.head.contains("\r\ncontent-type: application/json"));
        QCOMPARE(request.head.contains("\r\nauthorization: Bearer "), bearer);
        // A body is compared as parsed JSON, so the order of its members is free. An expected
        // empty body is compared as bytes, since empty text is not JSON.
        if (body.isEmpty())
            QCOMPARE(request.body, QByteArray());
        else
            QCOMPARE(bodyOf(request), Wire::parse(body.toStdString()));
    }

    void bodiesFollowTheGivenArguments()
    {
        ScriptedHttpServer server;
        server.respond(599, {});
        const PairingClient c = client(server.url());
        // Runs the task, ignores the scripted error and returns the body of the newest request as
        // dumped text. Unlike in `requestHeads`, the comparison is on text, so the order of the
        // members counts too.
        const auto bodyAfter = [&](QCoro::Task<void> task) {
            taskError(std::move(task));
            return QByteArray::fromStdString(Wire::dump(bodyOf(server.requests().last())));
        };
        // Turns a task with a result into a `Task<void>`, the one type `bodyAfter` accepts. The
        // task is taken by value so that it lives in the coroutine's frame while it is awaited.
        // `setName` has no result and goes in directly.
        const auto dropped = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };

        const QByteArray device = kDevice.toUtf8();
        // A null string and `std::nullopt` both leave the member out, so the room is not sent an
        // empty name by accident.
        QCOMPARE(bodyAfter(dropped(c.createCouple(QString()))), jsonText("{'deviceId':'") + device + jsonText("'}"));
        QCOMPARE(bodyAfter(dropped(c.createCouple(std::nullopt))), jsonText("{'deviceId':'") + device + jsonText("'}"));
        QCOMPARE(bodyAfter(dropped(c.mintLink(QStringLiteral("c"), kToken, QString()))), QByteArray("{}"));
        QCOMPARE(bodyAfter(dropped(c.createCode(QStringLiteral("c"), kToken, QStringLiteral("Ada")))), QByteArray(jsonText("{'name':'Ada'}")));
        // The exception to that rule: for `setName` the name is the whole request, so an empty one
        // is sent as an empty string and not dropped.
        QCOMPARE(bodyAfter(c.setName(QString(), QStringLiteral("c"), kToken)), QByteArray(jsonText("{'name':''}")));
        QCOMPARE(bodyAfter(dropped(c.claimInvite(kInviteId, QString(), PartnerID::b, kToken))),
                 jsonText("{'v':2,'deviceId':'") + device + jsonText("','as':'b'}"));
        // Reads the head of the request made just above: a claim that is given a token sends it as
        // a bearer header, and the token does not appear in the body.
        QCOMPARE(server.requests().last().headers.value("authorization"), "Bearer " + kToken.toUtf8());
        QCOMPARE(bodyAfter(dropped(c.claimCode(QStringLiteral("654321"), QStringLiteral("Bo"), PartnerID::a, {}))),
                 jsonText("{'v':2,'deviceId':'") + device + jsonText("','name':'Bo','as':'a'}"));
    }

    void clientHeaderCarriesTheVersion()
    {
        // With no application version set, the header falls back to 1.0. The version is read when
        // the header is built, so the change on the next line takes effect at once, here and in a
        // request sent afterwards.
        QCOMPARE(PairingClient::clientHeader(), QStringLiteral("linux/1.0"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3.1"));
        QCOMPARE(PairingClient::clientHeader(), QStringLiteral("linux/2.3.1"));
        ScriptedHttpServer server;
        server.respond(200, jsonText("{'inviteId':'x'}"));
        runTask(client(server.url()).handoff());
        QCOMPARE(server.requests().first().headers.value("x-plk-client"), QByteArray("linux/2.3.1"));
    }

    void inviteIdIsOneSegment_data()
    {
        QTest::addColumn<QString>("inviteId");
        QTest::addColumn<QByteArray>("target");
        // The id comes from outside the client and must stay a single path segment. In `a?i=1#f`
        // the question mark and the hash are escaped while the equals sign may stay; in `a%2Fb`
        // the percent sign itself is escaped to `%25`, so the room decodes exactly the text that
        // was given.
        QTest::newRow("valid id unchanged") << "ana-b~0123456789abcdef" << QByteArray("/invites/ana-b~0123456789abcdef/claim");
        QTest::newRow("slash escaped") << "a/../../couples/x" << QByteArray("/invites/a%2F..%2F..%2Fcouples%2Fx/claim");
        QTest::newRow("query and fragment escaped") << "a?i=1#f" << QByteArray("/invites/a%3Fi=1%23f/claim");
        QTest::newRow("percent escaped") << "a%2Fb" << QByteArray("/invites/a%252Fb/claim");
        QTest::newRow("empty stays a segment") << "" << QByteArray("/invites//claim");
    }
    void inviteIdIsOneSegment()
    {
        QFETCH(QString, inviteId);
        QFETCH(QByteArray, target);
        ScriptedHttpServer server;
        server.respond(404, jsonText("{'code':'invite_not_found'}"));
        QCOMPARE(outcomeOf(client(server.url()).claimInvite(inviteId, {}, {}, {})), QStringLiteral("linkNotFound"));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().target, target);
    }

    void dotSegmentIdsAreNeverSent_data()
    {
        QTest::addColumn<QString>("inviteId");
        QTest::newRow("dot") << ".";
        QTest::newRow("dot-dot") << "..";
    }
    void dotSegmentIdsAreNeverSent()
    {
        // URL handling removes such a segment ("invites/../claim" goes out as "/claim"), so the
        // token would reach another path; no invite id looks like this.
        QFETCH(QString, inviteId);
        ScriptedHttpServer server;
        // Had the request gone out, this reply would have led to `server(status: 200)`, because
        // `{}` is not a valid claim result. `linkNotFound` therefore comes from the client itself,
        // which the empty request list confirms.
        server.respond(200, "{}");
        QCOMPARE(outcomeOf(client(server.url()).claimInvite(inviteId, {}, {}, kToken)), QStringLiteral("linkNotFound"));
        QVERIFY(server.requests().isEmpty());
    }

    // MARK: Codes

    void normalizeCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("spaces and hyphens dropped") << "12 3-45 6" << "123456";
        // Cutting to six happens after the filtering, so separators do not use up places: `12 3-45
        // 6` still yields all six digits.
        QTest::newRow("seven digits keep the first six") << "1234567" << "123456";
        QTest::newRow("letters dropped") << "a1b2c3d4e5f6" << "123456";
        QTest::newRow("five digits stay five") << "12345" << "12345";
        QTest::newRow("Arabic-Indic digits as ASCII") << QString::fromUtf8("١٢٣٤٥٦") << "123456";
        QTest::newRow("full-width digits as ASCII") << QString::fromUtf8("１２３ ４５６") << "123456";
        QTest::newRow("Devanagari digits as ASCII") << QString::fromUtf8("१२३४५६") << "123456";
        // These digits lie outside the 16-bit range and take two `QChar` units each. Going through
        // the text unit by unit would neither recognise them nor count them correctly.
        QTest::newRow("mathematical bold digits as ASCII") << QString::fromUtf8("𝟏𝟐𝟑𝟒𝟓𝟔") << "123456";
        // Numeric characters that are not decimal digits are not converted: there are five
        // characters here, all kept, and so too few for a code.
        QTest::newRow("other numeric characters kept as typed") << QString::fromUtf8("½①Ⅻ12") << QString::fromUtf8("½①Ⅻ12");
        // The limit counts characters as a reader sees them. The 1 with its tilde is one character
        // in two units, so the result is that character plus 23456: six characters, seven units.
        QTest::newRow("digit with a combining mark is one character")
            << QString::fromUtf8("1\u03032345678") << QString::fromUtf8("1\u0303") + "23456";
    }
    void normalizeCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normalized);
        QCOMPARE(PairingClient::normalizeCode(typed), normalized);
    }

    void claimCodeNeedsSixCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("five digits") << "12 345";
        QTest::newRow("nothing numeric") << "abc";
        QTest::newRow("empty") << "";
    }
    void claimCodeNeedsSixCharacters()
    {
        QFETCH(QString, typed);
        ScriptedHttpServer server;
        server.respond(200, {});
        // `12 345` leaves five digits and the other two rows none. The client answers
        // `codeNotFound` itself, the same failure the room gives for unknown digits, so the user
        // sees one message for both.
        QCOMPARE(outcomeOf(client(server.url()).claimCode(typed, {}, {}, {})), QStringLiteral("codeNotFound"));
        QVERIFY(server.requests().isEmpty());
    }

    void otherScriptsDigitsReachTheRoomAsASCII()
    {
        ScriptedHttpServer server;
        server.respond(404, jsonText("{'code':'code_not_found'}"));
        taskError(client(server.url()).claimCode(QString::fromUtf8("٦٥٤ ٣٢١"), {}, {}, {}));
        // The six digits are typed in another script with a space in the middle. The path has to
        // hold plain ASCII digits, not percent-encoded ones, for the room to match the code.
        QCOMPARE(server.requests().first().target, QByteArray("/codes/654321/claim"));
    }

    // MARK: Where requests may go

    void insecureServerIsRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("operation");
        for (const QString &operation : kThrowingOperations + QStringList{QStringLiteral("handoff")})
            QTest::newRow(qPrintable(operation)) << operation;
    }
    void insecureServerIsRefusedBeforeSending()
    {
        QFETCH(QString, operation);
        // Every plain-http request goes through this proxy, so a request that left would be seen.
        ScriptedHttpServer proxy;
        proxy.respond(200, jsonText("{'inviteId':'x'}"));
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        const PairingClient remote(QUrl(QStringLiteral("http://room.example")), kDevice, &network);

        // The pattern is anchored at both ends, so the warning names the operation and nothing
        // else. Qt Test also fails the row if the message does not appear, which makes this a
        // check that the refusal is logged, including for `handoff`, which otherwise shows no sign
        // of it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^pairing request failed: %1 needs an https server address$").arg(operation)));
        if (operation == u"handoff")
            QCOMPARE(runTask(remote.handoff()), std::nullopt);
        else
            QCOMPARE(outcomeOf(runOperation(remote, operation)), QStringLiteral("offline"));
        QVERIFY(proxy.requests().isEmpty());

        // The proxy does carry what is allowed to go in the clear: a request to this computer.
        const PairingClient local(QUrl(QStringLiteral("http://localhost:1")), kDevice, &network);
        // The counterpart that gives the empty list above its meaning: the same network manager
        // and proxy do see a request when the client lets one out. The address is plain http as
        // well, but the host is this computer.
        runTask(local.handoff());
        QCOMPARE(proxy.requests().size(), 1);
    }

    void tokenNeverFollowsARedirectToAnotherOrigin()
    {
        // A second server on its own port, which makes it another origin although the host is the
        // same. It would answer with a success, so following the redirect would show both in the
        // outcome and in its request list.
        ScriptedHttpServer elsewhere;
        elsewhere.respond(200, "{}");
        const QByteArray target = elsewhere.url(QStringLiteral("/steal")).toEncoded();
        // A 307 asks the client to repeat the same method and body at the new address. The client
        // does not follow it and reports the exchange as `offline`.
        ScriptedHttpServer room([&](const HttpRequest &) { return HttpResponse{307, {}, {{"Location", target}}, false}; });
        QCOMPARE(outcomeOf(client(room.url()).setName(QStringLiteral("Ada"), QStringLiteral("c"), kToken)), QStringLiteral("offline"));
        QCOMPARE(room.requests().size(), 1);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    // MARK: Cancellation

    void cancellingAbortsTheRequest_data() { insecureServerIsRefusedBeforeSending_data(); }
    void cancellingAbortsTheRequest()
    {
        QFETCH(QString, operation);
        SilentServer server;
        CancelSource cancel;
        QString outcome;
        bool done = false;
        auto task = [&]() -> QCoro::Task<void> {
            // `handoff` is handled apart because it returns an optional where the others throw.
            // The text `nothing` marks that it really finished, as opposed to an outcome that was
            // never set.
            if (operation == u"handoff") {
                const auto id = co_await client(server.url()).handoff(cancel.token());
                outcome = id ? *id : QStringLiteral("nothing");
            } else {
                try {
                    co_await runOperation(client(server.url()), operation, cancel.token());
                    outcome = QStringLiteral("ok");
                } catch (const Failure &failure) {
                    outcome = QDebug::toString(failure);
                }
            }
            done = true;
        }();
        // Waits until the server has taken the connection, so the cancellation meets a request
        // that is under way. Cancelling earlier is a different case, covered by
        // `cancelledBeforeTheStartSendsNothing`.
        QTRY_COMPARE(server.connections(), 1);
        QVERIFY(!done);
        cancel.cancel();
        QVERIFY(!done); // never finished from inside cancel()
        // Lets the event loop run until the aborted request has resumed the coroutine. A cancelled
        // operation then ends like one without a connection; there is no separate failure for it.
        QTRY_VERIFY(done);
        QCOMPARE(outcome, operation == u"handoff" ? QStringLiteral("nothing") : QStringLiteral("offline"));
    }

    void cancelledBeforeTheStartSendsNothing()
    {
        ScriptedHttpServer server;
        server.respond(200, "{}");
        CancelSource cancel;
        // The token is already cancelled when the operations receive it. Both have to notice that
        // before sending, since the scripted server would otherwise have recorded a request.
        cancel.cancel();
        QCOMPARE(outcomeOf(client(server.url()).leave(QStringLiteral("c"), kToken, cancel.token())), QStringLiteral("offline"));
        QCOMPARE(runTask(client(server.url()).handoff(cancel.token())), std::nullopt);
        QVERIFY(server.requests().isEmpty());
    }

    // MARK: Logs

    void logsNeverHoldTokensInvitesOrCodes()
    {
        const QString secret = QStringLiteral("pk1.c0ffee.b.TOPSECRETVALUE");
        const QString inviteId = QStringLiteral("sam~zzzzyyyyxxxxwwww");
        const QString code = QStringLiteral("482913");
        LogCapture log;

        // A broken exchange: Qt's error text names the URL, which holds the id or the code.
        const QUrl closed = ScriptedHttpServer::closedURL();
        // The claims carry the token as well, so both the address and the header hold something
        // that must stay out of the log.
        taskError(client(closed).claimInvite(inviteId, {}, {}, secret));
        taskError(client(closed).claimCode(code, {}, {}, secret));
        // A 2xx that does not decode, whose values include the token.
        ScriptedHttpServer server;
        // The token stands where the status word belongs, which makes the decoding fail on that
        // very value. The code and the invite id fill other members, so a log line that quoted the
        // reply or the offending value would be caught below.
        server.respond(200, jsonText("{'token':'") + secret.toUtf8() + jsonText("','coupleId':'") + code.toUtf8()
                                + jsonText("','partnerName':'") + inviteId.toUtf8() + jsonText("','slot':'b','status':'") + secret.toUtf8() + jsonText("'}"));
        QCOMPARE(outcomeOf(client(server.url()).claimInvite(inviteId, {}, {}, secret)), QStringLiteral("server(status: 200)"));

        const QStringList lines = log.lines();
        // The pattern ends at `claim`, so it matches the lines of both `claimInvite` and
        // `claimCode`. Counting the lines first also matters for the loop below, which would pass
        // without checking anything if nothing had been captured.
        QCOMPARE(lines.filter(QStringLiteral("com.vellumworks.plinket.pairing: pairing request failed: claim")).size(), 2);
        QCOMPARE(lines.filter(QStringLiteral("pairing response did not decode: claimInvite")).size(), 1);
        // The decoding message may say which member was wrong. The quoted key is expected once,
        // its value not at all.
        QVERIFY2(lines.filter(QStringLiteral("\"status\"")).size() == 1, qPrintable(lines.join('\n')));
        for (const QString &line : lines) {
            // Searches for the beginning of the secret and not for the whole token, so a line that
            // holds the token cut short after that point is still caught.
            QVERIFY2(!line.contains(QStringLiteral("TOPSECRET")), qPrintable(line));
            QVERIFY2(!line.contains(inviteId), qPrintable(line));
            QVERIFY2(!line.contains(code), qPrintable(line));
        }
    }

    // MARK: Texts

    void failureTexts_data()
    {
        // The kind travels through the table as an int and is cast back when fetched.
        // `choosePerson` has no row because it needs people to be built; its text is checked in
        // `thirdDeviceChoosesWhoItIs`.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("server") << int(Kind::server) << "the board didn't answer just then. try again in a moment?";
        QTest::newRow("linkUsed") << int(Kind::linkUsed) << QString::fromUtf8("that invite was single-use and it's been used — ask them for our link 💌");
        QTest::newRow("linkExpired") << int(Kind::linkExpired) << QString::fromUtf8("that link was replaced — ask them for the new one 💌");
        // The same sentence as for `linkExpired`: the two kinds stay separate in the code, but the
        // user is told the same thing in both cases.
        QTest::newRow("linkNotFound") << int(Kind::linkNotFound) << QString::fromUtf8("that link was replaced — ask them for the new one 💌");
        QTest::newRow("codeUsed") << int(Kind::codeUsed) << QString::fromUtf8("that code's been used — ask them for a fresh one 💌");
        QTest::newRow("codeExpired") << int(Kind::codeExpired) << QString::fromUtf8("that code timed out — ask them for a fresh one 💌");
        QTest::newRow("codeNotFound") << int(Kind::codeNotFound) << "those digits don't match a board. check them with them?";
        QTest::newRow("rateLimited") << int(Kind::rateLimited) << "a few too many wrong codes just now. give it a little while?";
        QTest::newRow("offline") << int(Kind::offline) << "couldn't reach the board. it'll work once you're online.";
    }
    void failureTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // `server` has its own factory because it carries a status; the other kinds in the table
        // need no more than the kind. The expected text does not contain the 502.
        const Failure failure = Kind(kind) == Kind::server ? Failure::server(502) : Failure::of(Kind(kind));
        QCOMPARE(failure.errorDescription(), text);
        // `what()` must give the same text as UTF-8. The rows with a dash or an emoji would expose
        // a conversion that loses characters.
        QCOMPARE(QString::fromUtf8(failure.what()), text);
    }
};

// Provides a `QCoreApplication` without any GUI, which the network classes and the waiting macros
// need for their event loop. The include after it pulls in the generated meta-object code,
// required because the `Q_OBJECT` class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TstPairingClient)
#include "tst_pairingclient.moc"
