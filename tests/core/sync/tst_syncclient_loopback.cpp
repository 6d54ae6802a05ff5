// SyncClient against real servers on loopback: the snapshot over HTTP, a whole session over a
// WebSocket, and what the log says while the room is away.

#include "ConnectionStatePrinting.h"
#include "SyncLogCapture.h"
#include "fakes/FakeSleeper.h"
#include "fakes/FakeWebSocketTransport.h"
#include "fakes/LoopbackHttpServer.h"
#include "fakes/SampleOps.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/TaskRunning.h"
#include "support/TestSupport.h"
#include "core/sync/PlinketCoreError.h"
#include "core/sync/QtWebSocketTransport.h"
#include "core/sync/SyncClient.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace plinket;
using namespace plinket::test;
using State = SyncClient::ConnectionState;

namespace {

// Reads the client's messages until it ends, keeping each one's case name.
QCoro::Task<void> collectCaseNames(std::shared_ptr<SyncClient> client, QStringList &out, bool &done)
{
    // The loop stops at the first empty result from nextMessage(). The client is held by value, so
    // the coroutine keeps it alive across each wait, while out and done are references and must
    // outlive the task.
    while (auto message = co_await client->nextMessage())
        out.append(message->caseName());
    done = true;
}

// The second dot-separated part, c1, is what the snapshot request must carry in its path; the
// whole string goes into the Authorization header.
const QString tokenText = QStringLiteral("pk1.c1.a.s3cret");

QString ackJson(const QUuid &id)
{
    // The id is written without braces. The room passes back the batchId it read from the ops
    // message, so the acknowledgement names the batch the client sent.
    return QStringLiteral("{\"v\":1,\"type\":\"ack\",\"batchId\":\"%1\"}").arg(id.toString(QUuid::WithoutBraces));
}

const QString welcomeJson = QStringLiteral(
    "{\"v\":1,\"type\":\"welcome\",\"partner\":\"a\",\"board\":{\"v\":1,\"background\":\"butter\",\"updatedAt\":1700000000000,"
    "\"items\":[]},\"roster\":[\"a\",\"b\"]}");

// What a client that only fetches snapshots is built with: a fake transport, a virtual-time
// sleeper and an outbox in a temporary folder.
struct ClientParts {
    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // outbox asks for its path, and it is removed only after this struct's hold on the outbox is
    // released.
    QTemporaryDir dir;
    std::shared_ptr<FakeWebSocketTransport> transport = std::make_shared<FakeWebSocketTransport>();
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>();
    std::shared_ptr<DurableOutbox> outbox = std::make_shared<DurableOutbox>(dir.path() + "/outbox");
};

} // namespace

// Qt Test runs every test function and data row on one instance, so the snapshot tests share the
// transport, sleeper and outbox in m_parts. The two WebSocket tests build their own outbox in a
// fresh folder and leave m_parts alone.
class TestSyncClientLoopback : public QObject {
    Q_OBJECT

    ClientParts m_parts;

private slots:
    // ---- Snapshot

    void snapshotFetchesTheBoard_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The outcome is the result flattened to text: "board" plus the background on success,
        // "wire" for a body that cannot be decoded, or the text from describeError for other
        // failures.
        QTest::addColumn<QString>("outcome");
        const QByteArray board = "{\"v\":1,\"background\":\"sky\",\"updatedAt\":1700000000000,\"items\":[]}";
        QTest::newRow("board") << 200 << board << "board sky";
        QTest::newRow("not found") << 404 << QByteArray("{}") << "badServerResponse 404";
        // The body is a valid board on purpose: the status must decide before the body is looked
        // at, so a 500 never yields a board.
        QTest::newRow("server error with a board") << 500 << board << "badServerResponse 500";
        // Valid JSON with status 200 still fails when the board's fields are missing, and ends in
        // the same outcome as a body that is not JSON.
        QTest::newRow("empty object is no board") << 200 << QByteArray("{}") << "wire";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "wire";
    }
    void snapshotFetchesTheBoard()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        LoopbackHttpServer server;
        server.respond(status, body);
        auto client = SyncClient::create(server.url(), CoupleToken(tokenText), QStringLiteral("device-1"), nullptr, m_parts.transport,
                                         m_parts.outbox, {}, m_parts.sleeper);
        QString result;
        try {
            result = QStringLiteral("board ") + toString(runTask(client->snapshot()).background);
        } catch (const WireError &) {
            // This handler has to come before the catch-all, which would otherwise turn a decoding
            // failure into describeError's text and miss the "wire" rows.
            result = "wire";
        } catch (...) {
            result = describeError(std::current_exception());
        }
        QCOMPARE(result, outcome);
        // Exactly one request, for the failing rows too: a snapshot is not retried after a 404 or
        // a 500.
        QCOMPARE(server.requests().size(), 1);
        const QByteArray head = server.requests().first();
        QVERIFY2(head.startsWith("GET /couples/c1/snapshot HTTP/1.1\r\n"), head.constData());
        QCOMPARE(LoopbackHttpServer::header(head, "Authorization"), QByteArray("Bearer pk1.c1.a.s3cret"));
        // The client was given device-1, yet the snapshot request must not carry it. The
        // end-to-end test expects the same header when the WebSocket opens.
        QVERIFY(LoopbackHttpServer::header(head, "x-plk-device").isNull());
    }

    void snapshotTokenNeverFollowsARedirectToAnotherOrigin()
    {
        ScriptedHttpServer elsewhere;
        // The redirect target would answer with a good board, so a client that followed the
        // redirect would succeed and fail the comparison below.
        elsewhere.respond(200, "{\"v\":1,\"background\":\"sky\",\"updatedAt\":1700000000000,\"items\":[]}");
        const QByteArray target = elsewhere.url(QStringLiteral("/steal")).toEncoded();
        ScriptedHttpServer room([&](const HttpRequest &) { return HttpResponse{302, {}, {{"Location", target}}, false}; });
        auto client = SyncClient::create(room.url(), CoupleToken(tokenText), std::nullopt, nullptr, m_parts.transport, m_parts.outbox, {},
                                         m_parts.sleeper);
        // The 302 itself is reported as the error. The empty request list of the second server
        // then proves that nothing, token included, reached it.
        QCOMPARE(describeError(taskError(client->snapshot())), QString("badServerResponse 302"));
        QCOMPARE(room.requests().size(), 1);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void snapshotWithoutServerIsANetworkError()
    {
        quint16 port = 0;
        {
            // Listening without a port lets the system pick a free one. The probe closes at the
            // end of this scope, leaving a port number where connections are refused.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            port = probe.serverPort();
        }
        auto client = SyncClient::create(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), CoupleToken(tokenText), std::nullopt,
                                         nullptr, m_parts.transport, m_parts.outbox, {}, m_parts.sleeper);
        QVERIFY(describeError(taskError(client->snapshot())).startsWith("network"));
    }

    // ---- End to end, through a real WebSocket on loopback

    void endToEndThroughALoopbackRoom()
    {
        QWebSocketServer room(QStringLiteral("loopback room"), QWebSocketServer::NonSecureMode);
        QVERIFY(room.listen(QHostAddress::LocalHost));
        QStringList roomLog;
        QWebSocket *peer = nullptr;
        QObject::connect(&room, &QWebSocketServer::newConnection, &room, [&] {
            QWebSocket *socket = room.nextPendingConnection();
            peer = socket;
            const QNetworkRequest request = socket->request();
            // The first log entry records the headers of the opening handshake, so the test can
            // check the token and device id along with the message order.
            roomLog.append("open " + request.rawHeader("Authorization") + " " + request.rawHeader("x-plk-device"));
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [&roomLog, socket](const QString &text) {
                // Heartbeats are plain text, not JSON, so they must be answered before the parser
                // sees them.
                if (text == "hb") {
                    roomLog.append("hb");
                    socket->sendTextMessage("hb-ack");
                    return;
                }
                const Json json = Wire::parse(text.toStdString());
                roomLog.append(QString::fromStdString(json.at("type").get<std::string>()));
                if (json.at("type") == "ops")
                    socket->sendTextMessage(ackJson(*Wire::parseUuid(json.at("batchId").get<std::string>())));
            });
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->sendTextMessage(welcomeJson);
        });

        QTemporaryDir folder;
        SyncClient::Configuration configuration;
        // A short interval on the real-time sleeper, so that a heartbeat falls due while
        // QTRY_VERIFY is still waiting for one.
        configuration.heartbeatInterval = 0.2;
        auto client = SyncClient::create(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(room.serverPort())), CoupleToken(tokenText),
                                         QStringLiteral("device-1"), nullptr, std::make_shared<QtWebSocketTransport>(),
                                         std::make_shared<DurableOutbox>(folder.path()), configuration, std::make_shared<SystemSleeper>());
        QStringList received;
        bool ended = false;
        // The task starts running at once and waits for its first message, so it is already
        // listening before connect() is called.
        auto consumer = collectCaseNames(client, received, ended);

        // There is no connection yet, so the batch is only queued. Its "ops" entry in the room's
        // log later shows that connecting sends what was waiting.
        QCOMPARE(runTask(client->send(sampleOps(2), QUuid::createUuid())).kind, SyncClient::SendOutcome::Kind::queued);
        client->connect();
        QTRY_COMPARE(received, QStringList({"welcome", "ack"}));
        QCOMPARE(runTask(client->pendingCount()), qsizetype(0));
        // Only the first two entries are compared, because heartbeats may already have been logged
        // after them.
        QCOMPARE(roomLog.mid(0, 2), QStringList({"open Bearer pk1.c1.a.s3cret device-1", "ops"}));

        // A send on the open socket; the room's answer and a heartbeat follow.
        QCOMPARE(runTask(client->send(sampleOps(1), QUuid::createUuid())).kind, SyncClient::SendOutcome::Kind::transmitted);
        QTRY_COMPARE(received, QStringList({"welcome", "ack", "ack"}));
        QTRY_VERIFY(roomLog.contains("hb"));
        QCOMPARE(runTask(client->pendingCount()), qsizetype(0));

        // The room refuses the token: the client stops for good and says so.
        QVERIFY(peer);
        peer->close(QWebSocketProtocol::CloseCodePolicyViolated);
        // The close code makes the difference: a policy violation ends in rejected, whereas the
        // plain close in the outage test leads to waiting and another attempt.
        QTRY_COMPARE(client->connectionState(), State::rejected());
        QTRY_COMPARE(received.last(), QString("error"));
        client->shutdown();
        QTRY_VERIFY(ended);
    }

    // ---- The log through an outage

    void anOutageIsOneWarningAndConnectedMeansOpen()
    {
        QStringList lines;
        installSyncLogCapture();
        syncLogLines() = &lines;
        // The capture points at a local list, so it must be undone even when a failed check
        // returns early. Declared after the list, the guard runs before the list is destroyed.
        const auto restore = qScopeGuard([] {
            syncLogLines() = nullptr;
            removeSyncLogCapture();
        });
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        QTemporaryDir folder;
        SyncClient::Configuration configuration;
        // The steps below rely on the next virtual deadline being the retry delay, so no heartbeat
        // should come in between.
        configuration.heartbeatInterval = 0;
        auto sleeper = std::make_shared<FakeSleeper>();
        auto client = SyncClient::create(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), CoupleToken(tokenText), std::nullopt,
                                         nullptr, std::make_shared<QtWebSocketTransport>(),
                                         std::make_shared<DurableOutbox>(folder.path()), configuration, sleeper);

        // Nobody listens: three refused attempts.
        client->connect();
        // The values are the failed attempts so far and the delay in seconds: 1 and 1, then 2 and
        // 2, then 3 and 4 as the delay doubles. The refusal comes from a real socket, so each
        // state must be awaited before virtual time is advanced.
        QTRY_COMPARE(client->connectionState(), State::waiting(1, 1));
        QVERIFY(sleeper->advanceToNextDeadline());
        QTRY_COMPARE(client->connectionState(), State::waiting(2, 2));
        QVERIFY(sleeper->advanceToNextDeadline());
        QTRY_COMPARE(client->connectionState(), State::waiting(3, 4));
        const QString refused = QStringLiteral("network error %1: Connection refused").arg(QAbstractSocket::ConnectionRefusedError);
        // Only the first failure of an outage is a warning; the later ones drop to info, each with
        // its own delay.
        QCOMPARE(filtered(lines, "the room"),
                 QStringList({"warning: cannot reach the room (" + refused + "); trying again in 1 s",
                              "info: still cannot reach the room (" + refused + "); trying again in 2 s",
                              "info: still cannot reach the room (" + refused + "); trying again in 4 s"}));
        // The "connecting attempt" lines do not contain "connected", so this fails only if the
        // client claims a connection it never had.
        QVERIFY2(filtered(lines, "connected").isEmpty(), qPrintable(lines.join('\n')));
        QVERIFY(filtered(lines, "critical").isEmpty());

        // The room comes back: "connected" once its socket is open, then its welcome.
        QWebSocketServer room(QStringLiteral("loopback room"), QWebSocketServer::NonSecureMode);
        // The room must take the very port the client has been trying, since the client's address
        // is fixed when it is created.
        QVERIFY(room.listen(QHostAddress::LocalHost, port));
        // QPointer turns null by itself once the socket is deleted after disconnecting.
        QPointer<QWebSocket> peer;
        QObject::connect(&room, &QWebSocketServer::newConnection, &room, [&] {
            peer = room.nextPendingConnection();
            QObject::connect(peer, &QWebSocket::disconnected, peer, &QObject::deleteLater);
            peer->sendTextMessage(welcomeJson);
        });
        QStringList received;
        bool ended = false;
        auto consumer = collectCaseNames(client, received, ended);
        lines.clear();
        // Ends the 4 s wait. Three attempts have failed, so the log must number this one 4.
        QVERIFY(sleeper->advanceToNextDeadline());
        QTRY_COMPARE(received, QStringList({"welcome"}));
        QCOMPARE(lines.mid(0, 2), QStringList({"info: connecting attempt 4 to 127.0.0.1", "info: connected"}));

        // The room goes away again: one warning for the lost connection, with the next delay.
        lines.clear();
        peer->close();
        // The count and delay are back to 1 and 1 instead of going on from 3 and 4, so a
        // successful connection resets the backoff and the new outage again starts with a warning.
        QTRY_COMPARE(client->connectionState(), State::waiting(1, 1));
        QCOMPARE(filtered(lines, "the room"), QStringList({"warning: lost the connection to the room (transportClosed); reconnecting in 1 s"}));
        client->shutdown();
        // The collecting task writes to received and ended, so the test waits for it to finish
        // before those locals go away.
        QTRY_VERIFY(ended);
        QTRY_COMPARE(client->connectionState(), State::stopped());
    }
};

// Provides an application object without a GUI, which the sockets and the waiting macros need for
// their event loop.
QTEST_GUILESS_MAIN(TestSyncClientLoopback)
#include "tst_syncclient_loopback.moc"
