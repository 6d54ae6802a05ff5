/*
 * Runs QtWebSocketTransport against real servers on the loopback interface and checks what a
 * caller sees from connect(), receive(), send() and close(). LoopbackHttpServer answers an upgrade
 * with a plain HTTP status or stays quiet, while LoopbackRoom completes the handshake and plays a
 * scripted server. open() hands back a connection before the outcome of the handshake is known, so
 * refusals, timeouts and TLS failures show up in the first receive(), which receiveError() turns
 * into comparable text. Client and servers share one event loop, so a test has to let it run
 * before either side makes progress.
 */
#include "fakes/LoopbackHttpServer.h"
#include "fakes/TaskRunning.h"
#include "core/sync/PlinketCoreError.h"
#include "core/sync/QtWebSocketTransport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>

using namespace plinket;
using namespace plinket::test;

namespace {

// A WebSocket server on 127.0.0.1 that runs a script on each new socket and records what the
// client sent and how it closed.
class LoopbackRoom {
public:
    explicit LoopbackRoom(QWebSocketServer::SslMode mode = QWebSocketServer::NonSecureMode)
        : server(QStringLiteral("loopback room"), mode)
    {
        // The certificate and key are in place before listen(), so the very first handshake can
        // already use them.
        if (mode == QWebSocketServer::SecureMode) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setLocalCertificate(loopbackCertificate());
            QFile keyFile(QStringLiteral(PLINKET_TEST_DATA_DIR "/tls/loopback-key.pem"));
            keyFile.open(QIODevice::ReadOnly);
            tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
            // On the server side this means that clients are not asked for a certificate; the
            // check under test is the client's check of the server.
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            server.setSslConfiguration(tls);
        }
        // No port is given, so the system picks a free one and url() reads it back with
        // serverPort().
        server.listen(QHostAddress::LocalHost);
        // The handlers capture this, so a room must stay at one address for as long as its sockets
        // live. The loop drains the queue because nextPendingConnection() returns null once no
        // socket is left.
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            while (QWebSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString &t) { texts.append(t); });
                // The close code is read when the socket has disconnected, as it is settled by
                // then. deleteLater() is needed because the socket is still emitting the signal
                // that runs this handler.
                QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
                    clientCloseCode = socket->closeCode();
                    socket->deleteLater();
                });
                // The script runs after the recording handlers are attached, so a script that
                // closes the socket at once is still recorded.
                if (onConnection)
                    onConnection(socket);
            }
        });
    }

    static QSslCertificate loopbackCertificate()
    {
        QFile file(QStringLiteral(PLINKET_TEST_DATA_DIR "/tls/loopback-cert.pem"));
        file.open(QIODevice::ReadOnly);
        return QSslCertificate(file.readAll());
    }

    QUrl url(const QString &scheme = QStringLiteral("ws")) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/couples/c1/ws").arg(scheme).arg(server.serverPort()));
    }

    QWebSocketServer server;
    std::function<void(QWebSocket *)> onConnection;
    QStringList texts;
    // Stays -1 until a socket has disconnected. No close code has that value, so a test waiting
    // for 1001 can't pass early.
    int clientCloseCode = -1;
};

// The default timeout of a minute keeps it out of the way of the other tests;
// silentServerTimesOut() passes 300 ms to reach it.
QNetworkRequest upgradeRequest(const QUrl &url, int timeoutMs = 60000)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("Authorization", "Bearer pk1.c1.a.s3cret");
    // An empty value that is not null: Qt keeps such a header, whereas a null QByteArray would
    // remove it. upgradeCarriesTheRequestHeaders() relies on the difference.
    request.setRawHeader("x-plk-device", "");
    return request;
}

// The transport is a local and is destroyed on return, so the connection has to work without it. A
// returned connection says nothing yet about whether the server accepts the upgrade.
std::shared_ptr<WebSocketConnection> open(const QNetworkRequest &request)
{
    QtWebSocketTransport transport;
    return runTask(transport.connect(request));
}

QString receiveError(const std::shared_ptr<WebSocketConnection> &connection)
{
    return describeError(taskError(connection->receive()));
}

// The connection and the frame are taken by value so that they live in the coroutine across its
// suspension; the log is a reference and must outlive the task. Errors become log entries, which
// lets a test start several sends without awaiting them and compare the outcomes afterwards.
QCoro::Task<void> sendInto(std::shared_ptr<WebSocketConnection> connection, WebSocketFrame frame, QStringList &log)
{
    try {
        co_await connection->send(frame);
        log.append("sent");
    } catch (...) {
        log.append(describeError(std::current_exception()));
    }
}

} // namespace

class TestQtWebSocketTransport : public QObject {
    Q_OBJECT
private slots:
    void refusedHandshakeStatusIsReadFromQtsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        QTest::newRow("Qt's refusal") << "QWebSocketPrivate::processHandshake: Unhandled http status code: 401 (Unauthorized)." << 401;
        QTest::newRow("server error") << "QWebSocketPrivate::processHandshake: Unhandled http status code: 502 (Bad Gateway)." << 502;
        // In this table -1 stands for no status found, matching value_or(-1) in the test.
        QTest::newRow("other failure") << "QWebSocketPrivate::processHandshake: Accept-Key received from server x does not match." << -1;
        QTest::newRow("connection refused") << "Connection refused" << -1;
        // A match that stopped after three digits would read 401 out of 4011 and take the failure
        // for a refused token.
        QTest::newRow("four digits") << "Unhandled http status code: 4011 (x)." << -1;
    }
    void refusedHandshakeStatusIsReadFromQtsText()
    {
        QFETCH(QString, text);
        QFETCH(int, status);
        QCOMPARE(refusedHandshakeStatus(text).value_or(-1), status);
    }

    // Pins what Qt 6.4 really reports for a refused upgrade, through a server that answers it.
    void refusedUpgradeFailsTheFirstReceive_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("401 refuses the token") << 401 << "unauthorized";
        QTest::newRow("403 refuses the token") << 403 << "unauthorized";
        QTest::newRow("500 is a bad response") << 500 << "badServerResponse 500";
        QTest::newRow("404 is a bad response") << 404 << "badServerResponse 404";
    }
    void refusedUpgradeFailsTheFirstReceive()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        LoopbackHttpServer server;
        server.respond(status, "{}");
        // Even a refused upgrade yields a connection here; the refusal is reported by the
        // receive() that follows.
        auto connection = open(upgradeRequest(server.url("/couples/c1/ws", "ws")));
        QVERIFY(connection);
        QCOMPARE(receiveError(connection), error);
        // A send made before the refusal fails too.
        QStringList log;
        auto send = sendInto(connection, WebSocketFrame::text("hb"), log);
        // Waits for an entry of either kind, since the send has to end and not hang. Which error
        // it ends with is left open.
        QTRY_COMPARE(log.size(), 1);
        QVERIFY(log.first() != "sent");
    }

    void upgradeCarriesTheRequestHeaders()
    {
        LoopbackHttpServer server;
        // Any refusal would do: it ends the exchange quickly, and the server has kept the request
        // head for the checks below.
        server.respond(401);
        auto connection = open(upgradeRequest(server.url("/couples/c1/ws", "ws")));
        QCOMPARE(receiveError(connection), QString("unauthorized"));
        QCOMPARE(server.requests().size(), 1);
        const QByteArray head = server.requests().first();
        QVERIFY2(head.startsWith("GET /couples/c1/ws HTTP/1.1\r\n"), head.constData());
        QCOMPARE(LoopbackHttpServer::header(head, "Authorization"), QByteArray("Bearer pk1.c1.a.s3cret"));
        QCOMPARE(LoopbackHttpServer::header(head, "x-plk-device"), QByteArray(""));
        // A null QByteArray compares equal to an empty one, so the comparison above would also
        // pass for a missing header. isNull() tells the two apart.
        QVERIFY(!LoopbackHttpServer::header(head, "x-plk-device").isNull());
        // The upgrade token is case-insensitive in HTTP, so it is lowered before comparing.
        QCOMPARE(LoopbackHttpServer::header(head, "Upgrade").toLower(), QByteArray("websocket"));
    }

    void noServerIsANetworkError()
    {
        // The probe borrows a free port from the system and gives it up at the end of the block,
        // which leaves a port number that nobody listens on.
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            port = probe.serverPort();
        }
        auto connection = open(upgradeRequest(QUrl(QStringLiteral("ws://127.0.0.1:%1/couples/c1/ws").arg(port))));
        QCOMPARE(receiveError(connection), QStringLiteral("network %1").arg(QAbstractSocket::ConnectionRefusedError));
    }

    void silentServerTimesOut()
    {
        LoopbackHttpServer server;
        server.stayQuiet();
        QElapsedTimer clock;
        clock.start();
        auto connection = open(upgradeRequest(server.url("/couples/c1/ws", "ws"), 300));
        QCOMPARE(receiveError(connection), QStringLiteral("network %1").arg(QAbstractSocket::SocketTimeoutError));
        // The lower bound leaves 50 ms of slack for coarse timers. The upper one lies far below
        // the default timeout of 60 s, which shows that the 300 ms of the request were applied.
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(clock.elapsed() < 5000);
        // The request did arrive, so the timeout covers waiting for the answer and not just the
        // TCP connection.
        QCOMPARE(server.requests().size(), 1);
    }

    void serverClosingAnOpenSocket_data()
    {
        QTest::addColumn<int>("closeCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("1008 refuses the token") << 1008 << "unauthorized";
        QTest::newRow("1000 is an ordinary close") << 1000 << "transportClosed";
        QTest::newRow("1011 is an ordinary close") << 1011 << "transportClosed";
    }
    void serverClosingAnOpenSocket()
    {
        QFETCH(int, closeCode);
        QFETCH(QString, error);
        LoopbackRoom room;
        // The message and the close leave back to back. The client must still hand out the frame
        // before it reports the close, so the first receive() below succeeds and the second fails.
        room.onConnection = [closeCode](QWebSocket *socket) {
            socket->sendTextMessage("welcome");
            socket->close(QWebSocketProtocol::CloseCode(closeCode));
        };
        auto connection = open(upgradeRequest(room.url()));
        QCOMPARE(runTask(connection->receive()), WebSocketFrame::text("welcome"));
        QCOMPARE(receiveError(connection), error);
    }

    // Sends made before the handshake has finished wait for it, and go out in call order.
    void framesTravelWholeAndInOrder()
    {
        LoopbackRoom room;
        // Echoes each message in the kind it came in, so a text frame returned as binary would
        // fail the comparison.
        room.onConnection = [](QWebSocket *socket) {
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString &t) { socket->sendTextMessage(t); });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [socket](const QByteArray &b) { socket->sendBinaryMessage(b); });
        };
        auto connection = open(upgradeRequest(room.url()));
        QStringList log;
        // The second frame holds the byte 0xff, which is not valid UTF-8, and so must travel as
        // raw bytes. The third is 100000 characters of two bytes each, 200000 bytes on the wire.
        const QList<WebSocketFrame> frames{WebSocketFrame::text("one"), WebSocketFrame::data(QByteArray("two\xff", 4)),
                                           WebSocketFrame::text(QString(100000, QChar(u'é')))};
        // None of the three sends is awaited before the next one starts. The receives below run
        // the event loop that completes them.
        auto a = sendInto(connection, frames[0], log);
        auto b = sendInto(connection, frames[1], log);
        auto c = sendInto(connection, frames[2], log);
        for (const auto &expected : frames)
            QCOMPARE(runTask(connection->receive()), expected);
        QCOMPARE(log, QStringList({"sent", "sent", "sent"}));
        connection->close();
    }

    void incomingMessagesAreCapped_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("at the cap") << qint64(QtWebSocketTransport::maxIncomingMessageSize) << "frame";
        // The cap is inclusive: a message of exactly the maximum size arrives, and one more byte
        // costs the whole connection, not just that message.
        QTest::newRow("one byte more ends the connection") << qint64(QtWebSocketTransport::maxIncomingMessageSize + 1) << "transportClosed";
    }
    void incomingMessagesAreCapped()
    {
        QFETCH(qint64, size);
        QFETCH(QString, outcome);
        LoopbackRoom room;
        room.onConnection = [size](QWebSocket *socket) { socket->sendBinaryMessage(QByteArray(size, 'x')); };
        auto connection = open(upgradeRequest(room.url()));
        QString result;
        try {
            const auto frame = runTask(connection->receive(), 60000);
            // A truncated message gets a text of its own, so it can't pass for a whole one.
            result = frame.payload().size() == size ? "frame" : "short frame";
        } catch (...) {
            result = describeError(std::current_exception());
        }
        QCOMPARE(result, outcome);
        connection->close();
    }

    void closeSaysGoingAwayAndEndsAWaitingReceive()
    {
        LoopbackRoom room;
        room.onConnection = [](QWebSocket *socket) { socket->sendTextMessage("welcome"); };
        auto connection = open(upgradeRequest(room.url()));
        QCOMPARE(runTask(connection->receive()), WebSocketFrame::text("welcome"));
        QStringList log;
        // The lambda captures nothing on purpose. It is a temporary that is gone after this
        // statement while its coroutine still waits, so captures would dangle; parameters are kept
        // in the coroutine.
        auto waiting = [](std::shared_ptr<WebSocketConnection> c, QStringList &out) -> QCoro::Task<void> {
            try {
                co_await c->receive();
                out.append("frame");
            } catch (...) {
                out.append(describeError(std::current_exception()));
            }
        }(connection, log);
        // Gives the second receive() time to fail or return, so the empty log proves that it is
        // really waiting when close() is called.
        QTest::qWait(50);
        QVERIFY(log.isEmpty());
        connection->close();
        QTRY_COMPARE(log, QStringList({"transportClosed"}));
        // The code is recorded by the server's disconnected handler, so the event loop has to run
        // until the close has reached the other side.
        QTRY_COMPARE(room.clientCloseCode, 1001);
        connection->close(); // safe on a closed connection
        QCOMPARE(receiveError(connection), QString("transportClosed"));
    }

    // The server never answers, so close() meets an unfinished handshake. The receive() must then
    // end with transportClosed and not with a timeout error.
    void closeBeforeTheHandshakeIsSafe()
    {
        LoopbackHttpServer server;
        server.stayQuiet();
        auto connection = open(upgradeRequest(server.url("/couples/c1/ws", "ws")));
        connection->close();
        QCOMPARE(receiveError(connection), QString("transportClosed"));
    }

    void tlsCertificatesAreVerified()
    {
        LoopbackRoom room(QWebSocketServer::SecureMode);
        room.onConnection = [](QWebSocket *socket) { socket->sendTextMessage("welcome"); };
        auto refused = open(upgradeRequest(room.url("wss")));
        QCOMPARE(receiveError(refused), QStringLiteral("network %1").arg(QAbstractSocket::SslHandshakeFailedError));

        // The same server is reachable once its certificate is trusted, so the refusal above was
        // the certificate check.
        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        // The default configuration is shared by the whole process, so it is saved and put back
        // for the other tests.
        QSslConfiguration trusting = saved;
        trusting.addCaCertificate(LoopbackRoom::loopbackCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
        auto accepted = open(upgradeRequest(room.url("wss")));
        // Restored before the first receive(), so the connection must have taken its TLS
        // configuration during open().
        QSslConfiguration::setDefaultConfiguration(saved);
        QCOMPARE(runTask(accepted->receive()), WebSocketFrame::text("welcome"));
        accepted->close();
    }
};

// Provides an event loop without a display, which sockets and timers need. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestQtWebSocketTransport)
#include "tst_qtwebsockettransport.moc"
